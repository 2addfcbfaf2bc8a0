/*
 * Loads a PEM bundle as raw DER with only the subject names decoded, then gives an X509_STORE just
 * the certificates a chain's names call for. Reading cuts each subject out with a small DER
 * walker, and a later lookup compares those names and decodes the matches. The entries remember
 * what was already added, so one bundle serves one store: a second store would not get the
 * certificates the first one took.
 */
#include "probe/trust_bundle.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <new>

namespace zun3 {
namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kVersion = 0xA0;  // [0] EXPLICIT

// Takes the DER element with tag `tag` off the front of `in`: its whole
// encoding. Nothing when the front is another tag, an indefinite or
// oversized length, or runs past the end.
std::optional<std::string_view> take_element(std::string_view& in, unsigned char tag) {
  if (in.size() < 2 || static_cast<unsigned char>(in[0]) != tag) {
    return std::nullopt;
  }
  size_t header = 2;
  size_t length = static_cast<unsigned char>(in[1]);
  // Below 0x80 the byte is the length itself; otherwise its low seven bits count the length bytes
  // that follow, high byte first. For 30 82 01 0A, bytes is 2, length 266 and header 4, so the
  // element spans 270 bytes.
  if (length >= 0x80) {
    size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes) {
      return std::nullopt;
    }
    length = 0;
    for (size_t i = 0; i < bytes; ++i) {
      length = (length << 8) | static_cast<unsigned char>(in[2 + i]);
    }
    header += bytes;
  }
  // Header is at most in.size() here, so the subtraction cannot wrap, whereas header + length
  // could where size_t has 32 bits.
  if (length > in.size() - header) {
    return std::nullopt;
  }
  std::string_view element = in.substr(0, header + length);
  // Only success moves `in`; every failure above leaves it as it was.
  in.remove_prefix(element.size());
  return element;
}

// What is inside a constructed element, its tag and length dropped.
std::optional<std::string_view> take_contents(std::string_view& in, unsigned char tag) {
  std::optional<std::string_view> element = take_element(in, tag);
  if (!element) {
    return std::nullopt;
  }
  std::string_view rest = *element;
  rest.remove_prefix(1);
  size_t first = static_cast<unsigned char>(rest[0]);
  // take_element has already checked this header, so the skip stays inside the element.
  rest.remove_prefix(first >= 0x80 ? 1 + (first & 0x7F) : 1);
  return rest;
}

X509_NAME* decode_name(std::string_view der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  return d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size()));
}

bool is_certificate_block(const char* name) {
  return std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0 ||
         std::strcmp(name, PEM_STRING_X509_TRUSTED) == 0;
}

// Owns what PEM_read_bio allocates for one block, so each continue or break in the reading loop
// frees it.
struct PemBlock {
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  ~PemBlock() {
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
};

}  // namespace

std::optional<std::string_view> certificate_subject(std::string_view der) {
  std::optional<std::string_view> certificate = take_contents(der, kSequence);
  if (!certificate) {
    return std::nullopt;
  }
  std::optional<std::string_view> tbs = take_contents(*certificate, kSequence);
  if (!tbs) {
    return std::nullopt;
  }
  std::string_view fields = *tbs;
  // Version 1 certificates omit this field, so its absence is no error.
  if (!fields.empty() && static_cast<unsigned char>(fields[0]) == kVersion &&
      !take_element(fields, kVersion)) {
    return std::nullopt;
  }
  // The serial number, the signature's algorithm, the issuer, the validity.
  if (!take_element(fields, kInteger) || !take_element(fields, kSequence) ||
      !take_element(fields, kSequence) || !take_element(fields, kSequence)) {
    return std::nullopt;
  }
  return take_element(fields, kSequence);
}

std::unique_ptr<TrustBundle> TrustBundle::read(const char* path) {
  BIO* file = BIO_new_file(path, "r");
  if (!file) {
    return nullptr;
  }
  auto bundle = std::make_unique<TrustBundle>();
  bool whole = false;
  for (;;) {
    PemBlock block;
    if (PEM_read_bio(file, &block.name, &block.header, &block.data, &block.length) != 1) {
      // The one way for the blocks to end well: no further start line.
      unsigned long error = ERR_peek_last_error();
      // Any other exit from the loop leaves `whole` false, and one bad block then discards every
      // entry read so far. A file without PEM blocks gives an empty bundle, not null.
      whole = ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
      break;
    }
    if (std::strcmp(block.name, PEM_STRING_X509_CRL) == 0) {
      break;
    }
    if (!is_certificate_block(block.name)) {
      continue;
    }
    std::string_view der(reinterpret_cast<const char*>(block.data),
                         static_cast<size_t>(block.length));
    std::optional<std::string_view> subject = certificate_subject(der);
    if (!subject) {
      break;
    }
    Entry entry;
    entry.subject.reset(decode_name(*subject));
    if (!entry.subject) {
      break;
    }
    // Copies the bytes, since the block frees its data at the end of this round.
    entry.der = der;
    entry.trusted_form = std::strcmp(block.name, PEM_STRING_X509_TRUSTED) == 0;
    bundle->entries_.push_back(std::move(entry));
  }
  BIO_free(file);
  if (!whole) {
    return nullptr;
  }
  return bundle;
}

void TrustBundle::add_for_chain(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted) {
  std::vector<const X509_NAME*> wanted;
  auto want_names_of = [&wanted](X509* certificate) {
    wanted.push_back(X509_get_subject_name(certificate));
    wanted.push_back(X509_get_issuer_name(certificate));
  };
  if (leaf) {
    want_names_of(leaf);
  }
  for (int i = 0; untrusted && i < sk_X509_num(untrusted); ++i) {
    want_names_of(sk_X509_value(untrusted, i));
  }
  // For a leaf issued by A, itself issued by root R, A's name is popped first, adds A and queues
  // R; R then adds itself and queues its own name, which finds nothing new. Each entry queues at
  // most one name, so the loop ends.
  while (!wanted.empty()) {
    const X509_NAME* name = wanted.back();
    wanted.pop_back();
    // Goes on after a match, as several certificates may share a subject.
    for (Entry& entry : entries_) {
      if (entry.added || X509_NAME_cmp(entry.subject.get(), name) != 0) {
        continue;
      }
      // Set before decoding, so an entry that fails is not tried again, though added() counts it.
      entry.added = true;
      const unsigned char* p = reinterpret_cast<const unsigned char*>(entry.der.data());
      long length = static_cast<long>(entry.der.size());
      entry.decoded.reset(entry.trusted_form ? d2i_X509_AUX(nullptr, &p, length)
                                             : d2i_X509(nullptr, &p, length));
      if (entry.decoded) {
        // The store takes its own reference; the entry keeps its own, which also keeps the queued
        // issuer name valid.
        X509_STORE_add_cert(store, entry.decoded.get());
        wanted.push_back(X509_get_issuer_name(entry.decoded.get()));
      }
    }
  }
}

size_t TrustBundle::added() const {
  size_t count = 0;
  for (const Entry& entry : entries_) {
    count += entry.added ? 1 : 0;
  }
  return count;
}

}  // namespace zun3

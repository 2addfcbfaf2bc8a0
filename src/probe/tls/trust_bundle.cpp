#include "probe/tls/trust_bundle.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "probe/tls/trust_file.h"

namespace zun3 {
namespace {

struct NameFree {
  void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
using NamePointer = std::unique_ptr<X509_NAME, NameFree>;

// One DER element, its header read by ASN1_get_object.
struct Element {
  const unsigned char* start = nullptr;
  const unsigned char* contents = nullptr;
  long length = 0;
  int tag = 0;
  int tag_class = 0;
  bool constructed = false;
  const unsigned char* end() const { return contents + length; }
};

// The element at `p` when its header reads and its definite length ends by
// `end`.
std::optional<Element> element_at(const unsigned char* p, const unsigned char* end) {
  Element e;
  e.start = p;
  int flags = ASN1_get_object(&p, &e.length, &e.tag, &e.tag_class, end - p);
  if ((flags & 0x80) != 0 || (flags & 1) != 0) {
    return std::nullopt;
  }
  e.contents = p;
  e.constructed = (flags & V_ASN1_CONSTRUCTED) != 0;
  return e;
}

constexpr int kMaxDepth = 32;

// Whether [p, end) is a run of whole elements, each constructed one filled
// the same way by its own contents.
bool elements_fill(const unsigned char* p, const unsigned char* end, int depth) {
  while (p != end) {
    std::optional<Element> e = element_at(p, end);
    if (!e || (e->constructed &&
               (depth == kMaxDepth || !elements_fill(e->contents, e->end(), depth + 1)))) {
      return false;
    }
    p = e->end();
  }
  return true;
}

const unsigned char* bytes(std::string_view der) {
  return reinterpret_cast<const unsigned char*>(der.data());
}

// Whether `der` opens with a constructed element whose framing holds all the
// way down. What follows it is ignored, as the decoders ignore it.
bool framing_holds(std::string_view der) {
  std::optional<Element> outer = element_at(bytes(der), bytes(der) + der.size());
  return outer && outer->constructed && elements_fill(outer->contents, outer->end(), 1);
}

// The subject name of a certificate whose framing holds, decoded: the sixth
// field of its TBSCertificate, the fifth when the version ([0]) is left out.
X509_NAME* certificate_subject(std::string_view der) {
  std::optional<Element> certificate = element_at(bytes(der), bytes(der) + der.size());
  std::optional<Element> tbs;
  if (certificate) {
    tbs = element_at(certificate->contents, certificate->end());
  }
  if (!tbs || !tbs->constructed) {
    return nullptr;
  }
  const unsigned char* p = tbs->contents;
  std::optional<Element> field = element_at(p, tbs->end());
  if (field && field->tag_class == V_ASN1_CONTEXT_SPECIFIC && field->tag == 0) {
    p = field->end();
  }
  // The serial number, the signature's algorithm, the issuer, the validity.
  for (int skipped = 0; skipped < 4; ++skipped) {
    if (!(field = element_at(p, tbs->end()))) {
      return nullptr;
    }
    p = field->end();
  }
  if (!(field = element_at(p, tbs->end()))) {
    return nullptr;
  }
  const unsigned char* name = field->start;
  return d2i_X509_NAME(nullptr, &name, field->end() - field->start);
}

// How OpenSSL's loader treats a block of a bundle.
enum class BlockUse {
  certificate,
  trusted_certificate,  // with trust settings: d2i_X509_AUX
  revocations,
  key,      // decoded as a private key
  skipped,  // unknown to the loader, or a key it keeps encrypted
};

BlockUse use_of(const char* name, const char* header) {
  header = header ? header : "";
  if (std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0) {
    return BlockUse::certificate;
  }
  if (std::strcmp(name, PEM_STRING_X509_TRUSTED) == 0) {
    return BlockUse::trusted_certificate;
  }
  if (std::strcmp(name, PEM_STRING_X509_CRL) == 0) {
    return BlockUse::revocations;
  }
  if (std::strstr(name, PEM_STRING_PKCS8INF) != nullptr) {
    bool encrypted = std::strlen(header) > 10 || std::strcmp(name, PEM_STRING_PKCS8) == 0;
    return encrypted ? BlockUse::skipped : BlockUse::key;
  }
  return BlockUse::skipped;
}

// Whether a block the loader decodes, other than a certificate, decodes.
bool decodes(BlockUse use, std::string_view der) {
  const unsigned char* p = bytes(der);
  long length = static_cast<long>(der.size());
  if (use == BlockUse::revocations) {
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, length);
    bool decoded = crl != nullptr;
    X509_CRL_free(crl);
    return decoded;
  }
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, length);
  bool decoded = key != nullptr;
  EVP_PKEY_free(key);
  return decoded;
}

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

Failure refusal(const std::string& path, const std::string& why) {
  return Failure{"Trust bundle " + path + " cannot be used: " + why +
                 ", and OpenSSL's loader refuses the whole file"};
}

std::string block_text(int block, const char* name) {
  return "block " + std::to_string(block) + " (" + name + ")";
}

// Asked for a subject while the store holds no certificate of it, adds the
// bundle's certificates of that subject; the directories' lookups after this
// one are asked only when there are none. Once added, a subject is found in
// the store and no lookup is asked for it again.
int bundle_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                      X509_OBJECT* ret) {
  auto* bundle = static_cast<BundleLookup*>(X509_LOOKUP_get_method_data(lookup));
  if (type != X509_LU_X509 || !bundle) {
    return 0;
  }
  // A certificate that fails to decode leaves its errors; the verification's
  // own are what libssl reports.
  ERR_set_mark();
  X509* found = nullptr;
  try {
    found = bundle->add_subject(X509_LOOKUP_get_store(lookup), name);
  } catch (const std::bad_alloc&) {
    found = nullptr;
  }
  ERR_pop_to_mark();
  if (!found || !X509_OBJECT_set1_X509(ret, found)) {
    return 0;
  }
  // The caller takes a reference of its own from `ret` and never releases
  // the one X509_OBJECT_set1_X509 took: the store's stands for it.
  X509_free(found);
  return 1;
}

X509_LOOKUP_METHOD* bundle_lookup_method() {
  static X509_LOOKUP_METHOD* method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("zun3 trust bundle");
    if (m) {
      X509_LOOKUP_meth_set_get_by_subject(m, bundle_by_subject);
    }
    return m;
  }();
  return method;
}

// The hash lookups compare, 0 when it cannot be had: a lookup then compares
// the names of every certificate of hash 0.
unsigned long subject_hash_of(const X509_NAME* name) {
  int ok = 0;
  unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  return ok ? hash : 0;
}

}  // namespace

Result<std::unique_ptr<TrustBundle>> TrustBundle::read(const std::string& path, ReadLimit* limit) {
  auto bundle = std::make_unique<TrustBundle>();
  bundle->path_ = path;
  bundle->words_ = "the trust bundle " + path;
  Result<TrustFile> opened = open_trust_file(path, limit, bundle->words_);
  if (!opened) {
    return Failure{"Trust bundle " + path + " cannot be used: " + opened.error()};
  }
  BioPointer file = std::move(opened->bio);
  if (!file) {
    return bundle;
  }
  // Base64 holds three bytes in four characters: the DER never outgrows this.
  if (opened->size > 0) {
    bundle->ders_.reserve(static_cast<size_t>(opened->size / 4 * 3 + 3));
  }
  for (int block = 1;; ++block) {
    PemBlock pem;
    if (PEM_read_bio(file.get(), &pem.name, &pem.header, &pem.data, &pem.length) != 1) {
      if (limit && limit->stop() != ReadLimit::Stop::none) {
        return Failure{"Trust bundle " + path + " was not read to its end in time"};
      }
      // The one way for the blocks to end well: no further start line.
      unsigned long error = ERR_peek_last_error();
      if (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE) {
        return bundle;
      }
      return refusal(path, "its text from block " + std::to_string(block) + " on is not PEM");
    }
    BlockUse use = use_of(pem.name, pem.header);
    if (use == BlockUse::skipped) {
      continue;
    }
    std::string_view der(reinterpret_cast<const char*>(pem.data), static_cast<size_t>(pem.length));
    if (pem.header && pem.header[0] != '\0') {
      return refusal(path, block_text(block, pem.name) + " has PEM headers, as encryption adds");
    }
    if (!framing_holds(der)) {
      return refusal(path, block_text(block, pem.name) + " does not decode");
    }
    if (use == BlockUse::revocations || use == BlockUse::key) {
      if (!decodes(use, der)) {
        return refusal(path, block_text(block, pem.name) + " does not decode");
      }
      continue;
    }
    NamePointer subject(certificate_subject(der));
    if (!subject) {
      return refusal(path, block_text(block, pem.name) + " does not decode");
    }
    Entry entry;
    entry.offset = bundle->ders_.size();
    entry.length = der.size();
    entry.subject_hash = subject_hash_of(subject.get());
    entry.block = block;
    entry.trusted_form = use == BlockUse::trusted_certificate;
    bundle->ders_.append(der);
    bundle->entries_.push_back(std::move(entry));
  }
}

std::string_view TrustBundle::der(size_t index) const {
  return std::string_view(ders_).substr(entries_[index].offset, entries_[index].length);
}

X509* BundleLookup::add_subject(X509_STORE* store, const X509_NAME* name) {
  X509* first = nullptr;
  const TrustBundle& bundle = *bundle_;
  const unsigned long hash = subject_hash_of(name);
  // A certificate the bundle repeats is decoded and added once: the store
  // would keep one of the copies anyway.
  std::unordered_set<std::string_view> added;
  for (size_t index = 0; index < bundle.size(); ++index) {
    if (broken() || bundle.subject_hash(index) != hash) {
      continue;
    }
    if (limit_ && limit_->reached(bundle.words())) {
      return nullptr;
    }
    std::string_view der = bundle.der(index);
    if (!added.insert(der).second) {
      continue;
    }
    X509* certificate = nullptr;
    if (auto held = decoded_.find(index); held != decoded_.end()) {
      certificate = held->second.get();
      if (X509_NAME_cmp(X509_get_subject_name(certificate), name) != 0) {
        continue;
      }
    } else {
      // Two names of one hash are told apart before the certificate is
      // decoded: only a certificate of the subject asked for is.
      NamePointer subject(certificate_subject(der));
      if (!subject || X509_NAME_cmp(subject.get(), name) != 0) {
        continue;
      }
      const unsigned char* p = bytes(der);
      long length = static_cast<long>(der.size());
      std::unique_ptr<X509, Free> made(bundle.trusted_form(index)
                                           ? d2i_X509_AUX(nullptr, &p, length)
                                           : d2i_X509(nullptr, &p, length));
      if (!made) {
        broken_block_ = bundle.block(index);
        return nullptr;
      }
      certificate = made.get();
      decoded_.emplace(index, std::move(made));
    }
    X509_STORE_add_cert(store, certificate);
    if (!first) {
      first = certificate;
    }
  }
  return first;
}

bool BundleLookup::add_lookup(X509_STORE* store) {
  X509_LOOKUP_METHOD* method = bundle_lookup_method();
  X509_LOOKUP* lookup = method ? X509_STORE_add_lookup(store, method) : nullptr;
  return lookup && X509_LOOKUP_set_method_data(lookup, this) == 1;
}

std::string BundleLookup::fault() const {
  if (!broken()) {
    return {};
  }
  return refusal(bundle_->path(),
                 "its certificate in block " + std::to_string(broken_block_) + " does not decode")
      .message;
}

}  // namespace zun3

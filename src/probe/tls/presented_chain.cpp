/*
 * Turns the chain a peer presented into CertificateFacts during certificate verification. Dates
 * become Unix seconds before the try block, while identify builds the texts inside it, so running
 * out of memory there clears all the texts together but keeps the dates. The earliest expiry
 * starts from the leaf's and is lowered over the rest of the chain, and the verification's result
 * is added last.
 */
#include "probe/tls/presented_chain.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

#include "probe/tls/verify_result_of.h"

namespace zun3 {
namespace {

// A missing or unreadable date gives 0, which the chain's loop takes as unknown. timegm reads the
// parts as UTC, whatever the local time zone.
std::int64_t unix_seconds(const ASN1_TIME* time) {
  struct tm parts = {};
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) {
    return 0;
  }
  return static_cast<std::int64_t>(timegm(&parts));
}

// `name` as `openssl x509 -nameopt RFC2253` shows it.
std::string rfc2253(const X509_NAME* name) {
  BIO* out = BIO_new(BIO_s_mem());
  if (!out) {
    return {};
  }
  std::string text;
  if (X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253) >= 0) {
    char* data = nullptr;
    // The memory BIO owns these bytes and does not end them with a null, so they are copied by
    // length before BIO_free.
    long size = BIO_get_mem_data(out, &data);
    if (size > 0) {
      text.assign(data, static_cast<size_t>(size));
    }
  }
  BIO_free(out);
  return text;
}

std::string lowercase(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// In whole bytes, as `openssl x509 -serial` shows it: BN_bn2hex writes
// zero as a single digit.
std::string serial_hex(const X509* leaf) {
  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(leaf), nullptr);
  char* hex = serial ? BN_bn2hex(serial) : nullptr;
  std::string text = hex ? lowercase(hex) : std::string();
  OPENSSL_free(hex);
  BN_free(serial);
  // A minus sign is not counted as a digit: "-0a" has two and stays, "0" has one and becomes "00",
  // and an empty text stays empty.
  size_t digits = text.starts_with('-') ? 1 : 0;
  if ((text.size() - digits) % 2 == 1) {
    text.insert(digits, 1, '0');
  }
  return text;
}

std::string sha256_hex(const X509* leaf) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(leaf, EVP_sha256(), digest, &size) != 1) {
    return {};
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Each byte gives its high half first: 0x3f is written "3f", so the 32 bytes of a SHA-256 digest
  // make 64 characters.
  for (unsigned int i = 0; i < size; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0xF];
  }
  return text;
}

// The leaf's identity and the handshake's terms, which the handshake
// verifying the chain has agreed.
void identify(X509_STORE_CTX* ctx, CertificateFacts& facts) {
  if (X509* leaf = X509_STORE_CTX_get0_cert(ctx)) {
    facts.subject = rfc2253(X509_get_subject_name(leaf));
    facts.issuer = rfc2253(X509_get_issuer_name(leaf));
    facts.serial = serial_hex(leaf);
    facts.fingerprint_sha256 = sha256_hex(leaf);
  }
  // libssl attaches its SSL object to the context it verifies with; a context used outside a
  // handshake has none, and the version and cipher are then left unset.
  if (auto* ssl = static_cast<const SSL*>(
          X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()))) {
    const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
    // While the handshake is still running the agreed cipher may not be in use yet, and is then
    // found only as the pending one.
    if (!cipher) {
      cipher = SSL_get_pending_cipher(ssl);
    }
    facts.tls_version = SSL_get_version(ssl);
    if (cipher) {
      facts.cipher = SSL_CIPHER_get_name(cipher);
    }
  }
}

}  // namespace

CertificateFacts presented_chain_facts(X509_STORE_CTX* ctx) {
  CertificateFacts facts;
  if (X509* leaf = X509_STORE_CTX_get0_cert(ctx)) {
    facts.not_after = unix_seconds(X509_get0_notAfter(leaf));
    facts.not_before = unix_seconds(X509_get0_notBefore(leaf));
    facts.chain_earliest_not_after = facts.not_after;
  }
  // Called from the handshake, where nothing may be thrown: memory running
  // out leaves the texts empty.
  try {
    identify(ctx, facts);
  } catch (const std::bad_alloc&) {
    facts.subject.clear();
    facts.issuer.clear();
    facts.serial.clear();
    facts.fingerprint_sha256.clear();
    facts.tls_version.clear();
    facts.cipher.clear();
  }
  // The peer's chain, leaf included.
  if (STACK_OF(X509)* presented = X509_STORE_CTX_get0_untrusted(ctx)) {
    for (int i = 0; i < sk_X509_num(presented); ++i) {
      std::int64_t not_after = unix_seconds(X509_get0_notAfter(sk_X509_value(presented, i)));
      // With a leaf ending at 2000 and an issuer at 1500 the result is 1500. An unreadable date is
      // skipped, and a result still at 0 takes the first readable one.
      if (not_after != 0 &&
          (facts.chain_earliest_not_after == 0 || not_after < facts.chain_earliest_not_after)) {
        facts.chain_earliest_not_after = not_after;
      }
    }
  }
  facts.verify = verify_result_of(X509_STORE_CTX_get_error(ctx));
  return facts;
}

}  // namespace zun3

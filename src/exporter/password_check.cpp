/*
 * Decides whether a user and password pair is valid, running bcrypt only when a cache cannot
 * answer. with_credentials decodes an Authorization value and hands the pair to a callback: verify
 * for a full check, kept for a look at the cache alone. verify asks kept first, then
 * bcrypt_matches, and stores the digest in verified_ on success. users_ and salt_ do not change
 * after construction and are read without a lock; verified_ changes under verified_lock_, and the
 * bcrypt counter is atomic.
 */
#include "exporter/password_check.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>

namespace zun3 {

PasswordCheck::PasswordCheck(std::map<std::string, std::string, std::less<>> users)
    : users_(std::move(users)) {
  // The salt only keeps the cache's digests from being looked up in a
  // table: a failure to draw it leaves them unsalted, not wrong.
  if (RAND_bytes(salt_.data(), static_cast<int>(salt_.size())) != 1) {
    salt_.fill(0);
  }
}

PasswordCheck::Digest PasswordCheck::digest_of(std::string_view password) const {
  Digest digest{};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned int length = 0;
  // The || chain stops at the first failure, so a null context is never passed on. The salt goes
  // in before the password, and its fixed length keeps the two parts unambiguous.
  if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context, salt_.data(), salt_.size()) != 1 ||
      EVP_DigestUpdate(context, password.data(), password.size()) != 1 ||
      EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size()) {
    // No digest: an all-zero one, which verify never keeps or trusts.
    digest.fill(0);
  }
  // Freeing a null context does nothing, so the failure path needs no branch of its own.
  EVP_MD_CTX_free(context);
  return digest;
}

bool PasswordCheck::bcrypt_matches(std::string_view password, const std::string& hash) const {
  // Counts the checks run for unknown users too, not only those against a user's own hash.
  ++bcrypt_checks_;
  // crypt_data is 32 KiB: one per call keeps the threads apart.
  auto data = std::make_unique<crypt_data>();
  // A string_view need not end in a NUL, which crypt_r relies on; the copy is wiped below.
  std::string text(password);
  const char* result = crypt_r(text.c_str(), hash.c_str(), data.get());
  // crypt_r reads the salt and cost from `hash` and returns the whole hash string. The sizes are
  // compared first because CRYPTO_memcmp reads hash.size() bytes from both; a short failure string
  // such as "*0" drops out here.
  bool matches = result != nullptr && std::string_view(result).size() == hash.size() &&
                 CRYPTO_memcmp(result, hash.data(), hash.size()) == 0;
  // OPENSSL_cleanse rather than memset, which the compiler may drop for memory that is about to be
  // freed.
  OPENSSL_cleanse(text.data(), text.size());
  OPENSSL_cleanse(data.get(), sizeof *data);
  return matches;
}

bool PasswordCheck::kept(std::string_view user, std::string_view password, Digest& digest) const {
  // Hashed before the lock is taken, and handed back even when the answer is false, so that verify
  // can store it without hashing again.
  digest = digest_of(password);
  const Digest zero{};
  if (CRYPTO_memcmp(digest.data(), zero.data(), digest.size()) == 0) {
    return false;
  }
  std::shared_lock lock(verified_lock_);
  auto found = verified_.find(user);
  return found != verified_.end() &&
         CRYPTO_memcmp(found->second.data(), digest.data(), digest.size()) == 0;
}

bool PasswordCheck::verify(std::string_view user, std::string_view password) const {
  // Must come first: the branch for unknown users dereferences users_.begin().
  if (users_.empty()) {
    return false;
  }
  auto known = users_.find(user);
  if (known == users_.end() || password.find('\0') != std::string_view::npos) {
    // As long as a known user's check, whatever the answer.
    (void)bcrypt_matches(password.substr(0, password.find('\0')), users_.begin()->second);
    return false;
  }
  Digest digest{};
  if (kept(user, password, digest)) {
    return true;
  }
  if (!bcrypt_matches(password, known->second)) {
    return false;
  }
  // An all-zero digest means that hashing failed. The password is still right, so the answer stays
  // true, but nothing is cached and the next check costs another bcrypt.
  const Digest zero{};
  if (CRYPTO_memcmp(digest.data(), zero.data(), digest.size()) != 0) {
    // Two threads may both miss the cache and get here; the second just writes the same digest
    // over the first. Keyed by known->first, the cache never has more entries than users_.
    std::unique_lock lock(verified_lock_);
    verified_.insert_or_assign(known->first, digest);
  }
  return true;
}

bool PasswordCheck::with_credentials(
    std::string_view authorization,
    const std::function<bool(std::string_view, std::string_view)>& check) const {
  constexpr std::string_view kScheme = "basic ";
  if (authorization.size() <= kScheme.size()) {
    return false;
  }
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = authorization[i];
    // Only ASCII letters are folded, independent of the locale. The scheme's trailing space is
    // compared too, so "Basicx..." fails.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) {
      return false;
    }
  }
  std::string_view encoded = authorization.substr(kScheme.size());
  while (!encoded.empty() && encoded.front() == ' ') {
    encoded.remove_prefix(1);
  }
  while (!encoded.empty() && encoded.back() == ' ') {
    encoded.remove_suffix(1);
  }
  // EVP_DecodeBlock takes only whole groups of four and tells nothing of
  // the padding, which is counted here.
  if (encoded.empty() || encoded.size() % 4 != 0 || encoded.size() > 4096) {
    return false;
  }
  size_t padding = 0;
  if (encoded.ends_with("==")) {
    padding = 2;
  } else if (encoded.ends_with('=')) {
    padding = 1;
  }
  // '=' is accepted only as the padding counted above, and whitespace inside the value is refused
  // here instead of being left to the decoder.
  for (size_t i = 0; i < encoded.size() - padding; ++i) {
    char c = encoded[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '/')) {
      return false;
    }
  }
  std::string decoded(encoded.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                               reinterpret_cast<const unsigned char*>(encoded.data()),
                               static_cast<int>(encoded.size()));
  // EVP_DecodeBlock counts padding as decoded zero bytes: "dTo=" gives 3, and less 1 for the
  // padding leaves the 2 bytes of "u:".
  if (length < 0 || static_cast<size_t>(length) < padding) {
    return false;
  }
  decoded.resize(static_cast<size_t>(length) - padding);
  // Split at the first colon, so a password may contain colons: "a:b:c" is user "a" with password
  // "b:c".
  size_t colon = decoded.find(':');
  // Both views point into `decoded`, which is wiped right after, so `check` must not keep them.
  bool verified = colon != std::string::npos && check(std::string_view(decoded).substr(0, colon),
                                                      std::string_view(decoded).substr(colon + 1));
  OPENSSL_cleanse(decoded.data(), decoded.size());
  return verified;
}

bool PasswordCheck::verify_authorization(std::string_view authorization) const {
  return with_credentials(authorization, [this](std::string_view user, std::string_view password) {
    return verify(user, password);
  });
}

bool PasswordCheck::verified_before(std::string_view authorization) const {
  return with_credentials(authorization, [this](std::string_view user, std::string_view password) {
    Digest digest{};
    // verify never stores a password holding a NUL, so such a value is turned down without being
    // hashed.
    return password.find('\0') == std::string_view::npos && kept(user, password, digest);
  });
}

}  // namespace zun3

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace zun3 {

// Checks a user's password against the bcrypt hashes of the web
// configuration with libxcrypt's crypt_r. A bcrypt check costs tens of
// milliseconds at the usual costs, so each pair that verified is kept, as a
// salted SHA-256 of the password, and the same pair asked again costs no
// bcrypt. Safe to call from several threads at once.
class PasswordCheck {
 public:
  // user → bcrypt hash (web_config.h's is_bcrypt_hash)
  explicit PasswordCheck(std::map<std::string, std::string, std::less<>> users);

  PasswordCheck(const PasswordCheck&) = delete;
  PasswordCheck& operator=(const PasswordCheck&) = delete;

  // Whether `password` is `user`'s. An unknown user costs a bcrypt check as
  // a known one does, so the time taken does not tell them apart; a
  // password holding a NUL, which crypt_r would read only up to, never
  // verifies.
  bool verify(std::string_view user, std::string_view password) const;

  // Whether an Authorization header's value, "Basic BASE64(user:password)"
  // (the scheme in any case), names a user and their password.
  bool verify_authorization(std::string_view authorization) const;

  // Whether an Authorization header's value names a pair that verified
  // before: a check that never costs a bcrypt, false when it would take one.
  bool verified_before(std::string_view authorization) const;

  // How many bcrypt checks have been run.
  uint64_t bcrypt_checks() const { return bcrypt_checks_.load(); }

 private:
  using Digest = std::array<unsigned char, 32>;

  Digest digest_of(std::string_view password) const;
  bool bcrypt_matches(std::string_view password, const std::string& hash) const;
  // Whether `user` and `password` are a pair kept as verified; the digest of
  // the password, all zero when it could not be made, in `digest`.
  bool kept(std::string_view user, std::string_view password, Digest& digest) const;
  // `check` of the user and password a Basic Authorization value names;
  // false when it names none.
  bool with_credentials(
      std::string_view authorization,
      const std::function<bool(std::string_view user, std::string_view password)>& check) const;

  std::map<std::string, std::string, std::less<>> users_;
  std::array<unsigned char, 32> salt_{};
  mutable std::shared_mutex verified_lock_;
  mutable std::map<std::string, Digest, std::less<>> verified_;
  mutable std::atomic<uint64_t> bcrypt_checks_{0};
};

}  // namespace zun3

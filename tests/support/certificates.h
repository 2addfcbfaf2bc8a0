#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/tls_server.h"

namespace zun3::e2e {

// One key and certificate for a test to make: NAME.key and NAME.pem.
struct CertificateRecipe {
  std::string name;
  std::string subject;  // e.g. "/CN=Test Root"; "/" for an empty one
  std::string issuer;   // the name of one made before; empty: self-signed
  bool ca = false;
  std::string alt_names;   // a server certificate's subjectAltName, e.g. "IP:127.0.0.1"
  bool expired = false;    // its validity ended the day before it was made
  int days = 2;            // unless expired: valid for this many days from its start
  int starts_in_days = 0;  // its validity starts this many days from now; needs an issuer
  // Its serial number in decimal, e.g. "0"; empty: a random one (1 with
  // starts_in_days).
  std::string serial = "";
  bool client = false;  // a client's: extendedKeyUsage clientAuth, not serverAuth
};

// The certificates the https cases present, each issuer before what it
// issued: "root" (the test's own), "year" and "three-days" (valid for that
// long), "expired" (ended yesterday), "not-yet-valid" (starts tomorrow),
// "stranger" (under "stranger-root", which the test does not trust) and
// "under-intermediate" (a year, under "intermediate", which ends after a
// day). Every leaf names 127.0.0.1 and was issued by "root" unless said.
const std::vector<CertificateRecipe>& daemon_certificates();

// A folder of certificates made with the openssl command: P-256 keys, key
// identifiers on every certificate, so that OpenSSL tells CAs of one name
// apart by key.
class Certificates {
 public:
  explicit Certificates(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Makes the key and certificate of `recipe`; false, with the current test
  // marked failed, when openssl fails.
  bool make(const CertificateRecipe& recipe);
  // Makes each of `recipes` in turn; false as make() is.
  bool make_all(const std::vector<CertificateRecipe>& recipes);

  std::string key(const std::string& name) const { return (dir_ / (name + ".key")).string(); }
  std::string pem(const std::string& name) const { return (dir_ / (name + ".pem")).string(); }
  // What a server presenting `name` uses, with `chain` sent after it ("": none).
  TlsIdentity identity(const std::string& name, const std::string& chain) const {
    return {pem(name), key(name), chain.empty() ? "" : pem(chain)};
  }

  // A certificate directory as OpenSSL reads it: the certificates `names`
  // under their subject hash names (`openssl rehash`).
  bool hashed_directory(const std::filesystem::path& dir,
                        const std::vector<std::string>& names) const;
  // A bundle file: the certificates `names` one after the other.
  void bundle(const std::filesystem::path& file, const std::vector<std::string>& names) const;

 private:
  bool sign_with_dates(const CertificateRecipe& recipe, const std::string& request,
                       const std::string& extensions);

  std::filesystem::path dir_;
};

}  // namespace zun3::e2e

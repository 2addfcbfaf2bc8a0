#include "support/certificates.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/process.h"

namespace zun3::e2e {
namespace {

// Goes through env so that openssl is found on the PATH. `args` must not be empty, since the
// failure message names its first element.
bool openssl(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"openssl"};
  command.insert(command.end(), args.begin(), args.end());
  RunResult run = run_program("/usr/bin/env", "env", command, 30);
  if (run.exit_code != 0) {
    ADD_FAILURE() << "openssl " << args.front() << " failed: " << run.err;
    return false;
  }
  return true;
}

// "YYYYMMDDHHMMSSZ", `days` from now: a validity date as `openssl ca` reads it.
std::string days_from_now(int days) {
  std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                        std::chrono::days(days));
  std::tm utc{};
  // UTC, because the trailing Z in the text says so; local time would shift the validity by the
  // zone's offset.
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

}  // namespace

const std::vector<CertificateRecipe>& daemon_certificates() {
  // Built on the first call and shared afterwards. The "expired" row leaves `days` at its default,
  // which make() does not read for it; "not-yet-valid" sets 365 days and a start 1 day ahead.
  static const std::vector<CertificateRecipe> kRecipes = {
      {"root", "/CN=Zun3 Test Root", "", true, "", false, 30},
      {"year", "/CN=zun3 daemon", "root", false, "IP:127.0.0.1", false, 365},
      {"three-days", "/CN=zun3 daemon", "root", false, "IP:127.0.0.1", false, 3},
      {"expired", "/CN=zun3 daemon", "root", false, "IP:127.0.0.1", true},
      {"not-yet-valid", "/CN=zun3 daemon", "root", false, "IP:127.0.0.1", false, 365, 1},
      {"stranger-root", "/CN=Zun3 Stranger Root", "", true, "", false, 30},
      {"stranger", "/CN=zun3 daemon", "stranger-root", false, "IP:127.0.0.1", false, 365},
      {"intermediate", "/CN=Zun3 Test Intermediate", "root", true, "", false, 1},
      {"under-intermediate", "/CN=zun3 daemon", "intermediate", false, "IP:127.0.0.1", false, 365},
  };
  return kRecipes;
}

bool Certificates::make(const CertificateRecipe& recipe) {
  std::string request = (dir_ / (recipe.name + ".csr")).string();
  std::string extensions = (dir_ / (recipe.name + ".ext")).string();
  std::ofstream ext(extensions);
  ext << "subjectKeyIdentifier = hash\n";
  if (!recipe.issuer.empty()) {
    ext << "authorityKeyIdentifier = keyid:always\n";
  }
  if (recipe.ca) {
    ext << "basicConstraints = critical, CA:true\nkeyUsage = critical, keyCertSign, cRLSign\n";
  } else {
    ext << "basicConstraints = critical, CA:false\nextendedKeyUsage = "
        << (recipe.client ? "clientAuth" : "serverAuth") << "\n";
  }
  if (!recipe.alt_names.empty()) {
    ext << "subjectAltName = " << recipe.alt_names << "\n";
  }
  ext.close();
  if (!openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", key(recipe.name), "-subj", recipe.subject, "-out", request})) {
    return false;
  }
  if (recipe.starts_in_days != 0) {
    return sign_with_dates(recipe, request, extensions);
  }
  // -days -1: valid from now until a day ago.
  std::vector<std::string> sign = {"x509",     "-req",
                                   "-in",      request,
                                   "-days",    recipe.expired ? "-1" : std::to_string(recipe.days),
                                   "-extfile", extensions,
                                   "-out",     pem(recipe.name)};
  if (!recipe.serial.empty()) {
    sign.insert(sign.end(), {"-set_serial", recipe.serial});
  }
  if (recipe.issuer.empty()) {
    sign.insert(sign.end(), {"-signkey", key(recipe.name)});
  } else {
    sign.insert(sign.end(), {"-CA", pem(recipe.issuer), "-CAkey", key(recipe.issuer)});
  }
  return openssl(sign);
}

// `openssl x509` starts every validity now; `openssl ca` takes any dates, but
// wants a configuration and a database of what it issued.
bool Certificates::sign_with_dates(const CertificateRecipe& recipe, const std::string& request,
                                   const std::string& extensions) {
  // Each certificate gets a database folder of its own, so nothing issued earlier affects it and
  // its serial starts at 01.
  std::filesystem::path issued = dir_ / (recipe.name + ".issued");
  std::filesystem::create_directories(issued);
  // `openssl ca` needs the index file to exist, even if empty. These temporary streams close at
  // the end of their statements, so the files are complete before the command runs.
  std::ofstream(issued / "index").close();
  std::ofstream(issued / "serial") << "01\n";
  std::string config = (issued / "ca.cnf").string();
  // The policy lists only commonName: a subject must have one, and its other parts would be
  // dropped.
  std::ofstream(config) << "[ca]\ndefault_ca = test\n[test]\n"
                        << "database = " << (issued / "index").string() << "\n"
                        << "serial = " << (issued / "serial").string() << "\n"
                        << "new_certs_dir = " << issued.string() << "\n"
                        << "policy = any\ndefault_md = sha256\nunique_subject = no\n"
                        << "[any]\ncommonName = supplied\n";
  // -batch signs without asking for confirmation. The end counts from the start, not from now: a
  // start in 1 day with 365 days of validity ends 366 days from now.
  return openssl({"ca", "-batch", "-notext", "-config", config, "-cert", pem(recipe.issuer),
                  "-keyfile", key(recipe.issuer), "-in", request, "-out", pem(recipe.name),
                  "-extfile", extensions, "-startdate", days_from_now(recipe.starts_in_days),
                  "-enddate", days_from_now(recipe.starts_in_days + recipe.days)});
}

bool Certificates::make_all(const std::vector<CertificateRecipe>& recipes) {
  for (const CertificateRecipe& recipe : recipes) {
    // Stops at the first failure, since later recipes may need the one that failed as their
    // issuer.
    if (!make(recipe)) {
      return false;
    }
  }
  return true;
}

bool Certificates::hashed_directory(const std::filesystem::path& dir,
                                    const std::vector<std::string>& names) const {
  std::filesystem::create_directories(dir);
  for (const std::string& name : names) {
    // A file already in `dir` under that name is kept, so a repeated name does no harm and a
    // second call can add to the same directory.
    std::filesystem::copy_file(pem(name), dir / (name + ".pem"),
                               std::filesystem::copy_options::skip_existing);
  }
  return openssl({"rehash", dir.string()});
}

void Certificates::bundle(const std::filesystem::path& file,
                          const std::vector<std::string>& names) const {
  // Replaces an existing file; the certificates follow in the order of `names`.
  std::ofstream out(file, std::ios::binary);
  for (const std::string& name : names) {
    std::ifstream in(pem(name), std::ios::binary);
    out << std::string(std::istreambuf_iterator<char>(in), {});
  }
}

}  // namespace zun3::e2e

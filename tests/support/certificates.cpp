#include "support/certificates.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/process.h"

namespace zun3::e2e {
namespace {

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

}  // namespace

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
    ext << "basicConstraints = critical, CA:false\nextendedKeyUsage = serverAuth\n";
  }
  if (!recipe.alt_names.empty()) {
    ext << "subjectAltName = " << recipe.alt_names << "\n";
  }
  ext.close();
  if (!openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", key(recipe.name), "-subj", recipe.subject, "-out", request})) {
    return false;
  }
  // -days -1: valid from now until a day ago.
  std::vector<std::string> sign = {"x509",     "-req",
                                   "-in",      request,
                                   "-days",    recipe.expired ? "-1" : std::to_string(recipe.days),
                                   "-extfile", extensions,
                                   "-out",     pem(recipe.name)};
  if (recipe.issuer.empty()) {
    sign.insert(sign.end(), {"-signkey", key(recipe.name)});
  } else {
    sign.insert(sign.end(), {"-CA", pem(recipe.issuer), "-CAkey", key(recipe.issuer)});
  }
  return openssl(sign);
}

bool Certificates::hashed_directory(const std::filesystem::path& dir,
                                    const std::vector<std::string>& names) const {
  std::filesystem::create_directories(dir);
  for (const std::string& name : names) {
    std::filesystem::copy_file(pem(name), dir / (name + ".pem"),
                               std::filesystem::copy_options::skip_existing);
  }
  return openssl({"rehash", dir.string()});
}

void Certificates::bundle(const std::filesystem::path& file,
                          const std::vector<std::string>& names) const {
  std::ofstream out(file, std::ios::binary);
  for (const std::string& name : names) {
    std::ifstream in(pem(name), std::ios::binary);
    out << std::string(std::istreambuf_iterator<char>(in), {});
  }
}

}  // namespace zun3::e2e

#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace zun3::e2e {

// What the files of a TlsServer hold.
enum class TlsFiles {
  bodies,     // bodies: `-WWW` sends each under a 200 status line
  responses,  // whole HTTP responses, status line and headers included: `-HTTP`
};

// The certificate a TlsServer presents and its key: files the test made.
struct TlsIdentity {
  std::string certificate;
  std::string key;
  std::string chain;  // certificates sent after it; empty: none
};

// An https server on 127.0.0.1 with a self-signed certificate made for the
// test, or the identity the test gives: `openssl s_server` answers GET /NAME with the file NAME
// (see TlsFiles) and closes the connection. It runs under `timeout`, so it exits by itself after
// `lifetime` seconds. Check ok() before use: when it fails to start the current test has already
// been marked failed.
class TlsServer {
 public:
  // `files` maps plain file names (no slash) to contents; `subject_alt_name` is the certificate's
  // extension value, e.g. "IP:127.0.0.1,DNS:localhost".
  TlsServer(const std::map<std::string, std::string>& files, const std::string& subject_alt_name,
            double lifetime = 60, TlsFiles kind = TlsFiles::bodies);
  TlsServer(const std::map<std::string, std::string>& files, const TlsIdentity& identity,
            double lifetime = 60, TlsFiles kind = TlsFiles::bodies);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  bool ok() const { return port_ != 0; }
  const std::string& url() const { return url_; }  // "https://127.0.0.1:PORT"
  // The self-signed certificate (PEM), to trust it through SSL_CERT_FILE.
  std::string certificate() const { return (dir_ / "cert.pem").string(); }
  // The folder that holds the certificate, the key and the files.
  const std::filesystem::path& dir() const { return dir_; }

  // SIGTERM, then waits for the exit; does nothing after the first call.
  void stop();

 private:
  bool write_files(const std::map<std::string, std::string>& files);
  void serve(const TlsIdentity& identity, double lifetime, TlsFiles kind);

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string url_;
  int port_ = 0;
};

}  // namespace zun3::e2e

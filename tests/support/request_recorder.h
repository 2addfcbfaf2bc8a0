#pragma once

#include <string>
#include <thread>
#include <vector>

namespace zun3::e2e {

// A loopback server on a kernel-chosen port that answers every request with
// the same bytes and keeps each request's head: its request line and header
// lines, each with its CRLF ("" for a head the client never finished).
// It serves one connection at a time and stops by itself after `requests`
// requests or `lifetime` seconds, whichever comes first. Check ok() before
// use: when it fails to start the current test has already been marked
// failed.
class RequestRecorder {
 public:
  RequestRecorder(std::string response, int requests, double lifetime = 30);
  ~RequestRecorder();
  RequestRecorder(const RequestRecorder&) = delete;
  RequestRecorder& operator=(const RequestRecorder&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }

  // Waits for the server to stop and returns the heads it read, in order.
  const std::vector<std::string>& heads();

 private:
  void serve(int listener, std::string response, int requests, double lifetime);

  int port_ = 0;
  std::thread thread_;
  std::vector<std::string> heads_;
};

}  // namespace zun3::e2e

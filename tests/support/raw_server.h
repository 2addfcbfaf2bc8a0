#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "http/bodies.h"

namespace zun3::e2e {

// One piece of a scripted reply: a pause, then bytes.
struct RawPiece {
  double pause = 0;  // seconds before `bytes` go out; cut short when the client leaves
  std::string bytes;
};

// How a scripted connection ends once every piece is out.
enum class RawEnd {
  close,  // an orderly close (FIN)
  reset,  // SO_LINGER 0, so the close is a reset (RST)
  hold,   // keep the socket open until the client leaves
};

struct RawReply {
  std::vector<RawPiece> pieces;
  RawEnd end = RawEnd::close;
};

// What a connection the server keeps open becomes once a reply is out.
enum class KeptEnd {
  keep,           // it serves the next request, when the client sends one
  close,          // an orderly close at once, whatever the reply announced
  close_on_next,  // it reads the next request, then closes without answering
};

struct KeptReply {
  std::vector<RawPiece> pieces;
  KeptEnd end = KeptEnd::keep;
};

// Selects the RawServer that serves many requests on one connection.
struct KeepAlive {};

// A loopback server for answers no well-behaved daemon gives: each request
// path has a script of raw bytes, pauses and an ending; other paths get a
// plain 404. A forked child serves one connection at a time and exits by
// itself after `lifetime` seconds. Check ok() before use: when it fails to
// start the current test has already been marked failed.
class RawServer {
 public:
  explicit RawServer(std::map<std::string, RawReply> replies, double lifetime = 60);
  // A server that keeps each connection for the next request until a reply
  // says otherwise; other paths get a plain 404 on the same connection.
  RawServer(KeepAlive, std::map<std::string, KeptReply> replies, double lifetime = 60);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  bool ok() const { return port_ != 0; }
  const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT"
  int port() const { return port_; }

  // Stops the server and returns a "request METHOD TARGET" line per request,
  // in order, as the fake daemon prints them.
  std::vector<std::string> requests();

  // Stops the server and returns how many connections it accepted.
  int connections();

  // SIGTERM, then waits for the exit; does nothing after the first call.
  void stop();

 private:
  // Forks the child that runs `serve(listen_fd, log_fd)`.
  template <typename Serve>
  void start(Serve serve);

  pid_t pid_ = -1;
  int log_fd_ = -1;  // the child's request lines
  std::string url_;
  int port_ = 0;
  std::string log_;
};

// RawServer replies: `script(type, body)` for each healthy endpoint.
template <typename Script>
std::map<std::string, RawReply> every_endpoint(Script script) {
  std::map<std::string, RawReply> replies;
  for (const fake::HealthyAnswer& answer : fake::healthy_answers()) {
    replies[std::string(answer.path)] = script(answer.content_type, answer.body);
  }
  return replies;
}

}  // namespace zun3::e2e

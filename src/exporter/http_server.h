#pragma once

// Asio's headers need <utility> first with g++ 12 in C++20.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "exporter/listen_address.h"

namespace zun3 {

using ServerRequest = boost::beast::http::request<boost::beast::http::string_body>;
using ServerResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Sends the answer to one request; called once, from any thread.
using Respond = std::function<void(ServerResponse)>;

// Why a request could not be read.
enum class UnreadableRequest { head_too_large, body_too_large, malformed };

// What the server asks of the program behind it.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // Answers `request` through `respond`, at once or later.
  virtual void handle(ServerRequest request, Respond respond) = 0;
  // The answer to a request that could not be read, after which the
  // connection closes.
  virtual ServerResponse unreadable(UnreadableRequest why) = 0;
};

struct ServerLimits {
  std::size_t head_bytes = 8192;  // the request line and the headers
  std::size_t body_bytes = 0;     // no request of ours carries a body
  // Each read of a request, the wait for it on a kept connection included,
  // and each write of an answer.
  std::chrono::seconds read_timeout{60};
  std::chrono::seconds write_timeout{30};
};

// An HTTP/1.1 server (Boost.Beast) on the I/O threads that run `io`: each
// connection's requests read and answered in turn, on a strand of its own.
class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, RequestHandler& handler, ServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; a failure is one line.
  Result<void> listen(const ListenAddress& address);
  // Where it listens: "127.0.0.1:9196", "[::]:9196".
  std::string local_address() const;
  // Starts accepting connections.
  void start();
  // Stops accepting and closes each connection once its answer is out;
  // when every request read has been answered, calls `stopped` on an I/O
  // thread.
  void shut_down(std::function<void()> stopped);

  // What the server and its connections share.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zun3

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

namespace boost::asio {
class thread_pool;
}

namespace zun3 {

class PasswordCheck;
class ServerTls;

using ServerRequest = boost::beast::http::request<boost::beast::http::string_body>;
using ServerResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Sends the answer to one request; called once, from any thread.
using Respond = std::function<void(ServerResponse)>;

// Why a request is answered by the server itself, without its head being
// handed on.
enum class UnreadableRequest {
  head_too_large,   // the request line ended within the bound, the headers did not
  target_too_long,  // the request line did not end within the bound
  body_too_large,   // it carries a body
  malformed,
  unauthorized,  // no user and password that verify
};

// What the server asks of the program behind it.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // Answers `request` through `respond`, at once or later.
  virtual void handle(ServerRequest request, Respond respond) = 0;
  // The answer to a request the server refuses itself, after which the
  // connection closes unless the request was read whole.
  virtual ServerResponse unreadable(UnreadableRequest why) = 0;
  // A connection closed as soon as accepted, the most being open.
  virtual void too_many_connections() = 0;
};

struct ServerLimits {
  std::size_t head_bytes = 8192;  // the request line and the headers
  std::size_t max_connections = 512;
  // From a connection's acceptance (its TLS handshake included), or from
  // the first byte of a later request on it, to the end of the head.
  std::chrono::milliseconds header_timeout{10000};
  // The wait for the next request on a kept connection.
  std::chrono::seconds idle_timeout{60};
  std::chrono::seconds write_timeout{30};
};

// Who may ask: the server's TLS and the users' passwords, each optional.
struct ServerDoor {
  ServerTls* tls = nullptr;                  // none: plain http
  const PasswordCheck* passwords = nullptr;  // none: no password asked
};

// An HTTP/1.1 server (Boost.Beast), over TLS when the door says so, on the
// I/O threads that run `io`: each connection's requests read and answered in
// turn, on a strand of its own. A request's head is read within the limits
// and, with passwords, its Authorization checked (on threads of the
// server's own, bcrypt being slow) before anything else of it is looked at;
// a request carrying a body is refused.
class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, RequestHandler& handler, ServerLimits limits = {},
             ServerDoor door = {});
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
  // The threads that check passwords, with passwords only.
  std::unique_ptr<boost::asio::thread_pool> checks_;
  std::shared_ptr<State> state_;
};

}  // namespace zun3

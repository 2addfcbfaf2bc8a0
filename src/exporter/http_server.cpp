/*
 * Serves HTTP/1.1 over TCP or TLS, each connection a Session that its pending handlers keep alive
 * through shared pointers. Control runs from start through read_head, on_head, admit, write and
 * on_write, then back by way of await_request until an error, a shutdown or an answer that ends
 * the connection. State is shared by the acceptor and the sessions: it counts open connections and
 * requests being answered. Each write must follow a successful begin_request, because on_write
 * calls end_request and shutdown waits for that count to reach zero.
 */
#include "exporter/http_server.h"

#include <openssl/crypto.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <type_traits>

#include "exporter/password_check.h"
#include "exporter/server_tls.h"

namespace zun3 {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

// Threads for the bcrypt checks of passwords not verified before: a flood of
// wrong passwords keeps them busy, never the I/O threads.
constexpr int kCheckThreads = 2;

// Sessions and posted handlers hold this by shared_ptr, so it can outlive the HttpServer that made
// it; `io` and `handler` are plain references and must outlive it in turn.
struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  State(net::io_context& io, RequestHandler& handler, ServerLimits limits, ServerDoor door,
        net::thread_pool* checks)
      : io(io),
        handler(handler),
        limits(limits),
        door(door),
        checks(checks),
        acceptor(net::make_strand(io)) {}

  net::io_context& io;
  RequestHandler& handler;
  const ServerLimits limits;
  const ServerDoor door;
  // Owned by HttpServer; null exactly when the door has no passwords.
  net::thread_pool* const checks;
  // Its handlers and the close that shut_down posts run on one strand, so they do not overlap.
  tcp::acceptor acceptor;
  std::atomic<std::size_t> open{0};  // connections

  // Guards the three fields below as one, so that no request can slip in between setting
  // `stopping` and looking at `answering`.
  std::mutex mutex;
  bool stopping = false;
  std::size_t answering = 0;  // requests read and not yet answered
  std::function<void()> stopped;

  void accept();
  // Whether a request just read is to be answered: not once shut down.
  bool begin_request();
  void end_request();
  bool is_stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }
};

namespace {

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One connection, over `Stream`: beast::tcp_stream, or TlsStream over it.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  // `context`: the TLS context it keeps for its life; none for plain http.
  Session(tcp::socket socket, std::shared_ptr<HttpServer::State> server,
          std::shared_ptr<ssl::context> context)
      : server_(std::move(server)),
        context_(std::move(context)),
        stream_(open_stream(std::move(socket), context_.get())),
        buffer_(2 * server_->limits.head_bytes) {
    // Counted until destruction, so a connection still closing holds its place under
    // max_connections.
    ++server_->open;
  }
  ~Session() { --server_->open; }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void start() {
    // One deadline covers the handshake and the first head, as on_handshake does not renew it:
    // with 10 seconds, a handshake of 4 leaves 6 for the head.
    transport().expires_after(server_->limits.header_timeout);
    if constexpr (kTls) {
      stream_.async_handshake(ssl::stream_base::server,
                              beast::bind_front_handler(&Session::on_handshake, self()));
    } else {
      read_head();
    }
  }

 private:
  static Stream open_stream(tcp::socket socket, ssl::context* context) {
    if constexpr (kTls) {
      return Stream(std::move(socket), *context);
    } else {
      return Stream(std::move(socket));
    }
  }

  std::shared_ptr<Session> self() { return this->shared_from_this(); }

  void on_handshake(beast::error_code error) {
    if (error) {
      return close_transport();
    }
    read_head();
  }

  // On a kept connection: the idle timeout until the next request's first
  // byte, the header timeout from there.
  void await_request() {
    // The last read may have brought in the start of a pipelined request; waiting on the socket
    // then could idle out with that request already here.
    if (buffer_.size() > 0) {
      transport().expires_after(server_->limits.header_timeout);
      return read_head();
    }
    transport().expires_after(server_->limits.idle_timeout);
    // prepare throws past the buffer's maximum size, hence the smaller of the two. What arrives
    // stays in buffer_, where the parser takes it up.
    stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(1024, buffer_.max_size())),
                            [self = self()](beast::error_code error, std::size_t got) {
                              if (error) {
                                return self->close_transport();
                              }
                              self->buffer_.commit(got);
                              self->transport().expires_after(self->server_->limits.header_timeout);
                              self->read_head();
                            });
  }

  void read_head() {
    // A parser reads one message only, so each request gets a new one.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.head_bytes));
    // The body is never read: a request with one is refused once its
    // Authorization has been checked, whatever its length.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::on_head, self()));
  }

  // Whether the request line was read whole before the head ran past its
  // bound: the parser has its target only then.
  bool request_line_ended() const { return !parser_->get().target().empty(); }

  void on_head(beast::error_code error, std::size_t) {
    const bool http_error =
        error && error.category() == http::make_error_code(http::error::end_of_stream).category();
    // Both excluded codes mean the client closed its side, between requests or in the middle of a
    // head: there is nothing to answer.
    if (http_error && error != http::error::end_of_stream &&
        error != http::error::partial_message) {
      // Refusals count as requests too, since on_write will call end_request for them.
      if (!server_->begin_request()) {
        return close_transport();
      }
      UnreadableRequest why = UnreadableRequest::malformed;
      // With a bound of 8192, a target of 9000 bytes leaves the parser without one and is
      // target_too_long; a short request line followed by 9000 bytes of headers is head_too_large.
      if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        why = request_line_ended() ? UnreadableRequest::head_too_large
                                   : UnreadableRequest::target_too_long;
      }
      // These may still hold the previous request's values, and a head that failed to parse gives
      // none to rely on.
      version_ = 11;
      head_ = false;
      return write(server_->handler.unreadable(why), false);
    }
    if (error) {
      return close_transport();
    }
    if (!server_->begin_request()) {
      return close_transport();
    }
    // The password check and the handler run without a deadline here; write sets the next one.
    transport().expires_never();
    const auto& head = parser_->get();
    version_ = head.version();
    head_ = head.method() == http::verb::head;
    keep_alive_ = head.keep_alive();
    const PasswordCheck* passwords = server_->door.passwords;
    if (passwords == nullptr) {
      return admit(true);
    }
    auto field = head.find(http::field::authorization);
    std::string authorization =
        field == head.end() ? "" : std::string(field->value().data(), field->value().size());
    if (passwords->verified_before(authorization)) {
      // OPENSSL_cleanse is not optimized away, as a memset just before the string is freed could
      // be.
      OPENSSL_cleanse(authorization.data(), authorization.size());
      return admit(true);
    }
    // The pool's thread works on its own string and leaves the stream and parser alone, which
    // belong to the connection's strand.
    net::post(*server_->checks,
              [self = self(), passwords, authorization = std::move(authorization)]() mutable {
                bool verified = passwords->verify_authorization(authorization);
                OPENSSL_cleanse(authorization.data(), authorization.size());
                // Taken before the post, because the lambda in that call moves `self` away and the
                // order in which arguments are evaluated is unspecified.
                auto executor = self->stream_.get_executor();
                net::post(executor, [self = std::move(self), verified] { self->admit(verified); });
              });
  }

  // Past the password: a request without a body is handed on.
  void admit(bool verified) {
    if (!verified) {
      // The connection may stay only when no body follows the head: unread body bytes would be
      // taken for the next request.
      return write(server_->handler.unreadable(UnreadableRequest::unauthorized),
                   keep_alive_ && parser_->is_done());
    }
    // After the head alone, the parser is done for a request without a body, and not for one with
    // Content-Length: 5.
    if (!parser_->is_done()) {
      return write(server_->handler.unreadable(UnreadableRequest::body_too_large), false);
    }
    // Moves the message out of the parser, which is why version_, head_ and keep_alive_ were
    // copied in on_head.
    ServerRequest request = parser_->release();
    auto self = this->self();
    const bool keep_alive = keep_alive_;
    // The callback holds the session, so the connection lives until the handler drops it; the post
    // brings the answer back to the strand from whatever thread calls it.
    server_->handler.handle(std::move(request), [self, keep_alive](ServerResponse response) {
      net::post(self->stream_.get_executor(),
                [self, keep_alive, response = std::move(response)]() mutable {
                  self->write(std::move(response), keep_alive);
                });
    });
  }

  void write(ServerResponse response, bool keep_alive) {
    // Kept in a member because async_write refers to the message until it completes.
    response_ = std::move(response);
    response_.version(version_);
    // An answer written during shutdown tells the client that the connection closes; on_write
    // reads the same flag back to decide.
    response_.keep_alive(keep_alive && !server_->is_stopping());
    // Sets Content-Length from the body, so it must come before the body is cleared for HEAD.
    response_.prepare_payload();
    if (head_) {
      // The length of the answer a GET would have, without its bytes.
      response_.body().clear();
    }
    transport().expires_after(server_->limits.write_timeout);
    http::async_write(stream_, response_, beast::bind_front_handler(&Session::on_write, self()));
  }

  void on_write(beast::error_code error, std::size_t) {
    // Read before the response is reset, which would lose it.
    bool keep_alive = response_.keep_alive();
    response_ = {};
    // Comes before the error check: a failed write ends the request as well, or shutdown would
    // wait for it forever.
    server_->end_request();
    if (error) {
      return close_transport();
    }
    if (!keep_alive) {
      return close();
    }
    await_request();
  }

  // After an answer: over TLS, the close_notify first, waiting a moment for
  // the client's.
  void close() {
    if constexpr (kTls) {
      // Bounds the wait for a client that never sends its close_notify; the TCP connection closes
      // whatever the outcome.
      transport().expires_after(std::chrono::seconds(1));
      stream_.async_shutdown([self = self()](beast::error_code) { self->close_transport(); });
    } else {
      close_transport();
    }
  }

  void close_transport() {
    beast::error_code ignored;
    transport().socket().shutdown(tcp::socket::shutdown_send, ignored);
    transport().close();
  }

  // The TCP connection under the stream the exchanges are read from and
  // written to, whatever layers come between.
  beast::tcp_stream& transport() { return beast::get_lowest_layer(stream_); }

  std::shared_ptr<HttpServer::State> server_;
  // Declared before stream_, which is built from it, so that it is also destroyed after it. Null
  // for plain http, never for TLS, where open_stream dereferences it.
  std::shared_ptr<ssl::context> context_;
  Stream stream_;
  // Capped at twice head_bytes, 16384 by default: bytes read past the end of one head wait here
  // for the next read.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  ServerResponse response_;
  unsigned version_ = 11;
  bool head_ = false;
  bool keep_alive_ = false;
};

}  // namespace

// Keeps one accept pending at a time: the handler calls this again once it has dealt with the
// socket, and the chain ends when the acceptor is closed.
void HttpServer::State::accept() {
  acceptor.async_accept(net::make_strand(io), [self = shared_from_this()](beast::error_code error,
                                                                          tcp::socket socket) {
    // A close can come after an accept has completed but before this handler runs, so the error
    // alone does not tell.
    if (error == net::error::operation_aborted || !self->acceptor.is_open()) {
      return;
    }
    if (error) {
      // Out of descriptors, most likely: try again shortly rather than
      // spin on the same error.
      auto pause = std::make_shared<net::steady_timer>(self->acceptor.get_executor(),
                                                       std::chrono::milliseconds(100));
      // The handler holds the timer, whose destruction would cancel the wait.
      pause->async_wait([self, pause](beast::error_code) {
        if (self->acceptor.is_open()) {
          self->accept();
        }
      });
      return;
    }
    // Sessions are created only in this chain, so the count cannot grow between the test and the
    // creation. With 512 open and a limit of 512, the next socket is closed without an answer.
    if (self->open.load() >= self->limits.max_connections) {
      self->handler.too_many_connections();
      beast::error_code ignored;
      socket.close(ignored);
    } else if (self->door.tls != nullptr) {
      std::make_shared<Session<TlsStream>>(std::move(socket), self,
                                           self->door.tls->for_new_connection())
          ->start();
    } else {
      std::make_shared<Session<beast::tcp_stream>>(std::move(socket), self, nullptr)->start();
    }
    self->accept();
  });
}

// Tests and counts under one lock: a request is either counted before shut_down looks, or refused.
bool HttpServer::State::begin_request() {
  std::lock_guard lock(mutex);
  if (stopping) {
    return false;
  }
  ++answering;
  return true;
}

void HttpServer::State::end_request() {
  std::function<void()> done;
  {
    std::lock_guard lock(mutex);
    // With two requests being answered at shutdown, the first to end leaves 1 and does nothing;
    // the second reaches 0 and takes the callback.
    if (--answering == 0 && stopping) {
      done = std::move(stopped);
      stopped = nullptr;
    }
  }
  // Called without the lock, so that a callback which comes back to this state does not deadlock.
  if (done) {
    done();
  }
}

// checks_ is declared before state_, so the pool exists when its pointer is handed to State.
HttpServer::HttpServer(net::io_context& io, RequestHandler& handler, ServerLimits limits,
                       ServerDoor door)
    : checks_(door.passwords != nullptr ? std::make_unique<net::thread_pool>(kCheckThreads)
                                        : nullptr),
      state_(std::make_shared<State>(io, handler, limits, door, checks_.get())) {}

HttpServer::~HttpServer() {
  beast::error_code ignored;
  state_->acceptor.close(ignored);
  if (checks_) {
    // Waits for the password checks already queued.
    checks_->join();
  }
}
Result<void> HttpServer::listen(const ListenAddress& address) {
  beast::error_code error;
  tcp::endpoint endpoint;
  if (address.host.empty()) {
    // The IPv6 wildcard, with v6_only turned off below, takes IPv4 connections as well.
    endpoint = tcp::endpoint(tcp::v6(), address.port);
  } else {
    tcp::resolver resolver(state_->io);
    auto found = resolver.resolve(address.host, std::to_string(address.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || found.empty()) {
      return Failure{"cannot resolve " + address.host + ": " + error.message()};
    }
    // Only the first address found is used, even when the name has several.
    endpoint = found.begin()->endpoint();
  }
  tcp::acceptor& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol(), error);
  if (error && address.host.empty()) {
    // No IPv6 on this host: every IPv4 address, then.
    endpoint = tcp::endpoint(tcp::v4(), address.port);
    error.clear();
    acceptor.open(endpoint.protocol(), error);
  }
  if (!error && endpoint.protocol() == tcp::v6() && address.host.empty()) {
    // Must be set before bind to take effect.
    acceptor.set_option(net::ip::v6_only(false), error);
  }
  if (!error) {
    acceptor.set_option(net::socket_base::reuse_address(true), error);
  }
  if (!error) {
    acceptor.bind(endpoint, error);
  }
  if (!error) {
    acceptor.listen(net::socket_base::max_listen_connections, error);
  }
  if (error) {
    beast::error_code ignored;
    // An acceptor left open would make a later open fail.
    acceptor.close(ignored);
    return Failure{error.message()};
  }
  return {};
}

// Asks the socket itself, so a configured port 0 shows as the port the system chose; empty when
// not listening.
std::string HttpServer::local_address() const {
  beast::error_code error;
  tcp::endpoint endpoint = state_->acceptor.local_endpoint(error);
  if (error) {
    return "";
  }
  std::string host = endpoint.address().to_string();
  if (endpoint.address().is_v6()) {
    host = "[" + host + "]";
  }
  return host + ":" + std::to_string(endpoint.port());
}

void HttpServer::start() {
  // Posted so that the first accept starts on the acceptor's strand.
  net::post(state_->acceptor.get_executor(), [state = state_] { state->accept(); });
}

// Kept connections waiting for a request are not closed here: they end at their next request,
// which begin_request refuses, or at the idle timeout.
void HttpServer::shut_down(std::function<void()> stopped) {
  bool idle;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->stopped = std::move(stopped);
    idle = state_->answering == 0;
  }
  net::post(state_->acceptor.get_executor(), [state = state_] {
    beast::error_code ignored;
    state->acceptor.close(ignored);
  });
  // With nothing being answered, no end_request will come to run the callback, so it is run here.
  if (idle) {
    std::function<void()> done;
    {
      std::lock_guard lock(state_->mutex);
      done = std::move(state_->stopped);
      state_->stopped = nullptr;
    }
    if (done) {
      done();
    }
  }
}

}  // namespace zun3

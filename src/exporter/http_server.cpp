#include "exporter/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <mutex>
#include <optional>

namespace zun3 {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  State(net::io_context& io, RequestHandler& handler, ServerLimits limits)
      : io(io), handler(handler), limits(limits), acceptor(net::make_strand(io)) {}

  net::io_context& io;
  RequestHandler& handler;
  const ServerLimits limits;
  tcp::acceptor acceptor;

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

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<HttpServer::State> server)
      : stream_(std::move(socket)), server_(std::move(server)) {}

  void read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.head_bytes));
    parser_->body_limit(server_->limits.body_bytes);
    transport().expires_after(server_->limits.read_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::on_read, shared_from_this()));
  }

 private:
  void on_read(beast::error_code error, std::size_t) {
    const bool http_error =
        error && error.category() == http::make_error_code(http::error::end_of_stream).category();
    if (http_error && error != http::error::end_of_stream &&
        error != http::error::partial_message) {
      if (!server_->begin_request()) {
        return close();
      }
      UnreadableRequest why = error == http::error::header_limit ? UnreadableRequest::head_too_large
                              : error == http::error::body_limit ? UnreadableRequest::body_too_large
                                                                 : UnreadableRequest::malformed;
      version_ = 11;
      head_ = false;
      return write(server_->handler.unreadable(why), false);
    }
    if (error) {
      return close();
    }
    if (!server_->begin_request()) {
      return close();
    }
    transport().expires_never();
    ServerRequest request = parser_->release();
    version_ = request.version();
    head_ = request.method() == http::verb::head;
    bool keep_alive = request.keep_alive();
    auto self = shared_from_this();
    server_->handler.handle(std::move(request), [self, keep_alive](ServerResponse response) {
      net::post(self->stream_.get_executor(),
                [self, keep_alive, response = std::move(response)]() mutable {
                  self->write(std::move(response), keep_alive);
                });
    });
  }

  void write(ServerResponse response, bool keep_alive) {
    response_ = std::move(response);
    response_.version(version_);
    response_.keep_alive(keep_alive && !server_->is_stopping());
    response_.prepare_payload();
    if (head_) {
      // The length of the answer a GET would have, without its bytes.
      response_.body().clear();
    }
    transport().expires_after(server_->limits.write_timeout);
    http::async_write(stream_, response_,
                      beast::bind_front_handler(&Session::on_write, shared_from_this()));
  }

  void on_write(beast::error_code error, std::size_t) {
    bool keep_alive = response_.keep_alive();
    response_ = {};
    server_->end_request();
    if (error || !keep_alive) {
      return close();
    }
    read();
  }

  void close() {
    beast::error_code ignored;
    transport().socket().shutdown(tcp::socket::shutdown_send, ignored);
    transport().close();
  }

  // The TCP connection under the stream the exchanges are read from and
  // written to, whatever layers come between.
  beast::tcp_stream& transport() { return beast::get_lowest_layer(stream_); }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpServer::State> server_;
  ServerResponse response_;
  unsigned version_ = 11;
  bool head_ = false;
};

}  // namespace

void HttpServer::State::accept() {
  acceptor.async_accept(net::make_strand(io),
                        [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
                          if (error == net::error::operation_aborted || !self->acceptor.is_open()) {
                            return;
                          }
                          if (error) {
                            // Out of descriptors, most likely: try again shortly rather than
                            // spin on the same error.
                            auto pause = std::make_shared<net::steady_timer>(
                                self->acceptor.get_executor(), std::chrono::milliseconds(100));
                            pause->async_wait([self, pause](beast::error_code) {
                              if (self->acceptor.is_open()) {
                                self->accept();
                              }
                            });
                            return;
                          }
                          std::make_shared<Session>(std::move(socket), self)->read();
                          self->accept();
                        });
}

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
    if (--answering == 0 && stopping) {
      done = std::move(stopped);
      stopped = nullptr;
    }
  }
  if (done) {
    done();
  }
}

HttpServer::HttpServer(net::io_context& io, RequestHandler& handler, ServerLimits limits)
    : state_(std::make_shared<State>(io, handler, limits)) {}

HttpServer::~HttpServer() {
  beast::error_code ignored;
  state_->acceptor.close(ignored);
}

Result<void> HttpServer::listen(const ListenAddress& address) {
  beast::error_code error;
  tcp::endpoint endpoint;
  if (address.host.empty()) {
    endpoint = tcp::endpoint(tcp::v6(), address.port);
  } else {
    tcp::resolver resolver(state_->io);
    auto found = resolver.resolve(address.host, std::to_string(address.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || found.empty()) {
      return Failure{"cannot resolve " + address.host + ": " + error.message()};
    }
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
    acceptor.close(ignored);
    return Failure{error.message()};
  }
  return {};
}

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
  net::post(state_->acceptor.get_executor(), [state = state_] { state->accept(); });
}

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

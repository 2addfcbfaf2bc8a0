#include "probe/probe_session.h"

#include <curl/curl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "probe/probe_messages.h"
#include "probe/trust_store.h"

namespace zun3 {
namespace {

using Clock = std::chrono::steady_clock;

bool is_success(long code) {
  return code >= 200 && code <= 299;
}

// Asks for huge pages under the `size` bytes at `data`, where the system
// grants them on request. Touching tens of megabytes 4 KiB page by page costs
// more than checking the JSON in them: with the advice, a run against the
// benchmark's 22 MB /status of 330,000 objects (bench/run.py) takes about
// 0.6x the CPU time of one without.
void advise_huge_pages(char* data, size_t size) {
  constexpr uintptr_t kHuge = 2u << 20;
  if (size < 4 * kHuge) {
    return;
  }
  auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) {
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
}

// Reserves room for a body of `length` bytes, as announced by the daemon.
// Room that is never filled costs address space, not memory; past a cap the
// body grows as the bytes actually come.
void reserve_body(std::string& body, size_t length) {
  constexpr size_t kMaxReserve = size_t{64} << 20;
  size_t room = std::min(length, kMaxReserve);
  try {
    body.reserve(room);
  } catch (const std::exception&) {
    return;
  }
  advise_huge_pages(body.data(), room);
}

// What the callbacks see of one exchange.
struct Exchange {
  CURL* easy = nullptr;
  const std::function<void(std::string_view)>* sink = nullptr;
  std::string body;
  size_t received = 0;      // body bytes so far
  std::string status_line;  // the last one seen, without its line ending
  // The next header line starts an answer: no other line has come yet, or
  // the latest one ended a header block.
  bool at_answer_start = true;
  bool interim = false;  // the latest status line is a 1xx other than 101
  // The blank line that ends the final answer's header block has come.
  bool header_complete = false;
  std::optional<std::string> malformed;  // aborted: why a status line is refused
  bool reserved = false;
  bool refused_status = false;  // aborted: the final status is not 2xx
  bool out_of_memory = false;   // aborted: the body does not fit in memory

  // Every body byte passes through here; false stops the transfer.
  bool take_body(const char* data, size_t size) {
    if (!reserved) {
      reserved = true;
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      if (!is_success(code)) {
        // The probe has failed whatever the body says: stop reading it.
        refused_status = true;
        return false;
      }
      curl_off_t length = -1;
      curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0 && !*sink) {
        reserve_body(body, static_cast<size_t>(length));
      }
    }
    try {
      if (*sink) {
        (*sink)(std::string_view(data, size));
      } else {
        body.append(data, size);
      }
      received += size;
    } catch (const std::exception&) {
      // Nothing may be thrown through libcurl.
      out_of_memory = true;
      return false;
    }
    return true;
  }
};

// A header line of the form "name: value". After the final answer's header
// block it is a trailer, never a status line.
bool is_field_line(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) {
    return false;
  }
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  // Each answer, interim ones and redirects included, starts with its status
  // line and ends its header block with a blank line; trailers follow the
  // body of the final one.
  if (line.empty()) {
    ex->at_answer_start = true;
    ex->header_complete = !ex->interim;
    return n;
  }
  if (!ex->at_answer_start || (ex->header_complete && is_field_line(line))) {
    return n;
  }
  ex->at_answer_start = false;
  ex->header_complete = false;
  try {
    ex->malformed = status_line_problem(line);
    if (ex->malformed) {
      return 0;
    }
    ex->status_line.assign(line);
  } catch (const std::exception&) {
    return 0;
  }
  int code = status_line_code(line);
  ex->interim = code >= 100 && code <= 199 && code != 101;
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  size_t n = size * count;
  return static_cast<Exchange*>(user)->take_body(data, n) ? n : CURL_WRITEFUNC_ERROR;
}

// Bytes the kernel has received on a TCP socket, TLS records and all,
// whether or not libcurl has read them yet.
uint64_t bytes_received(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
    return 0;
  }
  return info.tcpi_bytes_received;
}

struct AttachedHandle {
  CURLM* multi;
  CURL* easy;
  ~AttachedHandle() {
    // Removing a transfer before its end closes its connection: nothing
    // half-read stays in the pool.
    curl_multi_remove_handle(multi, easy);
  }
};

}  // namespace

std::string format_seconds(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", seconds);
  return buf;
}

struct ProbeSession::State {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  // Built on the first TLS connection, then shared by every later one.
  TrustStore trust;
  char errbuf[CURL_ERROR_SIZE] = {};

  // The connection sockets libcurl has open, and how many bytes each had
  // received when last looked at.
  struct Socket {
    int fd;
    uint64_t seen;
  };
  std::vector<Socket> sockets;

  State();
  ~State();

  void configure(const HttpRequest& request, Exchange& ex);
  Result<CURLcode> drive(double timeout);
  bool bytes_arrived();
  Result<HttpAnswer> outcome(CURLcode result, Exchange& ex, const HttpRequest& request);
  std::string transfer_error(CURLcode result, const Exchange& ex, const HttpRequest& request);
  bool redirected_to_http();

  static curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address);
  static int close_socket(void* user, curl_socket_t fd);
  static CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user);
};

ProbeSession::State::State() {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
  multi = curl_multi_init();
  easy = curl_easy_init();
  if (!multi || !easy) {
    return;
  }
  CURL* h = easy;
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The trust store is ours (on_ssl_ctx): libcurl is not to read a bundle
  // of its own for each connection.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_socket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, close_socket);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  // Large reads keep big bodies cheap; small answers fit in one read anyway.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
}

ProbeSession::State::~State() {
  if (easy) {
    curl_easy_cleanup(easy);
  }
  // Closes the pooled connections through close_socket: `this` still lives.
  if (multi) {
    curl_multi_cleanup(multi);
  }
}

curl_socket_t ProbeSession::State::open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* state = static_cast<State*>(user);
  int fd = socket(address->family, address->socktype, address->protocol);
  if (fd >= 0) {
    try {
      state->sockets.push_back({fd, 0});
    } catch (const std::exception&) {
      close(fd);
      return CURL_SOCKET_BAD;
    }
  }
  return fd;
}

int ProbeSession::State::close_socket(void* user, curl_socket_t fd) {
  auto& sockets = static_cast<State*>(user)->sockets;
  std::erase_if(sockets, [fd](const Socket& s) { return s.fd == fd; });
  return close(fd);
}

// Installs the run's trust store in each new TLS context, with libcurl's
// system certificate directory beside OpenSSL's default locations.
CURLcode ProbeSession::State::on_ssl_ctx(CURL* easy, void* ssl_ctx, void* user) {
  auto* state = static_cast<State*>(user);
  char* system_dir = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &system_dir) != CURLE_OK) {
    system_dir = nullptr;
  }
  if (!state->trust.install(static_cast<SSL_CTX*>(ssl_ctx), system_dir)) {
    return CURLE_OUT_OF_MEMORY;
  }
  return CURLE_OK;
}

void ProbeSession::State::configure(const HttpRequest& request, Exchange& ex) {
  ex.easy = easy;
  ex.sink = &request.body_sink;
  errbuf[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // A monitor told to use TLS is never led to plain http.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.https ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
}

// Whether bytes came on the socket of the current transfer since the last
// look; what the other sockets received is taken as seen. libcurl names the
// transfer's connection, except while the answer is to close it: then the
// transfer's socket is the one libcurl waits on.
bool ProbeSession::State::bytes_arrived() {
  curl_socket_t active = CURL_SOCKET_BAD;
  curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &active);
  fd_set read_fds;
  fd_set write_fds;
  fd_set error_fds;
  FD_ZERO(&read_fds);
  FD_ZERO(&write_fds);
  FD_ZERO(&error_fds);
  int max_fd = -1;
  if (active == CURL_SOCKET_BAD) {
    curl_multi_fdset(multi, &read_fds, &write_fds, &error_fds, &max_fd);
  }
  auto in_transfer = [&](int fd) {
    if (active != CURL_SOCKET_BAD) {
      return fd == active;
    }
    return fd <= max_fd && fd < FD_SETSIZE && (FD_ISSET(fd, &read_fds) || FD_ISSET(fd, &write_fds));
  };
  bool arrived = false;
  for (Socket& s : sockets) {
    uint64_t now = bytes_received(s.fd);
    if (now > s.seen) {
      s.seen = now;
      arrived = arrived || in_transfer(s.fd);
    }
  }
  return arrived;
}

// Runs the attached transfer to its end. The timeout bounds the connection
// attempt (TLS included) and then each wait for bytes from the daemon: any
// byte received on the transfer's socket, a header fragment or a TLS record
// alike, restarts it.
Result<CURLcode> ProbeSession::State::drive(double timeout) {
  // Timeouts too long to matter are no limit at all.
  const bool limited = timeout < 1e9;
  const auto limit = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(limited ? timeout : 0.0));
  bytes_arrived();  // what earlier probes left on pooled connections is not new
  auto last_activity = Clock::now();
  bool connected = false;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      return Failure{curl_multi_strerror(mc)};
    }
    if (running == 0) {
      break;
    }
    auto now = Clock::now();
    if (bytes_arrived()) {
      last_activity = now;
    }
    if (!connected) {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      if (pretransfer > 0) {
        connected = true;
        last_activity = now;
      }
    }
    int wait_ms = 1000;
    if (limited) {
      auto idle = now - last_activity;
      if (idle >= limit) {
        return Failure{"Timed out: no data for " + format_seconds(timeout) + " seconds"};
      }
      auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - idle).count();
      wait_ms = static_cast<int>(std::min<long long>(left, wait_ms));
    }
    curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }
  CURLcode result = CURLE_OK;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
      result = msg->data.result;
    }
  }
  return result;
}

bool ProbeSession::State::redirected_to_http() {
  char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  std::string_view scheme = url ? std::string_view(url) : std::string_view();
  scheme = scheme.substr(0, scheme.find(':'));
  return scheme.size() == 4 && std::equal(scheme.begin(), scheme.end(), "http",
                                          [](char a, char b) { return (a | 0x20) == b; });
}

std::string ProbeSession::State::transfer_error(CURLcode result, const Exchange& ex,
                                                const HttpRequest& request) {
  TransferFailure failure;
  failure.result = result;
  failure.text = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(result);
  failure.https_led_to_http =
      result == CURLE_UNSUPPORTED_PROTOCOL && request.https && redirected_to_http();
  long request_size = 0;
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_size);
  failure.request_sent = request_size > 0;
  failure.header_complete = ex.header_complete;
  return zun3::transfer_error(failure);
}

Result<HttpAnswer> ProbeSession::State::outcome(CURLcode result, Exchange& ex,
                                                const HttpRequest& request) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  if (ex.out_of_memory) {
    return Failure{"Out of memory: the body of " + std::to_string(ex.received) +
                   " bytes read so far cannot grow"};
  }
  if (ex.malformed) {
    return Failure{*ex.malformed};
  }
  if (ex.refused_status || (result == CURLE_OK && ex.header_complete && !is_success(code))) {
    return Failure{http_error(code, ex.status_line)};
  }
  if (result != CURLE_OK) {
    return Failure{transfer_error(result, ex, request)};
  }
  if (!ex.header_complete) {
    // libcurl takes a close inside the header block for the end of an
    // answer; a daemon that crashed mid-answer has not answered.
    return Failure{"Response header cut off: the connection closed before its end"};
  }
  return HttpAnswer{static_cast<int>(code), std::move(ex.body)};
}

ProbeSession::ProbeSession() : state_(std::make_unique<State>()) {}

ProbeSession::~ProbeSession() = default;

Result<HttpAnswer> ProbeSession::get(const HttpRequest& request) {
  State& s = *state_;
  if (!s.multi || !s.easy) {
    return Failure{"Out of memory"};
  }
  Exchange ex;
  s.configure(request, ex);
  if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) {
    return Failure{"Could not start the request"};
  }
  AttachedHandle attached{s.multi, s.easy};
  Result<CURLcode> done = s.drive(request.timeout);
  if (!done) {
    return Failure{done.error()};
  }
  return s.outcome(*done, ex, request);
}

}  // namespace zun3

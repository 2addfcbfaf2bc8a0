#include "probe/probe_session.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <string_view>

#include "common/seconds.h"
#include "probe/exchange.h"
#include "probe/loopback_name.h"
#include "probe/probe_cause.h"
#include "probe/probe_failure.h"
#include "probe/probe_messages.h"
#include "probe/socket_activity.h"
#include "probe/status_line.h"
#include "probe/tls/leaf_names.h"
#include "probe/tls/trust_store.h"
#include "probe/transfer_loop.h"
#include "probe/url_origin.h"

namespace zun3 {
namespace {

struct AttachedHandle {
  CURLM* multi;
  CURL* easy;
  ~AttachedHandle() {
    // Removing a transfer before its end closes its connection: nothing
    // half-read stays in the pool.
    curl_multi_remove_handle(multi, easy);
  }
};

// Whether `text` is the lowercase word `lower`, in any case.
bool same_word(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(),
                                                   [](char a, char b) { return (a | 0x20) == b; });
}

}  // namespace

struct ProbeSession::State {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  // Built on the first TLS connection, then shared by every later one.
  TrustStore trust;
  char errbuf[CURL_ERROR_SIZE] = {};
  // Where the request under way connects to instead of its own host.
  curl_slist* connect_to = nullptr;

  // The connection sockets libcurl has open.
  SocketActivity sockets;

  AddressGuard address_guard;
  // The first address the guard refused in the request under way, as the
  // failure it is when libcurl is left with no other.
  std::optional<ProbeFailure> refused_address;

  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The request under way, while `get` runs.
  const HttpRequest* request = nullptr;

  ProbeFacts facts;
  // The certificate the last probe that verified a chain recorded: a reused
  // connection or a resumed session presents it again without a
  // verification.
  std::optional<CertificateFacts> handshake_certificate;

  explicit State(SessionSettings settings);
  ~State();

  void configure(const HttpRequest& request, Exchange& ex);
  std::optional<ProbeFailure> attempt(const HttpRequest& request, HttpAnswer& answer);
  std::optional<ProbeFailure> failure_of(TransferEnd& done, long code, const Exchange& ex,
                                         const HttpRequest& request);
  TransferFailure transfer_failure(CURLcode result, const Exchange& ex, const HttpRequest& request);
  std::string transfer_error(const TransferFailure& failure);
  std::string_view effective_scheme();
  void record_facts(CURLcode result, const HttpRequest& request);
  bool connecting_to_daemon();
  bool allowed(const curl_sockaddr* address);

  static curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address);
  static int close_socket(void* user, curl_socket_t fd);
  static CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user);
};

ProbeSession::State::State(SessionSettings settings)
    : trust(std::move(settings.own_bundle)),
      address_guard(std::move(settings.address_guard)),
      deadline(settings.deadline) {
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
  // A transfer given up on while its name is being looked up leaves the
  // resolver thread to finish on its own: neither removing the transfer nor
  // the end of the run waits for a DNS server that does not answer.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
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
  if (!settings.use_environment_proxies) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  if (settings.credentials) {
    // libcurl copies them, and sends them to the first request's host only
    // (CURLOPT_UNRESTRICTED_AUTH stays off).
    curl_easy_setopt(h, CURLOPT_USERNAME, settings.credentials->username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings.credentials->password.c_str());
  }
}

ProbeSession::State::~State() {
  if (easy) {
    curl_easy_cleanup(easy);
  }
  curl_slist_free_all(connect_to);
  // Closes the pooled connections through close_socket: `this` still lives.
  if (multi) {
    curl_multi_cleanup(multi);
  }
}

curl_socket_t ProbeSession::State::open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* state = static_cast<State*>(user);
  if (state->address_guard && !state->allowed(address)) {
    return CURL_SOCKET_BAD;
  }
  int fd = socket(address->family, address->socktype, address->protocol);
  if (fd >= 0 && !state->sockets.opened(fd)) {
    close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

// Whether the guard lets the run connect to `address`; a guard that cannot
// answer refuses.
bool ProbeSession::State::allowed(const curl_sockaddr* address) {
  try {
    if (address_guard(&address->addr, address->addrlen)) {
      return true;
    }
    if (!refused_address) {
      refused_address = ProbeFailure{ProbeCause::connect,
                                     refused_address_message(&address->addr, address->addrlen)};
    }
  } catch (...) {
  }
  return false;
}

int ProbeSession::State::close_socket(void* user, curl_socket_t fd) {
  static_cast<State*>(user)->sockets.closed(fd);
  return close(fd);
}

// Whether the connection being made is the daemon's own: an https request's
// first, to the base URL's host and port. A redirect to another host or
// port, or from http to https, leads elsewhere.
bool ProbeSession::State::connecting_to_daemon() {
  char* url = nullptr;
  if (!request || !request->https ||
      curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) {
    return false;
  }
  try {
    return same_host_and_port(url, request->url.c_str());
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Installs the run's trust store in each new TLS context, with libcurl's
// system certificate directory beside OpenSSL's default locations.
CURLcode ProbeSession::State::on_ssl_ctx(CURL* easy, void* ssl_ctx, void* user) {
  auto* state = static_cast<State*>(user);
  char* system_dir = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &system_dir) != CURLE_OK) {
    system_dir = nullptr;
  }
  if (!state->trust.install(static_cast<SSL_CTX*>(ssl_ctx), system_dir,
                            state->connecting_to_daemon())) {
    if (state->trust.reading().stop() != ReadLimit::Stop::none) {
      return CURLE_OPERATION_TIMEDOUT;
    }
    // Read once, the bundle fails every connection alike.
    return state->trust.bundle_fault().empty() ? CURLE_OUT_OF_MEMORY : CURLE_SSL_CACERT_BADFILE;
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
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   connect_bound_ms(request.timeout, deadline, std::chrono::steady_clock::now()));
  // "localhost." and the names under it are connected to as their dotless
  // forms, which the HTTP client resolves to loopback itself; the request
  // keeps its name (Host, the certificate's name).
  curl_easy_setopt(easy, CURLOPT_CONNECT_TO, nullptr);
  curl_slist_free_all(connect_to);
  connect_to = nullptr;
  if (std::optional<std::string> dotless = dotless_loopback_name(request.host)) {
    // HOST:PORT:TO-HOST:TO-PORT, an empty port meaning any (and the same).
    connect_to = curl_slist_append(nullptr, (request.host + "::" + *dotless + ":").c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to);
  }
}

// The scheme of the URL the transfer went to last, as it was written.
std::string_view ProbeSession::State::effective_scheme() {
  char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  std::string_view scheme = url ? std::string_view(url) : std::string_view();
  return scheme.substr(0, scheme.find(':'));
}

TransferFailure ProbeSession::State::transfer_failure(CURLcode result, const Exchange& ex,
                                                      const HttpRequest& request) {
  TransferFailure failure;
  failure.result = result;
  failure.text = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(result);
  if (result == CURLE_UNSUPPORTED_PROTOCOL) {
    std::string_view scheme = effective_scheme();
    failure.https_led_to_http = request.https && same_word(scheme, "http");
    failure.redirect_refused =
        !same_word(scheme, "https") && (request.https || !same_word(scheme, "http"));
  }
  long request_size = 0;
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_size);
  failure.request_sent = request_size > 0;
  failure.header_complete = ex.header_complete;
  failure.last_status = status_line_code(ex.status_line);
  return failure;
}

std::string ProbeSession::State::transfer_error(const TransferFailure& failure) {
  if (failure.result == CURLE_SSL_CACERT_BADFILE ||
      failure.result == CURLE_PEER_FAILED_VERIFICATION) {
    if (std::string fault = trust.bundle_fault(); !fault.empty()) {
      return fault;
    }
  }
  std::string message = zun3::transfer_error(failure);
  if (failure.result == CURLE_PEER_FAILED_VERIFICATION && !trust.passed_over().empty()) {
    message += " (" + trust.passed_over() + ")";
  }
  return message;
}

// Why the transfer `done` failed, `code` being its final status code;
// nothing when it brought a complete 2xx answer.
std::optional<ProbeFailure> ProbeSession::State::failure_of(TransferEnd& done, long code,
                                                            const Exchange& ex,
                                                            const HttpRequest& request) {
  const bool past_deadline = deadline && std::chrono::steady_clock::now() >= *deadline;
  if (const ReadLimit& reading = trust.reading(); reading.stop() != ReadLimit::Stop::none) {
    const bool by_deadline = reading.stop() == ReadLimit::Stop::deadline;
    return ProbeFailure{by_deadline ? ProbeCause::deadline : ProbeCause::timeout,
                        trust_reading_cut(by_deadline, reading.file(), request.timeout)};
  }
  if (done.stop != TransferEnd::Stop::none) {
    // The deadline, once past, is the cause, whatever else stopped the
    // transfer; a refused status line read before the stop comes next.
    if (past_deadline) {
      done.failure.cause = ProbeCause::deadline;
    } else if (refused_by_status(facts.http_status)) {
      done.failure.cause = ProbeCause::http_status;
    }
    return std::move(done.failure);
  }
  // libcurl's bound on the connection attempt is the deadline's.
  if (done.result == CURLE_OPERATION_TIMEDOUT && past_deadline) {
    return ProbeFailure{ProbeCause::deadline, kDeadlineMessage};
  }
  if (std::optional<ProbeFailure> refused = ex.refusal(code)) {
    return refused;
  }
  if (done.result == CURLE_OK && ex.header_complete && !is_success(code)) {
    return ProbeFailure{ProbeCause::http_status, http_error(code, ex.status_line)};
  }
  if (done.result == CURLE_COULDNT_CONNECT && refused_address) {
    return refused_address;
  }
  if (done.result != CURLE_OK) {
    TransferFailure failure = transfer_failure(done.result, ex, request);
    return ProbeFailure{transfer_cause(failure), transfer_error(failure)};
  }
  if (!ex.header_complete) {
    // libcurl takes a close inside the header block for the end of an
    // answer; a daemon that crashed mid-answer has not answered.
    return ProbeFailure{
        refused_by_status(facts.http_status) ? ProbeCause::http_status : ProbeCause::protocol,
        "Response header cut off: the connection closed before its end"};
  }
  return std::nullopt;
}

void ProbeSession::State::record_facts(CURLcode result, const HttpRequest& request) {
  CumulativeTimes times;
  curl_off_t value = 0;
  auto timer = [&](CURLINFO info) {
    return curl_easy_getinfo(easy, info, &value) == CURLE_OK ? std::int64_t{value} : 0;
  };
  times.name_lookup = timer(CURLINFO_NAMELOOKUP_TIME_T);
  times.connect = timer(CURLINFO_CONNECT_TIME_T);
  times.app_connect = timer(CURLINFO_APPCONNECT_TIME_T);
  times.start_transfer = timer(CURLINFO_STARTTRANSFER_TIME_T);
  times.total = timer(CURLINFO_TOTAL_TIME_T);
  // A handshake that failed leaves no connect timer, but a certificate.
  facts.connected = times.connect > 0 || timer(CURLINFO_PRETRANSFER_TIME_T) > 0;
  if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &times.new_connections) != CURLE_OK) {
    times.new_connections = 0;
  }
  facts.timings = phase_timings(times);

  // Only the daemon's own handshakes are recorded (connecting_to_daemon):
  // one after a redirect may be with another host, whose certificate is not
  // the daemon's, and a plain-http daemon has none.
  TrustStore::Presented presented = trust.take_presented();
  facts.certificate.reset();
  if (!request.https) {
    return;
  }
  if (presented.daemons) {
    // libcurl checks the host name itself once OpenSSL has verified the
    // chain, and refuses a leaf for more than its names; a refusal ends the
    // transfer at the handshake that had it, the daemon's only when no other
    // followed. It is a mismatch when OpenSSL's check of the names says so.
    if (result == CURLE_PEER_FAILED_VERIFICATION && presented.last_was_daemons &&
        presented.daemons->verify == VerifyResult::ok &&
        !leaf_names_host(presented.daemons_leaf.get(), request.host)) {
      presented.daemons->verify = VerifyResult::hostname_mismatch;
    }
    handshake_certificate = presented.daemons;
    facts.certificate = std::move(presented.daemons);
    facts.connected = true;
    return;
  }
  // No handshake with the daemon verified a chain in this probe: its first
  // request reused a TLS connection or session.
  char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  bool https = url && strncasecmp(url, "https:", 6) == 0;
  if (https && (times.new_connections == 0 || times.app_connect > 0)) {
    facts.certificate = handshake_certificate;
  }
}

// Makes the request: the answer, or the failure as it was found.
std::optional<ProbeFailure> ProbeSession::State::attempt(const HttpRequest& request,
                                                         HttpAnswer& answer) {
  if (!multi || !easy) {
    return ProbeFailure{ProbeCause::other, "Out of memory"};
  }
  (void)trust.take_presented();
  if (deadline && std::chrono::steady_clock::now() >= *deadline) {
    return ProbeFailure{ProbeCause::deadline, kDeadlineMessage};
  }
  // The trust files are read within the connection attempt's bound.
  trust.bound_reading(deadline, time_after<std::chrono::steady_clock>(
                                    std::chrono::steady_clock::now(), request.timeout));
  Exchange ex;
  refused_address.reset();
  configure(request, ex);
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    return ProbeFailure{ProbeCause::other, "Could not start the request"};
  }
  AttachedHandle attached{multi, easy};
  this->request = &request;
  TransferEnd done = run_transfer(multi, easy, sockets, request.timeout, deadline);
  record_facts(done.stop != TransferEnd::Stop::none ? CURLE_OPERATION_TIMEDOUT : done.result,
               request);
  this->request = nullptr;
  facts.http_status = status_line_code(ex.status_line);
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  if (std::optional<ProbeFailure> failure = failure_of(done, code, ex, request)) {
    return failure;
  }
  answer = HttpAnswer{static_cast<int>(code), std::move(ex.body)};
  return std::nullopt;
}

ProbeSession::ProbeSession(SessionSettings settings)
    : state_(std::make_unique<State>(std::move(settings))) {}

ProbeSession::~ProbeSession() = default;

Result<HttpAnswer> ProbeSession::get(const HttpRequest& request) {
  State& s = *state_;
  s.facts = ProbeFacts{};
  HttpAnswer answer;
  if (std::optional<ProbeFailure> failure = s.attempt(request, answer)) {
    // The one place a probe's cause is set: as its failure was found.
    s.facts.cause = failure->cause;
    s.facts.cut_by_deadline = failure->cause == ProbeCause::deadline;
    return Failure{std::move(failure->message)};
  }
  return answer;
}

const ProbeFacts& ProbeSession::facts() const {
  return state_->facts;
}

}  // namespace zun3

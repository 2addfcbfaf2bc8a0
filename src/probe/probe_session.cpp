#include "probe/probe_session.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <new>

#include "common/seconds.h"
#include "probe/address_guard.h"
#include "probe/exchange.h"
#include "probe/loopback_name.h"
#include "probe/probe_failure.h"
#include "probe/socket_activity.h"
#include "probe/tls/trust_store.h"
#include "probe/transfer_loop.h"
#include "probe/transfer_outcome.h"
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
  bool connecting_to_daemon();
  bool allowed(const curl_sockaddr* address);

  static curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address);
  static int close_socket(void* user, curl_socket_t fd);
  static CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user);
};

ProbeSession::State::State(SessionSettings settings)
    : trust(std::move(settings.own_bundle), std::move(settings.trust_index)),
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
  FinishedTransfer finished{
      .easy = easy,
      .request = request,
      .end = run_transfer(multi, easy, sockets, request.timeout, deadline),
      .exchange = ex,
      .trust = trust,
      .refused_address = refused_address,
      .client_text = errbuf,
      .deadline = deadline,
  };
  this->request = nullptr;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &finished.code);
  facts = transfer_facts(finished, trust.take_presented(), handshake_certificate);
  if (std::optional<ProbeFailure> failure = transfer_failure(finished)) {
    return failure;
  }
  answer = HttpAnswer{static_cast<int>(finished.code), std::move(ex.body)};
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

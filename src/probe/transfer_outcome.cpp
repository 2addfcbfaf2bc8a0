#include "probe/transfer_outcome.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "probe/probe_cause.h"
#include "probe/probe_messages.h"
#include "probe/status_line.h"
#include "probe/tls/leaf_names.h"

namespace zun3 {
namespace {

// Whether `text` is the lowercase word `lower`, in any case.
bool same_word(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(),
                                                   [](char a, char b) { return (a | 0x20) == b; });
}

// The URL the transfer went to last; empty when the HTTP client names none.
std::string_view effective_url(CURL* easy) {
  char* url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) {
    return {};
  }
  return url;
}

TransferFailure client_failure(const FinishedTransfer& transfer) {
  TransferFailure failure;
  const CURLcode result = transfer.end.result;
  failure.result = result;
  failure.text = transfer.client_text && transfer.client_text[0] != '\0'
                     ? transfer.client_text
                     : curl_easy_strerror(result);
  if (result == CURLE_UNSUPPORTED_PROTOCOL) {
    std::string_view scheme = effective_url(transfer.easy);
    scheme = scheme.substr(0, scheme.find(':'));
    failure.https_led_to_http = transfer.request.https && same_word(scheme, "http");
    failure.redirect_refused =
        !same_word(scheme, "https") && (transfer.request.https || !same_word(scheme, "http"));
  }
  long request_size = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_REQUEST_SIZE, &request_size);
  failure.request_sent = request_size > 0;
  failure.header_complete = transfer.exchange.header_complete;
  failure.last_status = status_line_code(transfer.exchange.status_line);
  return failure;
}

// The HTTP client's error, in its words but for a trust bundle that cannot
// be used, which is named.
std::string client_error(const FinishedTransfer& transfer, const TransferFailure& failure) {
  const TrustStore& trust = transfer.trust;
  if (failure.result == CURLE_SSL_CACERT_BADFILE ||
      failure.result == CURLE_PEER_FAILED_VERIFICATION) {
    if (std::string fault = trust.bundle_fault(); !fault.empty()) {
      return fault;
    }
  }
  std::string message = transfer_error(failure);
  if (failure.result == CURLE_PEER_FAILED_VERIFICATION && !trust.passed_over().empty()) {
    message += " (" + trust.passed_over() + ")";
  }
  return message;
}

}  // namespace

std::optional<ProbeFailure> transfer_failure(const FinishedTransfer& transfer) {
  const TransferEnd& end = transfer.end;
  const Exchange& ex = transfer.exchange;
  const int last_status = status_line_code(ex.status_line);
  const bool past_deadline =
      transfer.deadline && std::chrono::steady_clock::now() >= *transfer.deadline;
  if (const ReadLimit& reading = transfer.trust.reading();
      reading.stop() != ReadLimit::Stop::none) {
    const bool by_deadline = reading.stop() == ReadLimit::Stop::deadline;
    return ProbeFailure{by_deadline ? ProbeCause::deadline : ProbeCause::timeout,
                        trust_reading_cut(by_deadline, reading.file(), transfer.request.timeout)};
  }
  if (end.stop != TransferEnd::Stop::none) {
    ProbeFailure stopped = end.failure;
    if (past_deadline) {
      stopped.cause = ProbeCause::deadline;
    } else if (refused_by_status(last_status)) {
      stopped.cause = ProbeCause::http_status;
    }
    return stopped;
  }
  if (end.result == CURLE_OPERATION_TIMEDOUT && past_deadline) {
    return ProbeFailure{ProbeCause::deadline, kDeadlineMessage};
  }
  if (std::optional<ProbeFailure> refused = ex.refusal(transfer.code)) {
    return refused;
  }
  if (end.result == CURLE_OK && ex.header_complete && !is_success(transfer.code)) {
    return ProbeFailure{ProbeCause::http_status, http_error(transfer.code, ex.status_line)};
  }
  if (end.result == CURLE_COULDNT_CONNECT && transfer.refused_address) {
    return transfer.refused_address;
  }
  if (end.result != CURLE_OK) {
    TransferFailure failure = client_failure(transfer);
    return ProbeFailure{transfer_cause(failure), client_error(transfer, failure)};
  }
  if (!ex.header_complete) {
    // libcurl takes a close inside the header block for the end of an
    // answer; a daemon that crashed mid-answer has not answered.
    return ProbeFailure{
        refused_by_status(last_status) ? ProbeCause::http_status : ProbeCause::protocol,
        "Response header cut off: the connection closed before its end"};
  }
  return std::nullopt;
}

ProbeFacts transfer_facts(const FinishedTransfer& transfer, TrustStore::Presented presented,
                          std::optional<CertificateFacts>& handshake) {
  CURL* easy = transfer.easy;
  const HttpRequest& request = transfer.request;
  // A stopped transfer ended as one whose time ran out.
  const CURLcode result =
      transfer.end.stop != TransferEnd::Stop::none ? CURLE_OPERATION_TIMEDOUT : transfer.end.result;
  ProbeFacts facts;
  facts.http_status = status_line_code(transfer.exchange.status_line);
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

  // Only the daemon's own handshakes are recorded (the session's TLS hook
  // tells them): one after a redirect may be with another host, whose
  // certificate is not the daemon's, and a plain-http daemon has none.
  if (!request.https) {
    return facts;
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
    handshake = presented.daemons;
    facts.certificate = std::move(presented.daemons);
    facts.connected = true;
    return facts;
  }
  // No handshake with the daemon verified a chain in this probe: its first
  // request reused a TLS connection or session.
  std::string_view url = effective_url(easy);
  bool https = url.size() >= 6 && strncasecmp(url.data(), "https:", 6) == 0;
  if (https && (times.new_connections == 0 || times.app_connect > 0)) {
    facts.certificate = handshake;
  }
  return facts;
}

}  // namespace zun3

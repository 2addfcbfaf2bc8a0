#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace zun3 {

// Where the time of one probe went, in seconds. The phases follow each
// other: lookup, connect and TLS are 0 when the probe reused a connection;
// first_byte runs from the request's start to the first byte of the answer
// and transfer from there to the end. No phase is negative.
struct ProbeTimings {
  double lookup = 0;
  double connect = 0;
  double tls = 0;
  double first_byte = 0;
  double transfer = 0;
  double total = 0;
};

// libcurl's timers of one transfer, in microseconds from its start: each
// counts up to the end of its step, so each includes the ones before.
struct CumulativeTimes {
  std::int64_t name_lookup = 0;
  std::int64_t connect = 0;
  std::int64_t app_connect = 0;     // 0 over plain http
  std::int64_t start_transfer = 0;  // 0 when no byte of an answer came
  std::int64_t total = 0;
  long new_connections = 0;
};

ProbeTimings phase_timings(const CumulativeTimes& times);

// What a peer's chain verification concluded, in a few words.
enum class VerifyResult { ok, expired, not_yet_valid, untrusted, hostname_mismatch, other };

inline constexpr VerifyResult kVerifyResults[] = {
    VerifyResult::ok,        VerifyResult::expired,           VerifyResult::not_yet_valid,
    VerifyResult::untrusted, VerifyResult::hostname_mismatch, VerifyResult::other};

// "ok", "expired", "not_yet_valid", "untrusted", "hostname_mismatch", "other".
std::string_view verify_result_name(VerifyResult result);

// The certificates a daemon presented in its TLS handshake, whether or not
// they verified, and the handshake's terms. Times are Unix seconds; names
// are OpenSSL's.
struct CertificateFacts {
  std::int64_t not_after = 0;                 // the leaf's
  std::int64_t not_before = 0;                // the leaf's
  std::int64_t chain_earliest_not_after = 0;  // over every certificate presented
  VerifyResult verify = VerifyResult::ok;
  // What tells one leaf from another: its subject and issuer in RFC 2253
  // form, its serial number and the SHA-256 digest of its DER encoding, both
  // in lowercase hex without separators.
  std::string subject;
  std::string issuer;
  std::string serial;
  std::string fingerprint_sha256;
  // The protocol version and cipher suite agreed, e.g. "TLSv1.3" and
  // "TLS_AES_256_GCM_SHA384"; empty when the handshake had not agreed them.
  std::string tls_version;
  std::string cipher;
};

// Why a probe ended as it did: exactly one of these, decided where it ended.
//   none          it succeeded
//   connect       no connection was made: the name did not resolve, the
//                 connection was refused, the host was unreachable
//   timeout       the per-wait timeout ran out, connecting or waiting for data
//   deadline      the run's deadline cut the probe, or came before it began
//   tls           the handshake failed, the certificate was refused, or the
//                 trust bundle cannot be used
//   redirect      a redirect could not be followed: too many, or to a scheme
//                 refused
//   protocol      connected, but the answer is not HTTP, breaks its framing,
//                 has a header over its limit, ends before it is complete, or
//                 the connection closed or reset without one
//   http_status   the final status line read is outside 200-299, whatever
//                 followed it (but for the deadline)
//   invalid_json  a JSON endpoint's 2xx answer the reader refuses
//   other         anything else: a URL refused before any request, memory
//                 or descriptors that ran out
enum class ProbeCause {
  none,
  connect,
  timeout,
  deadline,
  tls,
  redirect,
  protocol,
  http_status,
  invalid_json,
  other
};

// Every cause once, in the enum's order: its name, the label value the
// writer gives it, and the words the writer's HELP text adds after the name.
struct ProbeCauseRow {
  ProbeCause cause;
  std::string_view name;
  std::string_view note;  // "" when the name says enough
};

inline constexpr ProbeCauseRow kProbeCauseTable[] = {
    {ProbeCause::none, "none", "it succeeded"},
    {ProbeCause::connect, "connect", ""},
    {ProbeCause::timeout, "timeout", ""},
    {ProbeCause::deadline, "deadline", ""},
    {ProbeCause::tls, "tls", ""},
    {ProbeCause::redirect, "redirect", ""},
    {ProbeCause::protocol, "protocol", ""},
    {ProbeCause::http_status, "http_status", ""},
    {ProbeCause::invalid_json, "invalid_json", ""},
    {ProbeCause::other, "other", ""},
};

inline constexpr size_t kProbeCauseCount = std::size(kProbeCauseTable);

static_assert(
    [] {
      for (size_t i = 0; i < kProbeCauseCount; ++i) {
        if (static_cast<size_t>(kProbeCauseTable[i].cause) != i) {
          return false;
        }
      }
      return kProbeCauseCount == static_cast<size_t>(ProbeCause::other) + 1;
    }(),
    "one row a cause, in the enum's order");

std::string_view probe_cause_name(ProbeCause cause);

// What one probe saw besides its answer. The certificate is absent over
// plain http and when no handshake got as far as a certificate.
struct ProbeFacts {
  ProbeTimings timings;
  std::optional<CertificateFacts> certificate;
  // A connection to the daemon was made, or reused: its TCP handshake at
  // least completed, whatever came after.
  bool connected = false;
  // The run's deadline ended the probe, or came before it began.
  bool cut_by_deadline = false;
  // Why the probe ended as it did; deadline exactly when cut_by_deadline.
  ProbeCause cause = ProbeCause::none;
  // The code of the last status line read, redirects and refused answers
  // included; 0 when none was.
  int http_status = 0;
};

}  // namespace zun3

#pragma once

#include <cstdint>
#include <optional>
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
// they verified. Times are Unix seconds.
struct CertificateFacts {
  std::int64_t not_after = 0;                 // the leaf's
  std::int64_t not_before = 0;                // the leaf's
  std::int64_t chain_earliest_not_after = 0;  // over every certificate presented
  VerifyResult verify = VerifyResult::ok;
};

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
};

}  // namespace zun3

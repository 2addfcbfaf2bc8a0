#include "probe/probe_facts.h"

#include <openssl/x509_vfy.h>

#include <algorithm>

namespace zun3 {
namespace {

double seconds_between(std::int64_t from, std::int64_t to) {
  return to > from ? static_cast<double>(to - from) / 1e6 : 0.0;
}

}  // namespace

ProbeTimings phase_timings(const CumulativeTimes& t) {
  ProbeTimings out;
  out.total = t.total > 0 ? static_cast<double>(t.total) / 1e6 : 0.0;
  // A reused connection still reports a lookup of its cache, but no connect.
  std::int64_t request_start = 0;
  if (t.new_connections > 0) {
    out.lookup = seconds_between(0, t.name_lookup);
    out.connect = seconds_between(t.name_lookup, t.connect);
    out.tls = t.app_connect > 0 ? seconds_between(t.connect, t.app_connect) : 0.0;
    request_start = std::max({t.name_lookup, t.connect, t.app_connect});
  }
  if (t.start_transfer > 0) {
    out.first_byte = seconds_between(request_start, t.start_transfer);
    out.transfer = seconds_between(t.start_transfer, t.total);
  }
  return out;
}

std::string_view verify_result_name(VerifyResult result) {
  switch (result) {
    case VerifyResult::ok: return "ok";
    case VerifyResult::expired: return "expired";
    case VerifyResult::not_yet_valid: return "not_yet_valid";
    case VerifyResult::untrusted: return "untrusted";
    case VerifyResult::hostname_mismatch: return "hostname_mismatch";
    case VerifyResult::other: return "other";
  }
  return "other";
}

std::string_view probe_cause_name(ProbeCause cause) {
  switch (cause) {
    case ProbeCause::none: return "none";
    case ProbeCause::connect: return "connect";
    case ProbeCause::timeout: return "timeout";
    case ProbeCause::deadline: return "deadline";
    case ProbeCause::tls: return "tls";
    case ProbeCause::redirect: return "redirect";
    case ProbeCause::protocol: return "protocol";
    case ProbeCause::http_status: return "http_status";
    case ProbeCause::invalid_json: return "invalid_json";
    case ProbeCause::other: return "other";
  }
  return "other";
}

VerifyResult verify_result_of(long x509_error) {
  switch (x509_error) {
    case X509_V_OK: return VerifyResult::ok;
    case X509_V_ERR_CERT_HAS_EXPIRED: return VerifyResult::expired;
    case X509_V_ERR_CERT_NOT_YET_VALID: return VerifyResult::not_yet_valid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED: return VerifyResult::untrusted;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return VerifyResult::hostname_mismatch;
    default: return VerifyResult::other;
  }
}

}  // namespace zun3

/*
 * Turns a Diagnosis into one text of gauge families by appending to a single string. run_families
 * builds the base_url label once and passes it on as `url`, already quoted, so that the helpers
 * paste it right after the opening brace. A family's header goes directly before its samples, and
 * the samples of different families never mix. The daemon's versions and TLS identity are bounded
 * first and quoted second, while names of states, causes and verdicts go in as they are. The
 * certificate families come last and depend on the run having a certificate.
 */
#include "families/run_families.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "checks/display_text.h"
#include "checks/verdict.h"
#include "families/exposition.h"

namespace zun3 {
namespace {

// The order in which run_families writes a check's series. A status missing here would leave the
// checks that have it with 0 on every series.
constexpr std::array<CheckStatus, 3> kStates = {CheckStatus::pass, CheckStatus::warn,
                                                CheckStatus::fail};

// A label's text from the daemon: absent is empty, which Prometheus reads as
// no label at all; bounded as bounded_label_value bounds it.
std::string label_text(const JsonValue* value) {
  return value == nullptr ? std::string() : bounded_label_value(display_text(value));
}

std::string label_text(const std::optional<std::string_view>& label) {
  // An absent label and an empty one come out alike, as empty text.
  return label ? bounded_label_value(*label) : std::string();
}

// Writes one phase's series. `url` is the finished pair from base_url_label, not a bare URL, and
// goes in without quoting. `name` is put between quotes unescaped, so it has to be a word that
// needs no escape.
void phase(std::string& out, const std::string& url, std::string_view endpoint,
           std::string_view name, double seconds) {
  out.append("zun3_doctor_probe_duration_seconds{").append(url).append(",endpoint=");
  out.append(quoted_label_value(endpoint)).append(",phase=\"").append(name).append("\"} ");
  out.append(sample_value(seconds)).append("\n");
}

// "...: none (it succeeded), connect, ... or other.", every cause in its
// table's order.
std::string failure_reason_help() {
  std::string help = "Whether a probe of the last run ended for the reason (1) or not (0): ";
  for (size_t i = 0; i < kProbeCauseCount; ++i) {
    const ProbeCauseRow& cause = kProbeCauseTable[i];
    // The first cause follows the colon directly, the last gets " or " and those between a comma:
    // causes a, b and c read "a, b or c". Testing i == 0 first keeps a table of one cause free of
    // the " or ".
    help.append(i == 0 ? "" : i + 1 == kProbeCauseCount ? " or " : ", ").append(cause.name);
    if (!cause.note.empty()) {
      help.append(" (").append(cause.note).append(")");
    }
  }
  return help + ".";
}

// Walks run.probes once for each family rather than once in all, since the format wants a family's
// samples in one group under its header. With no probes the headers are still written, without
// samples.
void probe_families(std::string& out, const std::string& url, const Diagnosis& run) {
  append_gauge_header(
      out, "zun3_doctor_probe_duration_seconds",
      "Seconds a probe of the last run spent in each phase: lookup, connect and tls "
      "(0 on a reused connection), first_byte and transfer.");
  for (const Probe& probe : run.probes) {
    const ProbeTimings& t = probe.facts.timings;
    phase(out, url, probe.endpoint, "lookup", t.lookup);
    phase(out, url, probe.endpoint, "connect", t.connect);
    phase(out, url, probe.endpoint, "tls", t.tls);
    phase(out, url, probe.endpoint, "first_byte", t.first_byte);
    phase(out, url, probe.endpoint, "transfer", t.transfer);
  }
  append_gauge_header(out, "zun3_doctor_probe_total_duration_seconds",
                      "Seconds a probe of the last run took in all.");
  for (const Probe& probe : run.probes) {
    out.append("zun3_doctor_probe_total_duration_seconds{").append(url).append(",endpoint=");
    out.append(quoted_label_value(probe.endpoint)).append("} ");
    out.append(sample_value(probe.facts.timings.total)).append("\n");
  }
  append_gauge_header(out, "zun3_doctor_probe_failure_reason", failure_reason_help());
  for (const Probe& probe : run.probes) {
    // A probe whose cause is the table's second row gets 0, 1, then 0 for the rest. The literal
    // that ends each line also closes the quote opened after reason=.
    for (const ProbeCauseRow& cause : kProbeCauseTable) {
      out.append("zun3_doctor_probe_failure_reason{").append(url).append(",endpoint=");
      out.append(quoted_label_value(probe.endpoint)).append(",reason=\"");
      out.append(cause.name);
      out.append(probe.facts.cause == cause.cause ? "\"} 1\n" : "\"} 0\n");
    }
  }
  append_gauge_header(
      out, "zun3_doctor_probe_http_status_code",
      "The status code of the last HTTP status line a probe of the last run read, redirects "
      "and refused answers included; 0 when it read none.");
  for (const Probe& probe : run.probes) {
    out.append("zun3_doctor_probe_http_status_code{").append(url).append(",endpoint=");
    out.append(quoted_label_value(probe.endpoint)).append("} ");
    out.append(std::to_string(probe.facts.http_status)).append("\n");
  }
}

// `name`="`value`" from the daemon's TLS identity, bounded.
void identity_label(std::string& out, std::string_view name, std::string_view value) {
  // Bounding comes before quoting, so the 128-byte limit counts the text before escaping and the
  // cut cannot fall inside an escape. Because of the leading comma, another label has to stand
  // before this one.
  out.append(",").append(name).append("=").append(quoted_label_value(bounded_label_value(value)));
}

// A family of one series, labelled with the base URL alone.
void single(std::string& out, const std::string& url, std::string_view name, std::string_view help,
            const std::string& value) {
  // `value` arrives as text because the callers format differently: integers with std::to_string,
  // doubles with sample_value, flags as "1" or "0".
  append_gauge_header(out, name, help);
  out.append(name).append("{").append(url).append("} ").append(value).append("\n");
}

void certificate_families(std::string& out, const std::string& url, const Diagnosis& run) {
  // Leaves before the first header, so a run without a certificate shows no trace of these
  // families.
  if (!run.certificate) {
    return;
  }
  const CertificateFacts* certificate = &*run.certificate;
  single(out, url, "zun3_doctor_certificate_not_after_timestamp_seconds",
         "When the daemon's leaf certificate expires, in seconds since the Unix epoch.",
         std::to_string(certificate->not_after));
  single(out, url, "zun3_doctor_certificate_not_before_timestamp_seconds",
         "When the daemon's leaf certificate became valid, in seconds since the Unix epoch.",
         std::to_string(certificate->not_before));
  single(out, url, "zun3_doctor_certificate_chain_earliest_not_after_timestamp_seconds",
         "When the first certificate of the chain the daemon presents expires, in seconds "
         "since the Unix epoch.",
         std::to_string(certificate->chain_earliest_not_after));
  append_gauge_header(
      out, "zun3_doctor_certificate_verify_result",
      "Whether verifying the daemon's certificate chain concluded with the result (1) or "
      "not (0): ok, expired, not_yet_valid, untrusted, hostname_mismatch or other.");
  for (VerifyResult result : kVerifyResults) {
    out.append("zun3_doctor_certificate_verify_result{").append(url).append(",result=\"");
    out.append(verify_result_name(result));
    out.append(certificate->verify == result ? "\"} 1\n" : "\"} 0\n");
  }
  append_gauge_header(
      out, "zun3_doctor_tls_info",
      "The TLS version and cipher suite of the daemon's handshake, as labels in OpenSSL's "
      "names; always 1.");
  // `url` opens the label set without a comma and each identity_label call brings its own, which
  // gives {base_url="...",version="...",cipher="..."}.
  out.append("zun3_doctor_tls_info{").append(url);
  identity_label(out, "version", certificate->tls_version);
  identity_label(out, "cipher", certificate->cipher);
  out.append("} 1\n");
  append_gauge_header(
      out, "zun3_doctor_certificate_info",
      "The daemon's leaf certificate, as labels: subject and issuer in RFC 2253 form, serial "
      "number and SHA-256 fingerprint in lowercase hex; always 1.");
  out.append("zun3_doctor_certificate_info{").append(url);
  identity_label(out, "subject", certificate->subject);
  identity_label(out, "issuer", certificate->issuer);
  identity_label(out, "serial", certificate->serial);
  identity_label(out, "fingerprint_sha256", certificate->fingerprint_sha256);
  out.append("} 1\n");
}

}  // namespace

std::string base_url_label(const Diagnosis& run) {
  return "base_url=" + quoted_label_value(run.shown_url);
}

std::string run_families(const Diagnosis& run, std::string_view own_families) {
  const std::string url = base_url_label(run);
  std::string out;

  append_gauge_header(out, "zun3_doctor_check_state",
                      "Whether a check of the last zun3-doctor run has the state (1) or not (0).");
  for (const Check& check : run.checks) {
    // A check whose status is warn gets 0 for pass, 1 for warn and 0 for fail, in the order of
    // kStates.
    for (CheckStatus state : kStates) {
      out.append("zun3_doctor_check_state{")
          .append(url)
          .append(",check=")
          .append(quoted_label_value(check.name))
          .append(",state=\"")
          .append(status_word(state))
          .append(check.status == state ? "\"} 1\n" : "\"} 0\n");
    }
  }

  single(out, url, "zun3_doctor_exit_status",
         "Exit status of the last run: 0 when no check failed, 2 when one did.",
         std::to_string(textfile_exit_status(run.checks)));
  single(out, url, "zun3_doctor_daemon_up",
         "Whether a probe of the last run reached the daemon: 1 when one made a TCP "
         "connection to it, 0 when none did.",
         daemon_reached(run) ? "1" : "0");
  single(out, url, "zun3_doctor_run_deadline_exceeded",
         "Whether the writer's deadline cut the last run (1), failing the probes it had not "
         "finished, or not (0).",
         cut_by_deadline(run) ? "1" : "0");
  single(out, url, "zun3_doctor_last_run_timestamp_seconds",
         "When the last run started, in seconds since the Unix epoch.",
         sample_value(run.started_unix()));
  single(out, url, "zun3_doctor_run_duration_seconds",
         "How long the last run's probes and checks took, in seconds.",
         sample_value(run.took.count()));

  append_gauge_header(
      out, "zun3_doctor_daemon_info",
      "The versions and mode the daemon reported, as labels (empty when absent); always 1.");
  // Label pairs in the order Prometheus sorts them.
  std::vector<std::pair<std::string_view, std::string>> labels = {
      {"metrics_contract_version", label_text(run.build_info.contract_version)},
      {"metrics_daemon_version", label_text(run.build_info.daemon_version)},
  };
  // The names are held as views, so the text behind them has to outlive the writing loop below.
  // The values are strings of their own, already bounded by label_text, and need only quoting
  // there.
  for (const SummaryField& field : identity_fields(run.summary)) {
    labels.emplace_back(field.name, label_text(field.value));
  }
  // Pairs compare by name first, so the summary's fields may arrive in whatever order. base_url is
  // written ahead of the sorted labels and takes no part in the sort.
  std::sort(labels.begin(), labels.end());
  out.append("zun3_doctor_daemon_info{").append(url);
  for (const auto& [name, value] : labels) {
    out.append(",").append(name).append("=").append(quoted_label_value(value));
  }
  out.append("} 1\n");

  // Pasted as it is, so a non-empty text has to end with a line feed, or the first HELP line of
  // the probe families would run on from its last line.
  out.append(own_families);

  probe_families(out, url, run);
  certificate_families(out, url, run);
  return out;
}

}  // namespace zun3

#include "plugin/plugin_line.h"

#include <cstdio>
#include <ctime>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "checks/display_text.h"
#include "common/utf8.h"

namespace zun3 {
namespace {

// Bounds on the pieces of the line, in bytes: nine checks with their details
// keep it below 2 KiB, well within the 4 KiB the monitors read of a plugin's
// output.
constexpr size_t kMaxUrl = 120;
constexpr size_t kMaxName = 40;
constexpr size_t kMaxDetail = 100;
constexpr size_t kMaxValue = 40;
// plugin_text reads no more of a text than this, however long: a character
// is four bytes at most, and it stops past kMaxDetail bytes written.
constexpr size_t kDetailRead = 4 * (kMaxDetail + 1);

bool stays_as_is(char32_t cp) {
  if (cp < 0x80) {
    return cp >= 0x20 && cp < 0x7F && cp != '|' && cp != ';';
  }
  return !is_hidden_code_point(cp);
}

std::string seconds_text(double seconds) {
  if (!(seconds >= 0) || std::isinf(seconds)) {
    seconds = 0;
  }
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(buffer, end) : "0.000000";
}

// 'LABEL'=VALUE;WARN;CRIT;MIN;MAX
std::string perf_datum(std::string_view label, std::string_view value, std::string_view warn,
                       std::string_view crit, std::string_view min, std::string_view max) {
  std::string out = "'";
  out += label;
  out += "'=";
  out += value;
  for (std::string_view field : {warn, crit, min, max}) {
    out += ';';
    out += field;
  }
  // Trailing empty fields may be left out.
  while (out.back() == ';') {
    out.pop_back();
  }
  return out;
}

// "2026-12-14 15:00 UTC"
std::string utc_date(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm parts = {};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

// Days to one decimal.
std::string days_text(double days) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", days);
  return text;
}

// A threshold as given on the command line, in its shortest fixed form: 14,
// 0.5.
std::string amount_text(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : "0";
}

size_t count_of(const CheckList& checks, CheckStatus status) {
  return static_cast<size_t>(std::count_if(
      checks.begin(), checks.end(), [status](const Check& c) { return c.status == status; }));
}

// Pieces of text, each with the names it stands for: the same words are told
// once, for every name that shares them, in the order they came.
class ToldOnce {
 public:
  void add(std::string words, std::string name) {
    auto same = std::find_if(groups_.begin(), groups_.end(),
                             [&words](const Group& g) { return g.words == words; });
    if (same == groups_.end()) {
      groups_.push_back({std::move(words), std::move(name)});
    } else {
      same->names += ", " + name;
    }
  }
  bool one_group() const { return groups_.size() == 1; }
  const std::string& first_words() const { return groups_.front().words; }

  // "NAMES (WORDS), NAMES (WORDS)"
  std::string names_then_words() const {
    return joined([](const Group& g) { return g.names + " (" + g.words + ")"; });
  }
  // "WORDS (NAMES), WORDS (NAMES)"
  std::string words_then_names() const {
    return joined([](const Group& g) { return g.words + " (" + g.names + ")"; });
  }

 private:
  struct Group {
    std::string words;
    std::string names;
  };
  template <typename Show>
  std::string joined(Show show) const {
    std::string out;
    for (const Group& g : groups_) {
      out += (out.empty() ? "" : ", ") + show(g);
    }
    return out;
  }
  std::vector<Group> groups_;
};

// A probe's failure without the time it took, which libcurl puts in some of
// its messages ("Failed to connect to h port 1 after 3 ms: ..."): four probes
// that failed alike read alike.
std::string without_elapsed(std::string_view message) {
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = message.find(" after ", pos)) != std::string_view::npos;) {
    size_t digits = at + 7;
    size_t end = digits;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') {
      ++end;
    }
    std::string_view rest = message.substr(end);
    size_t unit = rest.starts_with(" milliseconds") ? 13 : rest.starts_with(" ms") ? 3 : 0;
    bool elapsed =
        end > digits && unit > 0 && (rest.size() == unit || rest[unit] == ':' || rest[unit] == ' ');
    out += message.substr(pos, (elapsed ? at : end) - pos);
    pos = elapsed ? end + unit : end;
  }
  out += message.substr(pos);
  return out;
}

// What the plugin says of a check: a failed probe in its own message, without
// the report's "HTTP None" or the time it took, any other check by its detail.
std::string check_words(const Check& check, const Diagnosis& run) {
  for (const Probe& probe : run.probes) {
    if (check.name == probe.endpoint && probe.result.error) {
      return without_elapsed(*probe.result.error);
    }
  }
  return check.detail.prefix(kDetailRead);
}

// The checks in `status`, those failing alike told once:
//   /status, /health (MESSAGE), version_consistency (DETAIL)
std::string checks_in(const Diagnosis& run, CheckStatus status) {
  ToldOnce told;
  for (const Check& check : run.checks) {
    if (check.status == status) {
      told.add(plugin_text(check_words(check, run), kMaxDetail), plugin_text(check.name, kMaxName));
    }
  }
  return told.names_then_words();
}

// Why no probe reached the daemon, told once when all four failed alike:
//   MESSAGE (all four endpoints)
std::string unreachable_text(const Diagnosis& run) {
  ToldOnce told;
  for (const Probe& probe : run.probes) {
    told.add(plugin_text(without_elapsed(probe.result.error.value_or("")), kMaxDetail),
             std::string(probe.endpoint));
  }
  return told.one_group() ? told.first_words() + " (all four endpoints)" : told.words_then_names();
}

// What is wrong with the certificate, or "" when nothing is.
std::string certificate_text(const CertificateFacts& certificate,
                             const CertificateThresholds& thresholds, double now) {
  std::int64_t end = first_end(certificate);
  double days_left = days_until(end, now);
  std::string which = end < certificate.not_after ? "a certificate of its chain" : "certificate";
  if (days_left <= 0) {
    return which + " expired " + utc_date(end);
  }
  if (static_cast<double>(certificate.not_before) > now) {
    return "certificate not valid before " + utc_date(certificate.not_before);
  }
  // Verification saw what the presented dates do not show: a certificate it
  // found elsewhere, a trust anchor, is out of its dates.
  if (certificate.verify == VerifyResult::not_yet_valid) {
    return "a certificate of its chain is not yet valid";
  }
  if (certificate.verify == VerifyResult::expired) {
    return "a certificate of its chain has expired";
  }
  if (certificate_state(&certificate, thresholds, now) != PluginState::ok) {
    return which + " expires in " + days_text(days_left) + " days (" + utc_date(end) + ")";
  }
  return "";
}

// "took 2.503 s, over 2 s", or "" within the thresholds.
std::string time_text(double seconds, const ResponseTimeThresholds& thresholds) {
  PluginState state = response_time_state(seconds, thresholds);
  if (state == PluginState::ok) {
    return "";
  }
  double over =
      state == PluginState::critical ? *thresholds.critical_seconds : *thresholds.warning_seconds;
  char took[32];
  std::snprintf(took, sizeof took, "%.3f", seconds);
  return "took " + std::string(took) + " s, over " + amount_text(over) + " s";
}

std::string optional_amount(const std::optional<double>& value, std::string_view suffix = "") {
  return value ? amount_text(*value) + std::string(suffix) : std::string();
}

}  // namespace

std::string_view plugin_state_word(PluginState state) {
  switch (state) {
    case PluginState::ok: return "OK";
    case PluginState::warning: return "WARNING";
    case PluginState::critical: return "CRITICAL";
    case PluginState::unknown: return "UNKNOWN";
  }
  return "UNKNOWN";
}

PluginState run_state(const Diagnosis& run, const PluginThresholds& thresholds) {
  return plugin_state({run.probes, run.checks, run.certificate ? &*run.certificate : nullptr,
                       run.took.count(), run.finished_unix()},
                      thresholds);
}

std::string plugin_text(std::string_view text, size_t max_bytes) {
  constexpr std::string_view kCut = "...";
  max_bytes = std::max(max_bytes, kCut.size());
  std::string out;
  // Where the text is cut should it run past max_bytes: the end of the last
  // piece that leaves room for the "...".
  size_t cut = std::string::npos;
  size_t pos = 0;
  std::string piece;
  while (pos < text.size()) {
    char32_t cp = next_code_point(text, pos);
    piece.clear();
    if (cp == '\n') {
      piece = "\\n";
    } else if (cp == '\r') {
      piece = "\\r";
    } else if (cp == '\t') {
      piece = "\\t";
    } else if (stays_as_is(cp)) {
      // Also a byte that starts no UTF-8 sequence, which reads as U+FFFD.
      append_utf8(piece, cp);
    } else {
      append_escape(piece, cp);
    }
    if (cut == std::string::npos && out.size() + piece.size() > max_bytes - kCut.size()) {
      cut = out.size();
    }
    out += piece;
    if (out.size() > max_bytes) {
      out.resize(cut);
      out += kCut;
      return out;
    }
  }
  return out;
}

std::string plugin_output(const Diagnosis& run, const PluginThresholds& thresholds) {
  const CheckList& checks = run.checks;
  const double now = run.finished_unix();
  size_t passing = count_of(checks, CheckStatus::pass);
  size_t warning = count_of(checks, CheckStatus::warn);
  size_t failing = count_of(checks, CheckStatus::fail);
  std::string total = std::to_string(checks.size());
  std::string url = plugin_text(run.shown_url, kMaxUrl);

  std::string line = "ZUN3 ";
  line += plugin_state_word(run_state(run, thresholds));
  line += " - ";
  if (const Probe* cut = cut_by_deadline(run.probes)) {
    // Whatever the other probes found follows from the cut.
    line += "no complete answer from " + std::string(cut->endpoint) + " within " +
            amount_text(run.deadline.value_or(0)) + " s at " + url;
  } else if (!daemon_reached(run.probes)) {
    line += "daemon unreachable: " + unreachable_text(run);
  } else {
    std::string counts = failing > 0   ? std::to_string(failing) + "/" + total + " checks FAIL"
                         : warning > 0 ? std::to_string(warning) + "/" + total + " checks WARN"
                                       : std::to_string(passing) + "/" + total + " checks PASS";
    if (failing > 0 && warning > 0) {
      counts += ", " + std::to_string(warning) + " WARN";
    }
    // What made the state, the worst first: the certificate, the time, the
    // checks at the worst check's state.
    std::vector<std::pair<PluginState, std::string>> findings;
    if (run.certificate) {
      std::string text = certificate_text(*run.certificate, thresholds.certificate, now);
      if (!text.empty()) {
        findings.emplace_back(certificate_state(&*run.certificate, thresholds.certificate, now),
                              std::move(text));
      }
    }
    if (std::string text = time_text(run.took.count(), thresholds.response_time); !text.empty()) {
      findings.emplace_back(response_time_state(run.took.count(), thresholds.response_time),
                            std::move(text));
    }
    if (PluginState state = checks_state(checks); state != PluginState::ok) {
      findings.emplace_back(
          state,
          checks_in(run, state == PluginState::critical ? CheckStatus::fail : CheckStatus::warn));
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (findings.empty()) {
      line += counts + " at " + url;
      const char* separator = ": ";
      for (const SummaryField& field : identity_fields(run.summary)) {
        line += separator;
        line += field.name;
        line += ' ';
        line += plugin_text(display_text(field.value), kMaxValue);
        separator = ", ";
      }
    } else {
      line += findings.front().second + " at " + url;
      for (size_t i = 1; i < findings.size(); ++i) {
        line += ", " + findings[i].second;
      }
      line += ", " + counts;
    }
  }

  // The counts have thresholds that say how they are judged: any warning
  // warns, any failure is critical. The certificate's days alert below the
  // -C days: the range "DAYS:".
  const ResponseTimeThresholds& time = thresholds.response_time;
  line += " | ";
  line += perf_datum("passing", std::to_string(passing), "", "", "0", total) + ' ';
  line += perf_datum("warning", std::to_string(warning), "0", "", "0", total) + ' ';
  line += perf_datum("failing", std::to_string(failing), "", "0", "0", total) + ' ';
  line += perf_datum("time", seconds_text(run.took.count()) + "s",
                     optional_amount(time.warning_seconds), optional_amount(time.critical_seconds),
                     "0", "");
  for (const Probe& probe : run.probes) {
    line += ' ';
    line += perf_datum(std::string(probe.endpoint) + " time",
                       seconds_text(probe.facts.timings.total) + "s", "", "", "0", "");
  }
  if (run.certificate) {
    const CertificateThresholds& days = thresholds.certificate;
    std::string warn = optional_amount(days.warning_days, ":");
    std::string crit = optional_amount(days.critical_days, ":");
    line += ' ';
    line += perf_datum("certificate_days", days_text(days_until(run.certificate->not_after, now)),
                       warn, crit, "", "");
    line += ' ';
    line += perf_datum("chain_days", days_text(days_until(first_end(*run.certificate), now)), warn,
                       crit, "", "");
  }
  line += '\n';

  // The long output: each check as the report words it.
  for (const Check& check : checks) {
    line += "[" + std::string(status_word(check.status)) + "] " +
            plugin_text(check.name, kMaxName) + ": " +
            plugin_text(check.detail.prefix(kDetailRead), kMaxDetail) + "\n";
  }
  return line;
}

std::string plugin_unknown_line(std::string_view message) {
  return "ZUN3 UNKNOWN - " + plugin_text(message, kMaxDetail * 2) + "\n";
}

}  // namespace zun3

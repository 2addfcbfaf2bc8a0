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
  return check.detail;
}

// The checks in `status`, those failing alike told once:
//   /status, /health (MESSAGE), version_consistency (DETAIL)
std::string checks_in(const std::vector<const Check*>& checks, const Diagnosis& run) {
  ToldOnce told;
  for (const Check* check : checks) {
    told.add(plugin_text(check_words(*check, run), kMaxDetail), plugin_text(check->name, kMaxName));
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
std::string certificate_text(const CertificatePart& part) {
  std::string which = part.chain_ends_first ? "a certificate of its chain" : "certificate";
  switch (part.finding) {
    case CertificateFinding::none: return "";
    case CertificateFinding::ended: return which + " expired " + utc_date(part.date);
    case CertificateFinding::not_yet_started:
      return "certificate not valid before " + utc_date(part.date);
    case CertificateFinding::chain_not_yet_valid:
      return "a certificate of its chain is not yet valid";
    case CertificateFinding::chain_expired: return "a certificate of its chain has expired";
    case CertificateFinding::ends_soon:
      return which + " expires in " + days_text(part.days_left) + " days (" + utc_date(part.date) +
             ")";
  }
  return "";
}

// "took 2.503 s, over 2 s", or "" within the thresholds.
std::string time_text(const TimePart& part) {
  if (!part.over) {
    return "";
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.3f", part.seconds);
  return "took " + std::string(took) + " s, over " + amount_text(*part.over) + " s";
}

std::string optional_amount(const std::optional<double>& value, std::string_view suffix = "") {
  return value ? amount_text(*value) + std::string(suffix) : std::string();
}

}  // namespace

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

std::string plugin_output(const PluginVerdict& verdict, const Diagnosis& run,
                          const PluginThresholds& thresholds) {
  const ChecksPart& checks = verdict.checks;
  std::string total = std::to_string(checks.total);
  std::string url = plugin_text(run.shown_url, kMaxUrl);

  std::string line = "ZUN3 ";
  line += plugin_state_word(verdict.state);
  line += " - ";
  if (const Probe* cut = verdict.deadline.cut) {
    // Whatever the other probes found follows from the cut.
    line += "no complete answer from " + std::string(cut->endpoint) + " within " +
            amount_text(verdict.deadline.bound) + " s at " + url;
  } else if (checks.unreachable) {
    line += "daemon unreachable: " + unreachable_text(run);
  } else {
    std::string counts =
        checks.failing > 0   ? std::to_string(checks.failing) + "/" + total + " checks FAIL"
        : checks.warning > 0 ? std::to_string(checks.warning) + "/" + total + " checks WARN"
                             : std::to_string(checks.passing) + "/" + total + " checks PASS";
    if (checks.failing > 0 && checks.warning > 0) {
      counts += ", " + std::to_string(checks.warning) + " WARN";
    }
    // What made the state, the worst first: the certificate, the time, the
    // checks at the worst check's state.
    std::vector<std::pair<PluginState, std::string>> findings;
    if (std::string text = certificate_text(verdict.certificate); !text.empty()) {
      findings.emplace_back(verdict.certificate.state, std::move(text));
    }
    if (std::string text = time_text(verdict.time); !text.empty()) {
      findings.emplace_back(verdict.time.state, std::move(text));
    }
    if (!checks.worst.empty()) {
      findings.emplace_back(checks.state, checks_in(checks.worst, run));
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
  line += perf_datum("passing", std::to_string(checks.passing), "", "", "0", total) + ' ';
  line += perf_datum("warning", std::to_string(checks.warning), "0", "", "0", total) + ' ';
  line += perf_datum("failing", std::to_string(checks.failing), "", "0", "0", total) + ' ';
  line += perf_datum("time", seconds_text(verdict.time.seconds) + "s",
                     optional_amount(time.warning_seconds), optional_amount(time.critical_seconds),
                     "0", "");
  for (const Probe& probe : run.probes) {
    line += ' ';
    line += perf_datum(std::string(probe.endpoint) + " time",
                       seconds_text(probe.facts.timings.total) + "s", "", "", "0", "");
  }
  if (verdict.certificate.presented) {
    const CertificateThresholds& days = thresholds.certificate;
    std::string warn = optional_amount(days.warning_days, ":");
    std::string crit = optional_amount(days.critical_days, ":");
    line += ' ';
    line += perf_datum("certificate_days", days_text(verdict.certificate.leaf_days), warn, crit, "",
                       "");
    line += ' ';
    line += perf_datum("chain_days", days_text(verdict.certificate.days_left), warn, crit, "", "");
  }
  line += '\n';

  // The long output: each check as the report words it.
  for (const Check& check : run.checks) {
    line += "[" + std::string(status_word(check.status)) + "] " +
            plugin_text(check.name, kMaxName) + ": " + plugin_text(check.detail, kMaxDetail) + "\n";
  }
  return line;
}

std::string plugin_unknown_line(std::string_view message) {
  return "ZUN3 UNKNOWN - " + plugin_text(message, kMaxDetail * 2) + "\n";
}

}  // namespace zun3

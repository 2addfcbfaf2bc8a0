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
    return cp >= 0x20 && cp < 0x7F && cp != '|';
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

std::string names_and_details(const CheckList& checks, CheckStatus status) {
  std::string out;
  for (const Check& c : checks) {
    if (c.status != status) {
      continue;
    }
    if (!out.empty()) {
      out += "; ";
    }
    out += plugin_text(c.name, kMaxName);
    out += " (";
    out += plugin_text(c.detail, kMaxDetail);
    out += ')';
  }
  return out;
}

std::string names(const CheckList& checks, CheckStatus status) {
  std::string out;
  for (const Check& c : checks) {
    if (c.status == status) {
      out += out.empty() ? "" : ", ";
      out += plugin_text(c.name, kMaxName);
    }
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

PluginState run_state(const Diagnosis& run, const CertificateThresholds& thresholds) {
  return plugin_state(run.checks, run.certificate ? &*run.certificate : nullptr, thresholds,
                      run.finished_unix());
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

std::string plugin_line(const Diagnosis& run, const CertificateThresholds& thresholds) {
  const CheckList& checks = run.checks;
  const double now = run.finished_unix();
  PluginState state = checks_state(checks);
  auto count = [&checks](CheckStatus status) {
    return static_cast<size_t>(std::count_if(
        checks.begin(), checks.end(), [status](const Check& c) { return c.status == status; }));
  };
  size_t passing = count(CheckStatus::pass);
  size_t warning = count(CheckStatus::warn);
  size_t failing = count(CheckStatus::fail);
  std::string total = std::to_string(checks.size());
  std::string url = plugin_text(run.shown_url, kMaxUrl);

  std::string line = "ZUN3 ";
  line += plugin_state_word(run_state(run, thresholds));
  line += " - ";
  switch (state) {
    case PluginState::critical:
      line += std::to_string(failing) + "/" + total + " checks FAIL at " + url + ": " +
              names_and_details(checks, CheckStatus::fail);
      if (warning > 0) {
        line += "; " + std::to_string(warning) + " WARN: " + names(checks, CheckStatus::warn);
      }
      break;
    case PluginState::warning:
      line += std::to_string(warning) + "/" + total + " checks WARN at " + url + ": " +
              names_and_details(checks, CheckStatus::warn);
      break;
    default: {
      line += std::to_string(passing) + "/" + total + " checks PASS at " + url;
      const char* separator = ": ";
      for (const SummaryField& field : identity_fields(run.summary)) {
        line += separator;
        line += field.name;
        line += ' ';
        line += plugin_text(display_text(field.value), kMaxValue);
        separator = ", ";
      }
      break;
    }
  }
  if (run.certificate) {
    std::int64_t end = first_end(*run.certificate);
    double days_left = days_until(end, now);
    auto within = [days_left](const std::optional<double>& days) {
      return days && days_left <= *days;
    };
    std::string which =
        end < run.certificate->not_after ? "a certificate of its chain" : "certificate";
    if (days_left <= 0) {
      line += "; " + which + " expired " + utc_date(end);
    } else if (within(thresholds.warning_days) || within(thresholds.critical_days)) {
      line +=
          "; " + which + " expires in " + days_text(days_left) + " days (" + utc_date(end) + ")";
    }
  }

  // The counts have thresholds that say how they are judged: any warning
  // warns, any failure is critical.
  line += " | ";
  line += perf_datum("passing", std::to_string(passing), "", "", "0", total) + ' ';
  line += perf_datum("warning", std::to_string(warning), "0", "", "0", total) + ' ';
  line += perf_datum("failing", std::to_string(failing), "", "0", "0", total) + ' ';
  line += perf_datum("time", seconds_text(run.took.count()) + "s", "", "", "0", "");
  for (const Probe& probe : run.probes) {
    line += ' ';
    line += perf_datum(std::string(probe.endpoint) + " time",
                       seconds_text(probe.facts.timings.total) + "s", "", "", "0", "");
  }
  if (run.certificate) {
    auto threshold = [](const std::optional<double>& days) {
      return days ? days_text(*days) : std::string();
    };
    const CertificateFacts& certificate = *run.certificate;
    line += ' ';
    line +=
        perf_datum("certificate_days", days_text(days_until(certificate.not_after, now)),
                   threshold(thresholds.warning_days), threshold(thresholds.critical_days), "", "");
    line += ' ';
    line +=
        perf_datum("chain_days", days_text(days_until(first_end(certificate), now)),
                   threshold(thresholds.warning_days), threshold(thresholds.critical_days), "", "");
  }
  line += '\n';
  return line;
}

std::string plugin_unknown_line(std::string_view message) {
  return "ZUN3 UNKNOWN - " + plugin_text(message, kMaxDetail * 2) + "\n";
}

}  // namespace zun3

#include "plugin/plugin_perfdata.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "plugin/plugin_text.h"

namespace zun3 {
namespace {

std::string seconds_text(double seconds) {
  if (!(seconds >= 0) || std::isinf(seconds)) {
    seconds = 0;
  }
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(buffer, end) : "0.000000";
}

// LABEL=VALUE;WARN;CRIT;MIN;MAX
std::string perf_datum(std::string_view label, std::string_view value, std::string_view warn,
                       std::string_view crit, std::string_view min, std::string_view max) {
  std::string out(label);
  out += '=';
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

// "status_time" for "/status": one word a grapher keeps as a file name.
std::string probe_label(std::string_view endpoint) {
  std::string label;
  for (char c : endpoint) {
    if (c != '/') {
      label += c;
    }
  }
  return label + "_time";
}

std::string optional_amount(const std::optional<double>& value, std::string_view suffix = "") {
  return value ? amount_text(*value) + std::string(suffix) : std::string();
}

// An item's warning and critical bounds: upper ("X", alert above X) or
// lower ("X:", alert below X).
struct Bounds {
  std::optional<double> warning, critical;
  bool lower = false;

  // The bounds as a client re-checking the item should read them when the
  // plugin's state is `state` whatever the item's value: no rating worse
  // than the state, UNKNOWN being none a threshold can give. At WARNING,
  // the bound that alerts first warns.
  Bounds at_most(PluginState state) const {
    if (state == PluginState::critical) {
      return *this;
    }
    Bounds capped{{}, {}, lower};
    if (state == PluginState::warning && warning && critical) {
      capped.warning = lower ? std::max(*warning, *critical) : std::min(*warning, *critical);
    } else if (state == PluginState::warning) {
      capped.warning = warning ? warning : critical;
    }
    return capped;
  }
  std::string warning_text() const { return optional_amount(warning, lower ? ":" : ""); }
  std::string critical_text() const { return optional_amount(critical, lower ? ":" : ""); }
};

}  // namespace

std::string plugin_perfdata(const PluginVerdict& verdict, const Diagnosis& run,
                            const PluginThresholds& thresholds) {
  // A -t cut gives its state whatever the items show.
  PluginState most = verdict.deadline.cut ? verdict.state : PluginState::critical;
  const ChecksPart& checks = verdict.checks;
  std::string total = std::to_string(checks.total);
  Bounds warning = Bounds{0, {}}.at_most(most);
  Bounds failing = Bounds{{}, 0}.at_most(most);
  const ResponseTimeThresholds& seconds = thresholds.response_time;
  Bounds time = Bounds{seconds.warning_seconds, seconds.critical_seconds, false}.at_most(most);
  std::string out;
  out += perf_datum("passing", std::to_string(checks.passing), "", "", "0", total) + ' ';
  out += perf_datum("warning", std::to_string(checks.warning), warning.warning_text(),
                    warning.critical_text(), "0", total) +
         ' ';
  out += perf_datum("failing", std::to_string(checks.failing), failing.warning_text(),
                    failing.critical_text(), "0", total) +
         ' ';
  // The maximum is the run's deadline as the run recorded it (none for a -t
  // too large for the clock); the verdict's time never exceeds it.
  out += perf_datum("time", seconds_text(verdict.time.seconds) + "s", time.warning_text(),
                    time.critical_text(), "0", optional_amount(run.deadline));
  for (const Probe& probe : run.probes) {
    // A probe the run never made, or the deadline cut before it began, has
    // no time: "U", as the guidelines write a value that could not be
    // determined.
    double took = probe.facts.timings.total;
    out += ' ';
    out += perf_datum(probe_label(probe.endpoint), took > 0 ? seconds_text(took) + "s" : "U", "",
                      "", "0", "");
  }
  if (verdict.certificate.presented) {
    const CertificateThresholds& days = thresholds.certificate;
    Bounds left = Bounds{days.warning_days, days.critical_days, true}.at_most(most);
    out += ' ';
    out += perf_datum("certificate_days", days_text(verdict.certificate.leaf_days),
                      left.warning_text(), left.critical_text(), "", "");
    out += ' ';
    out += perf_datum("chain_days", days_text(verdict.certificate.days_left), left.warning_text(),
                      left.critical_text(), "", "");
  }
  return out;
}

}  // namespace zun3

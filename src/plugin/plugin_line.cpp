#include "plugin/plugin_line.h"

#include "checks/display_text.h"
#include "plugin/plugin_findings.h"
#include "plugin/plugin_perfdata.h"
#include "plugin/plugin_text.h"

namespace zun3 {
namespace {

std::string joined(const Finding& pieces) {
  std::string out;
  for (const std::string& piece : pieces) {
    out += (out.empty() ? "" : ", ") + piece;
  }
  return out;
}

// "FIRST at URL, SECOND, THIRD"
std::string first_at_url(const std::vector<Finding>& findings, const std::string& url) {
  std::string out = joined(findings.front()) + " at " + url;
  for (size_t i = 1; i < findings.size(); ++i) {
    out += ", " + joined(findings[i]);
  }
  return out;
}

}  // namespace

std::string plugin_output(const PluginVerdict& verdict, const Diagnosis& run,
                          const PluginThresholds& thresholds) {
  const ChecksPart& checks = verdict.checks;
  std::string total = std::to_string(checks.total);
  std::string url = plugin_text(run.shown_url, kMaxUrl);

  std::string line = "ZUN3 ";
  line += plugin_state_word(verdict.state);
  line += " - ";
  if (verdict.deadline.cut) {
    // Whatever the other probes found follows from the cut.
    line += first_at_url(deadline_findings(verdict.deadline, run), url);
  } else if (checks.unreachable) {
    line += "daemon unreachable: " + joined(unreachable_findings(run));
  } else {
    std::string counts =
        checks.failing > 0   ? std::to_string(checks.failing) + "/" + total + " checks FAIL"
        : checks.warning > 0 ? std::to_string(checks.warning) + "/" + total + " checks WARN"
                             : std::to_string(checks.passing) + "/" + total + " checks PASS";
    if (checks.failing > 0 && checks.warning > 0) {
      counts += ", " + std::to_string(checks.warning) + " WARN";
    }
    std::vector<Finding> findings = run_findings(verdict, run);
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
      line += first_at_url(findings, url) + ", " + counts;
    }
  }
  line += " | " + plugin_perfdata(verdict, run, thresholds) + "\n";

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

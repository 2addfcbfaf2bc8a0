#include "plugin/plugin_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "checks/display_text.h"
#include "plugin/plugin_findings.h"
#include "plugin/plugin_perfdata.h"
#include "plugin/plugin_text.h"

namespace zun3 {
namespace {

// The text before " | " stays under the 255 bytes of Nagios' classic limit
// on a plugin's first line, however many findings there are.
constexpr size_t kMaxStatusText = 254;

// The status text: `head`, then the findings' pieces, `at_url` after the
// first finding's, and `tail` at the end, within kMaxStatusText bytes. The
// first piece is always there, cut to fit when it must; from the first
// piece that does not fit, the pieces are left off the line, to `left_off`.
std::string status_text(std::string head, const std::vector<Finding>& findings,
                        std::string_view at_url, std::string_view tail,
                        std::vector<std::string>& left_off) {
  std::string out = std::move(head);
  bool first = true;
  for (size_t f = 0; f < findings.size(); ++f) {
    size_t reserved = (f == 0 ? at_url.size() : 0) + tail.size();
    for (const std::string& piece : findings[f]) {
      if (first) {
        size_t room = kMaxStatusText - std::min(kMaxStatusText, out.size() + reserved);
        out += cut_shown(piece, room);
        first = false;
      } else if (left_off.empty() && out.size() + 2 + piece.size() + reserved <= kMaxStatusText) {
        out += ", " + piece;
      } else {
        left_off.push_back(piece);
      }
    }
    if (f == 0) {
      out += at_url;
    }
  }
  return out + std::string(tail);
}

}  // namespace

std::string plugin_output(const PluginVerdict& verdict, const Diagnosis& run,
                          const PluginThresholds& thresholds) {
  const ChecksPart& checks = verdict.checks;
  std::string total = std::to_string(checks.total);
  std::string at_url = " at " + plugin_text(run.shown_url, kMaxUrl);
  std::string head = "ZUN3 " + std::string(plugin_state_word(verdict.state)) + " - ";

  // What does not fit on the status line goes to the long output.
  std::vector<std::string> left_off;
  std::string line;
  if (verdict.deadline.cut) {
    line = status_text(head, deadline_findings(verdict.deadline, run), at_url, "", left_off);
  } else if (checks.unreachable) {
    line =
        status_text(head + "daemon unreachable: ", {unreachable_findings(run)}, "", "", left_off);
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
      // Nothing is wrong: the line says what runs there.
      Finding identity;
      for (const SummaryField& field : identity_fields(run.summary)) {
        identity.push_back(std::string(field.name) + " " +
                           plugin_text(display_text(field.value), kMaxValue));
      }
      line = status_text(head + counts + at_url + ": ", {identity}, "", "", left_off);
    } else {
      line = status_text(head, findings, at_url, ", " + counts, left_off);
    }
  }
  line += " | " + plugin_perfdata(verdict, run, thresholds) + "\n";

  // The long output: what the status line left off, then each check as the
  // report words it.
  for (const std::string& piece : left_off) {
    line += piece + "\n";
  }
  for (const Check& check : run.checks) {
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

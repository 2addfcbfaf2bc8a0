#include "report/text_report.h"

#include "checks/display_text.h"
#include "common/utf8.h"
#include "cli/terminal_text.h"

namespace zun3 {

std::string text_report(const Report& report, TextDestination destination) {
  std::string out;
  out += "ZUN-3 Doctor Report\n";
  out += "===================\n";
  out += "Generated UTC: " + report.generated_at_utc + "\n";
  out += "Base URL: ";
  out += report.base_url;
  out += "\n\nSummary\n";
  for (const SummaryField& field : summary_fields(*report.summary)) {
    out += "  ";
    out += field.name;
    out += ": ";
    out += display_text(field.value);
    out += "\n";
  }
  out += "\nChecks\n";
  for (const Check& c : *report.checks) {
    out += "  [";
    out += status_word(c.status);
    out += "] ";
    out += c.name;
    out += ": ";
    out += c.detail;
    out += "\n";
  }
  std::string text = to_output_utf8(out);
  return destination == TextDestination::terminal ? escape_terminal_controls(text) : text;
}

}  // namespace zun3

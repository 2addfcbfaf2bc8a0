#include "report/text_report.h"

#include "checks/display_text.h"
#include "cli/terminal_text.h"
#include "common/utf8.h"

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
  // A detail can be as long as an answer: the text grows once, not by
  // doubling on the way.
  size_t details = 0;
  for (const Check& c : *report.checks) {
    details += c.name.size() + c.detail.size() + 16;
  }
  out.reserve(out.size() + details);
  for (const Check& c : *report.checks) {
    out += "  [";
    out += status_word(c.status);
    out += "] ";
    out += c.name;
    out += ": ";
    append_detail(out, c.detail);
    out += "\n";
  }
  make_output_utf8(out);
  if (destination == TextDestination::terminal) {
    return escape_terminal_controls(out);
  }
  return out;
}

}  // namespace zun3

#include "report/text_report.h"

#include "checks/display_text.h"
#include "common/utf8.h"

namespace zun3 {

std::string text_report(const Report& report) {
  const Summary& s = *report.summary;
  std::string out;
  out += "ZUN-3 Doctor Report\n";
  out += "===================\n";
  out += "Generated UTC: " + report.generated_at_utc + "\n";
  out += "Base URL: ";
  out += report.base_url;
  out += "\n\nSummary\n";
  auto line = [&out](std::string_view name, const JsonValue* value) {
    out += "  ";
    out += name;
    out += ": ";
    out += display_text(value);
    out += "\n";
  };
  line("status_version", s.status_version);
  line("contract_version", s.contract_version);
  line("mode", s.mode);
  line("safe_to_consume", s.safe_to_consume);
  line("reason", s.reason);
  line("config_present", s.config_present);
  line("api_key_present", s.api_key_present);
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
  return to_output_utf8(out);
}

}  // namespace zun3

#include "report/json_report.h"

#include <utility>

#include "json/writer.h"

namespace zun3 {
namespace {

void member(std::string& out, size_t indent, std::string_view name) {
  out.append(indent, ' ');
  write_json_string(out, name);
  out.append(": ");
}

}  // namespace

std::string json_report(const Report& report) {
  const Summary& s = *report.summary;
  std::string out = "{\n";
  member(out, 2, "base_url");
  write_json_string(out, report.base_url);
  out.append(",\n");
  member(out, 2, "checks");
  if (report.checks->empty()) {
    out.append("[]");
  } else {
    out.append("[\n");
    for (size_t i = 0; i < report.checks->size(); ++i) {
      const Check& c = (*report.checks)[i];
      out.append("    {\n");
      member(out, 6, "detail");
      write_json_string(out, c.detail);
      out.append(",\n");
      member(out, 6, "name");
      write_json_string(out, c.name);
      out.append(",\n");
      member(out, 6, "status");
      write_json_string(out, status_word(c.status));
      out.append(i + 1 < report.checks->size() ? "\n    },\n" : "\n    }\n");
    }
    out.append("  ]");
  }
  out.append(",\n");
  member(out, 2, "generated_at_utc");
  write_json_string(out, report.generated_at_utc);
  out.append(",\n");
  member(out, 2, "schema");
  write_json_string(out, report.schema);
  out.append(",\n");
  member(out, 2, "summary");
  out.append("{\n");
  // Summary members in sorted order.
  const std::pair<std::string_view, const JsonValue*> values[] = {
      {"api_key_present", s.api_key_present},
      {"config_present", s.config_present},
      {"contract_version", s.contract_version},
      {"mode", s.mode},
      {"reason", s.reason},
      {"safe_to_consume", s.safe_to_consume},
      {"status_version", s.status_version},
  };
  static const JsonValue null_value;
  for (size_t i = 0; i < std::size(values); ++i) {
    member(out, 4, values[i].first);
    write_json(out, values[i].second ? *values[i].second : null_value, 4);
    out.append(i + 1 < std::size(values) ? ",\n" : "\n");
  }
  out.append("  }\n}\n");
  return out;
}

}  // namespace zun3

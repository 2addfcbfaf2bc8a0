#include "report/json_report.h"

#include <algorithm>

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
      out.push_back('"');
      c.detail.for_each_piece(
          [&out](std::string_view piece) { write_json_string_piece(out, piece); });
      out.push_back('"');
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
  auto fields = summary_fields(*report.summary);
  std::sort(fields.begin(), fields.end(),
            [](const SummaryField& a, const SummaryField& b) { return a.name < b.name; });
  static const JsonValue null_value;
  for (size_t i = 0; i < fields.size(); ++i) {
    member(out, 4, fields[i].name);
    write_json(out, fields[i].value ? *fields[i].value : null_value, 4);
    out.append(i + 1 < fields.size() ? ",\n" : "\n");
  }
  out.append("  }\n}\n");
  return out;
}

}  // namespace zun3

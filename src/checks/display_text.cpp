#include "checks/display_text.h"

#include <utf8proc.h>

#include <vector>

#include "common/utf8.h"
#include "json/number.h"

namespace zun3 {
namespace {

bool is_printable(char32_t cp) {
  // ASCII is settled by range, so the Unicode tables are asked only from U+0080 on. U+00A0 is a
  // space separator there, so it ends up as \xa0.
  if (cp < 0x80) {
    return cp >= 0x20 && cp < 0x7F;
  }
  // Nor is a space other than U+0020.
  return !is_hidden_code_point(cp) &&
         utf8proc_category(static_cast<utf8proc_int32_t>(cp)) != UTF8PROC_CATEGORY_ZS;
}

void append_quoted_string(std::string& out, const std::string& s) {
  // Double quotes are used only when they save escaping: it's becomes "it's", but a text holding
  // both kinds keeps single quotes and gets \' inside.
  char quote = '\'';
  if (s.find('\'') != std::string::npos && s.find('"') == std::string::npos) {
    quote = '"';
  }
  out.push_back(quote);
  size_t pos = 0;
  while (pos < s.size()) {
    // next_code_point moves `pos` past the character, so `start` is kept to copy a printable one's
    // original bytes.
    size_t start = pos;
    char32_t cp = next_code_point(s, pos);
    if (cp == static_cast<char32_t>(quote) || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\n') {
      out.append("\\n");
    } else if (cp == '\r') {
      out.append("\\r");
    } else if (cp == '\t') {
      out.append("\\t");
    } else if (is_printable(cp)) {
      out.append(s, start, pos - start);
    } else {
      append_escape(out, cp);
    }
  }
  out.push_back(quote);
}

// Writes arrays and objects with an explicit stack, so deep nesting costs
// heap, not call stack.
void append_display(std::string& out, const JsonValue& root, bool quoted_root) {
  struct Frame {
    const JsonValue* container;
    // Index of the child to write next, which lets a container resume after a nested one closes.
    size_t next;
  };
  std::vector<Frame> stack;
  auto append_scalar = [&out](const JsonValue& v, bool quoted) {
    switch (v.kind) {
      case JsonValue::Kind::null: out.append("None"); break;
      case JsonValue::Kind::boolean: out.append(v.boolean ? "True" : "False"); break;
      case JsonValue::Kind::integer: out.append(v.text); break;
      case JsonValue::Kind::real: out.append(format_real(v.real)); break;
      case JsonValue::Kind::string:
        if (quoted) {
          append_quoted_string(out, v.text);
        } else {
          out.append(v.text);
        }
        break;
      default: break;
    }
  };
  auto open = [&](const JsonValue& v) {
    if (v.kind == JsonValue::Kind::array || v.kind == JsonValue::Kind::object) {
      out.push_back(v.kind == JsonValue::Kind::array ? '[' : '{');
      stack.push_back({&v, 0});
    } else {
      append_scalar(v, true);
    }
  };
  if (root.kind != JsonValue::Kind::array && root.kind != JsonValue::Kind::object) {
    append_scalar(root, quoted_root);
    return;
  }
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const JsonValue& c = *top.container;
    // Tested before any separator is written, so an empty array gives [] at once.
    if (top.next == c.items().size()) {
      out.push_back(c.kind == JsonValue::Kind::array ? ']' : '}');
      stack.pop_back();
      continue;
    }
    // The index must advance before open() pushes a frame, as `top` may dangle afterwards. For [1,
    // {"a": null}] the outer frame stands at 2 while the object is written, then closes: [1, {'a':
    // None}].
    size_t i = top.next++;
    if (i > 0) {
      out.append(", ");
    }
    if (c.kind == JsonValue::Kind::object) {
      append_quoted_string(out, c.names()[i]);
      out.append(": ");
    }
    open(c.items()[i]);  // may invalidate `top`
  }
}

}  // namespace

std::string display_text(const JsonValue* value) {
  // A missing value and a JSON null both show as None.
  if (value == nullptr) {
    return "None";
  }
  std::string out;
  append_display(out, *value, false);
  return out;
}

std::string display_text(const std::optional<std::string>& label) {
  // An empty label stays empty text; only an absent one shows as None.
  return label ? *label : "None";
}

std::string display_text(const std::optional<int>& status) {
  return status ? std::to_string(*status) : "None";
}

}  // namespace zun3

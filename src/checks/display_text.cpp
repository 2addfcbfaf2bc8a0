#include "checks/display_text.h"

#include <utf8proc.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/utf8.h"

namespace zun3 {
namespace {

bool is_printable(char32_t cp) {
  if (cp < 0x80) {
    return cp >= 0x20 && cp < 0x7F;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return false;
    default: return true;
  }
}

void append_escape(std::string& out, char32_t cp) {
  char buf[16];
  if (cp < 0x100) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
  } else if (cp < 0x10000) {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
  } else {
    std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
  }
  out.append(buf);
}

void append_quoted_string(std::string& out, const std::string& s) {
  char quote = '\'';
  if (s.find('\'') != std::string::npos && s.find('"') == std::string::npos) {
    quote = '"';
  }
  out.push_back(quote);
  size_t pos = 0;
  while (pos < s.size()) {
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
    if (top.next == c.items().size()) {
      out.push_back(c.kind == JsonValue::Kind::array ? ']' : '}');
      stack.pop_back();
      continue;
    }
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

std::string format_real(double d) {
  if (std::isnan(d)) {
    return "nan";
  }
  if (std::isinf(d)) {
    return d < 0 ? "-inf" : "inf";
  }
  if (d == 0) {
    return std::signbit(d) ? "-0.0" : "0.0";
  }
  // Shortest round-trip digits and their decimal exponent.
  char sci[64];
  auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string_view text(sci, static_cast<size_t>(res.ptr - sci));
  bool negative = text.front() == '-';
  if (negative) {
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      out.append("0.");
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out.append(digits);
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
      out.append(digits);
      out.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, static_cast<size_t>(exponent) + 1);
      out.push_back('.');
      out.append(digits, static_cast<size_t>(exponent) + 1);
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out.append(exp);
  return out;
}

std::string display_text(const JsonValue* value) {
  if (value == nullptr) {
    return "None";
  }
  std::string out;
  append_display(out, *value, false);
  return out;
}

std::string display_text(const std::optional<std::string>& label) {
  return label ? *label : "None";
}

std::string display_text(const std::optional<int>& status) {
  return status ? std::to_string(*status) : "None";
}

}  // namespace zun3

/*
 * Appends a JsonValue to the caller's string as indented ASCII JSON. write_json walks the tree
 * with a stack of frames on the heap, so a value nested thousands of levels deep needs no deep
 * call stack. Scalars go to write_scalar, while member names and string values share the escaping
 * in write_json_string_piece. Object members come out sorted through a list of indexes, so the
 * value itself is left as it was.
 */
#include "json/writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/utf8.h"
#include "json/number.h"

namespace zun3 {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  char buf[6] = {'\\',
                 'u',
                 kHex[(unit >> 12) & 0xF],
                 kHex[(unit >> 8) & 0xF],
                 kHex[(unit >> 4) & 0xF],
                 kHex[unit & 0xF]};
  out.append(buf, 6);
}

void write_scalar(std::string& out, const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::null: out.append("null"); break;
    case JsonValue::Kind::boolean: out.append(v.boolean ? "true" : "false"); break;
    // The digits are copied as text, so an integer too large for a machine type loses nothing.
    case JsonValue::Kind::integer: out.append(v.text); break;
    case JsonValue::Kind::real:
      if (std::isnan(v.real)) {
        out.append("NaN");
      } else if (std::isinf(v.real)) {
        out.append(v.real < 0 ? "-Infinity" : "Infinity");
      } else {
        out.append(format_real(v.real));
      }
      break;
    case JsonValue::Kind::string: write_json_string(out, v.text); break;
    default: break;
  }
}

// The length of `text` as write_json_string writes it, quotes included.
size_t written_size(std::string_view text) {
  // Starts at 2 for the quotes. The sizes below must match what write_json_string_piece writes: an
  // a, a quote, a line feed and U+00E9 make 2 + 1 + 2 + 2 + 6 = 13.
  size_t size = 2;
  size_t pos = 0;
  while (pos < text.size()) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
      size += b == '"' || b == '\\' ? 2 : 1;
      ++pos;
      continue;
    }
    char32_t cp = next_code_point(text, pos);
    bool short_escape = cp == '\b' || cp == '\f' || cp == '\n' || cp == '\r' || cp == '\t';
    size += short_escape ? 2 : cp >= 0x10000 ? 12 : 6;
  }
  return size;
}

void newline(std::string& out, size_t indent) {
  out.push_back('\n');
  out.append(indent, ' ');
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  write_json_string_piece(out, text);
  out.push_back('"');
}

void write_json_string_piece(std::string& out, std::string_view text) {
  // A long text can be several times longer written; growing the output to
  // its size at once needs half the memory of doubling it on the way, and
  // room for what follows keeps it from growing again.
  if (text.size() >= (1u << 20)) {
    out.reserve(out.size() + written_size(text) + (1u << 20));
  }
  size_t pos = 0;
  while (pos < text.size()) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
      if (b == '"' || b == '\\') {
        out.push_back('\\');
      }
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    char32_t cp = next_code_point(text, pos);
    switch (cp) {
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (cp >= 0x10000) {
          // Splits the code point into a surrogate pair. U+1F600 leaves 0xF600, whose upper bits
          // give D83D and whose low ten bits give DE00.
          cp -= 0x10000;
          append_u_escape(out, 0xD800 + (cp >> 10));
          append_u_escape(out, 0xDC00 + (cp & 0x3FF));
        } else {
          append_u_escape(out, cp);
        }
    }
  }
}

void write_json(std::string& out, const JsonValue& root, size_t indent) {
  struct Frame {
    const JsonValue* container;
    std::vector<size_t> order;  // members by name, for objects
    size_t next = 0;
    size_t indent;
  };
  std::vector<Frame> stack;
  // Writes a value at the current position; containers are opened and
  // pushed, to be filled by the loop below.
  auto begin_value = [&](const JsonValue& v, size_t at) {
    bool container = v.kind == JsonValue::Kind::array || v.kind == JsonValue::Kind::object;
    if (!container) {
      write_scalar(out, v);
      return;
    }
    bool is_array = v.kind == JsonValue::Kind::array;
    // Empty containers are closed here and never pushed, so a frame on the stack has at least one
    // child.
    if (v.items().empty()) {
      out.append(is_array ? "[]" : "{}");
      return;
    }
    out.push_back(is_array ? '[' : '{');
    Frame f{&v, {}, 0, at};
    if (!is_array) {
      f.order.resize(v.names().size());
      for (size_t i = 0; i < f.order.size(); ++i) {
        f.order[i] = i;
      }
      // Comparing UTF-8 bytes gives code point order. Names b, a give the order 1, 0; names are
      // unique, so no tie can make the output vary.
      std::sort(f.order.begin(), f.order.end(),
                [&v](size_t a, size_t b) { return v.names()[a] < v.names()[b]; });
    }
    stack.push_back(std::move(f));
  };
  begin_value(root, indent);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const JsonValue& c = *top.container;
    if (top.next == c.items().size()) {
      newline(out, top.indent);
      out.push_back(c.kind == JsonValue::Kind::array ? ']' : '}');
      stack.pop_back();
      continue;
    }
    if (top.next > 0) {
      out.push_back(',');
    }
    size_t child_indent = top.indent + 2;
    newline(out, child_indent);
    // The order is empty only for arrays, which are written in their own sequence.
    size_t i = top.order.empty() ? top.next : top.order[top.next];
    // Must advance before begin_value, whose push can move the frames and leave `top` dangling.
    // `c` stays valid, as it refers to the value and not to the stack.
    ++top.next;
    if (c.kind == JsonValue::Kind::object) {
      write_json_string(out, c.names()[i]);
      out.append(": ");
    }
    begin_value(c.items()[i], child_indent);  // may invalidate `top`
  }
}

}  // namespace zun3

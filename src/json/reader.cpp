#include "json/reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "common/utf8.h"

namespace zun3 {
namespace {

// Objects with more members than this get a name index for duplicate lookups.
constexpr size_t kIndexThreshold = 16;

void set_real(JsonValue& out, double d) {
  out.kind = JsonValue::Kind::real;
  out.real = d;
}

struct Frame {
  JsonValue value;
  std::string name;  // name of the member whose value is being read
  std::unordered_map<std::string, size_t> index;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  JsonParseResult run();

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        break;
      }
      ++pos_;
    }
  }
  bool fail(std::string_view what);
  bool fail_at(std::string_view what, size_t where);
  bool read_scalar(JsonValue& out);
  bool read_number(JsonValue& out);
  bool read_string(std::string& out);
  bool read_hex4(char32_t& out);
  bool read_member_name(Frame& frame);
  void add_to(Frame& frame, JsonValue&& value);

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

bool Reader::fail_at(std::string_view what, size_t where) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < where && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  error_ = std::string(what) + ": line " + std::to_string(line) + " column " +
           std::to_string(column) + " (char " + std::to_string(where) + ")";
  return false;
}

bool Reader::fail(std::string_view what) {
  return fail_at(what, pos_);
}

bool Reader::read_hex4(char32_t& out) {
  if (text_.size() - pos_ < 4) {
    return fail("Invalid \\uXXXX escape");
  }
  char32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = text_[pos_ + i];
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v |= static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      v |= static_cast<char32_t>(c - 'A' + 10);
    } else {
      return fail("Invalid \\uXXXX escape");
    }
  }
  pos_ += 4;
  out = v;
  return true;
}

bool Reader::read_string(std::string& out) {
  // pos_ is on the opening quote.
  size_t start = pos_;
  ++pos_;
  for (;;) {
    // Copy the plain run up to the next quote, backslash or control character,
    // eight bytes at a time while none is in sight.
    size_t run = pos_;
    while (text_.size() - pos_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, text_.data() + pos_, 8);
      constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
      std::uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
      // A byte of the result has its high bit set where the byte was zero
      // (for quote/backslash) or below 0x20; false hits only stop the word.
      std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                              ((w - kOnes * 0x20) & ~w);
      if ((special & kHighs) != 0) {
        break;
      }
      pos_ += 8;
    }
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) {
        break;
      }
      ++pos_;
    }
    out.append(text_.data() + run, pos_ - run);
    if (at_end()) {
      return fail_at("Unterminated string starting at", start);
    }
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c != '\\') {
      return fail("Invalid control character in string");
    }
    ++pos_;
    if (at_end()) {
      return fail_at("Unterminated string starting at", start);
    }
    char e = text_[pos_++];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        char32_t cp;
        if (!read_hex4(cp)) {
          return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && text_.size() - pos_ >= 6 && text_[pos_] == '\\' &&
            text_[pos_ + 1] == 'u') {
          size_t save = pos_;
          pos_ += 2;
          char32_t low;
          if (!read_hex4(low)) {
            return false;
          }
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            pos_ = save;  // a lone high surrogate; the next escape stands alone
          }
        }
        append_utf8(out, cp);
        break;
      }
      default: --pos_; return fail("Invalid \\escape");
    }
  }
}

bool Reader::read_number(JsonValue& out) {
  size_t start = pos_;
  bool negative = false;
  if (text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  if (at_end()) {
    return fail_at("Expecting value", start);
  }
  if (text_[pos_] == 'I' && text_.compare(pos_, 8, "Infinity") == 0) {
    pos_ += 8;
    set_real(out, negative ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity());
    return true;
  }
  auto digit = [&](size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
  if (!digit(pos_)) {
    return fail_at("Expecting value", start);
  }
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (digit(pos_)) {
      ++pos_;
    }
  }
  size_t int_end = pos_;
  bool is_real = false;
  if (pos_ < text_.size() && text_[pos_] == '.' && digit(pos_ + 1)) {
    is_real = true;
    ++pos_;
    while (digit(pos_)) {
      ++pos_;
    }
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    size_t e = pos_ + 1;
    if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) {
      ++e;
    }
    if (digit(e)) {
      is_real = true;
      pos_ = e;
      while (digit(pos_)) {
        ++pos_;
      }
    }
  }
  std::string_view token = text_.substr(start, pos_ - start);
  if (!is_real) {
    std::string_view digits =
        text_.substr(negative ? start + 1 : start, int_end - start - negative);
    out.kind = JsonValue::Kind::integer;
    out.text.assign(digits == "0" ? digits : token);  // -0 is the integer zero
    return true;
  }
  double d = 0.0;
  auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
  if (ec == std::errc::result_out_of_range || ptr != token.data() + token.size()) {
    // strtod rounds correctly and gives an infinity or a (signed) zero
    // where from_chars only reports the range error. The C locale is in
    // force, so the decimal point is '.'.
    std::string copy(token);
    d = std::strtod(copy.c_str(), nullptr);
  }
  set_real(out, d);
  return true;
}

bool Reader::read_scalar(JsonValue& out) {
  // `out` is reused from value to value: clear what the last one left.
  out.text.clear();
  out.children.reset();
  char c = peek();
  switch (c) {
    case '"': out.kind = JsonValue::Kind::string; return read_string(out.text);
    case 't':
      if (text_.compare(pos_, 4, "true") == 0) {
        pos_ += 4;
        out.kind = JsonValue::Kind::boolean;
        out.boolean = true;
        return true;
      }
      break;
    case 'f':
      if (text_.compare(pos_, 5, "false") == 0) {
        pos_ += 5;
        out.kind = JsonValue::Kind::boolean;
        out.boolean = false;
        return true;
      }
      break;
    case 'n':
      if (text_.compare(pos_, 4, "null") == 0) {
        pos_ += 4;
        out.kind = JsonValue::Kind::null;
        return true;
      }
      break;
    case 'N':
      if (text_.compare(pos_, 3, "NaN") == 0) {
        pos_ += 3;
        set_real(out, std::numeric_limits<double>::quiet_NaN());
        return true;
      }
      break;
    case 'I':
      if (text_.compare(pos_, 8, "Infinity") == 0) {
        pos_ += 8;
        set_real(out, std::numeric_limits<double>::infinity());
        return true;
      }
      break;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        return read_number(out);
      }
  }
  return fail("Expecting value");
}

bool Reader::read_member_name(Frame& frame) {
  skip_space();
  if (at_end() || peek() != '"') {
    return fail("Expecting property name enclosed in double quotes");
  }
  frame.name.clear();
  if (!read_string(frame.name)) {
    return false;
  }
  skip_space();
  if (at_end() || peek() != ':') {
    return fail("Expecting ':' delimiter");
  }
  ++pos_;
  return true;
}

void Reader::add_to(Frame& frame, JsonValue&& value) {
  JsonValue::Children& target = frame.value.mutable_children();
  if (frame.value.kind == JsonValue::Kind::array) {
    target.items.push_back(std::move(value));
    return;
  }
  size_t count = target.names.size();
  if (count < kIndexThreshold) {
    for (size_t i = 0; i < count; ++i) {
      if (target.names[i] == frame.name) {
        target.items[i] = std::move(value);
        return;
      }
    }
  } else {
    if (frame.index.empty()) {
      for (size_t i = 0; i < count; ++i) {
        frame.index.emplace(target.names[i], i);
      }
    }
    auto [it, inserted] = frame.index.emplace(frame.name, count);
    if (!inserted) {
      target.items[it->second] = std::move(value);
      return;
    }
  }
  target.names.push_back(std::move(frame.name));
  target.items.push_back(std::move(value));
  frame.name.clear();
}

JsonParseResult Reader::run() {
  JsonParseResult result;
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
    result.error = "Unexpected UTF-8 BOM: the JSON text begins with a byte-order mark";
    return result;
  }
  std::vector<Frame> stack;
  JsonValue done;
  bool ok = true;
  for (;;) {
    // Expecting a value.
    skip_space();
    if (at_end()) {
      ok = fail("Expecting value");
      break;
    }
    char c = peek();
    if (c == '[' || c == '{') {
      if (stack.size() >= kMaxJsonDepth) {
        ok = fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        break;
      }
      ++pos_;
      stack.emplace_back();
      Frame& frame = stack.back();
      frame.value = c == '[' ? JsonValue::make_array() : JsonValue::make_object();
      skip_space();
      char close = c == '[' ? ']' : '}';
      if (!at_end() && peek() == close) {
        ++pos_;
        done = std::move(frame.value);
        stack.pop_back();
      } else if (c == '{') {
        if (!read_member_name(frame)) {
          ok = false;
          break;
        }
        continue;
      } else {
        continue;
      }
    } else if (!read_scalar(done)) {
      ok = false;
      break;
    }
    // A value is complete in `done`: hand it to its container, closing as
    // many containers as end here.
    bool need_value = false;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      add_to(frame, std::move(done));
      skip_space();
      bool is_array = frame.value.kind == JsonValue::Kind::array;
      if (at_end()) {
        ok = fail(is_array ? "Expecting ',' delimiter" : "Expecting ',' delimiter");
        break;
      }
      char d = peek();
      if (d == ',') {
        ++pos_;
        if (!is_array && !read_member_name(frame)) {
          ok = false;
          break;
        }
        need_value = true;
        break;
      }
      if (d == (is_array ? ']' : '}')) {
        ++pos_;
        done = std::move(frame.value);
        stack.pop_back();
        continue;
      }
      ok = fail("Expecting ',' delimiter");
      break;
    }
    if (!ok || need_value) {
      if (!ok) {
        break;
      }
      continue;
    }
    break;
  }
  if (!ok) {
    result.error = error_;
    return result;
  }
  skip_space();
  if (!at_end()) {
    fail("Extra data");
    result.error = error_;
    return result;
  }
  result.value = std::move(done);
  return result;
}

}  // namespace

JsonParseResult parse_json(std::string_view text) {
  return Reader(text).run();
}

}  // namespace zun3

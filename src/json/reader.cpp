#include "json/reader.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

#include "common/utf8.h"

namespace zun3 {
namespace {

// Objects with more members than this get a name index for duplicate lookups.
constexpr size_t kIndexThreshold = 16;

// What the reader expects next.
enum class Step { value, member_name, done, failed };

struct Frame {
  JsonValue value;   // the array or object being filled
  std::string name;  // name of the member whose value is being read
  std::unordered_map<std::string, size_t> index;
};

class Reader {
 public:
  // A reader that only checks keeps no value; it notes where the member
  // names of a top-level object start in `member_names`, when given.
  enum class Mode { build, check };
  Reader(std::string_view text, Mode mode, std::vector<size_t>* member_names = nullptr)
      : text_(text), build_(mode == Mode::build), member_names_(member_names) {}

  // The whole text as one value.
  Result<JsonValue> run();
  // The value or string that starts at `pos`, after any whitespace, in a
  // text that run() accepted; what follows it is not looked at.
  JsonValue value_at(size_t pos);
  std::string string_at(size_t& pos);

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool next_is(std::string_view word) const { return text_.compare(pos_, word.size(), word) == 0; }
  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        break;
      }
      ++pos_;
    }
  }

  // The steps of the main loop.
  Step read_value();
  Step open_container(char bracket);
  Step read_member_name();
  // Hands a complete value to its container and reads what follows it,
  // closing every container that ends there.
  Step finish_value(JsonValue&& value);
  // Runs the steps from `pos` until the value there is complete or fails.
  Step read_from(size_t pos);

  // Tokens; false once a failure is recorded.
  bool read_scalar(JsonValue& out);
  bool read_number(JsonValue& out, size_t start);
  bool read_string(std::string* out);  // skips the text when `out` is null
  bool read_hex4(char32_t& out);
  void add_to(Frame& frame, JsonValue value);

  // Every failure is recorded here, with where it happened.
  bool fail_at(std::string_view what, size_t where);
  bool fail(std::string_view what) { return fail_at(what, pos_); }
  Step stop(std::string_view what) {
    fail(what);
    return Step::failed;
  }

  std::string_view text_;
  const bool build_;
  std::vector<size_t>* const member_names_;
  size_t pos_ = 0;
  std::vector<Frame> stack_;
  JsonValue root_;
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

bool Reader::read_string(std::string* out) {
  // pos_ is on the opening quote.
  size_t start = pos_;
  ++pos_;
  auto put = [out](char c) {
    if (out) {
      out->push_back(c);
    }
  };
  for (;;) {
    size_t run = pos_;
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) {
        break;
      }
      ++pos_;
    }
    if (out) {
      out->append(text_.data() + run, pos_ - run);
    }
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
      case '"': put('"'); break;
      case '\\': put('\\'); break;
      case '/': put('/'); break;
      case 'b': put('\b'); break;
      case 'f': put('\f'); break;
      case 'n': put('\n'); break;
      case 'r': put('\r'); break;
      case 't': put('\t'); break;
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
        if (out) {
          append_utf8(*out, cp);
        }
        break;
      }
      default: --pos_; return fail("Invalid \\escape");
    }
  }
}

// pos_ is on the first digit; `start` is where the number began (its minus).
bool Reader::read_number(JsonValue& out, size_t start) {
  auto digit = [&](size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
  size_t digits_start = pos_;
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (digit(pos_)) {
      ++pos_;
    }
  }
  size_t int_end = pos_;
  bool is_real = false;
  if (next_is('.') && digit(pos_ + 1)) {
    is_real = true;
    ++pos_;
    while (digit(pos_)) {
      ++pos_;
    }
  }
  if (next_is('e') || next_is('E')) {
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
  if (!build_) {
    return true;
  }
  std::string_view token = text_.substr(start, pos_ - start);
  if (!is_real) {
    out.kind = JsonValue::Kind::integer;
    bool zero = int_end - digits_start == 1 && text_[digits_start] == '0';
    out.text.assign(zero ? "0" : token);  // -0 is the integer zero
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
  out = JsonValue::make_real(d);
  return true;
}

bool Reader::read_scalar(JsonValue& out) {
  size_t start = pos_;
  if (next_is('"')) {
    out.kind = JsonValue::Kind::string;
    return read_string(build_ ? &out.text : nullptr);
  }
  // A number, or a word of the dialect; of the words only Infinity may
  // follow a minus.
  bool negative = next_is('-');
  pos_ += negative;
  if (!at_end() && peek() >= '0' && peek() <= '9') {
    return read_number(out, start);
  }
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (next_is("Infinity")) {
    pos_ += 8;
    out = JsonValue::make_real(negative ? -kInfinity : kInfinity);
    return true;
  }
  if (!negative) {
    if (next_is("true") || next_is("false")) {
      out.kind = JsonValue::Kind::boolean;
      out.boolean = peek() == 't';
      pos_ += out.boolean ? 4 : 5;
      return true;
    }
    if (next_is("null")) {
      pos_ += 4;
      return true;
    }
    if (next_is("NaN")) {
      pos_ += 3;
      out = JsonValue::make_real(std::numeric_limits<double>::quiet_NaN());
      return true;
    }
  }
  return fail_at("Expecting value", start);
}

void Reader::add_to(Frame& frame, JsonValue value) {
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

Step Reader::read_value() {
  skip_space();
  if (at_end()) {
    return stop("Expecting value");
  }
  char c = peek();
  if (c == '[' || c == '{') {
    return open_container(c);
  }
  JsonValue value;
  if (!read_scalar(value)) {
    return Step::failed;
  }
  return finish_value(std::move(value));
}

Step Reader::open_container(char bracket) {
  if (stack_.size() >= kMaxJsonDepth) {
    return stop("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  ++pos_;
  bool is_array = bracket == '[';
  JsonValue container = is_array ? JsonValue::make_array() : JsonValue::make_object();
  skip_space();
  if (next_is(is_array ? ']' : '}')) {
    ++pos_;
    return finish_value(std::move(container));
  }
  stack_.emplace_back().value = std::move(container);
  return is_array ? Step::value : Step::member_name;
}

Step Reader::read_member_name() {
  skip_space();
  if (!next_is('"')) {
    return stop("Expecting property name enclosed in double quotes");
  }
  if (member_names_ && stack_.size() == 1) {
    member_names_->push_back(pos_);
  }
  Frame& frame = stack_.back();
  frame.name.clear();
  if (!read_string(build_ ? &frame.name : nullptr)) {
    return Step::failed;
  }
  skip_space();
  if (!next_is(':')) {
    return stop("Expecting ':' delimiter");
  }
  ++pos_;
  return Step::value;
}

Step Reader::finish_value(JsonValue&& value) {
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    if (build_) {
      add_to(frame, std::move(value));
    }
    skip_space();
    bool is_array = frame.value.kind == JsonValue::Kind::array;
    if (next_is(',')) {
      ++pos_;
      return is_array ? Step::value : Step::member_name;
    }
    if (!next_is(is_array ? ']' : '}')) {
      return stop("Expecting ',' delimiter");
    }
    ++pos_;
    value = std::move(frame.value);
    stack_.pop_back();
  }
  root_ = std::move(value);
  return Step::done;
}

Step Reader::read_from(size_t pos) {
  pos_ = pos;
  Step step = Step::value;
  while (step == Step::value || step == Step::member_name) {
    step = step == Step::value ? read_value() : read_member_name();
  }
  return step;
}

JsonValue Reader::value_at(size_t pos) {
  read_from(pos);
  return std::move(root_);
}

std::string Reader::string_at(size_t& pos) {
  pos_ = pos;
  skip_space();
  std::string out;
  read_string(&out);
  pos = pos_;
  return out;
}

Result<JsonValue> Reader::run() {
  if (text_.starts_with("\xEF\xBB\xBF")) {
    return Failure{"Unexpected UTF-8 BOM: the JSON text begins with a byte-order mark"};
  }
  Step step = read_from(0);
  if (step == Step::done) {
    skip_space();
    if (!at_end()) {
      fail("Extra data");
      step = Step::failed;
    }
  }
  if (step == Step::failed) {
    return Failure{std::move(error_)};
  }
  return std::move(root_);
}

}  // namespace

Result<JsonValue> parse_json(std::string_view text) {
  return Reader(text, Reader::Mode::build).run();
}

Result<void> check_json(std::string_view text, std::vector<size_t>* member_names) {
  Result<JsonValue> checked = Reader(text, Reader::Mode::check, member_names).run();
  if (!checked) {
    return Failure{checked.error()};
  }
  return {};
}

JsonValue json_value_at(std::string_view text, size_t pos) {
  return Reader(text, Reader::Mode::build).value_at(pos);
}

std::string json_string_at(std::string_view text, size_t& pos) {
  return Reader(text, Reader::Mode::build).string_at(pos);
}

}  // namespace zun3

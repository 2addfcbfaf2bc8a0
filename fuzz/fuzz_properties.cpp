/*
 * Runs UTF-8 repair, JSON reading and writing, display text and metric label lookup on arbitrary
 * bytes and checks the results. Each public check_ function returns an empty string when the
 * properties hold, or a failure line for the first one that does not; input that is not JSON is no
 * failure in itself. Expected results come from small models built on code_point_at, such as
 * reference_decode and reference_label, or from comparing two paths through the code under test,
 * as in round trips and in whole against streamed input. No state is kept between calls.
 */
#include "fuzz_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "checks/display_text.h"
#include "common/utf8.h"
#include "json/document.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "probe/metric_label.h"

// The checks read text with their own UTF-8 decoder, whitespace set and line
// splitter rather than the ones under test, so a fault there cannot hide
// itself.

namespace zun3::fuzz {
namespace {

// Input-derived text for a failure line: printable ASCII as is, the rest as
// \xNN, cut after 120 bytes.
std::string shown(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size() && i < 120; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    // A quote or backslash in the text also becomes \xNN, so it cannot be taken for the closing
    // quote or for an escape.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out.push_back(static_cast<char>(b));
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  // The dots stand outside the closing quote, which tells a cut text from one that ends in dots.
  out += s.size() > 120 ? "\"..." : "\"";
  return out;
}

std::string shown_optional(const std::optional<std::string>& s) {
  return s ? shown(std::string_view(*s)) : "nullopt";
}

// One code point and where it sits in its text.
struct CodePoint {
  char32_t cp;
  size_t offset;
  size_t length;
};

// Decodes the code point at `i` by its bit patterns; nullopt when it is
// ill-formed: a bad lead or continuation byte, a cut-off, overlong or
// out-of-range sequence, or a surrogate unless `allow_surrogates` (our
// text's generalised form).
std::optional<CodePoint> code_point_at(std::string_view s, size_t i, bool allow_surrogates) {
  // `i` must be below s.size(); the byte is read without a check.
  auto b = static_cast<unsigned char>(s[i]);
  char32_t cp;
  size_t length;
  // The smallest value a sequence of this length may encode. C0 AF yields 0x2F, below 0x80, and is
  // refused as overlong.
  char32_t least;
  if (b < 0x80) {
    cp = b, length = 1, least = 0;
  } else if ((b & 0xE0) == 0xC0) {
    cp = b & 0x1F, length = 2, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0F, length = 3, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    cp = b & 0x07, length = 4, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() - i < length) {
    return std::nullopt;
  }
  for (size_t k = 1; k < length; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      return std::nullopt;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (!allow_surrogates && is_surrogate(cp))) {
    return std::nullopt;
  }
  return CodePoint{cp, i, length};
}

// All code points of `s`, or nullopt when any is ill-formed.
std::optional<std::vector<CodePoint>> code_points(std::string_view s,
                                                  bool allow_surrogates = false) {
  std::vector<CodePoint> out;
  // back() is the element the body has just pushed, so the step runs on a non-empty vector and
  // moves by at least one byte.
  for (size_t i = 0; i < s.size(); i += out.back().length) {
    std::optional<CodePoint> c = code_point_at(s, i, allow_surrogates);
    if (!c) {
      return std::nullopt;
    }
    out.push_back(*c);
  }
  return out;
}

// Whether `prefix` (one to three bytes) can begin a well-formed sequence:
// padding it out with the lowest or with the highest continuation byte then
// gives one. E0 and F0 need a high second byte, ED and F4 a low one.
bool is_sequence_prefix(std::string_view prefix) {
  auto b = static_cast<unsigned char>(prefix[0]);
  // Leads from F8 up get length 4 here, but code_point_at refuses them below.
  size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (b < 0xC0 || prefix.size() >= length) {
    return false;
  }
  // E0 A0 passes because E0 A0 80 is U+0800; E0 80 fails because both paddings are overlong.
  for (char pad : {'\x80', '\xBF'}) {
    std::string whole(prefix);
    whole.append(length - prefix.size(), pad);
    if (code_point_at(whole, 0, false)) {
      return true;
    }
  }
  return false;
}

// repair_utf8 as the Unicode Standard describes it: each maximal subpart of
// an ill-formed sequence becomes one U+FFFD.
std::string reference_decode(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    if (std::optional<CodePoint> c = code_point_at(bytes, i, false)) {
      out.append(bytes.substr(i, c->length));
      i += c->length;
      continue;
    }
    // One byte is the least that is consumed, so the loop moves on at a stray continuation byte as
    // well.
    size_t subpart = 1;
    // Longest first: F0 9F 98 41 gives one U+FFFD for three bytes and then 'A', while C0 80 gives
    // two because C0 starts nothing.
    for (size_t length = 3; length >= 2; --length) {
      if (bytes.size() - i >= length && is_sequence_prefix(bytes.substr(i, length))) {
        subpart = length;
        break;
      }
    }
    out.append("\xEF\xBF\xBD");
    i += subpart;
  }
  return out;
}

// U+001F is no line break here although is_space has it. CR LF counts as two breaks, and the empty
// line between them matches no metric prefix.
bool is_line_break(char32_t cp) {
  switch (cp) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
  }
}

bool is_space(char32_t cp) {
  switch (cp) {
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default:
      return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F) ||
             (cp >= 0x2000 && cp <= 0x200A);
  }
}

// `s` (strict UTF-8) without whitespace at either end.
std::string_view trimmed(std::string_view s) {
  // Ill-formed input leaves no code points, so the result is then empty.
  std::vector<CodePoint> cps = code_points(s).value_or(std::vector<CodePoint>{});
  size_t first = 0, last = cps.size();
  while (first < last && is_space(cps[first].cp)) {
    ++first;
  }
  while (last > first && is_space(cps[last - 1].cp)) {
    --last;
  }
  if (first == last) {
    return {};
  }
  size_t begin = cps[first].offset;
  size_t end = cps[last - 1].offset + cps[last - 1].length;
  return s.substr(begin, end - begin);
}

// metric_label_value as its comment describes it, one line at a time.
std::optional<std::string> reference_label(std::string_view body, std::string_view metric,
                                           std::string_view label) {
  // With the brace in the prefix, metric m does not match a line that starts with mm{ or m_x{.
  std::string prefix = std::string(metric) + "{";
  std::vector<CodePoint> cps = code_points(body).value_or(std::vector<CodePoint>{});
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (const CodePoint& c : cps) {
    if (is_line_break(c.cp)) {
      lines.push_back(body.substr(start, c.offset - start));
      start = c.offset + c.length;
    }
  }
  lines.push_back(body.substr(start));
  for (std::string_view line : lines) {
    if (line.substr(0, prefix.size()) != prefix) {
      continue;
    }
    std::string_view labels = line.substr(prefix.size());
    // Without a closing brace find gives npos and the rest of the line counts as labels.
    labels = labels.substr(0, labels.find('}'));
    for (;;) {
      // Commas split inside quotes as well: m{l="a,b"} yields the piece l="a and so the value a.
      size_t comma = labels.find(',');
      std::string_view piece = labels.substr(0, comma);
      size_t eq = piece.find('=');
      // The first piece with this name decides, and only its first '=' splits, so l=a=b gives a=b.
      if (eq != std::string_view::npos && trimmed(piece.substr(0, eq)) == label) {
        std::string_view value = trimmed(piece.substr(eq + 1));
        // Every quote at an end goes, not just one pair; spaces inside the quotes stay, since
        // trimming came first.
        while (!value.empty() && value.front() == '"') {
          value.remove_prefix(1);
        }
        while (!value.empty() && value.back() == '"') {
          value.remove_suffix(1);
        }
        return std::string(value);
      }
      if (comma == std::string_view::npos) {
        break;
      }
      labels.remove_prefix(comma + 1);
    }
  }
  return std::nullopt;
}

bool is_canonical_integer(std::string_view digits) {
  if (!digits.empty() && digits[0] == '-') {
    digits.remove_prefix(1);
    // Minus zero is not canonical. A lone minus has become empty by now and fails the next test.
    if (digits == "0") {
      return false;
    }
  }
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) {
    return false;
  }
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The shape every value from the reader has, checked without recursion.
std::string check_tree(const JsonValue& root) {
  // An explicit stack, so nesting depth is not limited by the call stack; the pointers hold
  // because the tree is not changed.
  std::vector<const JsonValue*> pending{&root};
  while (!pending.empty()) {
    const JsonValue& v = *pending.back();
    pending.pop_back();
    const auto& items = v.items();
    const auto& names = v.names();
    switch (v.kind) {
      case JsonValue::Kind::integer:
        if (!is_canonical_integer(v.text)) {
          return "integer digits not canonical: " + shown(v.text);
        }
        break;
      case JsonValue::Kind::string:
        if (!code_points(v.text, true)) {
          return "string is not UTF-8 (surrogates allowed): " + shown(v.text);
        }
        break;
      case JsonValue::Kind::object: {
        // Name i belongs to value i, so the two lists must be equally long; check_document indexes
        // both with one counter.
        if (names.size() != items.size()) {
          return "object has " + std::to_string(names.size()) + " names for " +
                 std::to_string(items.size()) + " values";
        }
        std::unordered_set<std::string_view> seen;
        for (const std::string& name : names) {
          if (!seen.insert(name).second) {
            return "object member name repeated: " + shown(name);
          }
          if (!code_points(name, true)) {
            return "member name is not UTF-8 (surrogates allowed): " + shown(name);
          }
        }
        break;
      }
      case JsonValue::Kind::array:
        if (!names.empty()) {
          return "array has member names";
        }
        break;
      default: break;
    }
    if (!v.is_container() && !items.empty()) {
      return "scalar has children";
    }
    for (const JsonValue& child : items) {
      pending.push_back(&child);
    }
  }
  return {};
}

std::optional<JsonValue> parsed(std::string_view bytes) {
  Result<JsonValue> r = parse_json(repair_utf8(std::string(bytes)));
  // Callers see a parse failure as nullopt and treat it as nothing to check, not as a failure.
  return r ? std::optional<JsonValue>(std::move(r).value()) : std::nullopt;
}

std::string written(const JsonValue& v, size_t indent = 0) {
  std::string out;
  write_json(out, v, indent);
  return out;
}

// write_json's output is ASCII and reads back to a value that writes the same.
std::string check_round_trip(const JsonValue& v, std::string_view what) {
  std::string first = written(v);
  for (char c : first) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return std::string(what) + ": output is not ASCII: " + shown(first);
    }
  }
  Result<JsonValue> back = parse_json(first);
  if (!back.has_value()) {
    return std::string(what) + ": output does not read back (" + back.error() +
           "): " + shown(first);
  }
  std::string again = written(*back);
  if (again != first) {
    return std::string(what) + ": reads back as another value: " + shown(first) + " then " +
           shown(again);
  }
  std::string indented = written(v, 4);
  Result<JsonValue> back_indented = parse_json(indented);
  // Written again without indent, the indented form must give `first`, so nothing but the layout
  // may differ.
  if (!back_indented.has_value() || written(*back_indented) != first) {
    return std::string(what) + ": indented output reads back differently: " + shown(indented);
  }
  return {};
}

std::string check_real(double d) {
  std::string text = written(JsonValue::make_real(d));
  Result<JsonValue> back = parse_json(text);
  // The kind matters too: 1.0 must not come back as the integer 1.
  if (!back.has_value() || back->kind != JsonValue::Kind::real) {
    return "real " + text + " does not read back as a real";
  }
  double e = back->real;
  // memcmp tells -0.0 from 0.0, which == would not. A NaN need only come back as some NaN, since
  // its bits may change.
  bool same = std::isnan(d) ? std::isnan(e) : std::memcmp(&d, &e, sizeof d) == 0;
  if (!same) {
    char bits[64];
    std::snprintf(bits, sizeof bits, "%a", d);
    return "real " + std::string(bits) + " written as " + text + " reads back as another";
  }
  return {};
}

// JsonDocument agrees with parse_json: the same failures, and each member of
// a top-level object the value parse_json keeps for it.
std::string check_document(const std::string& text, const Result<JsonValue>& whole) {
  Result<JsonDocument> document = JsonDocument::parse(text);
  // Agreement on success comes first, because the code below reads the error or the value of both
  // according to `whole` alone.
  if (document.has_value() != whole.has_value()) {
    return "JsonDocument::parse " + std::string(document ? "accepts" : "refuses") +
           " what parse_json " + (whole ? "accepts" : "refuses");
  }
  if (!whole) {
    if (document.error() != whole.error()) {
      return "JsonDocument::parse fails with " + shown(document.error()) + ", parse_json with " +
             shown(whole.error());
    }
    return {};
  }
  if (document->text() != text) {
    return "JsonDocument does not keep its text";
  }
  // An empty object counts as having no members, as do arrays and scalars.
  bool members = whole->is_object() && !whole->items().empty();
  if (document->has_members() != members) {
    return "JsonDocument::has_members is " + std::string(members ? "false" : "true");
  }
  for (size_t i = 0; i < whole->names().size(); ++i) {
    const std::string& name = whole->names()[i];
    const JsonValue* found = document->find(name);
    if (found == nullptr || written(*found) != written(whole->items()[i])) {
      return "JsonDocument member " + shown(name) + " differs from parse_json's";
    }
  }
  // Longer than any one name by at least this byte, so it can equal none of them: names a and bc
  // give 0x7F followed by abc.
  std::string missing = "\x7F";
  for (const std::string& name : whole->names()) {
    missing += name;
  }
  if (document->find(missing) != nullptr) {
    return "JsonDocument finds a member that is not there: " + shown(missing);
  }
  return {};
}

}  // namespace

std::string check_json_reader(std::string_view bytes) {
  std::string text = repair_utf8(std::string(bytes));
  std::string expected = reference_decode(bytes);
  // Compared first, so the JSON checks below start from text that matches the reference decoder.
  if (text != expected) {
    return "repair_utf8 gave " + shown(text) + ", expected " + shown(expected);
  }
  Result<JsonValue> r = parse_json(text);
  // Runs before the success test, because refusals have to agree as well.
  if (std::string broken = check_document(text, r); !broken.empty()) {
    return broken;
  }
  if (!r.has_value()) {
    // A refusal is fine, but its message must be non-empty and hold neither CR nor LF.
    if (r.error().empty() || r.error().find_first_of("\r\n") != std::string::npos) {
      return "parse error is not one line: " + shown(r.error());
    }
    return {};
  }
  return check_tree(*r);
}

std::string check_display_text(std::string_view bytes) {
  std::optional<JsonValue> v = parsed(bytes);
  if (!v) {
    return {};
  }
  std::string text = display_text(&*v);
  // Surrogates are allowed at this stage; to_output_utf8 has to get rid of them, which the strict
  // decode of `out` tests.
  auto ours = code_points(text, true);
  if (!ours) {
    return "display_text is not UTF-8 (surrogates allowed): " + shown(text);
  }
  std::string out = to_output_utf8(text);
  auto strict = code_points(out);
  if (!strict) {
    return "to_output_utf8(display_text) is not strict UTF-8: " + shown(out);
  }
  if (strict->size() != ours->size()) {
    return "to_output_utf8 changed the number of code points: " + shown(out);
  }
  for (size_t i = 0; i < ours->size(); ++i) {
    // A surrogate has to become U+FFFD one for one; everything else passes unchanged.
    char32_t want = is_surrogate((*ours)[i].cp) ? kReplacementChar : (*ours)[i].cp;
    if ((*strict)[i].cp != want) {
      return "to_output_utf8 changed a code point other than a surrogate: " + shown(out);
    }
  }
  if (v->is_container()) {
    for (const CodePoint& c : *strict) {
      if (c.cp < 0x20 || (c.cp >= 0x7F && c.cp < 0xA0) || is_line_break(c.cp)) {
        return "display_text of a container shows a control character: " + shown(out);
      }
    }
  }
  return {};
}

std::string check_json_writer(std::string_view bytes) {
  // Bytes that are not JSON skip this part but still go through the checks below.
  if (std::optional<JsonValue> v = parsed(bytes)) {
    if (std::string broken = check_round_trip(*v, "parsed value"); !broken.empty()) {
      return broken;
    }
  }
  // The raw bytes, unchecked, as a string and as a member name.
  if (std::string broken = check_round_trip(JsonValue::make_string(std::string(bytes)), "string");
      !broken.empty()) {
    return broken;
  }
  JsonValue object = JsonValue::make_object();
  object.mutable_children().names.emplace_back(bytes);
  object.mutable_children().items.push_back(JsonValue::make_null());
  if (std::string broken = check_round_trip(object, "member name"); !broken.empty()) {
    return broken;
  }
  // Reads at most eight doubles and drops a short tail: 20 bytes give two, at 0 and 8. Any bit
  // pattern can occur, including NaN and infinity.
  for (size_t i = 0; i + 8 <= bytes.size() && i < 64; i += 8) {
    double d;
    // memcpy, because the bytes need not be aligned for a double.
    std::memcpy(&d, bytes.data() + i, sizeof d);
    if (std::string broken = check_real(d); !broken.empty()) {
      return broken;
    }
  }
  return {};
}

namespace {

// A MetricLineFilter fed `raw` in pieces keeps lines from which `label`
// reads `want`: with one-byte pieces, and cut in two at up to 64 places.
std::string check_streamed(std::string_view raw, const std::string& metric,
                           const std::string& label, const std::optional<std::string>& want) {
  // A nonzero `piece` feeds blocks of that size; with 0 the text is split at `cut`. Ten bytes cut
  // at 4 arrive as 4 and 6, and a cut at 0 or 10 feeds them whole.
  auto streamed = [&](size_t piece, size_t cut) {
    MetricLineFilter filter(metric, {label, "daemon_version"});
    size_t from = 0;
    while (from < raw.size()) {
      size_t to = piece ? std::min(raw.size(), from + piece) : from < cut ? cut : raw.size();
      filter.feed(raw.substr(from, to - from));
      from = to;
    }
    // The text need not end in a line break, so the filter is told of the end before kept() is
    // read.
    filter.finish();
    return metric_label_value(filter.kept(), metric, label);
  };
  if (std::optional<std::string> got = streamed(1, 0); got != want) {
    return "one-byte pieces keep lines that give " + shown_optional(got) + ", not " +
           shown_optional(want);
  }
  // The added 1 keeps the step above zero for short text and the cuts at 64 or fewer: 640 bytes
  // give a step of 11 and 59 cuts.
  const size_t step = raw.size() / 64 + 1;
  for (size_t cut = 0; cut <= raw.size(); cut += step) {
    if (std::optional<std::string> got = streamed(0, cut); got != want) {
      return "cut at " + std::to_string(cut) + " keeps lines that give " + shown_optional(got) +
             ", not " + shown_optional(want);
    }
  }
  return {};
}

}  // namespace

std::string check_metric_label(std::string_view bytes) {
  // The lookup gets repaired text, while check_streamed feeds the raw bytes; both have to give the
  // same value.
  std::string body = repair_utf8(std::string(bytes));
  struct Query {
    std::string metric, label;
    // Views into `body` and `bytes`, so neither may change while the queries are in use.
    std::string_view body;
    std::string_view raw;  // the same text before decoding
  };
  // The doctor's two questions; then the one the first line asks, when it
  // is "METRIC LABEL" with names as Prometheus allows them, of the rest of
  // the body (any name lets the fuzzer find needles whose first and last
  // bytes recur); else a short one that random bodies answer.
  std::vector<Query> queries = {{"zun3_build_info", "daemon_version", body, bytes},
                                {"zun3_build_info", "contract_version", body, bytes}};
  size_t newline = body.find('\n');
  std::string_view first = std::string_view(body).substr(0, newline);
  size_t space = first.find(' ');
  // A metric name ([A-Za-z_:][A-Za-z0-9_:]*), or a label name (no colons).
  auto is_name = [](std::string_view name, bool colons) {
    if (name.empty() || name.size() > 16) {
      return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      // A digit may not come first: a9 passes, 9a does not.
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colons && c == ':') ||
            (i > 0 && c >= '0' && c <= '9'))) {
        return false;
      }
    }
    return true;
  };
  if (newline != std::string::npos && space != std::string_view::npos &&
      is_name(first.substr(0, space), true) && is_name(first.substr(space + 1), false)) {
    // The first line is ASCII, so it ends at the same line feed in `bytes`.
    queries.push_back({std::string(first.substr(0, space)), std::string(first.substr(space + 1)),
                       std::string_view(body).substr(newline + 1),
                       bytes.substr(bytes.find('\n') + 1)});
  } else {
    queries.push_back({"m", "l", body, bytes});
  }
  for (const Query& q : queries) {
    std::optional<std::string> got = metric_label_value(q.body, q.metric, q.label);
    std::optional<std::string> want = reference_label(q.body, q.metric, q.label);
    std::string what = q.metric + "/" + q.label + ": ";
    if (got != want) {
      return what + "got " + shown_optional(got) + ", a line-by-line reading gives " +
             shown_optional(want);
    }
    // `got` equals the reference by now, so it serves as the expected value for the streamed runs.
    if (std::string broken = check_streamed(q.raw, q.metric, q.label, got); !broken.empty()) {
      return what + broken;
    }
    if (!got) {
      continue;
    }
    // The value must be one unbroken stretch of the body, so unescaping or joining text would show
    // up here.
    if (q.body.find(*got) == std::string_view::npos) {
      return what + "value is not part of the body: " + shown(*got);
    }
    auto cps = code_points(*got);
    if (!cps) {
      return what + "value is not strict UTF-8: " + shown(*got);
    }
    for (const CodePoint& c : *cps) {
      if (is_line_break(c.cp)) {
        return what + "value holds a line break: " + shown(*got);
      }
    }
    // Both ends are tested, while quotes in the middle of a value are allowed.
    if (!got->empty() && (got->front() == '"' || got->back() == '"')) {
      return what + "value keeps a double quote at an end: " + shown(*got);
    }
  }
  return {};
}

}  // namespace zun3::fuzz

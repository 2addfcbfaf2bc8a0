/*
 * Checks that written JSON can be read again without loss, and returns the first failure as text.
 * The same input serves as JSON to parse, as the raw contents of a string and of a member name,
 * and as a run of doubles. Values are compared through their written form, doubles by their bits.
 */
#include <string>
#include <string_view>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "json/reader.h"
#include "json/value.h"

#include "fuzz_properties.h"
#include "reference_models.h"

namespace zun3::fuzz {
namespace {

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
  // The texts are compared, not the values: a string of ill-formed bytes may read back as a
  // different string, but writing that one must change nothing more.
  std::string again = written(*back);
  if (again != first) {
    return std::string(what) + ": reads back as another value: " + shown(first) + " then " +
           shown(again);
  }
  // Indentation may add only layout, so reading this form and writing it without indent must give
  // `first` again.
  std::string indented = written(v, 4);
  Result<JsonValue> back_indented = parse_json(indented);
  if (!back_indented.has_value() || written(*back_indented) != first) {
    return std::string(what) + ": indented output reads back differently: " + shown(indented);
  }
  return {};
}

std::string check_real(double d) {
  std::string text = written(JsonValue::make_real(d));
  Result<JsonValue> back = parse_json(text);
  // The kind matters as well as the number: a real written as bare digits would come back as an
  // integer.
  if (!back.has_value() || back->kind != JsonValue::Kind::real) {
    return "real " + text + " does not read back as a real";
  }
  double e = back->real;
  // NaN has many bit patterns, so any NaN will do for a NaN. Elsewhere memcmp tells -0.0 from 0.0,
  // which == would treat as equal.
  bool same = std::isnan(d) ? std::isnan(e) : std::memcmp(&d, &e, sizeof d) == 0;
  if (!same) {
    char bits[64];
    std::snprintf(bits, sizeof bits, "%a", d);
    return "real " + std::string(bits) + " written as " + text + " reads back as another";
  }
  return {};
}

// JsonDocument agrees with parse_json: the same failures, and each member of

}  // namespace

std::string check_json_writer(std::string_view bytes) {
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
  // A name and its value are pushed as a pair, because the two lists are matched by index.
  object.mutable_children().names.emplace_back(bytes);
  object.mutable_children().items.push_back(JsonValue::make_null());
  if (std::string broken = check_round_trip(object, "member name"); !broken.empty()) {
    return broken;
  }
  // Takes at most eight doubles and ignores a short tail: 20 bytes give two, at offsets 0 and 8.
  // The memcpy avoids reading through a misaligned pointer.
  for (size_t i = 0; i + 8 <= bytes.size() && i < 64; i += 8) {
    double d;
    std::memcpy(&d, bytes.data() + i, sizeof d);
    if (std::string broken = check_real(d); !broken.empty()) {
      return broken;
    }
  }
  return {};
}

}  // namespace zun3::fuzz

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zun3 {

// A decoded JSON value from the daemon.
//
// Text (strings and member names) is held as UTF-8; a lone surrogate that
// came from a "\ud800"-style escape is kept as its three-byte generalised
// UTF-8 form (ED A0..BF xx), so the text keeps every code point it was given.
// Integers keep their exact decimal digits whatever their size.
struct JsonValue {
  enum class Kind { null, boolean, integer, real, string, array, object };

  Kind kind = Kind::null;
  bool boolean = false;
  double real = 0.0;
  // The string's text, or an integer's canonical digits ("-12", "0").
  std::string text;
  // Array elements, or object member values in document order.
  std::vector<JsonValue> items;
  // Object member names, parallel to `items`; unique.
  std::vector<std::string> names;

  JsonValue() = default;
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(JsonValue&&) noexcept = default;
  JsonValue(const JsonValue&) = default;
  JsonValue& operator=(const JsonValue&) = default;
  // Tears deep nesting down without recursing once per level.
  ~JsonValue();

  static JsonValue make_null() { return {}; }
  static JsonValue make_boolean(bool b) {
    JsonValue v;
    v.kind = Kind::boolean;
    v.boolean = b;
    return v;
  }
  static JsonValue make_integer(std::string digits) {
    JsonValue v;
    v.kind = Kind::integer;
    v.text = std::move(digits);
    return v;
  }
  static JsonValue make_real(double d) {
    JsonValue v;
    v.kind = Kind::real;
    v.real = d;
    return v;
  }
  static JsonValue make_string(std::string s) {
    JsonValue v;
    v.kind = Kind::string;
    v.text = std::move(s);
    return v;
  }
  static JsonValue make_array() {
    JsonValue v;
    v.kind = Kind::array;
    return v;
  }
  static JsonValue make_object() {
    JsonValue v;
    v.kind = Kind::object;
    return v;
  }

  bool is_object() const { return kind == Kind::object; }
  // The member of that name, or nullptr when there is none (or this is not an object).
  const JsonValue* find(std::string_view name) const;
};

}  // namespace zun3

#pragma once

#include <cstdint>
#include <memory>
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
  enum class Kind : unsigned char { null, boolean, integer, real, string, array, object };

  // Array elements, or object member names and values in document order.
  using Items = std::vector<JsonValue>;
  struct Children {
    Items items;
    std::vector<std::string> names;  // objects only, parallel to `items`; unique
  };

  Kind kind = Kind::null;
  bool boolean = false;
  double real = 0.0;
  // The string's text, or an integer's canonical digits ("-12", "0").
  std::string text;
  // Allocated only for a non-empty array or object, which keeps the value
  // small: a daemon may send millions of them.
  std::unique_ptr<Children> children;

  JsonValue() = default;
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(JsonValue&&) noexcept = default;
  ~JsonValue() {
    if (children) {
      destroy_children();
    }
  }

  static JsonValue make_null() { return {}; }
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
  bool is_container() const { return kind == Kind::array || kind == Kind::object; }
  // Children of an array or object; empty for every other value.
  const Items& items() const;
  const std::vector<std::string>& names() const;
  // The children, created on first use.
  Children& mutable_children();
  // The member of that name, or nullptr when there is none (or this is not an object).
  const JsonValue* find(std::string_view name) const;

 private:
  // Tears deep nesting down without recursing once per level.
  void destroy_children();
};

}  // namespace zun3

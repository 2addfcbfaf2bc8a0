/*
 * Runs one input through UTF-8 repair, the document reader and the full parser, and returns the
 * first disagreement as text. The repaired text is compared with the reference decoding first,
 * since both parsers are then given that text. JsonDocument is held against parse_json whether the
 * text is accepted or refused, and only an accepted value goes on to the walk over its tree.
 */
#include <string>
#include <string_view>

#include <unordered_set>
#include <vector>

#include "common/utf8.h"
#include "json/document.h"
#include "json/reader.h"

#include "fuzz_properties.h"
#include "reference_models.h"

namespace zun3::fuzz {
namespace {

// The shape every value from the reader has, checked without recursion.
std::string check_tree(const JsonValue& root) {
  // The pointers lead into `root`, which nothing changes during the walk, so none can dangle.
  // Visiting order only decides which of several faults is reported.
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

// a top-level object the value parse_json keeps for it.
std::string check_document(const std::string& text, const Result<JsonValue>& whole) {
  Result<JsonDocument> document = JsonDocument::parse(text);
  if (document.has_value() != whole.has_value()) {
    return "JsonDocument::parse " + std::string(document ? "accepts" : "refuses") +
           " what parse_json " + (whole ? "accepts" : "refuses");
  }
  // Both parsers gave the same verdict by here, so a missing `whole` means `document` holds an
  // error too.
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
  // Only a non-empty object counts: both {} and [1] expect has_members to be false.
  bool members = whole->is_object() && !whole->items().empty();
  if (document->has_members() != members) {
    return "JsonDocument::has_members is " + std::string(members ? "false" : "true");
  }
  // Members are compared by their written text, so two values count as equal when write_json
  // prints them alike.
  for (size_t i = 0; i < whole->names().size(); ++i) {
    const std::string& name = whole->names()[i];
    const JsonValue* found = document->find(name);
    if (found == nullptr || written(*found) != written(whole->items()[i])) {
      return "JsonDocument member " + shown(name) + " differs from parse_json's";
    }
  }
  // One extra byte plus all names joined is longer than any single name, so it can equal none of
  // them. Names "a" and "bc" give four bytes, against two for the longest.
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
  if (text != expected) {
    return "repair_utf8 gave " + shown(text) + ", expected " + shown(expected);
  }
  Result<JsonValue> r = parse_json(text);
  if (std::string broken = check_document(text, r); !broken.empty()) {
    return broken;
  }
  if (!r.has_value()) {
    // check_document has already shown that both parsers give this same message, so testing it
    // once covers both.
    if (r.error().empty() || r.error().find_first_of("\r\n") != std::string::npos) {
      return "parse error is not one line: " + shown(r.error());
    }
    return {};
  }
  return check_tree(*r);
}

}  // namespace zun3::fuzz

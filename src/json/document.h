#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace zun3 {

// A JSON answer as the checks read it: the text, checked whole by the rules
// of parse_json, and where the members of a top-level object start. A
// member's value is built when it is first asked for and kept from then on,
// so a large answer costs little more than its text.
class JsonDocument {
 public:
  // Fails exactly when parse_json(text) fails, with the same message.
  static Result<JsonDocument> parse(std::string text);

  const std::string& text() const { return text_; }
  // Whether the text is an object with at least one member.
  bool has_members() const { return !member_names_.empty(); }
  // The value of member `name`: the last one of that name, as parse_json
  // keeps it; nullptr when the text is no object or has no such member. The
  // value lives as long as the document.
  const JsonValue* find(std::string_view name) const;

 private:
  explicit JsonDocument(std::string text) : text_(std::move(text)) {}

  std::string text_;
  std::vector<size_t> member_names_;  // offsets of the names' opening quotes
  // Members read so far, nullptr for a name that is not there.
  mutable std::vector<std::pair<std::string, std::unique_ptr<const JsonValue>>> read_;
};

}  // namespace zun3

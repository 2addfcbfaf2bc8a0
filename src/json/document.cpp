/*
 * Checks a JSON text whole, noting only where top-level names start, then builds single member
 * values on demand. find relies on that check and handles no syntax errors of its own.
 */
#include "json/document.h"

#include "json/reader.h"

namespace zun3 {

Result<JsonDocument> JsonDocument::parse(std::string text) {
  JsonDocument document(std::move(text));
  if (Result<void> checked = check_json(document.text_, &document.member_names_); !checked) {
    return Failure{checked.error()};
  }
  return document;
}

const JsonValue* JsonDocument::find(std::string_view name) const {
  for (const auto& [read_name, value] : read_) {
    if (read_name == name) {
      return value.get();
    }
  }
  std::unique_ptr<const JsonValue> found;
  // The last member of that name holds its value.
  for (auto at = member_names_.rbegin(); at != member_names_.rend() && !found; ++at) {
    size_t pos = *at;
    size_t close = text_.find('"', pos + 1);
    std::string_view raw = std::string_view(text_).substr(pos + 1, close - pos - 1);
    // A name with an escaped quote is cut short at that quote, but the backslash left in `raw`
    // sends it to json_string_at, which decodes it and moves `pos` past the name.
    if (raw.find('\\') == std::string_view::npos) {
      if (raw != name) {
        continue;
      }
      pos = close + 1;
    } else if (json_string_at(text_, pos) != name) {
      continue;
    }
    pos = text_.find(':', pos) + 1;
    found = std::make_unique<const JsonValue>(json_value_at(text_, pos));
  }
  read_.emplace_back(std::string(name), std::move(found));
  return read_.back().second.get();
}

}  // namespace zun3

#include "common/json_value.h"

#include <utility>

namespace zun3 {

JsonValue::~JsonValue() {
  // Move grandchildren up into a flat worklist so that destroying a value
  // nested thousands of levels deep never needs a deep call stack.
  if (items.empty()) {
    return;
  }
  std::vector<JsonValue> pending;
  for (JsonValue& child : items) {
    if (!child.items.empty()) {
      pending.push_back(std::move(child));
    }
  }
  items.clear();
  while (!pending.empty()) {
    JsonValue value = std::move(pending.back());
    pending.pop_back();
    for (JsonValue& child : value.items) {
      if (!child.items.empty()) {
        pending.push_back(std::move(child));
      }
    }
    value.items.clear();
  }
}

const JsonValue* JsonValue::find(std::string_view name) const {
  if (kind != Kind::object) {
    return nullptr;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      return &items[i];
    }
  }
  return nullptr;
}

}  // namespace zun3

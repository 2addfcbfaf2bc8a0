#include "json/value.h"

#include <utility>

namespace zun3 {
namespace {

const JsonValue::Items kNoItems;
const std::vector<std::string> kNoNames;

}  // namespace

void JsonValue::destroy_children() {
  // Move grandchildren up into a flat worklist so that destroying a value
  // nested thousands of levels deep never needs a deep call stack.
  std::vector<std::unique_ptr<Children>> pending;
  pending.push_back(std::move(children));
  while (!pending.empty()) {
    std::unique_ptr<Children> c = std::move(pending.back());
    pending.pop_back();
    for (JsonValue& child : c->items) {
      if (child.children) {
        pending.push_back(std::move(child.children));
      }
    }
  }
}

const JsonValue::Items& JsonValue::items() const {
  return children ? children->items : kNoItems;
}

const std::vector<std::string>& JsonValue::names() const {
  return children ? children->names : kNoNames;
}

JsonValue::Children& JsonValue::mutable_children() {
  if (!children) {
    children = std::make_unique<Children>();
  }
  return *children;
}

const JsonValue* JsonValue::find(std::string_view name) const {
  if (kind != Kind::object || !children) {
    return nullptr;
  }
  for (size_t i = 0; i < children->names.size(); ++i) {
    if (children->names[i] == name) {
      return &children->items[i];
    }
  }
  return nullptr;
}

}  // namespace zun3

/*
 * Picks the summary's values out of the daemon's answers without copying any JSON. documents_of
 * reduces the fetch results to pointers, with null for an answer that has no members, and
 * take_summary looks names up through them. Since Documents and Summary hold only such pointers,
 * the fetch results must outlive both.
 */
#include "checks/summary.h"

namespace zun3 {
namespace {

const JsonDocument* document_of(const FetchResult& result) {
  return result.json && result.json->has_members() ? &*result.json : nullptr;
}

const JsonValue* member(const JsonDocument* document, std::string_view name) {
  return document ? document->find(name) : nullptr;
}

// A null member counts as absent.
const JsonValue* value_of(const JsonValue* member) {
  return member && member->kind != JsonValue::Kind::null ? member : nullptr;
}

// The fallback depends on whether /status has the member, not on its value: with null in /status
// and true in /health the result is nullptr, not true.
const JsonValue* with_fallback(const Documents& d, std::string_view name) {
  if (const JsonValue* m = member(d.status, name)) {
    return value_of(m);
  }
  return value_of(member(d.health, name));
}

}  // namespace

bool is_truthy(const JsonValue* value) {
  if (value == nullptr) {
    return false;
  }
  switch (value->kind) {
    case JsonValue::Kind::null: return false;
    case JsonValue::Kind::boolean: return value->boolean;
    // Comparing the digits needs no conversion, so an integer too large for a machine type cannot
    // overflow here.
    case JsonValue::Kind::integer: return value->text != "0";
    case JsonValue::Kind::real: return value->real != 0.0;  // NaN != 0 holds
    case JsonValue::Kind::string: return !value->text.empty();
    case JsonValue::Kind::array:
    case JsonValue::Kind::object: return value->children && !value->children->items.empty();
  }
  return false;
}

Documents documents_of(const FetchResult& status, const FetchResult& health,
                       const FetchResult& contract, const FetchResult& metrics) {
  return {document_of(status), document_of(health), document_of(contract), metrics.body};
}

Summary take_summary(const Documents& d) {
  Summary s;
  s.status_version = value_of(member(d.status, "version"));
  s.contract_version = value_of(member(d.contract, "version"));
  s.mode = value_of(member(d.contract, "mode"));
  s.safe_to_consume = value_of(member(d.contract, "safe_to_consume"));
  s.reason = value_of(member(d.contract, "reason"));
  s.config_present = with_fallback(d, "config_present");
  s.api_key_present = with_fallback(d, "api_key_present");
  return s;
}

}  // namespace zun3

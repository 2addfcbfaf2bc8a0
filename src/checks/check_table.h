#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "probe/endpoints.h"

namespace zun3 {

// The checks of what the daemon answered, in the order a run appends them.
enum class AnswerCheck {
  version_consistency,
  config_present,
  api_key_present,
  safe_to_consume,
  secret_safe
};

struct AnswerCheckRow {
  AnswerCheck id;
  std::string_view name;
};

inline constexpr AnswerCheckRow kAnswerCheckTable[] = {
    {AnswerCheck::version_consistency, "version_consistency"},
    {AnswerCheck::config_present, "config_present"},
    {AnswerCheck::api_key_present, "api_key_present"},
    {AnswerCheck::safe_to_consume, "safe_to_consume"},
    {AnswerCheck::secret_safe, "secret_safe"},
};

static_assert(
    [] {
      for (size_t i = 0; i < std::size(kAnswerCheckTable); ++i) {
        if (static_cast<size_t>(kAnswerCheckTable[i].id) != i) {
          return false;
        }
      }
      return std::size(kAnswerCheckTable) == static_cast<size_t>(AnswerCheck::secret_safe) + 1;
    }(),
    "one row an answer check, in the enum's order");

constexpr std::string_view answer_check_name(AnswerCheck id) {
  return kAnswerCheckTable[static_cast<size_t>(id)].name;
}

// One check of a run: an endpoint check, named by its endpoint's path, or an
// answer check.
struct CheckRow {
  std::string_view name;
  std::optional<EndpointId> endpoint;
  std::optional<AnswerCheck> answer;
};

inline constexpr size_t kCheckCount = kEndpointCount + std::size(kAnswerCheckTable);

// Every check of a run, in the order a run appends them: the endpoint checks,
// then the answer checks.
inline constexpr std::array<CheckRow, kCheckCount> kCheckTable = [] {
  std::array<CheckRow, kCheckCount> rows{};
  size_t i = 0;
  for (const EndpointRow& endpoint : kEndpointTable) {
    rows[i++] = {endpoint.path, endpoint.id, std::nullopt};
  }
  for (const AnswerCheckRow& answer : kAnswerCheckTable) {
    rows[i++] = {answer.name, std::nullopt, answer.id};
  }
  return rows;
}();

}  // namespace zun3

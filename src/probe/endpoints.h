#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace zun3 {

// How a run reads an endpoint's answer: kept whole and parsed as JSON, or
// filtered as metrics text while it arrives.
enum class AnswerForm { json, metrics_text };

enum class EndpointId { status, health, contract, metrics };

// The daemon's endpoints a run probes, in the order it probes them; each is
// also the name of its endpoint check.
struct EndpointRow {
  EndpointId id;
  std::string_view path;
  AnswerForm form;
};

inline constexpr EndpointRow kEndpointTable[] = {
    {EndpointId::status, "/status", AnswerForm::json},
    {EndpointId::health, "/health", AnswerForm::json},
    {EndpointId::contract, "/contract", AnswerForm::json},
    {EndpointId::metrics, "/metrics", AnswerForm::metrics_text},
};

inline constexpr size_t kEndpointCount = std::size(kEndpointTable);

static_assert(
    [] {
      for (size_t i = 0; i < kEndpointCount; ++i) {
        if (static_cast<size_t>(kEndpointTable[i].id) != i) {
          return false;
        }
      }
      return kEndpointCount == static_cast<size_t>(EndpointId::metrics) + 1;
    }(),
    "one row an endpoint, in the enum's order");

// The place of `id`'s probe among a run's probes.
constexpr size_t endpoint_index(EndpointId id) {
  return static_cast<size_t>(id);
}

}  // namespace zun3

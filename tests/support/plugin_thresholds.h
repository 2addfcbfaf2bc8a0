#pragma once

#include <optional>

#include "plugin/plugin_state.h"

namespace zun3 {

// The plugin's thresholds with one part set, as the plugin's unit tables
// spell them.
inline PluginThresholds timeout_state(PluginState state) {
  PluginThresholds thresholds;
  thresholds.timeout_state = state;
  return thresholds;
}

inline PluginThresholds seconds(std::optional<double> warning, std::optional<double> critical) {
  PluginThresholds thresholds;
  thresholds.response_time = {warning, critical};
  return thresholds;
}

inline PluginThresholds days(std::optional<double> warning, std::optional<double> critical) {
  PluginThresholds thresholds;
  thresholds.certificate = {warning, critical};
  return thresholds;
}

}  // namespace zun3

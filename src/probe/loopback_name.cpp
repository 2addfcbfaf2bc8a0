#include "probe/loopback_name.h"

#include <strings.h>

namespace zun3 {

std::optional<std::string> dotless_loopback_name(std::string_view host) {
  constexpr std::string_view kName = "localhost";
  if (!host.ends_with('.')) {
    return std::nullopt;
  }
  std::string_view name = host.substr(0, host.size() - 1);
  if (name.size() < kName.size() ||
      strncasecmp(name.data() + name.size() - kName.size(), kName.data(), kName.size()) != 0) {
    return std::nullopt;
  }
  // "localhost" itself, or a label of its own before it: ".localhost",
  // with something before the dot.
  if (name.size() > kName.size() &&
      (name[name.size() - kName.size() - 1] != '.' || name.size() == kName.size() + 1)) {
    return std::nullopt;
  }
  return std::string(name);
}

}  // namespace zun3

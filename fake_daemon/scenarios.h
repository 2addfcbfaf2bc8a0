#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zun3::fake {

// How the prepared bytes of a reply go out once the request has been read.
enum class Delivery {
  whole,    // all at once, then close
  trickle,  // in small pieces with a pause between them, then close
  stall,    // all of `bytes` (a partial response), then keep the socket open
  hang,     // nothing; keep the socket open
  close,    // nothing; close at once
};

struct Reply {
  Delivery delivery = Delivery::whole;
  std::string bytes;
};

// Every reply the daemon can send, built before the first connection.
struct ResponseTable {
  std::map<std::string, Reply, std::less<>> by_path;
  Reply not_found;

  const Reply& find(std::string_view path) const;
};

struct BodySizes {
  size_t metrics = 100'000'000;
  size_t status = 20'000'000;
};

struct ScenarioInfo {
  std::string_view name;
  std::string_view summary;
};

std::vector<ScenarioInfo> scenario_list();
bool is_scenario(std::string_view name);

// The replies of the named scenario, which must exist.
ResponseTable build_responses(std::string_view scenario, const BodySizes& sizes);

}  // namespace zun3::fake

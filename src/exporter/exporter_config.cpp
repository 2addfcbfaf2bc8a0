#include "exporter/exporter_config.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <yaml-cpp/yaml.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/command_line.h"

namespace zun3 {

struct TargetRulesReader {
  static std::vector<std::string>& urls(TargetRules& rules) { return rules.urls_; }
  static Result<void> add_network(TargetRules& rules, const std::string& cidr) {
    TargetRules::Network network;
    size_t slash = cidr.find('/');
    std::string address = cidr.substr(0, slash);
    if (inet_pton(AF_INET, address.c_str(), network.bytes) == 1) {
      network.family = AF_INET;
      network.prefix = 32;
    } else if (inet_pton(AF_INET6, address.c_str(), network.bytes) == 1) {
      network.family = AF_INET6;
      network.prefix = 128;
    } else {
      return Failure{"not a network: " + cidr};
    }
    if (slash != std::string::npos) {
      std::optional<double> prefix = parse_real(cidr.substr(slash + 1));
      if (!prefix || *prefix < 0 || *prefix > network.prefix) {
        return Failure{"not a network: " + cidr};
      }
      network.prefix = static_cast<int>(*prefix);
    }
    rules.networks_.push_back(network);
    return {};
  }
};

namespace {

bool prefix_matches(const std::uint8_t* a, const std::uint8_t* b, int bits) {
  for (int i = 0; i < bits; ++i) {
    int mask = 0x80 >> (i % 8);
    if ((a[i / 8] & mask) != (b[i / 8] & mask)) {
      return false;
    }
  }
  return true;
}

bool url_matches(std::string_view rule, std::string_view url) {
  size_t star = rule.find("*.");
  if (star == std::string_view::npos) {
    return url.starts_with(rule);
  }
  std::string_view head = rule.substr(0, star);
  std::string_view tail = rule.substr(star + 1);
  if (!url.starts_with(head)) {
    return false;
  }
  url.remove_prefix(head.size());
  size_t end = url.find_first_of(":/");
  std::string_view host = url.substr(0, end);
  size_t dot = host.find('.');
  if (dot == 0 || dot == std::string_view::npos) {
    return false;
  }
  return url.substr(dot).starts_with(tail);
}

std::string where(const std::string& path, const YAML::Node& node, std::string_view key) {
  return path + ":" + std::to_string(node.Mark().line + 1) + ": " + std::string(key);
}

Result<double> seconds(const std::string& path, const YAML::Node& node, std::string_view key) {
  std::optional<double> value;
  if (node.IsScalar()) {
    value = parse_real(node.Scalar());
  }
  if (!value || !(*value > 0)) {
    return Failure{where(path, node, key) + ": expected seconds more than zero"};
  }
  return *value;
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::optional<std::string> TargetRules::refusal(std::string_view base_url) const {
  if (urls_.empty()) {
    return std::nullopt;
  }
  for (const std::string& rule : urls_) {
    if (url_matches(rule, base_url)) {
      return std::nullopt;
    }
  }
  return std::string("the target matches none of targets.urls");
}

bool TargetRules::allows_address(const sockaddr* address, socklen_t length) const {
  if (networks_.empty()) {
    return true;
  }
  int family = address->sa_family;
  const std::uint8_t* bytes = nullptr;
  if (family == AF_INET && length >= sizeof(sockaddr_in)) {
    bytes = reinterpret_cast<const std::uint8_t*>(
        &reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  } else if (family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const auto* v6 = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    bytes = reinterpret_cast<const std::uint8_t*>(v6);
    if (IN6_IS_ADDR_V4MAPPED(v6)) {
      family = AF_INET;
      bytes += 12;
    }
  } else {
    return false;
  }
  for (const Network& network : networks_) {
    if (network.family == family && prefix_matches(network.bytes, bytes, network.prefix)) {
      return true;
    }
  }
  return false;
}

Result<ExporterConfig> load_exporter_config(const std::string& path) {
  std::ifstream probe(path);
  if (!probe) {
    return Failure{path + ": cannot be read: " + std::strerror(errno)};
  }
  YAML::Node root;
  try {
    root = YAML::Load(read_whole(path));
  } catch (const YAML::Exception& e) {
    return Failure{path + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg};
  }
  ExporterConfig config;
  config.source = path;
  if (root && !root.IsNull() && !root.IsMap()) {
    return Failure{path + ":1: expected a mapping"};
  }
  for (const auto& top : root) {
    std::string key = top.first.as<std::string>();
    if (key == "modules") {
      for (const auto& entry : top.second) {
        ProbeModule module;
        module.name = entry.first.as<std::string>();
        for (const auto& setting : entry.second) {
          std::string name = setting.first.as<std::string>();
          if (name == "timeout" || name == "deadline") {
            Result<double> value = seconds(path, setting.second, name);
            if (!value) {
              return Failure{value.error()};
            }
            (name == "timeout" ? module.timeout : module.deadline) = *value;
          } else if (name == "ca_file") {
            module.ca_file = setting.second.as<std::string>();
          } else if (name == "basic_auth") {
            DaemonCredentials credentials;
            credentials.username = setting.second["username"].as<std::string>("");
            if (setting.second["password"]) {
              credentials.password = setting.second["password"].as<std::string>();
            } else if (setting.second["password_file"]) {
              std::string file = setting.second["password_file"].as<std::string>();
              credentials.password = read_whole(file);
              while (!credentials.password.empty() &&
                     (credentials.password.back() == '\n' || credentials.password.back() == '\r')) {
                credentials.password.pop_back();
              }
            }
            module.basic_auth = credentials;
          } else {
            return Failure{where(path, setting.first, name) + ": unknown key"};
          }
        }
        config.modules[module.name] = module;
      }
    } else if (key == "targets") {
      for (const auto& rule : top.second) {
        std::string name = rule.first.as<std::string>();
        if (name == "urls") {
          for (const auto& url : rule.second) {
            TargetRulesReader::urls(config.targets).push_back(url.as<std::string>());
          }
        } else if (name == "networks") {
          for (const auto& cidr : rule.second) {
            if (Result<void> added =
                    TargetRulesReader::add_network(config.targets, cidr.as<std::string>());
                !added) {
              return Failure{where(path, cidr, name) + ": " + added.error()};
            }
          }
        } else {
          return Failure{where(path, rule.first, name) + ": unknown key"};
        }
      }
    } else {
      return Failure{where(path, top.first, key) + ": unknown key"};
    }
  }
  if (!config.modules.contains("default")) {
    ProbeModule module;
    module.name = "default";
    config.modules["default"] = module;
  }
  return config;
}

}  // namespace zun3

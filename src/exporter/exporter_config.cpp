/*
 * Turns a YAML file into an ExporterConfig, and an ExporterConfig back into YAML. Loading walks
 * down from the top mapping to modules and targets; each mapping has its keys checked before its
 * values are used, and the first failure ends the load. Files named on the way are opened during
 * the load: a password is read and kept, while a CA file is only checked. Nothing partly built is
 * returned.
 */
#include "exporter/exporter_config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>

#include "exporter/config_files.h"
#include "exporter/yaml_reading.h"
#include "json/number.h"

namespace zun3 {
namespace {

constexpr size_t kMaxModuleName = 64;
// A password file holds one line; anything longer is not one.
constexpr size_t kMaxPasswordFileBytes = 4096;

constexpr std::string_view kTopKeys[] = {"modules", "targets"};
constexpr std::string_view kModuleKeys[] = {"timeout", "deadline", "ca_file", "basic_auth"};
constexpr std::string_view kBasicAuthKeys[] = {"username", "password_file"};
constexpr std::string_view kTargetKeys[] = {"urls", "networks"};

// Takes an unsigned char because a plain char may be signed, and the bytes of non-ASCII UTF-8
// would then be negative and count as control characters.
bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// A mapping, an empty value standing for an empty one.
Result<YamlMapping> mapping_or_empty(const YamlNode& node) {
  return node.is_null() ? Result<YamlMapping>(YamlMapping()) : node.mapping();
}

Result<double> seconds(const YamlNode& node, std::string_view what) {
  Result<double> value = node.real("a number of seconds");
  if (!value) {
    return value;
  }
  // NaN needs its own test, since NaN <= 0 is false. Infinity passes: 0 and -1 are refused, 0.5
  // and +infinity are accepted.
  if (std::isnan(*value) || *value <= 0) {
    return node.failure(std::string(what) + " must be more than zero seconds, got " +
                        quote_value(node.text().value()));
  }
  return value;
}

// A file the configuration names: a non-empty path, found from the
// configuration's folder.
Result<std::string> file_path(const YamlNode& node) {
  Result<std::string> text = node.text("a file name");
  if (!text) {
    return text;
  }
  // Without this an empty name would resolve to the configuration's folder: path_beside turns
  // "/etc/a.yml" and "" into "/etc/".
  if (text->empty()) {
    return node.failure("expected a file name, got ''");
  }
  return path_beside(node.file(), *text);
}

// Needs both keys, and names the username first when both are missing. Failures about the password
// give the file's path and never its contents, since these messages end up in the log.
Result<DaemonCredentials> read_credentials(const YamlNode& node) {
  Result<YamlMapping> fields = node.mapping();
  if (!fields) {
    return Failure{fields.error()};
  }
  if (Result<void> known = fields->only(kBasicAuthKeys); !known) {
    return Failure{known.error()};
  }
  const YamlNode* username = fields->find("username");
  const YamlNode* password_file = fields->find("password_file");
  if (username == nullptr || password_file == nullptr) {
    return node.failure(username == nullptr ? "needs a username" : "needs a password_file");
  }
  DaemonCredentials credentials;
  Result<std::string> name = username->text();
  if (!name) {
    return Failure{name.error()};
  }
  // Basic authentication sends "user:password": a ':' in the name would
  // move the rest into the password.
  if (name->empty() || name->find(':') != std::string::npos ||
      std::ranges::any_of(*name,
                          [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
    return username->failure("must be a name without ':' or control characters, got " +
                             quote_value(*name));
  }
  credentials.username = std::move(*name);
  Result<std::string> path = file_path(*password_file);
  if (!path) {
    return Failure{path.error()};
  }
  Result<std::string> password = read_regular_file(*path, kMaxPasswordFileBytes);
  if (!password) {
    return password_file->failure(password.error());
  }
  // Takes off one line ending, "\n" or "\r\n", and no more. "abc\r\n" becomes "abc"; "abc\n\n"
  // keeps a newline and is refused below as a control character, and so is a '\r' with no '\n'
  // after it. Spaces are left alone as part of the password.
  if (password->ends_with('\n')) {
    password->pop_back();
    if (password->ends_with('\r')) {
      password->pop_back();
    }
  }
  // Tested after the line ending is gone, so a file holding just a newline is refused too.
  if (password->empty()) {
    return password_file->failure(*path + " holds no password");
  }
  if (std::ranges::any_of(*password,
                          [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
    return password_file->failure(*path +
                                  " must hold one line, the password, without control characters");
  }
  credentials.password = std::move(*password);
  credentials.password_file = std::move(*path);
  return credentials;
}

// Fields the file leaves out keep the defaults of ProbeModule, so a module with an empty value is
// valid and gets a timeout of 5 and a deadline of 9.5. The two are checked separately and never
// against each other.
Result<ProbeModule> read_module(const YamlMapping::Entry& entry) {
  if (!is_module_name(entry.name)) {
    return entry.value.failure("a module's name must be 1 to 64 letters, digits, '_', '-' and '.'");
  }
  ProbeModule module;
  module.name = entry.name;
  Result<YamlMapping> fields = mapping_or_empty(entry.value);
  if (!fields) {
    return Failure{fields.error()};
  }
  if (Result<void> known = fields->only(kModuleKeys); !known) {
    return Failure{known.error()};
  }
  for (const YamlMapping::Entry& field : fields->entries()) {
    if (field.name == "timeout" || field.name == "deadline") {
      Result<double> value =
          seconds(field.value, field.name == "timeout" ? "a timeout" : "a deadline");
      if (!value) {
        return Failure{value.error()};
      }
      (field.name == "timeout" ? module.timeout : module.deadline) = *value;
    } else if (field.name == "ca_file") {
      Result<std::string> path = file_path(field.value);
      if (!path) {
        return Failure{path.error()};
      }
      // Only shows that the file opens now; its contents are not looked at here, so a file without
      // certificates gets past this step.
      if (Result<void> readable = check_regular_file(*path); !readable) {
        return field.value.failure(readable.error());
      }
      module.ca_file = std::move(*path);
    } else {
      // Only basic_auth can get here, because only(kModuleKeys) has refused other names. A key
      // added to kModuleKeys needs its own branch above, or its value would be read as
      // credentials.
      Result<DaemonCredentials> credentials = read_credentials(field.value);
      if (!credentials) {
        return Failure{credentials.error()};
      }
      module.basic_auth = std::move(*credentials);
    }
  }
  return module;
}

// A list of targets' entries, each checked on its own line by `check`.
Result<std::vector<std::string>> read_entries(
    const YamlNode& node,
    const std::function<Result<TargetRules>(std::vector<std::string>)>& check) {
  // Unlike an empty mapping, an empty value is refused here: "urls:" with nothing after it fails
  // the load, while "urls: []" gives an empty list.
  if (node.is_null()) {
    return node.failure("expected a list, got nothing (an empty list, [], allows nothing)");
  }
  Result<std::vector<YamlNode>> items = node.list();
  if (!items) {
    return Failure{items.error()};
  }
  std::vector<std::string> entries;
  for (const YamlNode& item : *items) {
    Result<std::string> text = item.text();
    if (!text) {
      return Failure{text.error()};
    }
    // Each entry is parsed alone so that a failure points at its own line. The rules made here are
    // dropped, and read_targets parses the complete lists again. The check gets a copy because the
    // text itself is kept below.
    if (Result<TargetRules> checked = check({*text}); !checked) {
      return item.failure(checked.error());
    }
    entries.push_back(std::move(*text));
  }
  return entries;
}

Result<TargetRules> read_targets(const YamlNode& node) {
  Result<YamlMapping> fields = mapping_or_empty(node);
  if (!fields) {
    return Failure{fields.error()};
  }
  if (Result<void> known = fields->only(kTargetKeys); !known) {
    return Failure{known.error()};
  }
  // The optionals keep a list that is not given (nullopt) apart from one given as empty, and
  // TargetRules::parse receives that difference.
  std::optional<std::vector<std::string>> urls;
  std::optional<std::vector<std::string>> networks;
  if (const YamlNode* given = fields->find("urls")) {
    Result<std::vector<std::string>> entries =
        read_entries(*given, [](std::vector<std::string> one) {
          return TargetRules::parse(std::move(one), std::nullopt);
        });
    if (!entries) {
      return Failure{entries.error()};
    }
    urls = std::move(*entries);
  }
  if (const YamlNode* given = fields->find("networks")) {
    Result<std::vector<std::string>> entries =
        read_entries(*given, [](std::vector<std::string> one) {
          return TargetRules::parse(std::nullopt, std::move(one));
        });
    if (!entries) {
      return Failure{entries.error()};
    }
    networks = std::move(*entries);
  }
  return TargetRules::parse(std::move(urls), std::move(networks));
}

}  // namespace

// Compares ASCII ranges directly, so the locale has no say and a non-ASCII letter is refused. A
// name of 64 characters passes; one of 65 or an empty one does not.
bool is_module_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxModuleName && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

Result<ExporterConfig> load_exporter_config(const std::string& path) {
  Result<YamlNode> root = read_yaml_file(path);
  if (!root) {
    return Failure{root.error()};
  }
  Result<YamlMapping> top = mapping_or_empty(*root);
  if (!top) {
    return Failure{top.error()};
  }
  if (Result<void> known = top->only(kTopKeys); !known) {
    return Failure{known.error()};
  }
  ExporterConfig config;
  config.source = path;
  if (const YamlNode* modules = top->find("modules")) {
    Result<YamlMapping> entries = mapping_or_empty(*modules);
    if (!entries) {
      return Failure{entries.error()};
    }
    for (const YamlMapping::Entry& entry : entries->entries()) {
      Result<ProbeModule> module = read_module(entry);
      if (!module) {
        return Failure{module.error()};
      }
      config.modules.emplace(entry.name, std::move(*module));
    }
  }
  // Done after the file's modules are read, so a "default" in the file wins over the built-in one.
  if (!config.modules.contains(kDefaultModule)) {
    ProbeModule built_in;
    built_in.name = kDefaultModule;
    config.modules.emplace(built_in.name, std::move(built_in));
  }
  // Without a targets key the default TargetRules stays. Whether such a configuration may be used
  // is decided by check_allowlist, not here.
  if (const YamlNode* targets = top->find("targets")) {
    Result<TargetRules> rules = read_targets(*targets);
    if (!rules) {
      return Failure{rules.error()};
    }
    config.targets = std::move(*rules);
  }
  return config;
}

// Shows the configuration as loaded, not as written: defaults are spelled out, the built-in module
// is listed, and file names appear as resolved from the configuration's folder. For credentials it
// writes the path of the password file and must never write `password`.
std::string config_text(const ExporterConfig& config) {
  YAML::Emitter out;
  // Non-ASCII characters come out as escapes, which keeps the text plain ASCII.
  out.SetOutputCharset(YAML::EscapeNonAscii);
  out << YAML::BeginMap << YAML::Key << "modules" << YAML::Value << YAML::BeginMap;
  for (const auto& [name, module] : config.modules) {
    out << YAML::Key << name << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "timeout" << YAML::Value << format_real(module.timeout);
    out << YAML::Key << "deadline" << YAML::Value << format_real(module.deadline);
    if (module.ca_file) {
      out << YAML::Key << "ca_file" << YAML::Value << *module.ca_file;
    }
    if (module.basic_auth) {
      out << YAML::Key << "basic_auth" << YAML::Value << YAML::BeginMap;
      out << YAML::Key << "username" << YAML::Value << module.basic_auth->username;
      out << YAML::Key << "password_file" << YAML::Value << module.basic_auth->password_file;
      out << YAML::EndMap;
    }
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
  const TargetRules& targets = config.targets;
  // The key is left out when neither list is given, and below each list is written only if
  // present, so an absent list does not turn into an empty one.
  if (targets.has_urls() || targets.has_networks()) {
    out << YAML::Key << "targets" << YAML::Value << YAML::BeginMap;
    auto list = [&out](const char* key, const std::vector<std::string>& entries) {
      out << YAML::Key << key << YAML::Value << YAML::BeginSeq;
      for (const std::string& entry : entries) {
        out << entry;
      }
      out << YAML::EndSeq;
    };
    if (targets.urls()) {
      list("urls", *targets.urls());
    }
    if (targets.networks()) {
      list("networks", *targets.networks());
    }
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
  // The emitter does not end the document with a newline, so one is added.
  return std::string(out.c_str()) + "\n";
}

}  // namespace zun3

/*
 * Turns a web configuration file into a checked WebConfig, and a WebConfig back into text that can
 * be shown. load_web_config first refuses keys it doesn't know, then passes each section to its
 * own reader, and the first failure travels up unchanged with its file, line and key. The two name
 * tables serve both directions: named goes from spelling to value, client_auth_name and
 * tls_version_name from value to spelling.
 */
#include "exporter/web_config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <utility>

#include "exporter/config_files.h"
#include "exporter/yaml_reading.h"

namespace zun3 {
namespace {

constexpr std::string_view kTopKeys[] = {"tls_server_config", "basic_auth_users"};
constexpr std::string_view kTopUnsupported[] = {"http_server_config"};
constexpr std::string_view kTlsKeys[] = {"cert_file",      "key_file",    "client_auth_type",
                                         "client_ca_file", "min_version", "max_version"};
constexpr std::string_view kTlsUnsupported[] = {"cipher_suites", "curve_preferences",
                                                "prefer_server_cipher_suites"};

// client_auth_name returns the first match, so the order matters: RequireClientCert stays after
// RequireAndVerifyClientCert, which is then the spelling shown for their common value.
constexpr std::array<std::pair<std::string_view, ClientAuth>, 6> kClientAuths = {{
    {"NoClientCert", ClientAuth::no_client_cert},
    {"RequestClientCert", ClientAuth::request_client_cert},
    {"RequireAnyClientCert", ClientAuth::require_any_client_cert},
    {"VerifyClientCertIfGiven", ClientAuth::verify_client_cert_if_given},
    {"RequireAndVerifyClientCert", ClientAuth::require_and_verify_client_cert},
    {"RequireClientCert", ClientAuth::require_and_verify_client_cert},
}};

constexpr std::array<std::pair<std::string_view, TlsVersion>, 4> kTlsVersions = {{
    {"TLS10", TlsVersion::tls10},
    {"TLS11", TlsVersion::tls11},
    {"TLS12", TlsVersion::tls12},
    {"TLS13", TlsVersion::tls13},
}};

// A section with nothing after its key reads as a mapping without entries, so callers can go on to
// only() and find() without a special case. A list or a plain scalar still fails.
Result<YamlMapping> mapping_or_empty(const YamlNode& node) {
  return node.is_null() ? Result<YamlMapping>(YamlMapping()) : node.mapping();
}

// One of `names`' values by its name; `names` holds no alias before its
// main spelling.
template <typename T, size_t N>
Result<T> named(const YamlNode& node, const std::array<std::pair<std::string_view, T>, N>& names) {
  Result<std::string> text = node.text("a name");
  if (!text) {
    return Failure{text.error()};
  }
  // Collects the spellings passed over; when none matches, the failure lists the whole table.
  std::string known;
  for (const auto& [name, value] : names) {
    if (name == *text) {
      return value;
    }
    known += (known.empty() ? "" : ", ") + std::string(name);
  }
  return node.failure("expected one of " + known + ", got " + quote_value(*text));
}

// A file the configuration names, found from its folder, that can be read.
Result<std::string> readable_file(const YamlNode& node) {
  Result<std::string> text = node.text("a file name");
  if (!text) {
    return text;
  }
  // A quoted empty string is a scalar, so text() accepts it; it is refused here, before it is
  // joined to the configuration's folder.
  if (text->empty()) {
    return node.failure("expected a file name, got ''");
  }
  std::string path = path_beside(node.file(), *text);
  if (Result<void> readable = check_regular_file(path); !readable) {
    return node.failure(readable.error());
  }
  return path;
}

bool checks_client_certificate(ClientAuth auth) {
  return auth == ClientAuth::verify_client_cert_if_given ||
         auth == ClientAuth::require_and_verify_client_cert;
}

// Reads the fields in the file's order and checks them against each other only after the loop,
// since client_ca_file may come before the client_auth_type that decides whether it is allowed. A
// null section gives nullopt, but an explicit empty mapping "{}" is not null and fails for want of
// a cert_file.
Result<std::optional<TlsServerConfig>> read_tls(const YamlNode& node) {
  if (node.is_null()) {
    return std::optional<TlsServerConfig>();
  }
  Result<YamlMapping> fields = node.mapping();
  if (!fields) {
    return Failure{fields.error()};
  }
  if (Result<void> known = fields->only(kTlsKeys, kTlsUnsupported); !known) {
    return Failure{known.error()};
  }
  TlsServerConfig tls;
  const YamlNode* cert = fields->find("cert_file");
  const YamlNode* key = fields->find("key_file");
  if (cert == nullptr || key == nullptr) {
    return node.failure(cert == nullptr ? "needs a cert_file" : "needs a key_file");
  }
  for (const YamlMapping::Entry& field : fields->entries()) {
    const YamlNode& value = field.value;
    if (field.name == "cert_file" || field.name == "key_file" || field.name == "client_ca_file") {
      Result<std::string> path = readable_file(value);
      if (!path) {
        return Failure{path.error()};
      }
      if (field.name == "cert_file") {
        tls.cert_file = std::move(*path);
      } else if (field.name == "key_file") {
        tls.key_file = std::move(*path);
      } else {
        tls.client_ca_file = std::move(*path);
      }
    } else if (field.name == "client_auth_type") {
      Result<ClientAuth> auth = named(value, kClientAuths);
      if (!auth) {
        return Failure{auth.error()};
      }
      tls.client_auth = *auth;
    } else {
      // only() has let through just the names in kTlsKeys, so what gets here is min_version or
      // max_version. A key added to that list without a branch of its own would be read as a TLS
      // version and stored in max_version.
      Result<TlsVersion> version = named(value, kTlsVersions);
      if (!version) {
        return Failure{version.error()};
      }
      (field.name == "min_version" ? tls.min_version : tls.max_version) = *version;
    }
  }
  if (checks_client_certificate(tls.client_auth) && !tls.client_ca_file) {
    return node.failure("client_auth_type " + std::string(client_auth_name(tls.client_auth)) +
                        " needs a client_ca_file to check client certificates against");
  }
  // This also catches a client_ca_file given with no client_auth_type, because no_client_cert is
  // the default. The find() can't return null here: client_ca_file is set only from that entry.
  if (tls.client_auth == ClientAuth::no_client_cert && tls.client_ca_file) {
    return fields->find("client_ca_file")
        ->failure("is given, but client_auth_type NoClientCert would ignore it");
  }
  // Compares enumerators, so TlsVersion must stay declared from oldest to newest. Defaults count
  // too: "max_version: TLS11" alone fails, as min_version is then TLS12. Equal versions pass and
  // allow just that one.
  if (tls.min_version > tls.max_version) {
    return node.failure("min_version " + std::string(tls_version_name(tls.min_version)) +
                        " is above max_version " + std::string(tls_version_name(tls.max_version)));
  }
  return std::optional<TlsServerConfig>(std::move(tls));
}

Result<std::map<std::string, std::string, std::less<>>> read_users(const YamlNode& node) {
  Result<YamlMapping> users = mapping_or_empty(node);
  if (!users) {
    return Failure{users.error()};
  }
  std::map<std::string, std::string, std::less<>> hashes;
  for (const YamlMapping::Entry& user : users->entries()) {
    // Basic authentication sends "user:password": a ':' in the name would
    // move the rest into the password.
    if (user.name.empty() || user.name.find(':') != std::string::npos ||
        std::ranges::any_of(
            user.name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
      return user.value.failure("a user's name must have no ':' and no control characters");
    }
    if (!user.value.is_null() && user.value.text() && is_bcrypt_hash(*user.value.text())) {
      // The emplace can't meet a name already there, since mapping() refuses repeated keys.
      hashes.emplace(user.name, *user.value.text());
      continue;
    }
    // The message gives the expected form and not the value, which could be a password typed in
    // place of its hash.
    return user.value.failure(
        "expected a bcrypt hash: $2a$, $2b$ or $2y$, a cost from 04 to 31, '$' and 53 "
        "characters");
  }
  return hashes;
}

}  // namespace

std::string_view client_auth_name(ClientAuth auth) {
  for (const auto& [name, value] : kClientAuths) {
    if (value == auth) {
      return name;
    }
  }
  return "";
}

std::string_view tls_version_name(TlsVersion version) {
  for (const auto& [name, value] : kTlsVersions) {
    if (value == version) {
      return name;
    }
  }
  return "";
}

bool is_bcrypt_hash(std::string_view hash) {
  // The length comes first, as it makes the fixed positions below valid to read: 7 characters of
  // prefix, such as "$2b$10$", and 53 after them.
  if (hash.size() != 60 || !hash.starts_with("$2") || hash[3] != '$' || hash[6] != '$') {
    return false;
  }
  if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') {
    return false;
  }
  if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9') {
    return false;
  }
  // For "$2b$10$" positions 4 and 5 hold '1' and '0', giving 1 * 10 + 0 = 10. "03" and "32" fall
  // just outside the range.
  int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
  if (cost < 4 || cost > 31) {
    return false;
  }
  return std::ranges::all_of(hash.substr(7), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '/';
  });
}

Result<WebConfig> load_web_config(const std::string& path) {
  Result<YamlNode> root = read_yaml_file(path);
  if (!root) {
    return Failure{root.error()};
  }
  Result<YamlMapping> top = mapping_or_empty(*root);
  if (!top) {
    return Failure{top.error()};
  }
  if (Result<void> known = top->only(kTopKeys, kTopUnsupported); !known) {
    return Failure{known.error()};
  }
  WebConfig config;
  config.source = path;
  if (const YamlNode* tls = top->find("tls_server_config")) {
    Result<std::optional<TlsServerConfig>> read = read_tls(*tls);
    if (!read) {
      return Failure{read.error()};
    }
    // Stays empty when the section is there but null, the same result as leaving the key out.
    config.tls = std::move(*read);
  }
  if (const YamlNode* users = top->find("basic_auth_users")) {
    Result<std::map<std::string, std::string, std::less<>>> read = read_users(*users);
    if (!read) {
      return Failure{read.error()};
    }
    config.basic_auth_users = std::move(*read);
  }
  return config;
}

// Writes the values in force, not the file's own text: paths appear as they were resolved, and
// client_auth_type and both versions appear even when they come from defaults.
std::string web_config_text(const WebConfig& config) {
  YAML::Emitter out;
  out.SetOutputCharset(YAML::EscapeNonAscii);
  out << YAML::BeginMap;
  if (config.tls) {
    const TlsServerConfig& tls = *config.tls;
    out << YAML::Key << "tls_server_config" << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "cert_file" << YAML::Value << tls.cert_file;
    out << YAML::Key << "key_file" << YAML::Value << tls.key_file;
    out << YAML::Key << "client_auth_type" << YAML::Value
        << std::string(client_auth_name(tls.client_auth));
    if (tls.client_ca_file) {
      out << YAML::Key << "client_ca_file" << YAML::Value << *tls.client_ca_file;
    }
    out << YAML::Key << "min_version" << YAML::Value
        << std::string(tls_version_name(tls.min_version));
    out << YAML::Key << "max_version" << YAML::Value
        << std::string(tls_version_name(tls.max_version));
    out << YAML::EndMap;
  }
  if (!config.basic_auth_users.empty()) {
    out << YAML::Key << "basic_auth_users" << YAML::Value << YAML::BeginMap;
    for (const auto& [user, hash] : config.basic_auth_users) {
      // A fixed text stands for each hash, so the output shows who may log in without giving
      // anything to test passwords against.
      out << YAML::Key << user << YAML::Value << "(hash left out)";
    }
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
  if (config.basic_auth_users.empty() && !config.tls) {
    return "{}\n";
  }
  return std::string(out.c_str()) + "\n";
}

}  // namespace zun3

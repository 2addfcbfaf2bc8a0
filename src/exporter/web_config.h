#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zun3 {

// The web configuration file (--web.config.file) in the format Prometheus'
// exporters share:
//
//   tls_server_config:
//     cert_file: server.pem        # both, or no tls_server_config at all
//     key_file: server.key
//     client_auth_type: RequireAndVerifyClientCert
//     client_ca_file: clients.pem
//     min_version: TLS12           # TLS10 .. TLS13
//     max_version: TLS13
//   basic_auth_users:
//     prometheus: $2b$10$...       # bcrypt: $2a$, $2b$ or $2y$
//
// Every key is honoured or refused: cipher_suites, curve_preferences,
// prefer_server_cipher_suites and http_server_config, whose meaning is Go's
// own, are refused as not supported, any other as unknown. Files are taken
// relative to the configuration's folder and must be regular files that
// can be read when it is loaded. An empty section is an absent one.

enum class ClientAuth : unsigned char {
  no_client_cert,
  request_client_cert,
  require_any_client_cert,
  verify_client_cert_if_given,
  require_and_verify_client_cert,  // also written RequireClientCert
};

enum class TlsVersion : unsigned char { tls10, tls11, tls12, tls13 };

struct TlsServerConfig {
  std::string cert_file;
  std::string key_file;
  ClientAuth client_auth = ClientAuth::no_client_cert;
  // The authorities a client's certificate is checked against: required
  // when client_auth checks one (VerifyClientCertIfGiven,
  // RequireAndVerifyClientCert), refused with NoClientCert, which would
  // ignore it.
  std::optional<std::string> client_ca_file;
  TlsVersion min_version = TlsVersion::tls12;
  TlsVersion max_version = TlsVersion::tls13;
};

struct WebConfig {
  std::optional<TlsServerConfig> tls;  // none: plain http
  // user → bcrypt hash; none: no password asked
  std::map<std::string, std::string, std::less<>> basic_auth_users;
  std::string source;  // the file's path
};

// The file's spellings: "RequireAndVerifyClientCert", "TLS12".
std::string_view client_auth_name(ClientAuth auth);
std::string_view tls_version_name(TlsVersion version);

// Whether `hash` is a bcrypt hash as crypt(3) writes one: "$2a$", "$2b$" or
// "$2y$", a two-digit cost from 04 to 31, '$', then 53 characters of
// bcrypt's base64 (22 of salt, 31 of hash).
bool is_bcrypt_hash(std::string_view hash);

// The web configuration in the file at `path`, or the first thing wrong with
// it as "FILE:LINE: KEY: what" (exporter/yaml_reading.h), never quoting a
// hash.
Result<WebConfig> load_web_config(const std::string& path);

// The web configuration in force as YAML, the hashes left out.
std::string web_config_text(const WebConfig& config);

}  // namespace zun3

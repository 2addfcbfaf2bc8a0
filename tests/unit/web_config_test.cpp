// Cases:
//   load_web_config: every key read, files found from the configuration's
//     folder; the defaults (no client certificate, TLS 1.2 to 1.3); each
//     client_auth_type and its alias; an empty file or empty sections are
//     plain http without passwords
//   refused as FILE:LINE: KEY: what, each: Go's own keys as not supported,
//     other keys as unknown, repeated users, a missing certificate or key,
//     files that cannot be read, unknown names of client_auth_type and TLS
//     versions, client certificates checked against no authority or an
//     authority ignored, versions the wrong way round, users and hashes that
//     are not usable (no hash quoted)
//   is_bcrypt_hash: the three prefixes, costs, lengths and alphabet
//   web_config_text: the configuration in force without its hashes
#include "exporter/web_config.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

const std::string kHash = "$2b$05$c3OreRgj9hakrXKjDxVW4eCAgkAkt3ookcwQmcabviINGTq0ryfFi";

class WebFolder {
 public:
  WebFolder() {
    for (const char* file : {"server.pem", "server.key", "clients.pem"}) {
      dir_.write(file, "-----BEGIN-----\n");
    }
    std::filesystem::create_directory(dir_.path() / "folder");
  }
  std::string folder() const { return dir_.path().string(); }
  std::string write(const std::string& yaml) const { return dir_.write("web.yml", yaml); }

 private:
  e2e::TempDir dir_;
};

TEST(LoadWebConfig, ReadsEveryKey) {
  WebFolder folder;
  std::string path = folder.write(
      "tls_server_config:\n"
      "  cert_file: server.pem\n"
      "  key_file: " +
      folder.folder() +
      "/server.key\n"
      "  client_auth_type: RequireAndVerifyClientCert\n"
      "  client_ca_file: clients.pem\n"
      "  min_version: TLS13\n"
      "  max_version: TLS13\n"
      "basic_auth_users:\n"
      "  prometheus: " +
      kHash + "\n  'grafana agent': '" + kHash + "'\n");
  Result<WebConfig> config = load_web_config(path);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->source, path);
  ASSERT_TRUE(config->tls);
  EXPECT_EQ(config->tls->cert_file, folder.folder() + "/server.pem");
  EXPECT_EQ(config->tls->key_file, folder.folder() + "/server.key");
  EXPECT_EQ(config->tls->client_auth, ClientAuth::require_and_verify_client_cert);
  EXPECT_EQ(config->tls->client_ca_file, folder.folder() + "/clients.pem");
  EXPECT_EQ(config->tls->min_version, TlsVersion::tls13);
  EXPECT_EQ(config->tls->max_version, TlsVersion::tls13);
  EXPECT_EQ(config->basic_auth_users, (std::map<std::string, std::string, std::less<>>{
                                          {"prometheus", kHash}, {"grafana agent", kHash}}));
}

TEST(LoadWebConfig, DefaultsToNoClientCertificateAndTls12To13) {
  WebFolder folder;
  Result<WebConfig> config = load_web_config(
      folder.write("tls_server_config: {cert_file: server.pem, key_file: server.key}\n"));
  ASSERT_TRUE(config) << config.error();
  ASSERT_TRUE(config->tls);
  EXPECT_EQ(config->tls->client_auth, ClientAuth::no_client_cert);
  EXPECT_FALSE(config->tls->client_ca_file);
  EXPECT_EQ(config->tls->min_version, TlsVersion::tls12);
  EXPECT_EQ(config->tls->max_version, TlsVersion::tls13);
  EXPECT_TRUE(config->basic_auth_users.empty());
}

struct PlainCase {
  const char* name;
  std::string yaml;
};

const PlainCase kPlainCases[] = {
    {"EmptyFile", ""},
    {"EmptySections", "tls_server_config:\nbasic_auth_users:\n"},
    {"EmptyUsers", "basic_auth_users: {}\n"},
};

class WebConfigPlain : public testing::TestWithParam<PlainCase> {};

TEST_P(WebConfigPlain, IsPlainHttpWithoutPasswords) {
  WebFolder folder;
  Result<WebConfig> config = load_web_config(folder.write(GetParam().yaml));
  ASSERT_TRUE(config) << config.error();
  EXPECT_FALSE(config->tls);
  EXPECT_TRUE(config->basic_auth_users.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, WebConfigPlain, testing::ValuesIn(kPlainCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AuthCase {
  const char* name;
  std::string type;
  ClientAuth auth;
  std::string shown;  // client_auth_name
};

const AuthCase kAuthCases[] = {
    {"NoClientCert", "NoClientCert", ClientAuth::no_client_cert, "NoClientCert"},
    {"RequestClientCert", "RequestClientCert", ClientAuth::request_client_cert,
     "RequestClientCert"},
    {"RequireAnyClientCert", "RequireAnyClientCert", ClientAuth::require_any_client_cert,
     "RequireAnyClientCert"},
    {"VerifyClientCertIfGiven", "VerifyClientCertIfGiven", ClientAuth::verify_client_cert_if_given,
     "VerifyClientCertIfGiven"},
    {"RequireAndVerifyClientCert", "RequireAndVerifyClientCert",
     ClientAuth::require_and_verify_client_cert, "RequireAndVerifyClientCert"},
    {"RequireClientCertAlias", "RequireClientCert", ClientAuth::require_and_verify_client_cert,
     "RequireAndVerifyClientCert"},
};

class ClientAuthType : public testing::TestWithParam<AuthCase> {};

TEST_P(ClientAuthType, IsReadByItsName) {
  WebFolder folder;
  std::string ca =
      GetParam().auth == ClientAuth::no_client_cert ? "" : ", client_ca_file: clients.pem";
  Result<WebConfig> config = load_web_config(
      folder.write("tls_server_config: {cert_file: server.pem, key_file: server.key, "
                   "client_auth_type: " +
                   GetParam().type + ca + "}\n"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->tls->client_auth, GetParam().auth);
  EXPECT_EQ(client_auth_name(config->tls->client_auth), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Types, ClientAuthType, testing::ValuesIn(kAuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string yaml;
  std::string message;  // after "FILE:"; "{dir}" stands for the folder
};

const std::string kTls = "tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n";
const std::string kBadHash =
    "expected a bcrypt hash: $2a$, $2b$ or $2y$, a cost from 04 to 31, '$' and 53 characters";

const RefusalCase kRefusals[] = {
    {"HttpServerConfig", "http_server_config:\n  http2: false\n",
     "1: http_server_config: not supported"},
    {"CipherSuites", kTls + "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
     "4: tls_server_config.cipher_suites: not supported"},
    {"CurvePreferences", kTls + "  curve_preferences: [X25519]\n",
     "4: tls_server_config.curve_preferences: not supported"},
    {"PreferServerCipherSuites", kTls + "  prefer_server_cipher_suites: true\n",
     "4: tls_server_config.prefer_server_cipher_suites: not supported"},
    {"UnknownTopKey", "basic_auth_user: {}\n",
     "1: basic_auth_user: unknown key (known: tls_server_config, basic_auth_users)"},
    {"UnknownTlsKey", kTls + "  cert: inline\n",
     "4: tls_server_config.cert: unknown key (known: cert_file, key_file, client_auth_type, "
     "client_ca_file, min_version, max_version)"},
    {"RepeatedTlsKey", kTls + "  cert_file: server.pem\n",
     "4: tls_server_config.cert_file: repeated key (first on line 2)"},
    {"RepeatedUser", "basic_auth_users:\n  a: " + kHash + "\n  a: " + kHash + "\n",
     "3: basic_auth_users.a: repeated key (first on line 2)"},
    {"TlsAList", "tls_server_config: [server.pem]\n",
     "1: tls_server_config: expected a mapping, got a list"},
    {"NoCertFile", "tls_server_config:\n  key_file: server.key\n",
     "2: tls_server_config: needs a cert_file"},
    {"NoKeyFile", "tls_server_config:\n  cert_file: server.pem\n",
     "2: tls_server_config: needs a key_file"},
    {"CertFileMissing", "tls_server_config:\n  cert_file: none.pem\n  key_file: server.key\n",
     "2: tls_server_config.cert_file: cannot read {dir}/none.pem: No such file or directory"},
    {"KeyFileFolder", "tls_server_config:\n  cert_file: server.pem\n  key_file: folder\n",
     "3: tls_server_config.key_file: cannot read {dir}/folder: not a regular file"},
    {"ClientCaMissing",
     kTls + "  client_auth_type: VerifyClientCertIfGiven\n  client_ca_file: none.pem\n",
     "5: tls_server_config.client_ca_file: cannot read {dir}/none.pem: No such file or directory"},
    {"ClientAuthUnknown", kTls + "  client_auth_type: Required\n",
     "4: tls_server_config.client_auth_type: expected one of NoClientCert, RequestClientCert, "
     "RequireAnyClientCert, VerifyClientCertIfGiven, RequireAndVerifyClientCert, "
     "RequireClientCert, got 'Required'"},
    {"ClientAuthInOtherCase", kTls + "  client_auth_type: noclientcert\n",
     "4: tls_server_config.client_auth_type: expected one of NoClientCert, RequestClientCert, "
     "RequireAnyClientCert, VerifyClientCertIfGiven, RequireAndVerifyClientCert, "
     "RequireClientCert, got 'noclientcert'"},
    {"VerifyingWithoutAuthorities", kTls + "  client_auth_type: RequireClientCert\n",
     "2: tls_server_config: client_auth_type RequireAndVerifyClientCert needs a client_ca_file "
     "to check client certificates against"},
    {"AuthoritiesIgnored", kTls + "  client_ca_file: clients.pem\n",
     "4: tls_server_config.client_ca_file: is given, but client_auth_type NoClientCert would "
     "ignore it"},
    {"VersionUnknown", kTls + "  min_version: TLS1.2\n",
     "4: tls_server_config.min_version: expected one of TLS10, TLS11, TLS12, TLS13, got "
     "'TLS1.2'"},
    {"VersionsWrongWayRound", kTls + "  min_version: TLS13\n  max_version: TLS12\n",
     "2: tls_server_config: min_version TLS13 is above max_version TLS12"},
    {"DefaultMinAboveMax", kTls + "  max_version: TLS11\n",
     "2: tls_server_config: min_version TLS12 is above max_version TLS11"},
    {"UsersAList", "basic_auth_users: [a]\n",
     "1: basic_auth_users: expected a mapping, got a list"},
    {"UserWithColon", "basic_auth_users:\n  'a:b': " + kHash + "\n",
     "2: basic_auth_users.'a:b': a user's name must have no ':' and no control characters"},
    {"UserEmptyHash", "basic_auth_users:\n  a:\n", "2: basic_auth_users.a: " + kBadHash},
    {"UserPlainPassword", "basic_auth_users:\n  a: s3cret\n", "2: basic_auth_users.a: " + kBadHash},
    {"UserMd5Crypt", "basic_auth_users:\n  a: $1$saltsalt$s3cretHashOfMd5Crypt00\n",
     "2: basic_auth_users.a: " + kBadHash},
    {"UserBcrypt2x", "basic_auth_users:\n  a: $2x" + kHash.substr(3) + "\n",
     "2: basic_auth_users.a: " + kBadHash},
    {"UserHashAList", "basic_auth_users:\n  a: [" + kHash + "]\n",
     "2: basic_auth_users.a: " + kBadHash},
};

class WebConfigRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(WebConfigRefusal, NamesTheFileLineAndKey) {
  WebFolder folder;
  std::string path = folder.write(GetParam().yaml);
  Result<WebConfig> config = load_web_config(path);
  ASSERT_FALSE(config);
  std::string message = GetParam().message;
  if (size_t dir = message.find("{dir}"); dir != std::string::npos) {
    message.replace(dir, 5, folder.folder());
  }
  EXPECT_EQ(config.error(), path + ":" + message);
  EXPECT_EQ(config.error().find("s3cret"), std::string::npos);
  EXPECT_EQ(config.error().find(kHash.substr(7)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, WebConfigRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct HashCase {
  const char* name;
  std::string hash;
  bool bcrypt;
};

const HashCase kHashCases[] = {
    {"Prefix2b", kHash, true},
    {"Prefix2a", "$2a" + kHash.substr(3), true},
    {"Prefix2y", "$2y" + kHash.substr(3), true},
    {"Prefix2x", "$2x" + kHash.substr(3), false},
    {"Prefix2", "$2$" + kHash.substr(3), false},
    {"CostLowest", "$2b$04" + kHash.substr(6), true},
    {"CostHighest", "$2b$31" + kHash.substr(6), true},
    {"CostTooLow", "$2b$03" + kHash.substr(6), false},
    {"CostTooHigh", "$2b$32" + kHash.substr(6), false},
    {"CostOneDigit", "$2b$5$" + kHash.substr(7) + "x", false},
    {"OneShort", kHash.substr(0, 59), false},
    {"OneLong", kHash + "x", false},
    {"OutsideAlphabet", kHash.substr(0, 59) + "+", false},
    {"Blank", kHash.substr(0, 59) + " ", false},
    {"Empty", "", false},
};

class BcryptHash : public testing::TestWithParam<HashCase> {};

TEST_P(BcryptHash, IsRecognised) {
  EXPECT_EQ(is_bcrypt_hash(GetParam().hash), GetParam().bcrypt);
}

INSTANTIATE_TEST_SUITE_P(Hashes, BcryptHash, testing::ValuesIn(kHashCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebConfigText, ShowsTheConfigurationWithoutHashes) {
  WebFolder folder;
  Result<WebConfig> config = load_web_config(
      folder.write(kTls +
                   "  client_auth_type: RequireClientCert\n  client_ca_file: clients.pem\n"
                   "basic_auth_users:\n  prometheus: " +
                   kHash + "\n"));
  ASSERT_TRUE(config) << config.error();
  std::string dir = folder.folder();
  EXPECT_EQ(web_config_text(*config),
            "tls_server_config:\n"
            "  cert_file: " +
                dir +
                "/server.pem\n"
                "  key_file: " +
                dir +
                "/server.key\n"
                "  client_auth_type: RequireAndVerifyClientCert\n"
                "  client_ca_file: " +
                dir +
                "/clients.pem\n"
                "  min_version: TLS12\n"
                "  max_version: TLS13\n"
                "basic_auth_users:\n"
                "  prometheus: (hash left out)\n");
}

TEST(WebConfigText, ShowsAnEmptyConfigurationAsAnEmptyMapping) {
  WebFolder folder;
  Result<WebConfig> config = load_web_config(folder.write(""));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(web_config_text(*config), "{}\n");
}

}  // namespace
}  // namespace zun3

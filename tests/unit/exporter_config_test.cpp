// Cases:
//   load_exporter_config: a full file read (modules, files found from the
//     configuration's folder, the password read from its file, the targets);
//     an empty file and empty sections give the built-in default module and
//     no lists; a file's own default module replaces the built-in one
//   refused as FILE:LINE: KEY: what, each: unknown and repeated keys at every
//     level, seconds that are not positive numbers, module names, files that
//     cannot be read, credentials incomplete or unusable, password files of
//     more than one line or none, list entries (on the entry's own line),
//     empty lists written as nothing; no refusal quotes the password
//   config_text: the configuration in force as YAML, without the password,
//     read back to the same configuration
#include "exporter/exporter_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

constexpr char kPassword[] = "s3cret-daemon";

// A configuration's folder: the file under test, a CA bundle and password
// files beside it.
class ConfigFolder {
 public:
  ConfigFolder() {
    dir_.write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    dir_.write("daemon.pass", std::string(kPassword) + "\n");
    dir_.write("crlf.pass", std::string(kPassword) + "\r\n");
    dir_.write("bare.pass", kPassword);
    dir_.write("empty.pass", "\n");
    dir_.write("two-lines.pass", std::string(kPassword) + "\nsecond\n");
    std::filesystem::create_directory(dir_.path() / "folder");
  }
  std::string folder() const { return dir_.path().string(); }
  std::string write(const std::string& yaml) const { return dir_.write("exporter.yml", yaml); }

 private:
  e2e::TempDir dir_;
};

TEST(LoadExporterConfig, ReadsEveryKey) {
  ConfigFolder folder;
  std::string path = folder.write(R"(modules:
  default:
    timeout: 2.5
  fleet:
    timeout: 1e-1
    deadline: 4
    ca_file: ca.pem
    basic_auth:
      username: prober
      password_file: daemon.pass
targets:
  urls: ['https://*.zun3.internal/', 'http://10.0.0.5:9095/']
  networks:
    - 10.0.0.0/8
)");
  Result<ExporterConfig> config = load_exporter_config(path);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->source, path);
  ASSERT_EQ(config->modules.size(), 2u);
  const ProbeModule& default_module = config->modules.at("default");
  EXPECT_EQ(default_module.name, "default");
  EXPECT_EQ(default_module.timeout, 2.5);
  EXPECT_EQ(default_module.deadline, 9.5);
  EXPECT_FALSE(default_module.ca_file);
  EXPECT_FALSE(default_module.basic_auth);
  const ProbeModule& fleet = config->modules.at("fleet");
  EXPECT_EQ(fleet.name, "fleet");
  EXPECT_EQ(fleet.timeout, 0.1);
  EXPECT_EQ(fleet.deadline, 4);
  EXPECT_EQ(fleet.ca_file, folder.folder() + "/ca.pem");
  ASSERT_TRUE(fleet.basic_auth);
  EXPECT_EQ(fleet.basic_auth->username, "prober");
  EXPECT_EQ(fleet.basic_auth->password, kPassword);
  EXPECT_EQ(fleet.basic_auth->password_file, folder.folder() + "/daemon.pass");
  ASSERT_TRUE(config->targets.has_urls());
  ASSERT_TRUE(config->targets.has_networks());
  EXPECT_EQ(*config->targets.urls(),
            (std::vector<std::string>{"https://*.zun3.internal/", "http://10.0.0.5:9095/"}));
  EXPECT_EQ(*config->targets.networks(), std::vector<std::string>{"10.0.0.0/8"});
  EXPECT_EQ(config->targets.refusal("https://a.zun3.internal/"), std::nullopt);
  EXPECT_TRUE(config->targets.refusal("https://a.zun3.internal.evil/"));
}

struct DefaultsCase {
  const char* name;
  std::string yaml;
};

const DefaultsCase kDefaultsCases[] = {
    {"EmptyFile", ""},
    {"CommentsOnly", "# nothing configured\n"},
    {"EmptySections", "modules:\ntargets:\n"},
    {"EmptyMappings", "modules: {}\ntargets: {}\n"},
};

class ConfigDefaults : public testing::TestWithParam<DefaultsCase> {};

TEST_P(ConfigDefaults, BuildTheDefaultModuleAndNoLists) {
  ConfigFolder folder;
  Result<ExporterConfig> config = load_exporter_config(folder.write(GetParam().yaml));
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(config->modules.size(), 1u);
  const ProbeModule& module = config->modules.at("default");
  EXPECT_EQ(module.name, "default");
  EXPECT_EQ(module.timeout, 5);
  EXPECT_EQ(module.deadline, 9.5);
  EXPECT_FALSE(module.ca_file);
  EXPECT_FALSE(module.basic_auth);
  EXPECT_FALSE(config->targets.has_urls());
  EXPECT_FALSE(config->targets.has_networks());
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigDefaults, testing::ValuesIn(kDefaultsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadExporterConfig, ModuleWithNothingSetTakesTheDefaultsAndInfinityIsATimeout) {
  ConfigFolder folder;
  Result<ExporterConfig> config =
      load_exporter_config(folder.write("modules:\n  slow:\n  forever: {timeout: inf}\n"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->modules.size(), 3u);
  EXPECT_EQ(config->modules.at("slow").timeout, 5);
  EXPECT_EQ(config->modules.at("slow").deadline, 9.5);
  EXPECT_TRUE(std::isinf(config->modules.at("forever").timeout));
}

TEST(LoadExporterConfig, PasswordLosesOnlyItsLineEnding) {
  ConfigFolder folder;
  for (const char* file : {"daemon.pass", "crlf.pass", "bare.pass"}) {
    Result<ExporterConfig> config = load_exporter_config(folder.write(
        "modules:\n  m:\n    basic_auth: {username: u, password_file: " + std::string(file) +
        "}\n"));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->modules.at("m").basic_auth->password, kPassword) << file;
  }
}

struct RefusalCase {
  const char* name;
  std::string yaml;
  std::string message;  // after "FILE:"; "{dir}" stands for the folder
};

const RefusalCase kRefusals[] = {
    {"UnknownTopKey", "modules: {}\nmodule: {}\n",
     "2: module: unknown key (known: modules, targets)"},
    {"RepeatedTopKey", "targets: {}\nmodules: {}\ntargets: {}\n",
     "3: targets: repeated key (first on line 1)"},
    {"RepeatedModule", "modules:\n  a: {}\n  b: {}\n  a: {}\n",
     "4: modules.a: repeated key (first on line 2)"},
    {"UnknownModuleKey", "modules:\n  a:\n    timout: 5\n",
     "3: modules.a.timout: unknown key (known: timeout, deadline, ca_file, basic_auth)"},
    {"RepeatedModuleKey", "modules:\n  a:\n    timeout: 5\n    timeout: 6\n",
     "4: modules.a.timeout: repeated key (first on line 3)"},
    {"ModulesAList", "modules: [a]\n", "1: modules: expected a mapping, got a list"},
    {"ModuleAText", "modules:\n  a: fast\n", "2: modules.a: expected a mapping, got 'fast'"},
    {"ModuleNameBad", "modules:\n  'a b': {}\n",
     "2: modules.'a b': a module's name must be 1 to 64 letters, digits, '_', '-' and '.'"},
    {"ModuleNameTooLong", "modules:\n  " + std::string(65, 'm') + ": {}\n",
     "2: modules." + std::string(65, 'm') +
         ": a module's name must be 1 to 64 letters, digits, '_', '-' and '.'"},
    {"TimeoutWithUnit", "modules:\n  a: {timeout: 5s}\n",
     "2: modules.a.timeout: expected a number of seconds, got '5s'"},
    {"TimeoutZero", "modules:\n  a: {timeout: 0}\n",
     "2: modules.a.timeout: a timeout must be more than zero seconds, got '0'"},
    {"TimeoutNegative", "modules:\n  a: {timeout: -1}\n",
     "2: modules.a.timeout: a timeout must be more than zero seconds, got '-1'"},
    {"TimeoutNotANumber", "modules:\n  a: {timeout: nan}\n",
     "2: modules.a.timeout: a timeout must be more than zero seconds, got 'nan'"},
    {"TimeoutEmpty", "modules:\n  a:\n    timeout:\n",
     "3: modules.a.timeout: expected a number of seconds, got nothing"},
    {"DeadlineZero", "modules:\n  a: {deadline: 0.0}\n",
     "2: modules.a.deadline: a deadline must be more than zero seconds, got '0.0'"},
    {"DeadlineAList", "modules:\n  a: {deadline: [1]}\n",
     "2: modules.a.deadline: expected a number of seconds, got a list"},
    {"CaFileMissing", "modules:\n  a: {ca_file: none.pem}\n",
     "2: modules.a.ca_file: cannot read {dir}/none.pem: No such file or directory"},
    {"CaFileFolder", "modules:\n  a: {ca_file: folder}\n",
     "2: modules.a.ca_file: cannot read {dir}/folder: not a regular file"},
    {"CaFileEmptyName", "modules:\n  a: {ca_file: ''}\n",
     "2: modules.a.ca_file: expected a file name, got ''"},
    {"BasicAuthNoUsername", "modules:\n  a:\n    basic_auth: {password_file: daemon.pass}\n",
     "3: modules.a.basic_auth: needs a username"},
    {"BasicAuthNoPasswordFile", "modules:\n  a:\n    basic_auth: {username: u}\n",
     "3: modules.a.basic_auth: needs a password_file"},
    {"BasicAuthInlinePassword",
     "modules:\n  a:\n    basic_auth: {username: u, password: s3cret-daemon}\n",
     "3: modules.a.basic_auth.password: unknown key (known: username, password_file)"},
    {"UsernameWithColon",
     "modules:\n  a:\n    basic_auth: {username: 'u:v', password_file: daemon.pass}\n",
     "3: modules.a.basic_auth.username: must be a name without ':' or control characters, got "
     "'u:v'"},
    {"UsernameEmpty",
     "modules:\n  a:\n    basic_auth: {username: '', password_file: daemon.pass}\n",
     "3: modules.a.basic_auth.username: must be a name without ':' or control characters, got "
     "''"},
    {"PasswordFileMissing", "modules:\n  a:\n    basic_auth: {username: u, password_file: x}\n",
     "3: modules.a.basic_auth.password_file: cannot read {dir}/x: No such file or directory"},
    {"PasswordFileEmpty",
     "modules:\n  a:\n    basic_auth: {username: u, password_file: empty.pass}\n",
     "3: modules.a.basic_auth.password_file: {dir}/empty.pass holds no password"},
    {"PasswordFileTwoLines",
     "modules:\n  a:\n    basic_auth: {username: u, password_file: two-lines.pass}\n",
     "3: modules.a.basic_auth.password_file: {dir}/two-lines.pass must hold one line, the "
     "password, without control characters"},
    {"UnknownTargetKey", "targets:\n  url: []\n",
     "2: targets.url: unknown key (known: urls, networks)"},
    {"UrlsEmptyValue", "targets:\n  urls:\n  networks: []\n",
     "2: targets.urls: expected a list, got nothing (an empty list, [], allows nothing)"},
    {"NetworksAText", "targets:\n  networks: 10.0.0.0/8\n",
     "2: targets.networks: expected a list, got '10.0.0.0/8'"},
    {"UrlEntryBad", "targets:\n  urls:\n    - https://zun3.internal/\n    - ftp://zun3.internal/\n",
     "4: targets.urls[1]: URL prefix 'ftp://zun3.internal/' has a scheme other than http and "
     "https"},
    {"UrlEntryWithPassword", "targets:\n  urls:\n    - https://u:s3cret-daemon@zun3.internal/\n",
     "3: targets.urls[0]: URL prefix 'https://u:***@zun3.internal/' carries credentials"},
    {"UrlEntryAList", "targets:\n  urls:\n    - [https://zun3.internal/]\n",
     "3: targets.urls[0]: expected a string, got a list"},
    {"NetworkEntryBad", "targets:\n  networks:\n    - 10.0.0.0/8\n\n    - 10.0.0.1/8\n",
     "5: targets.networks[1]: network '10.0.0.1/8': bits are set past the prefix length: the "
     "network is 10.0.0.0/8"},
};

class ConfigRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ConfigRefusal, NamesTheFileLineAndKey) {
  ConfigFolder folder;
  std::string path = folder.write(GetParam().yaml);
  Result<ExporterConfig> config = load_exporter_config(path);
  ASSERT_FALSE(config);
  std::string message = GetParam().message;
  if (size_t dir = message.find("{dir}"); dir != std::string::npos) {
    message.replace(dir, 5, folder.folder());
  }
  EXPECT_EQ(config.error(), path + ":" + message);
  EXPECT_EQ(config.error().find(kPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadExporterConfig, RefusesAMissingFile) {
  ConfigFolder folder;
  std::string path = folder.folder() + "/none.yml";
  Result<ExporterConfig> config = load_exporter_config(path);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "cannot read " + path + ": No such file or directory");
}

constexpr char kFullConfig[] = R"(modules:
  fleet:
    timeout: 0.25
    deadline: 4
    ca_file: ca.pem
    basic_auth: {username: prober, password_file: daemon.pass}
targets:
  urls: ['https://*.zun3.internal/']
  networks: [10.0.0.0/8, 'fd00::/8']
)";

TEST(ConfigText, ShowsTheConfigurationInForceWithoutThePassword) {
  ConfigFolder folder;
  Result<ExporterConfig> config = load_exporter_config(folder.write(kFullConfig));
  ASSERT_TRUE(config) << config.error();
  std::string dir = folder.folder();
  EXPECT_EQ(config_text(*config),
            "modules:\n"
            "  default:\n"
            "    timeout: 5.0\n"
            "    deadline: 9.5\n"
            "  fleet:\n"
            "    timeout: 0.25\n"
            "    deadline: 4.0\n"
            "    ca_file: " +
                dir +
                "/ca.pem\n"
                "    basic_auth:\n"
                "      username: prober\n"
                "      password_file: " +
                dir +
                "/daemon.pass\n"
                "targets:\n"
                "  urls:\n"
                "    - https://*.zun3.internal/\n"
                "  networks:\n"
                "    - 10.0.0.0/8\n"
                "    - fd00::/8\n");
  EXPECT_EQ(config_text(*config).find(kPassword), std::string::npos);
}

TEST(ConfigText, ReadsBackToTheSameConfiguration) {
  ConfigFolder folder;
  Result<ExporterConfig> config = load_exporter_config(folder.write(kFullConfig));
  ASSERT_TRUE(config) << config.error();
  std::string text = config_text(*config);
  Result<ExporterConfig> again = load_exporter_config(folder.write(text));
  ASSERT_TRUE(again) << again.error() << "\n" << text;
  EXPECT_EQ(config_text(*again), text);
  const ProbeModule& fleet = again->modules.at("fleet");
  EXPECT_EQ(fleet.timeout, 0.25);
  EXPECT_EQ(fleet.basic_auth->password, kPassword);
  EXPECT_EQ(again->targets.refusal("https://a.zun3.internal/"), std::nullopt);
}

TEST(ConfigText, ShowsNoTargetsWhenThereAreNoListsAndEmptyListsAsSuch) {
  ConfigFolder folder;
  Result<ExporterConfig> none = load_exporter_config(folder.write(""));
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(config_text(*none), "modules:\n  default:\n    timeout: 5.0\n    deadline: 9.5\n");
  Result<ExporterConfig> empty = load_exporter_config(folder.write("targets: {urls: []}\n"));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(
      config_text(*empty),
      "modules:\n  default:\n    timeout: 5.0\n    deadline: 9.5\ntargets:\n  urls:\n    []\n");
}

}  // namespace
}  // namespace zun3

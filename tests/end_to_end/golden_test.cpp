// The writer's file and the plugin's output for every scenario of the fake
// daemon, each compared whole with its golden file in tests/golden, times
// and the port masked. ZUN3_UPDATE_GOLDEN=1 writes the golden files anew from
// the run; the diff then shows what a change did to every output.
//
// Cases: each scenario the fake daemon's --help lists, and that list against
// the golden files there are (a scenario without its goldens, or goldens of
// a scenario that is gone, fail).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/fake_daemon_child.h"
#include "support/golden.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

namespace fs = std::filesystem;

void compare_with_golden(const std::string& path, const std::string& actual) {
  if (updating_goldens()) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; ZUN3_UPDATE_GOLDEN=1 writes it";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str()) << "differs from " << path;
}

std::string case_name(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  bool upper = true;
  for (char c : info.param) {
    if (c == '-') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, WriterFile) {
  FakeDaemon daemon(GetParam(), golden_daemon_arguments(GetParam()));
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  const std::string output = (dir.path() / "zun3.prom").string();
  RunResult run = run_program(
      TEXTFILE_BIN, "zun3-doctor-textfile",
      {"--base-url", daemon.url(), "--timeout", "0.5", "--deadline", "5", "--output", output}, 60);
  ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 2) << run.err;
  std::ifstream in(output, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  compare_with_golden(golden_path("textfile", GetParam()),
                      masked_exposition(file.str(), daemon.port()));
}

TEST_P(Golden, PluginOutput) {
  FakeDaemon daemon(GetParam(), golden_daemon_arguments(GetParam()));
  ASSERT_TRUE(daemon.ok());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", {"-u", daemon.url(), "-t", "2"}, 60);
  compare_with_golden(golden_path("plugin", GetParam()),
                      "exit " + std::to_string(run.exit_code) + "\n" +
                          masked_plugin_output(run.out, daemon.port()));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, testing::ValuesIn(fake_daemon_scenarios()), case_name);

TEST(GoldenFiles, OnePerScenario) {
  if (updating_goldens()) {
    GTEST_SKIP() << "writing the golden files";
  }
  const std::vector<std::string> scenarios = fake_daemon_scenarios();
  ASSERT_FALSE(scenarios.empty());
  for (const char* kind : {"textfile", "plugin"}) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(std::string(GOLDEN_DIR) + "/" + kind)) {
      files.insert(entry.path().stem().string());
    }
    EXPECT_EQ(files, std::set<std::string>(scenarios.begin(), scenarios.end())) << kind;
  }
}

}  // namespace
}  // namespace zun3::e2e

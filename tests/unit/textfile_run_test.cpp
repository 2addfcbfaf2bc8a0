// Cases, each the textfile writer's whole run in a child of the test,
// against a loopback port that refuses connections:
//   a usage error: the usage status of its own, no file written
//   --help or --version to a full disk: status 1, one line
//   a daemon down: status 2, the file written, nothing said
//   an output folder that does not exist: status 1, one line naming it
#include "textfile/textfile_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/in_child.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace zun3 {
namespace {

using e2e::RefusingPort;

struct TextfileRunCase {
  const char* name;
  std::vector<std::string> arguments;  // "{url}" and "{dir}" stand for the port's and a folder's
  const char* stdout_path;             // null: a pipe
  int status;
  std::string err;  // all of standard error, "{dir}" standing for the folder
  bool written;     // {dir}/zun3.prom
};

const TextfileRunCase kCases[] = {
    {"UsageErrorHasItsOwnStatus",
     {"--output", "{dir}/zun3.prom", "--bogus"},
     nullptr,
     kTextfileUsageStatus,
     "usage: zun3-doctor-textfile [-h] [--version] [--base-url BASE_URL] [--timeout TIMEOUT] "
     "[--deadline SECONDS] [--output FILE]\n"
     "zun3-doctor-textfile: error: unrecognized or ambiguous option: --bogus\n",
     false},
    {"HelpOnAFullDiskIsStatus1",
     {"--help"},
     "/dev/full",
     1,
     "zun3-doctor-textfile: error: cannot write to standard output\n",
     false},
    {"VersionOnAFullDiskIsStatus1",
     {"--version"},
     "/dev/full",
     1,
     "zun3-doctor-textfile: error: cannot write to standard output\n",
     false},
    {"DaemonDownIsStatus2AndWritten",
     {"--base-url", "{url}", "--output", "{dir}/zun3.prom"},
     nullptr,
     2,
     "",
     true},
    {"MissingOutputFolderIsStatus1",
     {"--base-url", "{url}", "--output", "{dir}/missing/zun3.prom"},
     nullptr,
     1,
     "zun3-doctor-textfile: error: cannot create a temporary file in {dir}/missing/: No such "
     "file or directory\n",
     false},
};

std::string with_places(std::string text, const std::string& url, const std::string& dir) {
  for (const auto& [place, value] : {std::pair{"{url}", url}, std::pair{"{dir}", dir}}) {
    for (size_t at; (at = text.find(place)) != std::string::npos;) {
      text.replace(at, std::string_view(place).size(), value);
    }
  }
  return text;
}

void PrintTo(const TextfileRunCase& c, std::ostream* os) {
  *os << c.name;
}

class TextfileRun : public testing::TestWithParam<TextfileRunCase> {};

TEST_P(TextfileRun, EndsWithItsStatusAndFile) {
  const TextfileRunCase& c = GetParam();
  RefusingPort port;
  e2e::TempDir dir;
  std::vector<std::string> argv = {"zun3-doctor-textfile"};
  for (const std::string& arg : c.arguments) {
    argv.push_back(with_places(arg, port.url(), dir.path().string()));
  }

  ChildEnd end = run_in_child([&argv] { return run_textfile(argv); }, c.stdout_path);

  EXPECT_EQ(end.status, c.status) << end.err;
  EXPECT_EQ(end.err, with_places(c.err, port.url(), dir.path().string()));
  if (c.stdout_path == nullptr) {
    EXPECT_EQ(end.out, "");
  }
  std::filesystem::path file = dir.path() / "zun3.prom";
  ASSERT_EQ(std::filesystem::exists(file), c.written);
  if (c.written) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_NE(text.str().find("check=\"/status\",state=\"FAIL\"} 1\n"), std::string::npos)
        << text.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextfileRun, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3

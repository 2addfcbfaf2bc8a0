// Cases:
//   - a new file gets the bytes and mode 0644 whatever the umask, and no
//     temporary file stays beside it
//   - an existing file is replaced, not rewritten: a hard link to it keeps the
//     old bytes
//   - a bare file name is written in the working folder
//   - failures leave no temporary file and name the file: the folder is
//     missing, the target is a folder, the name is empty, a write fails
//     (file size limit)
#include "common/atomic_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

namespace fs = std::filesystem;
using e2e::TempDir;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFile, WritesANewFileReadableByAll) {
  TempDir dir;
  std::string file = (dir.path() / "zun3_doctor.prom").string();
  mode_t old_mask = ::umask(077);
  Result<void> written = replace_file(file, "a 1\n");
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read(file), "a 1\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplaceFile, ReplacesTheOldFileByRenaming) {
  TempDir dir;
  std::string file = dir.write("m.prom", "old\n");
  fs::create_hard_link(file, dir.path() / "link");
  Result<void> written = replace_file(file, "new\n");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read(file), "new\n");
  EXPECT_EQ(read(dir.path() / "link"), "old\n");
  EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(ReplaceFile, BareNameGoesToTheWorkingFolder) {
  TempDir dir;
  fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  Result<void> written = replace_file("here.prom", "x\n");
  fs::current_path(old_cwd);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read(dir.path() / "here.prom"), "x\n");
  EXPECT_EQ(entries(dir.path()), 1u);
}

struct FailureCase {
  const char* name;
  std::string relative;  // under the test's folder
  std::string message;   // part of the failure's text
};

class ReplaceFileFails : public testing::TestWithParam<FailureCase> {};

TEST_P(ReplaceFileFails, LeavesNothingBehind) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  std::string path = (dir.path() / GetParam().relative).string();
  Result<void> written = replace_file(path, "bytes\n");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find(GetParam().message), std::string::npos) << written.error();
  EXPECT_EQ(written.error().find('\n'), std::string::npos);
  EXPECT_EQ(entries(dir.path()), 1u);
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

// clang-format off
const FailureCase kFailureCases[] = {
    {"MissingFolder", "absent/m.prom", "/absent/: No such file or directory"},
    {"TargetIsAFolder", "folder", "folder: Is a directory"},
    {"EmptyName", "folder/", "not a file name"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceFileFails, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceFileFails, AFailedWriteRemovesTheTemporaryFile) {
  TempDir dir;
  std::string file = dir.write("m.prom", "old\n");
  // Past the size limit a write fails with EFBIG instead of raising SIGXFSZ.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  Result<void> written = replace_file(file, "longer than four bytes\n");
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot write"), std::string::npos) << written.error();
  EXPECT_NE(written.error().find("File too large"), std::string::npos) << written.error();
  EXPECT_EQ(read(file), "old\n");
  EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
}  // namespace zun3

// Cases:
//   read_regular_file: a file's bytes read whole, NUL bytes included, up to
//     its bound; refused with "cannot read PATH: WHY": a missing file, a
//     folder, a FIFO (at once, without waiting for a writer), a file past
//     its bound, a file without read permission
//   check_regular_file: the same refusals, without reading
//   path_beside: relative paths taken from the file's folder
#include "exporter/config_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

using namespace std::string_literals;

// The bound passed is exactly the file's size, 4 + 200000 = 200004 bytes, so a file that just
// fills its bound must still be read.
TEST(ReadRegularFile, ReadsTheWholeFile) {
  e2e::TempDir dir;
  // The s suffix keeps all four bytes of the literal. As a plain C string it would end at the NUL
  // and add only "a".
  std::string bytes = "a\0b\n"s + std::string(200000, 'x');
  std::string path = dir.write("f", bytes);
  Result<std::string> read = read_regular_file(path, bytes.size());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, bytes);
}

// What the file at PATH (in a fresh folder) is made as.
enum class Made { missing, folder, fifo, unreadable };

struct RefusalCase {
  const char* name;
  Made made;
  // The text expected after "cannot read PATH: ". The missing and unreadable cases carry the
  // system's own error text, the folder and the FIFO a fixed wording.
  std::string why;
};

const RefusalCase kRefusals[] = {
    {"Missing", Made::missing, "No such file or directory"},
    {"Folder", Made::folder, "not a regular file"},
    {"Fifo", Made::fifo, "not a regular file"},
    {"Unreadable", Made::unreadable, "Permission denied"},
};

class RegularFileRefusal : public testing::TestWithParam<RefusalCase> {
 protected:
  // Puts at most one entry, named f, into the test's folder and returns its path. For
  // Made::missing the path is returned with nothing behind it.
  std::string make(const e2e::TempDir& dir) {
    std::string path = (dir.path() / "f").string();
    switch (GetParam().made) {
      case Made::missing: break;
      case Made::folder: mkdir(path.c_str(), 0700); break;
      // Nothing here opens the FIFO for writing, so a reader that blocked in open would hang this
      // case instead of failing it.
      case Made::fifo: mkfifo(path.c_str(), 0600); break;
      case Made::unreadable:
        // The file is written before its mode is cleared, since chmod needs an existing file.
        dir.write("f", "secret");
        chmod(path.c_str(), 0);
        break;
    }
    return path;
  }
};

TEST_P(RegularFileRefusal, ReadIsRefusedWithTheReason) {
  // Permission checks go by the effective user, and for root mode 0 does not stop a read, so the
  // expected refusal would not come.
  if (GetParam().made == Made::unreadable && geteuid() == 0) {
    GTEST_SKIP() << "root reads a file without read permission";
  }
  e2e::TempDir dir;
  std::string path = make(dir);
  // "secret" is 6 bytes, below the bound of 10, so size cannot be the reason for the refusal.
  Result<std::string> read = read_regular_file(path, 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "cannot read " + path + ": " + GetParam().why);
}

TEST_P(RegularFileRefusal, CheckIsRefusedWithTheReason) {
  if (GetParam().made == Made::unreadable && geteuid() == 0) {
    GTEST_SKIP() << "root reads a file without read permission";
  }
  e2e::TempDir dir;
  std::string path = make(dir);
  Result<void> checked = check_regular_file(path);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "cannot read " + path + ": " + GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(Files, RegularFileRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRegularFile, RefusesAFilePastItsBound) {
  e2e::TempDir dir;
  std::string path = dir.write("f", std::string(11, 'x'));
  // The bound is inclusive: 11 bytes pass a bound of 11 and fail one of 10.
  EXPECT_TRUE(read_regular_file(path, 11));
  Result<std::string> read = read_regular_file(path, 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "cannot read " + path + ": larger than 10 bytes");
}

TEST(CheckRegularFile, AcceptsAFileWithoutReadingIt) {
  e2e::TempDir dir;
  EXPECT_TRUE(check_regular_file(dir.write("f", std::string(100, 'x'))));
}

struct BesideCase {
  const char* name;
  std::string from;
  std::string path;
  std::string beside;
};

// When the file's own path has no folder part, the relative path comes back as it was, without a
// "./" in front.
const BesideCase kBesideCases[] = {
    {"RelativeFromFolder", "/etc/zun3-doctor/exporter.yml", "ca.pem", "/etc/zun3-doctor/ca.pem"},
    {"RelativeWithFolders", "/etc/zun3-doctor/exporter.yml", "tls/ca.pem",
     "/etc/zun3-doctor/tls/ca.pem"},
    {"AbsoluteUnchanged", "/etc/zun3-doctor/exporter.yml", "/srv/ca.pem", "/srv/ca.pem"},
    {"FileInWorkingFolder", "exporter.yml", "ca.pem", "ca.pem"},
    {"RelativeFile", "conf/exporter.yml", "ca.pem", "conf/ca.pem"},
};

class PathBeside : public testing::TestWithParam<BesideCase> {};

TEST_P(PathBeside, TakesRelativePathsFromTheFilesFolder) {
  EXPECT_EQ(path_beside(GetParam().from, GetParam().path), GetParam().beside);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathBeside, testing::ValuesIn(kBesideCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3

// Cases: what open_regular_file makes of a regular file (open, its size), a
// missing one (not open, with open()'s error), a directory and a FIFO with
// no writer (refused, and the FIFO without blocking); the descriptor it
// gives is close-on-exec and closed with its owner.
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

using e2e::TempDir;

struct OpenCase {
  const char* name;
  // Makes the path in `dir`.
  std::function<std::string(TempDir& dir)> make;
  bool refused;    // "not a regular file"
  bool open;       // a descriptor was given
  int open_error;  // when none was
  std::int64_t size;
};

const OpenCase kOpenCases[] = {
    {"RegularFile", [](TempDir& dir) { return dir.write("bundle.pem", "twelve bytes"); }, false,
     true, 0, 12},
    {"EmptyFile", [](TempDir& dir) { return dir.write("empty.pem", ""); }, false, true, 0, 0},
    {"MissingFile", [](TempDir& dir) { return (dir.path() / "absent.pem").string(); }, false, false,
     ENOENT, 0},
    {"Directory", [](TempDir& dir) { return dir.path().string(); }, true, false, 0, 0},
    // Opened for reading with no writer, a FIFO would block without
    // O_NONBLOCK: the test would hang there.
    {"Fifo",
     [](TempDir& dir) {
       std::string path = (dir.path() / "fifo").string();
       EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
       return path;
     },
     true, false, 0, 0},
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenRegularFile : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenRegularFile, OpensOnlyARegularFile) {
  const OpenCase& c = GetParam();
  TempDir dir;
  Result<RegularFile> file = open_regular_file(c.make(dir));
  if (c.refused) {
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "not a regular file");
    return;
  }
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->descriptor.is_open(), c.open);
  EXPECT_EQ(file->open_error, c.open_error);
  EXPECT_EQ(file->size, c.size);
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenRegularFile, testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenRegularFile, DescriptorIsCloseOnExecAndClosedWithItsOwner) {
  TempDir dir;
  std::string path = dir.write("bundle.pem", "x");
  int fd = -1;
  {
    Result<RegularFile> file = open_regular_file(path);
    ASSERT_TRUE(file) << file.error();
    fd = file->descriptor.get();
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    // Moved, it is still open, and closed once.
    FileDescriptor kept = std::move(file->descriptor);
    EXPECT_FALSE(file->descriptor.is_open());
    EXPECT_EQ(kept.get(), fd);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(OpenRegularFile, ReleasedDescriptorStaysOpen) {
  TempDir dir;
  std::string path = dir.write("bundle.pem", "x");
  int fd = -1;
  {
    Result<RegularFile> file = open_regular_file(path);
    ASSERT_TRUE(file) << file.error();
    fd = file->descriptor.release();
    EXPECT_FALSE(file->descriptor.is_open());
  }
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  close(fd);
}

}  // namespace
}  // namespace zun3

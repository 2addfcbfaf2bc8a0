// Cases: a trust file opened and read through its BIO whole; a file that is
// not there (a null BIO) and a FIFO (refused, without blocking); and the
// reading stopped by its limit, at the first read or between two.
#include "probe/tls/trust_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

using e2e::TempDir;
using Clock = ReadLimit::Clock;

// Everything the BIO gives until it ends or fails.
std::string read_all(BIO* bio) {
  std::string text;
  char buffer[4096];
  for (int n; (n = BIO_read(bio, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Lines of PEM-like text, `bytes` long, each line telling its place.
std::string lines_of(size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line) {
    text += "line " + std::to_string(line) + " of a trust file\n";
  }
  text.resize(bytes);
  return text;
}

TEST(OpenTrustFile, ReadsTheWholeFileAndItsSize) {
  TempDir dir;
  const std::string text = lines_of(300 * 1024);
  std::string path = dir.write("bundle.pem", text);
  Result<TrustFile> file = open_trust_file(path);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->bio);
  EXPECT_EQ(file->size, static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(read_all(file->bio.get()), text);
}

TEST(OpenTrustFile, AFileThatIsNotThereHasNoBio) {
  TempDir dir;
  Result<TrustFile> file = open_trust_file((dir.path() / "absent.pem").string());
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->bio);
}

TEST(OpenTrustFile, AFifoIsRefusedWithoutBlocking) {
  TempDir dir;
  std::string path = (dir.path() / "fifo.pem").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Result<TrustFile> file = open_trust_file(path);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "it is not a regular file");
}

TEST(OpenTrustFileLimit, AReachedLimitStopsTheFirstRead) {
  TempDir dir;
  std::string path = dir.write("bundle.pem", lines_of(1000));
  ReadLimit limit(Clock::now() - std::chrono::seconds(1), std::nullopt);
  Result<TrustFile> file = open_trust_file(path, &limit, "the trust bundle " + path);
  ASSERT_TRUE(file && file->bio);
  EXPECT_EQ(read_all(file->bio.get()), "");
  EXPECT_EQ(limit.stop(), ReadLimit::Stop::deadline);
  EXPECT_EQ(limit.file(), "the trust bundle " + path);
}

// A wait that ends while the file is read stops it there: what came before
// stays read, nothing after it is.
TEST(OpenTrustFileLimit, AWaitEndingMidFileStopsTheRest) {
  TempDir dir;
  const std::string text = lines_of(1024 * 1024);
  std::string path = dir.write("bundle.pem", text);
  ReadLimit limit(std::nullopt, Clock::now() + std::chrono::milliseconds(300));
  Result<TrustFile> file = open_trust_file(path, &limit, "the trust bundle " + path);
  ASSERT_TRUE(file && file->bio);
  char first[100];
  int n = BIO_read(file->bio.get(), first, sizeof first);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  std::string rest = read_all(file->bio.get());
  std::string read = (n > 0 ? std::string(first, static_cast<size_t>(n)) : "") + rest;
  EXPECT_LT(read.size(), text.size());
  EXPECT_EQ(read, text.substr(0, read.size()));
  EXPECT_EQ(limit.stop(), ReadLimit::Stop::timeout);
  EXPECT_EQ(limit.file(), "the trust bundle " + path);
}

}  // namespace
}  // namespace zun3

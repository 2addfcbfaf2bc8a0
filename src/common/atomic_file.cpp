#include "common/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zun3 {
namespace {

Failure system_failure(std::string what) {
  return Failure{what + ": " + std::strerror(errno)};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Fills the temporary file and closes it; the caller removes it on failure.
Result<void> fill(int fd, const std::string& temporary, std::string_view bytes) {
  Result<void> result;
  // mkostemp creates the file for its owner only; node_exporter may run as
  // another user.
  if (::fchmod(fd, 0644) != 0) {
    result = system_failure("cannot set the mode of " + temporary);
  } else if (!write_all(fd, bytes)) {
    result = system_failure("cannot write " + temporary);
  } else if (::fsync(fd) != 0) {
    result = system_failure("cannot flush " + temporary + " to the disk");
  }
  if (::close(fd) != 0 && result) {
    result = system_failure("cannot write " + temporary);
  }
  return result;
}

}  // namespace

Result<void> replace_file(const std::string& path, std::string_view bytes) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    return Failure{"cannot write " + path + ": not a file name"};
  }
  std::string temporary =
      (slash == std::string::npos ? std::string() : directory) + "." + name + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return system_failure("cannot create a temporary file in " + directory);
  }
  Result<void> filled = fill(fd, temporary, bytes);
  if (filled && ::rename(temporary.c_str(), path.c_str()) != 0) {
    filled = system_failure("cannot rename " + temporary + " to " + path);
  }
  if (!filled) {
    ::unlink(temporary.c_str());
    return filled;
  }
  // The rename reaches the disk with the directory; when that cannot be
  // flushed the new file is in place all the same.
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace zun3

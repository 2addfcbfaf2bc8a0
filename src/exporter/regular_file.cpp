/*
 * Reads small files whole, or just checks that they can be opened, refusing anything that is not a
 * regular file. Both entry points open the path themselves and hand the descriptor to
 * open_regular, which judges the open file. A failure's text names the path and the reason.
 */
#include "exporter/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zun3 {
namespace {

// Owns one descriptor and closes it on every return path; a negative one, from a failed open, is
// left alone. A copy would close it twice, so there is none.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Failure cannot_read(const std::string& path, std::string_view why) {
  return Failure{"cannot read " + path + ": " + std::string(why)};
}

// `open_error` is errno as open left it, when it failed.
Result<void> open_regular(const std::string& path, const Descriptor& fd, int open_error,
                          off_t* size) {
  if (fd.get() < 0) {
    return cannot_read(path, std::strerror(open_error));
  }
  struct stat file = {};
  // Asks about the open descriptor, not the path, so the file judged is the file read even if the
  // path is replaced meanwhile.
  if (fstat(fd.get(), &file) != 0) {
    return cannot_read(path, std::strerror(errno));
  }
  if (!S_ISREG(file.st_mode)) {
    return cannot_read(path, "not a regular file");
  }
  if (size != nullptr) {
    *size = file.st_size;
  }
  return {};
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path, size_t max_bytes) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the type check then refuses
  // it.
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // Saved at once, before a later call can overwrite errno.
  int open_error = errno;
  off_t size = 0;
  if (Result<void> opened = open_regular(path, fd, open_error, &size); !opened) {
    return Failure{opened.error()};
  }
  std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
  if (static_cast<unsigned long long>(size) > max_bytes) {
    return cannot_read(path, too_large);
  }
  // The size is a hint: the file may grow or shrink while it is read.
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return cannot_read(path, std::strerror(errno));
    }
    if (got == 0) {
      return bytes;
    }
    // Counts what was really read; exactly max_bytes still passes.
    if (bytes.size() + static_cast<size_t>(got) > max_bytes) {
      return cannot_read(path, too_large);
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

Result<void> check_regular_file(const std::string& path) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  int open_error = errno;
  return open_regular(path, fd, open_error, nullptr);
}

std::string path_beside(const std::string& from, const std::string& path) {
  if (path.starts_with('/')) {
    return path;
  }
  size_t slash = from.rfind('/');
  // "/etc/x/web.yml" and "cert.pem" give "/etc/x/cert.pem".
  return slash == std::string::npos ? path : from.substr(0, slash + 1) + path;
}

}  // namespace zun3

#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zun3 {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() {
  return std::exchange(fd_, -1);
}

Result<RegularFile> open_regular_file(const std::string& path) {
  RegularFile file;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.open_error = errno;
    return file;
  }
  file.descriptor = FileDescriptor(fd);
  struct stat status = {};
  if (fstat(file.descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return Failure{"not a regular file"};
  }
  file.size = static_cast<std::int64_t>(status.st_size);
  return file;
}

}  // namespace zun3

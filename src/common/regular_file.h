#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace zun3 {

// An open file descriptor, closed when its owner goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // The descriptor, which the caller closes from then on.
  int release();

 private:
  int fd_ = -1;
};

// What open_regular_file found at a path it could open, or could not.
struct RegularFile {
  FileDescriptor descriptor;  // not open when open() failed
  int open_error = 0;         // then, the errno open() set
  std::int64_t size = 0;      // in bytes, when it was opened
};

// Opens `path` for reading without blocking: a FIFO or a device (a hung
// network mount's among them) would block in open() or in the first read.
// Close-on-exec. A failure, "not a regular file", when what it opened is
// not one, the descriptor then closed; a file open() refuses (missing,
// unreadable) is the caller's to judge, from `open_error`.
Result<RegularFile> open_regular_file(const std::string& path);

}  // namespace zun3

/*
 * Opens and reads the files a configuration names, and puts the path into each failure message.
 * read_regular_file and check_regular_file both go through opened(), so they refuse the same paths
 * in the same words. path_beside only joins strings and touches no file.
 */
#include "exporter/config_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/regular_file.h"

namespace zun3 {
namespace {

Failure cannot_read(const std::string& path, std::string_view why) {
  return Failure{"cannot read " + path + ": " + std::string(why)};
}

// The file opened as open_regular_file opens it, or the one-line failure.
Result<RegularFile> opened(const std::string& path) {
  Result<RegularFile> file = open_regular_file(path);
  if (!file) {
    return cannot_read(path, file.error());
  }
  if (!file->descriptor.is_open()) {
    return cannot_read(path, std::strerror(file->open_error));
  }
  return file;
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path, size_t max_bytes) {
  Result<RegularFile> file = opened(path);
  if (!file) {
    return Failure{file.error()};
  }
  std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
  // Refuses a file already known to be too large before any of it is read.
  if (static_cast<unsigned long long>(file->size) > max_bytes) {
    return cannot_read(path, too_large);
  }
  // The size is a hint: the file may grow or shrink while it is read.
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(file->descriptor.get(), buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before it returned any bytes, so it is tried again.
      if (errno == EINTR) {
        continue;
      }
      return cannot_read(path, std::strerror(errno));
    }
    if (got == 0) {
      return bytes;
    }
    // Checked before appending, so `bytes` never outgrows the limit; exactly `max_bytes` still
    // passes.
    if (bytes.size() + static_cast<size_t>(got) > max_bytes) {
      return cannot_read(path, too_large);
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

Result<void> check_regular_file(const std::string& path) {
  Result<RegularFile> file = opened(path);
  if (!file) {
    return Failure{file.error()};
  }
  return {};
}

std::string path_beside(const std::string& from, const std::string& path) {
  if (path.starts_with('/')) {
    return path;
  }
  size_t slash = from.rfind('/');
  // The slash is kept: "/etc/a.yml" and "ca.pem" give "/etc/ca.pem".
  return slash == std::string::npos ? path : from.substr(0, slash + 1) + path;
}

}  // namespace zun3

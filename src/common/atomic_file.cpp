#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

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

// The folder and the name of `path`: "dir/" and "name", or "" and "name".
std::pair<std::string, std::string> split_path(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {"", path};
  }
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Whether `entry` is named as a temporary file of `name` is.
bool is_temporary_of(std::string_view entry, std::string_view name) {
  constexpr size_t kRandom = 6;  // mkostemp's XXXXXX
  if (entry.size() != 1 + name.size() + 1 + kRandom || entry[0] != '.') {
    return false;
  }
  entry.remove_prefix(1);
  return entry.starts_with(name) && entry[name.size()] == '.';
}

}  // namespace

int remove_leftovers(const std::string& path, std::chrono::seconds older_than) {
  auto [directory, name] = split_path(path);
  if (name.empty()) {
    return 0;
  }
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    return 0;
  }
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    if (!is_temporary_of(entry->d_name, name)) {
      continue;
    }
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || now - info.st_mtime < older_than.count()) {
      continue;
    }
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
      ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}

Result<void> replace_file(const std::string& path, std::string_view bytes) {
  auto [folder, name] = split_path(path);
  std::string directory = folder.empty() ? "." : folder;
  if (name.empty()) {
    return Failure{"cannot write " + path + ": not a file name"};
  }
  std::string temporary = folder + "." + name + ".XXXXXX";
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

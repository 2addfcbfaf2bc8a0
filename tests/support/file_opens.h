#pragma once

#include <string>

namespace zun3::e2e {

// Counts the opens of one file, by any process, from construction on
// (inotify). Check ok() before use.
class FileOpens {
 public:
  explicit FileOpens(const std::string& path);
  ~FileOpens();
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  bool ok() const { return watch_ >= 0; }
  // The opens so far.
  int count();

 private:
  int watch_ = -1;
  int opens_ = 0;
};

}  // namespace zun3::e2e

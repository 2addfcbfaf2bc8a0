#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"

namespace zun3 {

// The bytes of the regular file at `path`, opened without blocking so that a
// FIFO or a device named by mistake fails at once instead of hanging. Fails
// with one line, "cannot read PATH: WHY", for a file that cannot be opened,
// is not a regular file, or holds more than `max_bytes`.
Result<std::string> read_regular_file(const std::string& path, size_t max_bytes);

// Whether `path` opens as a regular file for reading, with the same one-line
// failure: for the files other parts of the program read later.
Result<void> check_regular_file(const std::string& path);

// `path` as seen from the folder of the file `from`: a relative path is
// taken relative to that folder, an absolute one unchanged.
std::string path_beside(const std::string& from, const std::string& path);

}  // namespace zun3

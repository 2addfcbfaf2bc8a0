#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zun3 {

// Replaces the file at `path` by one holding `bytes`, mode 0644, so that a
// reader sees the old file or the new one, never a part: the bytes go to a
// new temporary file beside it (".NAME.XXXXXX", which matches no "*.prom"
// pattern), are flushed to the disk, and the temporary file is renamed over
// `path`. On failure the temporary file is removed, `path` is left as it was,
// and the failure is one line naming the file and the system's reason.
Result<void> replace_file(const std::string& path, std::string_view bytes);

// Removes what a replace_file of `path` that was killed left behind: the
// regular files beside `path` named as its temporary files are (".NAME."
// and six characters), last changed at least `older_than` ago, so that a
// run under way elsewhere keeps its own. Nothing else is touched, and what
// cannot be removed is left as it is. Returns how many were removed.
int remove_leftovers(const std::string& path, std::chrono::seconds older_than);

}  // namespace zun3

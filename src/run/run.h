#pragma once

#include <string>
#include <vector>

namespace zun3 {

// The whole run: parse the arguments (argv[0] names the program), probe,
// judge, write one report. Returns the exit status: 0 when no check failed,
// 2 when one did or on a usage error, 1 when the report could not be written.
int run_doctor(const std::vector<std::string>& argv);

}  // namespace zun3

#include <csignal>
#include <string>
#include <vector>

#include "run/run.h"

int main(int argc, char** argv) {
  zun3::end_out_of_memory_cleanly(argc > 0 ? argv[0] : nullptr);
  // A closed output pipe is a write error to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  return zun3::run_doctor(std::vector<std::string>(argv, argv + argc));
}

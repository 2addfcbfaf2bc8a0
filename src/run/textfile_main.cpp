#include <csignal>
#include <string>
#include <vector>

#include "run/textfile_run.h"

int main(int argc, char** argv) {
  // A closed output pipe is a write error to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  return zun3::run_textfile(std::vector<std::string>(argv, argv + argc));
}

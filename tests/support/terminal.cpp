/*
 * Gives the doctor a raw-mode pseudo-terminal as standard output and lets run_child collect what
 * arrives at the master side.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace zun3::e2e {

RunResult run_doctor_on_terminal(const std::vector<std::string>& args, double limit_seconds) {
  termios raw{};
  cfmakeraw(&raw);  // no output processing: the bytes arrive as written
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return {-1, {}, {}, 0};
  }
  // openpty() has no close-on-exec option; without these flags an executed child would inherit
  // both descriptors.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return run_child(DOCTOR_BIN, "zun3-doctor", args, limit_seconds, slave, master);
}

}  // namespace zun3::e2e

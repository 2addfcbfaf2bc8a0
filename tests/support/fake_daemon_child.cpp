/*
 * Runs the fake daemon as a child process and learns its address from the first line it prints.
 * The constructor reads the child's stdout up to that line and keeps whatever followed it, and
 * stop() adds the rest. A failed start leaves the port at 0, which is what ok() tests.
 */
#include "support/fake_daemon_child.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace zun3::e2e {

FakeDaemon::FakeDaemon(const std::string& scenario, const std::vector<std::string>& extra_args) {
  std::vector<std::string> args{"--scenario", scenario, "--port", "0", "--lifetime", "120"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = start_child(FAKE_DAEMON_BIN, "zun3-fake-daemon", args, out[1], -1);
  // While the parent held this write end too, reading the pipe would never reach end of file.
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    return;
  }
  out_fd_ = out[0];

  // Big scenarios build their bodies before listening, hence the margin.
  const auto deadline = deadline_after(30);
  std::string text;
  size_t newline;
  // The 50 ms poll keeps a silent child from holding the loop past its deadline.
  while ((newline = text.find('\n')) == std::string::npos && Clock::now() < deadline) {
    pollfd entry{out_fd_, POLLIN, 0};
    if (poll(&entry, 1, 50) > 0 && !drain(out_fd_, text)) {
      break;
    }
  }
  const std::string prefix = "listening on ";
  const std::string line = text.substr(0, newline);
  // The last colon is the one before the port; the URL's scheme has an earlier one.
  size_t colon = line.rfind(':');
  if (newline == std::string::npos || line.rfind(prefix, 0) != 0 || colon == std::string::npos) {
    ADD_FAILURE() << "fake daemon (" << scenario << ") did not report its address; got: " << text;
    stop();
    return;
  }
  output_ = text.substr(newline + 1);
  url_ = line.substr(prefix.size());
  port_ = std::atoi(line.c_str() + colon + 1);
}

FakeDaemon::~FakeDaemon() {
  stop();
}

int FakeDaemon::stop() {
  if (pid_ < 0) {
    return exit_code_;
  }
  exit_code_ = end_child(pid_, out_fd_, output_, "fake daemon");
  out_fd_ = -1;
  pid_ = -1;
  return exit_code_;
}

std::vector<std::string> FakeDaemon::requests() {
  // The output is complete only once the child has ended, so stopping comes first.
  stop();
  std::vector<std::string> lines;
  std::istringstream in(output_);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("request ", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace zun3::e2e

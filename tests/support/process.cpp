#include "support/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace zun3::e2e {

RunResult run_program(const std::string& binary, const std::string& name,
                      const std::vector<std::string>& args, double limit_seconds) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {-1, {}, {}, 0};
  }
  return run_child(binary, name, args, limit_seconds, out[1], out[0]);
}

RunResult run_doctor(const std::vector<std::string>& args, double limit_seconds) {
  return run_program(DOCTOR_BIN, "zun3-doctor", args, limit_seconds);
}

RunResult run_trusting(const std::vector<std::string>& trust,
                       const std::vector<std::string>& command, double limit_seconds) {
  std::vector<std::string> args = {"-u", "SSL_CERT_DIR", "-u", "SSL_CERT_FILE"};
  args.insert(args.end(), trust.begin(), trust.end());
  args.insert(args.end(), command.begin(), command.end());
  return run_program("/usr/bin/env", "env", args, limit_seconds);
}

FakeDaemon::FakeDaemon(const std::string& scenario, const std::vector<std::string>& extra_args) {
  std::vector<std::string> args{"--scenario", scenario, "--port", "0", "--lifetime", "120"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = start_child(FAKE_DAEMON_BIN, "zun3-fake-daemon", args, out[1], -1);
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
  while ((newline = text.find('\n')) == std::string::npos && Clock::now() < deadline) {
    pollfd entry{out_fd_, POLLIN, 0};
    if (poll(&entry, 1, 50) > 0 && !drain(out_fd_, text)) {
      break;
    }
  }
  const std::string prefix = "listening on ";
  const std::string line = text.substr(0, newline);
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

int loopback_listener(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "loopback listener: " << std::strerror(errno);
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

int unused_loopback_port() {
  int port = 0;
  int fd = loopback_listener(port);
  if (fd >= 0) {
    close(fd);
  }
  return port;
}

}  // namespace zun3::e2e

#include "support/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

namespace zun3::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int decode_status(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

struct Child {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;  // -1 when stderr is inherited
};

// Starts `binary` with its stdout (and, if `capture_err`, its stderr) on
// pipes. Every descriptor is close-on-exec so no child inherits another's.
Child spawn(const std::string& binary, const std::string& name,
            const std::vector<std::string>& args, bool capture_err) {
  std::vector<std::string> strings{name};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);

  int out[2];
  int err[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || (capture_err && pipe2(err, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    if (capture_err) {
      dup2(err[1], STDERR_FILENO);
    }
    // The servers under test are on loopback: a proxy from the environment
    // would stand between them and the doctor.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    execv(binary.c_str(), argv.data());
    const char message[] = "exec failed\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
  }
  close(out[1]);
  if (capture_err) {
    close(err[1]);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(out[0]);
    if (capture_err) {
      close(err[0]);
    }
    return {};
  }
  return {pid, out[0], err[0]};
}

// Appends what is readable on `fd` to `sink`; false at end of file.
bool drain(int fd, std::string& sink) {
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
    return true;
  }
  if (n <= 0) {
    return false;
  }
  sink.append(buffer, static_cast<size_t>(n));
  return true;
}

// Reads the pipes until both end or `deadline` passes; closes them. Returns
// false on timeout.
bool collect(std::vector<std::pair<int, std::string*>> pipes, Clock::time_point deadline) {
  bool in_time = true;
  while (!pipes.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    std::vector<pollfd> entries;
    for (auto& [fd, sink] : pipes) {
      entries.push_back({fd, POLLIN, 0});
    }
    int ready = poll(entries.data(), entries.size(), static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) {
      in_time = false;
      break;
    }
    for (size_t i = entries.size(); i-- > 0;) {
      if (entries[i].revents != 0 && !drain(pipes[i].first, *pipes[i].second)) {
        close(pipes[i].first);
        pipes.erase(pipes.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (auto& [fd, sink] : pipes) {
    close(fd);
  }
  return in_time;
}

// waitpid until `deadline`; nothing if the child is still running then.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return decode_status(status);
    }
    if (done < 0 && errno != EINTR) {
      return -1;
    }
    if (Clock::now() >= deadline) {
      return std::nullopt;
    }
    usleep(5000);
  }
}

int kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return decode_status(status);
}

auto deadline_after(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

RunResult run_program(const std::string& binary, const std::string& name,
                      const std::vector<std::string>& args, double limit_seconds) {
  RunResult result{-1, {}, {}, 0};
  const auto start = Clock::now();
  const auto deadline = deadline_after(limit_seconds);
  Child child = spawn(binary, name, args, true);
  if (child.pid < 0) {
    return result;
  }
  collect({{child.out_fd, &result.out}, {child.err_fd, &result.err}}, deadline);
  std::optional<int> code = wait_until(child.pid, deadline);
  result.seconds = seconds_since(start);
  if (!code) {
    result.exit_code = kill_and_reap(child.pid);
    ADD_FAILURE() << name << " still running after " << limit_seconds << " s; killed";
  } else {
    result.exit_code = *code;
  }
  return result;
}

RunResult run_doctor(const std::vector<std::string>& args, double limit_seconds) {
  return run_program(DOCTOR_BIN, "zun3-doctor", args, limit_seconds);
}

FakeDaemon::FakeDaemon(const std::string& scenario, const std::vector<std::string>& extra_args) {
  std::vector<std::string> args{"--scenario", scenario, "--port", "0", "--lifetime", "120"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  Child child = spawn(FAKE_DAEMON_BIN, "zun3-fake-daemon", args, false);
  pid_ = child.pid;
  out_fd_ = child.out_fd;
  if (pid_ < 0) {
    return;
  }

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
  kill(pid_, SIGTERM);
  const auto deadline = deadline_after(10);
  if (out_fd_ >= 0) {
    collect({{out_fd_, &output_}}, deadline);
    out_fd_ = -1;
  }
  std::optional<int> code = wait_until(pid_, deadline);
  if (!code) {
    ADD_FAILURE() << "fake daemon ignored SIGTERM; killed";
    code = kill_and_reap(pid_);
  }
  exit_code_ = *code;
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

int unused_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) {
    close(fd);
  }
  EXPECT_NE(port, 0) << "no free loopback port";
  return port;
}

}  // namespace zun3::e2e

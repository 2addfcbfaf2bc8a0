#include "support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

namespace zun3::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// As in process.cpp: the exit code, or 128 + the signal's number.
int decode_status(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Appends what is readable on `fd`; false at its end. The master side of a
// pseudo-terminal ends with EIO once the last holder of the slave closes it.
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

}  // namespace

RunResult run_doctor_on_terminal(const std::vector<std::string>& args, double limit_seconds) {
  RunResult result{-1, {}, {}, 0};
  std::vector<std::string> strings{"zun3-doctor"};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);

  termios raw{};
  cfmakeraw(&raw);  // no output processing: the bytes arrive as written
  int master = -1;
  int slave = -1;
  int err[2];
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    close(master);
    close(slave);
    return result;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);

  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(limit_seconds));
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    execv(DOCTOR_BIN, argv.data());
    _exit(127);
  }
  close(slave);
  close(err[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(master);
    close(err[0]);
    return result;
  }

  // Read both until they end, so that a full terminal buffer never stalls
  // the child.
  std::vector<std::pair<int, std::string*>> open_fds{{master, &result.out}, {err[0], &result.err}};
  bool in_time = true;
  while (!open_fds.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    std::vector<pollfd> entries;
    for (auto& [fd, sink] : open_fds) {
      entries.push_back({fd, POLLIN, 0});
    }
    if (poll(entries.data(), entries.size(), static_cast<int>(left.count()) + 1) < 0 &&
        errno != EINTR) {
      break;
    }
    for (size_t i = entries.size(); i-- > 0;) {
      if (entries[i].revents != 0 && !drain(open_fds[i].first, *open_fds[i].second)) {
        close(open_fds[i].first);
        open_fds.erase(open_fds.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (auto& [fd, sink] : open_fds) {
    close(fd);
  }

  int status = 0;
  bool exited = false;
  while (in_time && !exited) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    exited = done == pid || (done < 0 && errno != EINTR);
    if (!exited && Clock::now() >= deadline) {
      in_time = false;
    } else if (!exited) {
      usleep(5000);
    }
  }
  if (!exited) {
    kill(pid, SIGKILL);
    ADD_FAILURE() << "zun3-doctor still running after " << limit_seconds << " s; killed";
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  result.exit_code = decode_status(status);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

}  // namespace zun3::e2e

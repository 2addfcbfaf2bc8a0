/*
 * Starts child processes, reads their output through poll and reaps them, with a deadline on each
 * wait for output or exit. run_child goes through the whole course: start_child, collect until the
 * output ends, wait_until for the exit, and kill_and_reap if the child is late. end_child does the
 * second half for a child that is already running. One deadline covers both reading and waiting,
 * and collect closes the descriptors it is given.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace zun3::e2e {
namespace {

int decode_status(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // A child ended by SIGKILL (9) gives 137, as a shell would report it.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

Clock::time_point deadline_after(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

pid_t start_child(const std::string& binary, const std::string& name,
                  const std::vector<std::string>& args, int out_fd, int err_fd) {
  // argv points into these strings, so they must stay unchanged until execv.
  std::vector<std::string> strings{name};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    // dup2 clears close-on-exec on the copy, so the standard descriptors survive execv even though
    // the originals are marked.
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    if (err_fd >= 0) {
      dup2(err_fd, STDERR_FILENO);
    }
    // The servers under test are on loopback: a proxy from the environment
    // would stand between them and the doctor.
    for (const char* variable :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(variable);
    }
    execv(binary.c_str(), argv.data());
    // Reached only if execv failed. The parent sees this as an ordinary exit with code 127.
    const char message[] = "exec failed\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
  }
  return pid;
}

bool drain(int fd, std::string& sink) {
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  // Nothing was read, but the stream has not ended; the caller should poll again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
    return true;
  }
  if (n <= 0) {
    return false;
  }
  sink.append(buffer, static_cast<size_t>(n));
  return true;
}

bool collect(std::vector<std::pair<int, std::string*>> sources, Clock::time_point deadline) {
  bool in_time = true;
  while (!sources.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    std::vector<pollfd> entries;
    for (auto& [fd, sink] : sources) {
      entries.push_back({fd, POLLIN, 0});
    }
    // The cast dropped the fraction, so one is added: 1.7 ms left becomes 1, then 2, and poll does
    // not wake just short of the deadline.
    int ready = poll(entries.data(), entries.size(), static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) {
      in_time = false;
      break;
    }
    // Goes backwards so that erasing a source does not shift those still to be visited, which
    // share their index with `entries`. After EINTR, revents is still 0 and nothing is read.
    for (size_t i = entries.size(); i-- > 0;) {
      if (entries[i].revents != 0 && !drain(sources[i].first, *sources[i].second)) {
        close(sources[i].first);
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (auto& [fd, sink] : sources) {
    close(fd);
  }
  return in_time;
}

std::optional<int> wait_until(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    // Checked before the clock, so a child that has already exited gives its code even past the
    // deadline.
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
  // SIGKILL cannot be caught, so this wait needs no deadline. A child that exited just before the
  // signal still yields its own code.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return decode_status(status);
}

int end_child(pid_t pid, int fd, std::string& sink, const std::string& what) {
  kill(pid, SIGTERM);
  const auto deadline = deadline_after(10);
  if (fd >= 0) {
    // Read before waiting: a child blocked on a full pipe could not exit.
    collect({{fd, &sink}}, deadline);
  }
  std::optional<int> code = wait_until(pid, deadline);
  if (!code) {
    ADD_FAILURE() << what << " ignored SIGTERM; killed";
    code = kill_and_reap(pid);
  }
  return *code;
}

RunResult run_child(const std::string& binary, const std::string& name,
                    const std::vector<std::string>& args, double limit_seconds, int child_out,
                    int parent_out) {
  RunResult result{-1, {}, {}, 0};
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    close(child_out);
    close(parent_out);
    return result;
  }
  const auto start = Clock::now();
  const auto deadline = deadline_after(limit_seconds);
  pid_t pid = start_child(binary, name, args, child_out, err[1]);
  // While the parent held these write ends, the output would never reach its end and collect would
  // run to the deadline.
  close(child_out);
  close(err[1]);
  if (pid < 0) {
    close(parent_out);
    close(err[0]);
    return result;
  }
  // Read both to their end, so that a full pipe or terminal buffer never
  // stalls the child.
  collect({{parent_out, &result.out}, {err[0], &result.err}}, deadline);
  // This alone decides on a timeout, as collect's result is not used. It also catches a child that
  // closed its output but keeps running.
  std::optional<int> code = wait_until(pid, deadline);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!code) {
    result.exit_code = kill_and_reap(pid);
    ADD_FAILURE() << name << " still running after " << limit_seconds << " s; killed";
  } else {
    result.exit_code = *code;
  }
  return result;
}

}  // namespace zun3::e2e

#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// A program's run called in-process, but in a child of the test, so that
// what it writes to the standard streams, and where they lead, are the
// test's to choose.
namespace zun3 {

struct ChildEnd {
  int status = -1;  // the exit status, or -1 when the child did not exit
  std::string out;  // standard output, unless it went to a file
  std::string err;
};

// Runs `body` in a forked child, which exits with what it returns. Standard
// output goes to a pipe, or to the file `stdout_path` when given; standard
// error to a pipe; standard input reads /dev/null. A child still running
// after 60 s is ended by SIGALRM.
inline ChildEnd run_in_child(const std::function<int()>& body, const char* stdout_path = nullptr) {
  ChildEnd end;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "cannot make pipes";
    return end;
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "cannot fork";
    return end;
  }
  if (pid == 0) {
    alarm(60);
    int in = open("/dev/null", O_RDONLY);
    int to = stdout_path ? open(stdout_path, O_WRONLY) : out[1];
    if (in < 0 || to < 0 || dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(err[1], 2) < 0) {
      _exit(125);
    }
    close(out[0]);
    close(err[0]);
    int status = body();
    std::fflush(nullptr);
    _exit(status);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&end.out, &end.err};
  for (int open_ends = 2; open_ends > 0;) {
    if (poll(fds, 2, -1) < 0) {
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_ends;
      }
    }
  }
  int wait_status = 0;
  if (waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
    end.status = WEXITSTATUS(wait_status);
  }
  return end;
}

}  // namespace zun3

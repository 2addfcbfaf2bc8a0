/*
 * Runs `openssl s_server` as a child process over a temporary folder of files. Either constructor
 * first writes the files, then calls serve(), which starts the child in that folder and reads the
 * port from its output. Failures before that leave port_ at 0, so ok() is false. stop() ends the
 * child and the destructor then removes the folder.
 */
#include "support/tls_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/process.h"

namespace zun3::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts `argv` in `dir` with stdout on a pipe (returned in `out_fd`) and
// stderr discarded.
pid_t spawn_in(const fs::path& dir, std::vector<std::string> args, int& out_fd) {
  // The pointers refer to the strings in args, which is this function's own copy. The array is
  // built before fork() so that the child need not allocate memory.
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  int out[2];
  // Close-on-exec drops both original descriptors in the started program; the copy that dup2()
  // puts on standard output does not carry the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) {
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    // The server looks up requested names in its working directory, so the child has to move there
    // before exec.
    if (chdir(dir.c_str()) == 0) {
      execvp(argv[0], argv.data());
    }
    // Reached when chdir or exec fails. _exit() skips the exit handlers and the stdio buffers
    // copied from the parent.
    _exit(127);
  }
  // With the parent's write end closed, reading reports the end of output once the child side has
  // closed its own.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return -1;
  }
  out_fd = out[0];
  return pid;
}

// Reads `fd` until a line starting with `prefix` arrives; that line, or ""
// when the output ends or `seconds` pass first.
std::string wait_for_line(int fd, const std::string& prefix, double seconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::lround(seconds * 1000));
  std::string text;
  for (;;) {
    // Looks at complete lines alone; a partial one stays in text until a later read finishes it.
    // Output read after the matching line is discarded.
    for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
      if (text.compare(begin, prefix.size(), prefix) == 0) {
        return text.substr(begin, end - begin);
      }
    }
    // Rounded up, so a remaining fraction of a millisecond still gives poll() a timeout of 1
    // rather than ending the wait early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0) {
      return {};
    }
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      return {};
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

TlsServer::TlsServer(const std::map<std::string, std::string>& files,
                     const std::string& subject_alt_name, double lifetime, TlsFiles kind) {
  if (!write_files(files)) {
    return;
  }
  std::string key = (dir_ / "key.pem").string();
  // Makes a key and a matching self-signed certificate in dir_; `env` finds openssl through PATH.
  // "-nodes" leaves the key unencrypted, so the server can load it without a passphrase.
  RunResult made = run_program(
      "/usr/bin/env", "env",
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
       "subjectAltName=" + subject_alt_name, "-keyout", key, "-out", certificate()},
      30);
  if (made.exit_code != 0) {
    ADD_FAILURE() << "openssl req failed: " << made.err;
    return;
  }
  // The empty chain makes serve() leave out "-cert_chain".
  serve({certificate(), key, ""}, lifetime, kind);
}

// Relative paths in identity would be resolved inside dir_, because the server is started there.
TlsServer::TlsServer(const std::map<std::string, std::string>& files, const TlsIdentity& identity,
                     double lifetime, TlsFiles kind) {
  if (write_files(files)) {
    serve(identity, lifetime, kind);
  }
}

bool TlsServer::write_files(const std::map<std::string, std::string>& files) {
  std::string pattern = (fs::temp_directory_path() / "zun3-tls-XXXXXX").string();
  // mkdtemp() replaces the X characters in place. dir_ is assigned after it succeeds, so an empty
  // dir_ tells the destructor that there is nothing to remove.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return false;
  }
  dir_ = pattern;
  for (const auto& [name, content] : files) {
    // Only a plain name stays inside the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
      ADD_FAILURE() << "not a plain file name: " << name;
      return false;
    }
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  return true;
}

void TlsServer::serve(const TlsIdentity& identity, double lifetime, TlsFiles kind) {
  // The lifetime is rounded up to whole seconds: 0.5 becomes 1, whereas a 0 would switch the limit
  // of `timeout` off. Port 0 in the address lets the kernel choose a free port.
  std::vector<std::string> command = {"timeout",
                                      std::to_string(static_cast<long>(std::ceil(lifetime))),
                                      "openssl",
                                      "s_server",
                                      kind == TlsFiles::bodies ? "-WWW" : "-HTTP",
                                      "-accept",
                                      "127.0.0.1:0",
                                      "-cert",
                                      identity.certificate,
                                      "-key",
                                      identity.key};
  if (!identity.chain.empty()) {
    command.insert(command.end(), {"-cert_chain", identity.chain});
  }
  pid_ = spawn_in(dir_, command, out_fd_);
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start openssl s_server: " << std::strerror(errno);
    return;
  }
  // "ACCEPT 127.0.0.1:PORT" once it listens.
  std::string line = wait_for_line(out_fd_, "ACCEPT ", 15);
  size_t colon = line.rfind(':');
  if (colon == std::string::npos) {
    ADD_FAILURE() << "openssl s_server did not report its port";
    // Ends the child at once; port_ is still 0, so ok() reports the failure.
    stop();
    return;
  }
  port_ = std::atoi(line.c_str() + colon + 1);
  url_ = "https://127.0.0.1:" + std::to_string(port_);
}

TlsServer::~TlsServer() {
  stop();
  if (!dir_.empty()) {
    // The overload with an error code does not throw on a file system error, which would end the
    // program from a destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

void TlsServer::stop() {
  // A negative pid_ means not started or already stopped, so the destructor may follow an explicit
  // stop().
  if (pid_ < 0) {
    return;
  }
  // `timeout` passes the signal on to the server.
  std::string unread;
  end_child(pid_, -1, unread, "openssl s_server");
  pid_ = -1;
  // Closed after the child has ended; closing the read end earlier could kill the server with
  // SIGPIPE on its next write.
  close(out_fd_);
  out_fd_ = -1;
}

}  // namespace zun3::e2e

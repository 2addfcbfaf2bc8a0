/*
 * Runs node_exporter as a child, scrapes it over a plain socket and parses the samples it serves.
 * The constructor reads the child's standard error until the log names the port, which scrape then
 * connects to. stop ends the child and clears the port, so a scrape belongs between a successful
 * start and stop. Parsing and the promtool check work on their arguments alone and need no running
 * exporter.
 */
#include "support/node_exporter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>

#include "support/child_process.h"

namespace zun3::e2e {
namespace {

// The port in node_exporter's "Listening on" log line, or 0.
int listening_port(const std::string& log) {
  size_t at = log.find("msg=\"Listening on\" address=127.0.0.1:");
  if (at == std::string::npos) {
    return 0;
  }
  at = log.find(':', log.find("address=", at));
  return std::atoi(log.c_str() + at + 1);
}

// HTTP/1.0 GET of `path`, read to the end within ten seconds.
std::optional<std::string> http_get(int port, const std::string& path, std::string& error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = std::string("connect: ") + std::strerror(errno);
    if (fd >= 0) {
      close(fd);
    }
    return std::nullopt;
  }
  // With HTTP/1.0 and no keep-alive asked for, the server closes the connection after its answer,
  // so the end of the stream marks the end of the body.
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  // MSG_NOSIGNAL turns a connection closed by the other side into an error here; SIGPIPE would end
  // the whole test program.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    error = std::string("send: ") + std::strerror(errno);
    close(fd);
    return std::nullopt;
  }
  std::string response;
  if (!collect({{fd, &response}}, deadline_after(10))) {
    error = "no complete answer within ten seconds";
    return std::nullopt;
  }
  return response;
}

// Undoes label value escapes: a backslash before n gives a newline, before another character that
// character itself. A lone backslash at the end is kept.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

NodeExporter::NodeExporter(const std::string& directory) {
  // CMake's find_program leaves a value ending in NOTFOUND when it finds no program.
  if (std::string(NODE_EXPORTER_BIN).ends_with("NOTFOUND")) {
    ADD_FAILURE() << "prometheus-node-exporter is not installed (tools/setup.sh --for test)";
    return;
  }
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = start_child(NODE_EXPORTER_BIN, "node_exporter",
                     {"--web.listen-address=127.0.0.1:0", "--collector.disable-defaults",
                      "--collector.textfile", "--collector.textfile.directory=" + directory},
                     -1, err[1]);
  // While the parent holds its copy of the write end, reading the log can never reach end of file,
  // even after the child has exited.
  close(err[1]);
  if (pid_ < 0) {
    close(err[0]);
    return;
  }
  err_fd_ = err[0];
  const auto deadline = deadline_after(30);
  // The log arrives in pieces, so the whole text is searched again after each read. The 50 ms poll
  // keeps the deadline checked while the child is silent.
  while ((port_ = listening_port(log_)) == 0 && Clock::now() < deadline) {
    pollfd entry{err_fd_, POLLIN, 0};
    if (poll(&entry, 1, 50) > 0 && !drain(err_fd_, log_)) {
      break;
    }
  }
  // The log goes into the failure message, then the child is stopped at once; the destructor's own
  // stop then finds pid_ at -1 and does nothing.
  if (port_ == 0) {
    ADD_FAILURE() << "node_exporter did not report its address; its log:\n" << log_;
    stop();
  }
}

NodeExporter::~NodeExporter() {
  stop();
}

// Resetting pid_ makes later calls return the saved code, and port_ at 0 turns ok() false. Without
// a started child the result is -1.
int NodeExporter::stop() {
  if (pid_ < 0) {
    return exit_code_;
  }
  exit_code_ = end_child(pid_, err_fd_, log_, "node_exporter");
  err_fd_ = -1;
  pid_ = -1;
  port_ = 0;
  return exit_code_;
}

std::string NodeExporter::scrape() {
  std::string error;
  std::optional<std::string> response = http_get(port_, "/metrics", error);
  if (!response) {
    ADD_FAILURE() << "scraping node_exporter: " << error;
    return "";
  }
  size_t end = response->find("\r\n\r\n");
  if (response->rfind("HTTP/1.0 200 ", 0) != 0 || end == std::string::npos) {
    ADD_FAILURE() << "node_exporter answered:\n" << *response;
    return "";
  }
  // The 4 skips the blank line's own characters, leaving the body alone.
  return response->substr(end + 4);
}

// One bad line discards the samples already read. For a{b="c"} 1 the label's equals sign is at 3
// and its closing quote at 6, so the value is the 1 character at 5, and the sample's value starts
// at 9.
std::vector<Sample> parse_samples(const std::string& text) {
  std::vector<Sample> samples;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    Sample sample;
    size_t pos = line.find_first_of("{ ");
    sample.name = line.substr(0, pos);
    if (pos != std::string::npos && line[pos] == '{') {
      ++pos;
      while (pos < line.size() && line[pos] != '}') {
        size_t equals = line.find("=\"", pos);
        if (equals == std::string::npos) {
          ADD_FAILURE() << "unreadable sample: " << line;
          return {};
        }
        std::string name = line.substr(pos, equals - pos);
        size_t end = equals + 2;
        while (end < line.size() && line[end] != '"') {
          // An escaped character is skipped with its backslash, so \" does not close the value.
          // The step may pass the end of the line, which the next check catches.
          end += line[end] == '\\' ? 2 : 1;
        }
        if (end >= line.size()) {
          ADD_FAILURE() << "unterminated label value: " << line;
          return {};
        }
        sample.labels[name] = unescape(std::string_view(line).substr(equals + 2, end - equals - 2));
        pos = end + 1;
        if (pos < line.size() && line[pos] == ',') {
          ++pos;
        }
      }
      // Steps over the closing brace. If the line ended without one, pos is now past its end and
      // the check below rejects it.
      ++pos;
    }
    if (pos >= line.size() || line[pos] != ' ') {
      ADD_FAILURE() << "unreadable sample: " << line;
      return {};
    }
    // Everything after the space is kept as text, so a timestamp would stay part of the value.
    sample.value = line.substr(pos + 1);
    samples.push_back(std::move(sample));
  }
  return samples;
}

RunResult promtool_check_metrics(const std::string& file) {
  // promtool reads the metrics from standard input, hence the shell. The paths are passed as $0
  // and $1, so special characters in them need no quoting, and exec makes the exit status
  // promtool's own.
  return run_program("/bin/sh", "sh",
                     {"-c", "exec \"$0\" check metrics < \"$1\"", PROMTOOL_BIN, file}, 60);
}

}  // namespace zun3::e2e

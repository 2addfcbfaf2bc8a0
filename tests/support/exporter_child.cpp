#include "support/exporter_child.h"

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
#include <sstream>

#include "support/child_process.h"

namespace zun3::e2e {
namespace {

std::string lowercase(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

Request::Request(int port, const std::string& method, const std::string& target,
                 const std::vector<std::string>& headers) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "connect: " << std::strerror(errno);
    return;
  }
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const std::string& header : headers) {
    request += header + "\r\n";
  }
  request += "Connection: close\r\n\r\n";
  if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    ADD_FAILURE() << "send: " << std::strerror(errno);
  }
}

Request::~Request() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

Answer Request::answer(double seconds) {
  Answer answer;
  if (fd_ < 0) {
    return answer;
  }
  std::string raw;
  bool in_time = collect({{fd_, &raw}}, deadline_after(seconds));
  fd_ = -1;
  if (!in_time) {
    ADD_FAILURE() << "no complete answer within " << seconds << " s; got:\n" << raw;
    return answer;
  }
  size_t end = raw.find("\r\n\r\n");
  if (!raw.starts_with("HTTP/1.1 ") || end == std::string::npos) {
    ADD_FAILURE() << "not an HTTP/1.1 answer:\n" << raw;
    return answer;
  }
  std::istringstream head(raw.substr(0, end));
  std::string line;
  std::getline(head, line);
  answer.status = std::atoi(line.c_str() + 9);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      answer.headers[lowercase(line.substr(0, colon))] =
          line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  answer.body = raw.substr(end + 4);
  EXPECT_EQ(answer.headers["content-length"], std::to_string(answer.body.size()))
      << "an answer cut short";
  return answer;
}

Answer get(int port, const std::string& target, const std::vector<std::string>& headers) {
  return Request(port, "GET", target, headers).answer();
}

Exporter::Exporter(const std::string& config, const std::vector<std::string>& extra_args) {
  config_ = dir_.write("exporter.yml", config);
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> args{"--foreground", std::to_string(kExporterLifetime),
                                EXPORTER_BIN,   "--config.file",
                                config_,        "--web.listen-address",
                                "127.0.0.1:0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = start_child("/usr/bin/timeout", "timeout", args, -1, err[1]);
  close(err[1]);
  if (pid_ < 0) {
    close(err[0]);
    return;
  }
  err_fd_ = err[0];
  fcntl(err_fd_, F_SETFL, O_NONBLOCK);
  const std::string marker = "msg=\"Listening on\" address=127.0.0.1:";
  const auto deadline = deadline_after(20);
  size_t at;
  while ((at = log_.find(marker)) == std::string::npos && Clock::now() < deadline) {
    pollfd entry{err_fd_, POLLIN, 0};
    if (poll(&entry, 1, 50) > 0 && !drain(err_fd_, log_)) {
      break;
    }
  }
  if (at == std::string::npos) {
    ADD_FAILURE() << "the exporter did not report its address; its log:\n" << log_;
    stop();
    return;
  }
  port_ = std::atoi(log_.c_str() + at + marker.size());
}

const std::string& Exporter::log() {
  if (err_fd_ >= 0) {
    while (drain(err_fd_, log_)) {
      pollfd entry{err_fd_, POLLIN, 0};
      if (poll(&entry, 1, 0) <= 0) {
        break;
      }
    }
  }
  return log_;
}

bool Exporter::log_shows(const std::string& text, double seconds) {
  const auto deadline = deadline_after(seconds);
  while (log().find(text) == std::string::npos) {
    if (Clock::now() >= deadline) {
      return false;
    }
    usleep(20000);
  }
  return true;
}

void Exporter::signal(int number) {
  if (pid_ >= 0) {
    kill(pid_, number);
  }
}

int Exporter::stop() {
  if (pid_ >= 0) {
    exit_code_ = end_child(pid_, err_fd_, log_, "the exporter");
    pid_ = -1;
    err_fd_ = -1;
  }
  return exit_code_;
}

std::optional<int> Exporter::wait(double seconds) {
  if (pid_ < 0) {
    return exit_code_;
  }
  std::optional<int> code = wait_until(pid_, deadline_after(seconds));
  if (code) {
    collect({{err_fd_, &log_}}, deadline_after(5));
    exit_code_ = *code;
    pid_ = -1;
    err_fd_ = -1;
  }
  return code;
}

}  // namespace zun3::e2e

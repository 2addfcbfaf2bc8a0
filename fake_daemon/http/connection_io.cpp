/*
 * Reads one request head from a client socket, writes a reply's bytes and watches whether the
 * client is still there. Waits for input go through poll_until against a deadline fixed at the
 * start of the call, so neither signals nor slowly arriving bytes stretch it. read_request cuts
 * the head that read_request_head collected down to its first line, and RequestLine then picks
 * parts out of that text.
 */
#include "http/connection_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>

namespace zun3::fake {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxRequestHead = 64 * 1024;

// poll() on `fd` for `events` until `deadline` (none: no limit), going on
// after signals: above 0 when ready, 0 when the time is up, below 0 on error.
int poll_until(int fd, short events, std::optional<Clock::time_point> deadline, short& revents) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left waits 1 ms rather than spinning on 0. The clamp turns a passed
      // deadline into 0, since a negative timeout would make poll() wait for ever.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, timeout);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    revents = entry.revents;
    return ready;
  }
}

std::optional<Clock::time_point> deadline_after(int wait_ms) {
  if (wait_ms < 0) {
    return std::nullopt;
  }
  return Clock::now() + std::chrono::milliseconds(wait_ms);
}

// Where the blank line that ends a request head starts in `head`, or npos: a
// line may end in LF alone, and a CR before the LF is the line ending's.
size_t head_end(std::string_view head) {
  // In "A\r\n\r\n" the first LF is at 2, the CR at 3 is skipped, the LF at 4 matches and 3 is
  // returned, so the last line before the blank one keeps its own ending.
  for (size_t lf = head.find('\n'); lf != std::string_view::npos; lf = head.find('\n', lf + 1)) {
    size_t next = lf + 1;
    if (next < head.size() && head[next] == '\r') {
      ++next;
    }
    if (next < head.size() && head[next] == '\n') {
      return lf + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string log_text(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so that a client's literal \x0a shows as \x5cx0a and cannot
    // pass for an escaped line feed.
    if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string RequestLine::method_and_target() const {
  size_t first = text.find(' ');
  // For "GET /status?x HTTP/1.1" the spaces are at 3 and 13, which keeps 13 characters; with
  // either space missing, second is npos and the whole line is kept.
  size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
  return log_text(std::string_view(text).substr(0, second));
}

std::string RequestLine::path() const {
  size_t begin = text.find(' ');
  if (begin == std::string::npos) {
    return {};
  }
  ++begin;
  size_t end = text.find_first_of(" ?", begin);
  return text.substr(begin, end == std::string::npos ? end : end - begin);
}

std::optional<std::string> read_request_head(int fd, int wait_ms) {
  const auto deadline = deadline_after(wait_ms);
  std::string head;
  char buffer[4096];
  size_t end;
  while ((end = head_end(head)) == std::string::npos) {
    if (head.size() > kMaxRequestHead) {
      return std::nullopt;
    }
    short revents = 0;
    if (poll_until(fd, POLLIN, deadline, revents) <= 0) {
      return std::nullopt;
    }
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return std::nullopt;
    }
    head.append(buffer, static_cast<size_t>(n));
  }
  head.resize(end);
  return head;
}

std::optional<RequestLine> read_request(int fd, int wait_ms) {
  std::optional<std::string> head = read_request_head(fd, wait_ms);
  if (!head) {
    return std::nullopt;
  }
  std::string line = head->substr(0, head->find('\n'));
  if (line.ends_with('\r')) {
    line.pop_back();
  }
  return RequestLine{std::move(line)};
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a vanished client an error here instead of a SIGPIPE; after a partial
    // send the loop goes on with the rest.
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool client_stays(int fd, int wait_ms) {
  const auto deadline = deadline_after(wait_ms);
  char buffer[4096];
  for (;;) {
    short revents = 0;
    int ready = poll_until(fd, POLLIN | POLLRDHUP, deadline, revents);
    if (ready <= 0) {
      return ready == 0;
    }
    if ((revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      return false;
    }
    // Drained so that the same bytes do not make the next poll() return at once.
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EINTR)) {
      return false;
    }
  }
}

}  // namespace zun3::fake

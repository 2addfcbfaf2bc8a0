/*
 * Keeps a last-seen byte total for each open socket and compares it with the kernel's running
 * total, so a look reads nothing from the socket.
 */
#include "probe/socket_activity.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <exception>

namespace zun3 {
namespace {

uint64_t bytes_received(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
    // Zero is never above `seen`, so a socket that cannot be queried counts as silent.
    return 0;
  }
  return info.tcpi_bytes_received;
}

}  // namespace

bool SocketActivity::opened(int fd) {
  try {
    sockets_.push_back({fd, 0});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void SocketActivity::closed(int fd) {
  std::erase_if(sockets_, [fd](const Socket& s) { return s.fd == fd; });
}

bool SocketActivity::arrived(const std::function<bool(int fd)>& counts) {
  bool arrived = false;
  for (Socket& s : sockets_) {
    uint64_t now = bytes_received(s.fd);
    if (now > s.seen) {
      // Stored before `counts` is asked, so bytes on a refused socket do not pass for new at a
      // later look.
      s.seen = now;
      arrived = arrived || counts(s.fd);
    }
  }
  return arrived;
}

}  // namespace zun3

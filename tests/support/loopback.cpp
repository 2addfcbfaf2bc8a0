#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace zun3::e2e {

int loopback_listener(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still 0 at bind(), so the kernel picks one, and getsockname() then
  // writes it back.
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
  // Still 0 when no listener could be opened, as `port` is set only on success.
  return port;
}

}  // namespace zun3::e2e

/*
 * Makes IPv4 loopback sockets whose port the kernel picks, and connects clients to them. Both
 * classes get their socket from bound_socket and close it when they go; the backlog alone decides
 * whether the port listens or refuses.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace zun3::e2e {
namespace {

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A socket bound to a kernel-chosen loopback port, listening with `backlog`
// when it is positive; -1 after marking the current test failed.
int bound_socket(int& port, int backlog) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback_address(0);
  socklen_t length = sizeof address;
  // The chain stops at the first step that fails. getsockname has to follow bind, since it
  // replaces the port 0 asked for with the one the kernel chose.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (backlog > 0 && listen(fd, backlog) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // errno is read before close, which could change it; port is left as the caller had it.
    ADD_FAILURE() << "loopback socket: " << std::strerror(errno);
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int loopback_listener(int& port) {
  return bound_socket(port, 16);
}

// In the body: port_ is initialised after fd_.
RefusingPort::RefusingPort() {
  fd_ = bound_socket(port_, 0);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

LoopbackListener::LoopbackListener() {
  // Assigned in the body too, or the initialiser of port_ would put 0 over the port just written.
  fd_ = loopback_listener(port_);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

// The caller owns the returned descriptor. The connection is made without an accept, as the kernel
// completes it into the listen queue.
int LoopbackListener::connect_client() const {
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback_address(port_);
  if (client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(client);
    return -1;
  }
  return client;
}

}  // namespace zun3::e2e

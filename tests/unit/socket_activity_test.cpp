// Cases, on loopback TCP connections whose bytes the test never reads:
//   bytes on a tracked socket arrive once, then count as seen
//   bytes on a socket `counts` refuses do not arrive, and are seen all the same
//   of two connections, only the one `counts` accepts makes bytes arrive
//   a socket closed to the tracker is not looked at again
#include "probe/socket_activity.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "support/loopback.h"

namespace zun3 {
namespace {

using e2e::LoopbackListener;

// A connected loopback pair: `client` as the HTTP client holds it, `server`
// the daemon's end.
struct Connection {
  explicit Connection(const LoopbackListener& listener)
      : client(listener.connect_client()),
        server(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC)) {}
  ~Connection() {
    for (int fd : {client, server}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return client >= 0 && server >= 0; }

  // The daemon's end sends `bytes`; true once the client's kernel has them.
  bool daemon_sends(std::string_view bytes) const {
    if (send(server, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
      return false;
    }
    pollfd wait{client, POLLIN, 0};
    return poll(&wait, 1, 5000) == 1;
  }

  int client;
  int server;
};

const auto kEverySocket = [](int) { return true; };
const auto kNoSocket = [](int) { return false; };

TEST(SocketActivity, BytesOnATrackedSocketArriveOnce) {
  LoopbackListener listener;
  Connection connection(listener);
  ASSERT_TRUE(connection.ok());
  SocketActivity sockets;
  ASSERT_TRUE(sockets.opened(connection.client));
  EXPECT_FALSE(sockets.arrived(kEverySocket));

  ASSERT_TRUE(connection.daemon_sends("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(sockets.arrived(kEverySocket));
  EXPECT_FALSE(sockets.arrived(kEverySocket));

  ASSERT_TRUE(connection.daemon_sends("x"));
  EXPECT_TRUE(sockets.arrived(kEverySocket));
}

TEST(SocketActivity, RefusedSocketsBytesAreSeenWithoutArriving) {
  LoopbackListener listener;
  Connection connection(listener);
  ASSERT_TRUE(connection.ok());
  SocketActivity sockets;
  ASSERT_TRUE(sockets.opened(connection.client));

  ASSERT_TRUE(connection.daemon_sends("x"));
  EXPECT_FALSE(sockets.arrived(kNoSocket));
  EXPECT_FALSE(sockets.arrived(kEverySocket));
}

TEST(SocketActivity, OnlyTheCountedConnectionsBytesArrive) {
  LoopbackListener listener;
  Connection transfer(listener);
  Connection pooled(listener);
  ASSERT_TRUE(transfer.ok() && pooled.ok());
  SocketActivity sockets;
  ASSERT_TRUE(sockets.opened(transfer.client));
  ASSERT_TRUE(sockets.opened(pooled.client));
  const int own = transfer.client;
  auto own_only = [own](int fd) { return fd == own; };

  ASSERT_TRUE(pooled.daemon_sends("x"));
  EXPECT_FALSE(sockets.arrived(own_only));
  ASSERT_TRUE(pooled.daemon_sends("y"));
  ASSERT_TRUE(transfer.daemon_sends("z"));
  EXPECT_TRUE(sockets.arrived(own_only));
}

TEST(SocketActivity, ClosedSocketIsNotLookedAtAgain) {
  LoopbackListener listener;
  Connection connection(listener);
  ASSERT_TRUE(connection.ok());
  SocketActivity sockets;
  ASSERT_TRUE(sockets.opened(connection.client));
  sockets.closed(connection.client);

  ASSERT_TRUE(connection.daemon_sends("x"));
  bool asked = false;
  EXPECT_FALSE(sockets.arrived([&asked](int) { return asked = true; }));
  EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace zun3

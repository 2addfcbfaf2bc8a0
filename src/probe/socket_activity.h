#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zun3 {

// The TCP sockets the HTTP client has open, and whether bytes came on them.
// Linux only: it reads the kernel's count of bytes received on a socket
// (TCP_INFO), TLS records and all, whether or not the client has read them.
class SocketActivity {
 public:
  // A socket the client opened; false when memory runs out to track it.
  bool opened(int fd);
  void closed(int fd);

  // Whether bytes came, since the last look, on a socket that `counts`
  // accepts; what every socket received is taken as seen.
  bool arrived(const std::function<bool(int fd)>& counts);

 private:
  struct Socket {
    int fd;
    uint64_t seen;  // bytes received when last looked at
  };
  std::vector<Socket> sockets_;
};

}  // namespace zun3

#pragma once

#include <string>

// Loopback sockets on kernel-chosen ports, for the unit tests that call the
// probes in-process and for the end-to-end tests.
namespace zun3::e2e {

// A listening socket (close-on-exec, backlog 16) on 127.0.0.1 and its port,
// or -1 after marking the current test failed.
int loopback_listener(int& port);

// A loopback port bound and not listening, held for the object's life: a
// connection to it is refused at once, so a probe fails without waiting, and
// no other process can take the port meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback_listener held for the object's life; fd() is -1 after marking
// the current test failed.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // A new client socket connected to this listener, or -1.
  int connect_client() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace zun3::e2e

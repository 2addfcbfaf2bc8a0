#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace zun3::fake {

// The open client sockets, so that stopping the daemon can wake every
// connection thread whatever it is blocked in.
class Connections {
 public:
  // Takes ownership of `fd`; false (and `fd` closed) once stopping.
  bool add(int fd);
  // Closes `fd`; its thread is done with it.
  void close(int fd);
  // Shuts every socket down, which wakes every wait on one.
  void stop();
  // Waits until every connection is closed; false if `limit` passed first.
  bool wait_idle(std::chrono::milliseconds limit);
  // How many sockets are open.
  size_t count();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> open_;
  bool stopping_ = false;
};

}  // namespace zun3::fake

/*
 * Keeps the set of open sockets under one mutex: threads add and close through it, stop() refuses
 * newcomers and shuts down the rest, and wait_idle() sleeps until close() has emptied it.
 */
#include "connections.h"

#include <sys/socket.h>
#include <unistd.h>

namespace zun3::fake {

bool Connections::add(int fd) {
  std::lock_guard lock(mutex_);
  if (stopping_) {
    ::close(fd);
    return false;
  }
  open_.insert(fd);
  return true;
}

void Connections::close(int fd) {
  // Closing under the lock keeps stop() from shutting down a reused number.
  std::lock_guard lock(mutex_);
  open_.erase(fd);
  ::close(fd);
  changed_.notify_all();
}

void Connections::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  // Shut down but not closed: the entries stay until close() erases them.
  for (int fd : open_) {
    ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
}

bool Connections::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return open_.empty(); });
}

size_t Connections::count() {
  std::lock_guard lock(mutex_);
  return open_.size();
}

}  // namespace zun3::fake

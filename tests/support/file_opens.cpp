#include "support/file_opens.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace zun3::e2e {

FileOpens::FileOpens(const std::string& path) {
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Closes watched too: two opens in a row with nothing between them would
  // come as one event.
  if (watch_ >= 0 && inotify_add_watch(watch_, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
    close(watch_);
    watch_ = -1;
  }
}

FileOpens::~FileOpens() {
  if (watch_ >= 0) {
    close(watch_);
  }
}

int FileOpens::count() {
  alignas(inotify_event) char events[4096];
  for (ssize_t n; watch_ >= 0 && (n = read(watch_, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<const inotify_event*>(events + at);
      opens_ += (event->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opens_;
}

}  // namespace zun3::e2e

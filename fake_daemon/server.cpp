#include "server.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/seconds.h"
#include "connections.h"
#include "http/connection_io.h"

namespace zun3::fake {
namespace {

constexpr size_t kTricklePiece = 8;

int g_stop_write_fd = -1;

void on_stop_signal(int) {
  // A signal can land between a failing call and the code that reads its errno, so the handler
  // puts back the value it found.
  const int saved = errno;
  const char byte = 's';
  // write is allowed in a signal handler. The pipe is non-blocking, so when it is full this fails
  // at once, and the bytes already in it still wake poll.
  ssize_t ignored = write(g_stop_write_fd, &byte, 1);
  (void)ignored;
  errno = saved;
}

Result<void> install_stop_signals(int stop_pipe[2]) {
  if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Failure{std::string("pipe: ") + std::strerror(errno)};
  }
  // The handler reads this global, so it is set before either sigaction call.
  g_stop_write_fd = stop_pipe[1];
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls such as recv resume by themselves. poll does not; it fails with EINTR, which
  // run_server's loop expects.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  return {};
}

std::mutex g_stdout_mutex;

void print_line(const std::string& line) {
  std::lock_guard lock(g_stdout_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// `seconds` as read_request's milliseconds, saturating: -1, no limit, for a
// count an int cannot hold.
int wait_ms(double seconds) {
  std::optional<std::chrono::milliseconds> wait =
      duration_of_seconds<std::chrono::milliseconds>(seconds);
  return wait && wait->count() < INT_MAX ? static_cast<int>(wait->count()) : -1;
}

void serve_connection(int fd, const ResponseTable& responses, const ServerSettings& settings,
                      Connections& connections) {
  if (auto request = read_request(fd, wait_ms(settings.request_timeout))) {
    print_line("request " + request->method_and_target());
    const Reply& reply = responses.find(request->path());
    const std::string_view bytes = reply.bytes;
    switch (reply.delivery) {
      case Delivery::whole:
        if (send_all(fd, bytes)) {
          // Let the client read everything before the socket goes away.
          shutdown(fd, SHUT_WR);
          client_stays(fd, 1000);
        }
        break;
      case Delivery::trickle:
        for (size_t at = 0; at < bytes.size(); at += kTricklePiece) {
          // The pause ends early when the client leaves or the daemon
          // stops; one too long for the clock lasts until then.
          if ((at > 0 && !client_stays(fd, wait_ms(settings.pause))) ||
              !send_all(fd, bytes.substr(at, kTricklePiece))) {
            break;
          }
        }
        shutdown(fd, SHUT_WR);
        client_stays(fd, 1000);
        break;
      case Delivery::stall:
        if (send_all(fd, bytes)) {
          client_stays(fd, -1);
        }
        break;
      case Delivery::hang: client_stays(fd, -1); break;
      case Delivery::close: break;
    }
  }
  connections.close(fd);
}

// Starts the threads of one accepted connection: the one that answers it and,
// over https, the relay in front of it. Takes ownership of `fd`.
void start_connection(int fd, const ResponseTable& responses, const ServerSettings& settings,
                      Connections& connections) {
  int served = fd;
  int relayed = -1;
  if (settings.tls) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      std::fprintf(stderr, "zun3-fake-daemon: socketpair: %s\n", std::strerror(errno));
      connections.close(fd);
      return;
    }
    if (!connections.add(pair[0])) {
      ::close(pair[1]);
      connections.close(fd);
      return;
    }
    if (!connections.add(pair[1])) {
      connections.close(pair[0]);
      connections.close(fd);
      return;
    }
    served = pair[0];
    relayed = pair[1];
  }
  try {
    std::thread(serve_connection, served, std::cref(responses), std::cref(settings),
                std::ref(connections))
        .detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "zun3-fake-daemon: thread: %s\n", e.what());
    connections.close(served);
    if (relayed >= 0) {
      connections.close(relayed);
      connections.close(fd);
    }
    return;
  }
  if (relayed < 0) {
    return;
  }
  auto relay = [fd, relayed, &settings, &connections] {
    settings.tls->relay(fd, relayed);
    connections.close(relayed);
    connections.close(fd);
  };
  try {
    std::thread(relay).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "zun3-fake-daemon: thread: %s\n", e.what());
    connections.close(relayed);
    connections.close(fd);
  }
}

Result<void> open_listener(const ListenAddress& address, int& listen_fd, int& port) {
  const sockaddr* addr = reinterpret_cast<const sockaddr*>(&address.storage);
  listen_fd = socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) {
    return Failure{std::string("socket: ") + std::strerror(errno)};
  }
  int one = 1;
  setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listen_fd, addr, address.length) != 0) {
    return Failure{"bind " + address.url_host + ": " + std::strerror(errno)};
  }
  if (listen(listen_fd, 128) != 0) {
    return Failure{std::string("listen: ") + std::strerror(errno)};
  }
  // With port 0 in the address the kernel picks one, so the real port is read back here.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (getsockname(listen_fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return Failure{std::string("getsockname: ") + std::strerror(errno)};
  }
  port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return {};
}

// How long the accept loop waits when the process or the system has no
// descriptor left for a connection.
constexpr int kAcceptBackoffMs = 100;

bool out_of_descriptors(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Descriptors the accept loop leaves free: the sanitizers' runtime opens a
// pipe to check memory and a file to report in, and a thread that ends with
// no descriptor to spare would fail that check and abort the process.
constexpr size_t kSpareDescriptors = 4;

// The descriptors open now.
size_t open_descriptors() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      count += entry->d_name[0] != '.';
    }
    closedir(dir);
    --count;  // the directory's own
  }
  return count;
}

// Whether accepting one more connection, which may take three descriptors
// over https (the socket and the relay's pair), keeps the spare ones free
// under the process's limit as it is now (it can be lowered from outside).
bool room_for_connection(size_t base, Connections& connections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return true;
  }
  return base + connections.count() + 3 + kSpareDescriptors <= limit.rlim_cur;
}

// Milliseconds to wait for the next event, -1 for no limit.
int poll_timeout(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) {
    return -1;
  }
  // Rounds up, so 0.4 ms left waits 1 ms instead of polling with 0 over and over; a past deadline
  // gives 0.
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

}  // namespace

Result<void> run_server(const ListenAddress& address, const ResponseTable& responses,
                        const ServerSettings& settings) {
  int stop_pipe[2];
  if (Result<void> installed = install_stop_signals(stop_pipe); !installed) {
    return installed;
  }
  int listen_fd = -1;
  int port = 0;
  if (Result<void> opened = open_listener(address, listen_fd, port); !opened) {
    if (listen_fd >= 0) {
      ::close(listen_fd);
    }
    return opened;
  }
  print_line(std::string("listening on ") + (settings.tls ? "https" : "http") + "://" +
             address.url_host + ":" + std::to_string(port));

  // A lifetime the clock cannot reach is none.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (settings.lifetime > 0) {
    deadline =
        time_after<std::chrono::steady_clock>(std::chrono::steady_clock::now(), settings.lifetime);
  }

  // What the process holds besides its connections: the standard streams,
  // the listener, the stop pipe and what the libraries opened.
  const size_t base_descriptors = open_descriptors();
  Connections connections;
  for (;;) {
    pollfd entries[2] = {{listen_fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    int ready = poll(entries, 2, poll_timeout(deadline));
    if (ready < 0 && errno != EINTR) {
      break;
    }
    if (entries[1].revents != 0) {
      break;
    }
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      break;
    }
    if (ready <= 0 || (entries[0].revents & POLLIN) == 0) {
      continue;
    }
    const bool room = room_for_connection(base_descriptors, connections);
    int fd = room ? accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (fd < 0) {
      if (!room || out_of_descriptors(errno)) {
        // The pending connection stays queued and the listener readable:
        // wait for a connection to end, or a stop, rather than spin.
        int left = poll_timeout(deadline);
        pollfd stop_entry{stop_pipe[0], POLLIN, 0};
        poll(&stop_entry, 1, left < 0 ? kAcceptBackoffMs : std::min(kAcceptBackoffMs, left));
      }
      continue;
    }
    if (!connections.add(fd)) {
      continue;
    }
    start_connection(fd, responses, settings, connections);
  }

  ::close(listen_fd);
  connections.stop();
  if (!connections.wait_idle(std::chrono::seconds(5))) {
    // A connection thread is still running and refers to this frame.
    std::fflush(stdout);
    std::_Exit(0);
  }
  return {};
}

}  // namespace zun3::fake

#pragma once

namespace zun3::e2e {

// A listening socket (close-on-exec) on 127.0.0.1 and its kernel-chosen
// port, or -1 after marking the current test failed.
int loopback_listener(int& port);

// A loopback port nothing listens on (bound, read and released at once).
int unused_loopback_port();

}  // namespace zun3::e2e

/*
 * Presents a certificate to TLS clients and passes their bytes to and from a plain socket. load
 * builds the OpenSSL context, and a failure there comes back as a message instead of a half-made
 * object. relay makes one session per call from that shared context and carries both directions in
 * the calling thread through one buffer.
 */
#include "tls_front.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "http/connection_io.h"

namespace zun3::fake {
namespace {

// OpenSSL's latest error, as one line.
std::string openssl_error() {
  const unsigned long code = ERR_peek_last_error();
  // Emptying the queue keeps old entries from confusing a later SSL_get_error, which looks at it.
  ERR_clear_error();
  if (code == 0) {
    return "unknown error";
  }
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

Result<TlsFront> TlsFront::load(const std::string& chain_file, const std::string& key_file) {
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!context) {
    return Failure{"TLS: " + openssl_error()};
  }
  // The key first: a chain loaded after it drops a key of another
  // certificate quietly, which the check below then names.
  if (SSL_CTX_use_PrivateKey_file(context.get(), key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    return Failure{"cannot use private key " + key_file + ": " + openssl_error()};
  }
  if (SSL_CTX_use_certificate_chain_file(context.get(), chain_file.c_str()) != 1) {
    return Failure{"cannot use certificate chain " + chain_file + ": " + openssl_error()};
  }
  if (SSL_CTX_check_private_key(context.get()) != 1) {
    return Failure{"the key in " + key_file + " does not match the first certificate of " +
                   chain_file};
  }
  return TlsFront(std::move(context));
}

void TlsFront::relay(int client_fd, int plain_fd) const {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context_.get()), SSL_free);
  if (!ssl || SSL_set_fd(ssl.get(), client_fd) != 1 || SSL_accept(ssl.get()) != 1) {
    ERR_clear_error();
    // Lets the thread on the other end of `plain_fd` see the end of input instead of waiting for a
    // request.
    shutdown(plain_fd, SHUT_RDWR);
    return;
  }
  bool answering = true;  // the plain side may still send
  char buffer[16384];
  for (;;) {
    // poll reports POLLHUP and POLLERR even with no events asked for, so a full close of the plain
    // side is still noticed.
    const short plain_events = answering ? POLLIN : 0;
    pollfd entries[2] = {{client_fd, POLLIN, 0}, {plain_fd, plain_events, 0}};
    // Decrypted bytes held inside OpenSSL do not make the socket readable, so poll could wait
    // while they sit there.
    if (SSL_pending(ssl.get()) > 0) {
      entries[0].revents = POLLIN;
    } else if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (entries[0].revents != 0) {
      const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
      if (n <= 0) {
        if (SSL_get_error(ssl.get(), n) == SSL_ERROR_WANT_READ) {
          continue;
        }
        break;  // the client closed or went away
      }
      if (!send_all(plain_fd, std::string_view(buffer, static_cast<size_t>(n)))) {
        break;
      }
    }
    if (!answering) {
      if ((entries[1].revents & (POLLHUP | POLLERR)) != 0) {
        break;  // the plain side is closed both ways
      }
      continue;
    }
    if (entries[1].revents != 0) {
      const ssize_t n = recv(plain_fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        answering = false;
        // Sends close_notify, then ends the sending direction; the loop goes on reading what the
        // client still sends.
        SSL_shutdown(ssl.get());
        shutdown(client_fd, SHUT_WR);
        continue;
      }
      if (SSL_write(ssl.get(), buffer, static_cast<int>(n)) <= 0) {
        break;
      }
    }
  }
  ERR_clear_error();
  shutdown(plain_fd, SHUT_RDWR);
}

}  // namespace zun3::fake

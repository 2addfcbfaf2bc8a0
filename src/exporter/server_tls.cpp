/*
 * Builds OpenSSL server contexts from the configured files and replaces the one in force when
 * those files change. make_server_context does a whole build, from protocol versions through
 * certificate, key and client CAs to ALPN, and hands out a context only if every step succeeded.
 * ServerTls keeps the current context with the file stamps it was built from, all under one mutex.
 * for_new_connection compares stamps, rebuilds when they differ and falls back to the context it
 * has when the rebuild fails.
 */
#include "exporter/server_tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstring>

#include "exporter/config_files.h"

namespace zun3 {

namespace ssl = boost::asio::ssl;

namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Certificate = std::unique_ptr<X509, X509Free>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Never asks for a passphrase: a key that needs one does not load.
int no_passphrase(char*, int, int, void*) {
  // Without a callback OpenSSL would prompt on the terminal and block; -1 reports a failure
  // instead.
  return -1;
}

// OpenSSL's reason for the last failure, its queue emptied.
std::string openssl_reason() {
  // Reads the newest error, then empties the thread's queue so that the next failure is not
  // explained by this one.
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  const char* reason = code == 0 ? nullptr : ERR_reason_error_string(code);
  return reason == nullptr ? "not understood" : reason;
}

// The BIO reads straight from `bytes` without copying, so the caller's string has to outlive it
// and stay unchanged. The size fits an int because kTlsFileBytes caps it at 1 MiB.
Result<Bio> file_bio(const std::string& path, std::string& bytes) {
  Result<std::string> read = read_regular_file(path, kTlsFileBytes);
  if (!read) {
    return Failure{read.error()};
  }
  bytes = std::move(*read);
  Bio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (bio == nullptr) {
    return Failure{path + ": " + openssl_reason()};
  }
  return bio;
}

// Every certificate of the PEM file at `path`, in order; at least one.
Result<std::vector<Certificate>> read_certificates(const std::string& path) {
  // Declared before the BIO, and so destroyed after it.
  std::string bytes;
  Result<Bio> bio = file_bio(path, bytes);
  if (!bio) {
    return Failure{bio.error()};
  }
  std::vector<Certificate> certificates;
  for (;;) {
    Certificate certificate(PEM_read_bio_X509(bio->get(), nullptr, no_passphrase, nullptr));
    if (certificate == nullptr) {
      break;
    }
    certificates.push_back(std::move(certificate));
  }
  // A null certificate ends the loop both at the end of the file and at a damaged block. PEM's "no
  // start line" marks the plain end; any other error refuses the whole file, even when good
  // certificates came before it.
  unsigned long last = ERR_peek_last_error();
  bool at_end = ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
  if (!certificates.empty() && at_end) {
    ERR_clear_error();
    return certificates;
  }
  std::string why = certificates.empty() && at_end ? "holds no PEM certificate" : openssl_reason();
  ERR_clear_error();
  return Failure{path + ": " + why};
}

Result<Key> read_key(const std::string& path) {
  std::string bytes;
  Result<Bio> bio = file_bio(path, bytes);
  if (!bio) {
    return Failure{bio.error()};
  }
  Key key(PEM_read_bio_PrivateKey(bio->get(), nullptr, no_passphrase, nullptr));
  if (key == nullptr) {
    ERR_clear_error();
    return Failure{path + ": holds no PEM private key without a passphrase"};
  }
  return key;
}

// Replaces OpenSSL's verdict at each step of the chain: returning 1 lets the handshake go on
// whatever was found.
int accept_any_certificate(int, X509_STORE_CTX*) {
  return 1;
}

// http/1.1 when the client offers it; no protocol chosen otherwise, which
// leaves the client to its default.
int choose_http11(SSL*, const unsigned char** out, unsigned char* out_length,
                  const unsigned char* offered, unsigned int offered_length, void*) {
  // The ALPN wire form: a length byte, 8, then the 8 characters of the name.
  static const unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, out_length, kHttp11, sizeof kHttp11, offered,
                            offered_length) != OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

int protocol_version(TlsVersion version) {
  switch (version) {
    case TlsVersion::tls10: return TLS1_VERSION;
    case TlsVersion::tls11: return TLS1_1_VERSION;
    case TlsVersion::tls12: return TLS1_2_VERSION;
    case TlsVersion::tls13: break;
  }
  return TLS1_3_VERSION;
}

// A file that is missing, or not configured, gets a stamp of -1s, so one that vanishes or appears
// counts as a change.
ServerTls::Stamp stamp_of(const std::string& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) {
    return {-1, -1, -1, -1, -1};
  }
  return {static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
          static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
          static_cast<long long>(status.st_mtim.tv_nsec)};
}

}  // namespace

Result<std::shared_ptr<ssl::context>> make_server_context(const TlsServerConfig& config) {
  // Errors left on this thread by earlier work would otherwise turn up as the reason for a failure
  // below.
  ERR_clear_error();
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX* ctx = context->native_handle();
  SSL_CTX_set_options(
      ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // Comes before the certificate is set, since OpenSSL holds certificates to the level in force at
  // that time.
  if (config.min_version < TlsVersion::tls12) {
    SSL_CTX_set_security_level(ctx, 0);
  }
  if (SSL_CTX_set_min_proto_version(ctx, protocol_version(config.min_version)) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, protocol_version(config.max_version)) != 1) {
    return Failure{"the TLS versions " + std::string(tls_version_name(config.min_version)) +
                   " to " + std::string(tls_version_name(config.max_version)) + ": " +
                   openssl_reason()};
  }

  Result<std::vector<Certificate>> chain = read_certificates(config.cert_file);
  if (!chain) {
    return Failure{chain.error()};
  }
  // The file's first certificate has to be the server's own; those after it are sent as its chain,
  // in file order.
  if (SSL_CTX_use_certificate(ctx, chain->front().get()) != 1) {
    return Failure{config.cert_file + ": " + openssl_reason()};
  }
  for (size_t i = 1; i < chain->size(); ++i) {
    // add1 takes a reference of its own, so the vector can still free its certificates.
    if (SSL_CTX_add1_chain_cert(ctx, (*chain)[i].get()) != 1) {
      return Failure{config.cert_file + ": " + openssl_reason()};
    }
  }
  Result<Key> key = read_key(config.key_file);
  if (!key) {
    return Failure{key.error()};
  }
  // The certificate has to be in place already, because the key is compared with it.
  if (SSL_CTX_use_PrivateKey(ctx, key->get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    ERR_clear_error();
    return Failure{config.key_file + ": not the key of the certificate in " + config.cert_file};
  }

  if (config.client_ca_file) {
    Result<std::vector<Certificate>> authorities = read_certificates(*config.client_ca_file);
    if (!authorities) {
      return Failure{authorities.error()};
    }
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    for (const Certificate& authority : *authorities) {
      // The store is what client chains are checked against; the client CA list is the names sent
      // with the certificate request, by which a client can choose what to present.
      if (X509_STORE_add_cert(store, authority.get()) != 1 ||
          SSL_CTX_add_client_CA(ctx, authority.get()) != 1) {
        return Failure{*config.client_ca_file + ": " + openssl_reason()};
      }
    }
  }
  // VERIFY_PEER asks for a certificate and FAIL_IF_NO_PEER_CERT ends the handshake when none
  // comes. A null callback leaves OpenSSL's own verdict standing.
  switch (config.client_auth) {
    case ClientAuth::no_client_cert: SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr); break;
    case ClientAuth::request_client_cert:
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, accept_any_certificate);
      break;
    case ClientAuth::require_any_client_cert:
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                         accept_any_certificate);
      break;
    case ClientAuth::verify_client_cert_if_given:
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
      break;
    case ClientAuth::require_and_verify_client_cert:
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
      break;
  }
  // Resumed sessions are taken only by the server that made them.
  static const unsigned char kSessionContext[] = "zun3-doctor-exporter";
  // The length leaves out the closing NUL: 20 bytes, within OpenSSL's limit of 32.
  SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
  SSL_CTX_set_alpn_select_cb(ctx, choose_http11, nullptr);
  return context;
}

Result<std::unique_ptr<ServerTls>> ServerTls::load(const TlsServerConfig& config, Warn warn) {
  std::unique_ptr<ServerTls> tls(new ServerTls(config, std::move(warn)));
  // Stamped before the files are read: one replaced during the load then differs from its stamp at
  // the next look and is loaded again. Stamping afterwards could miss that change.
  tls->loaded_ = tls->stamps();
  Result<std::shared_ptr<ssl::context>> context = make_server_context(config);
  if (!context) {
    return Failure{context.error()};
  }
  tls->context_ = std::move(*context);
  tls->generation_ = 1;
  tls->looked_ = Clock::now();
  return tls;
}

std::array<ServerTls::Stamp, 3> ServerTls::stamps() const {
  return {stamp_of(config_.cert_file), stamp_of(config_.key_file),
          stamp_of(config_.client_ca_file.value_or(""))};
}

std::shared_ptr<ssl::context> ServerTls::for_new_connection(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Limits the file checks to one a second: after a look at 10.0 s, a connection at 10.4 s takes
  // the context as it is and one at 11.0 s looks again.
  if (now - looked_ < std::chrono::seconds(1)) {
    return context_;
  }
  looked_ = now;
  std::array<Stamp, 3> current = stamps();
  // Equal to loaded_ means nothing changed; equal to refused_ means this set already failed, and
  // trying it again would repeat the warning.
  if (current == loaded_ || current == refused_) {
    return context_;
  }
  // Built with the mutex held, so connections arriving together wait for one rebuild rather than
  // each starting their own.
  Result<std::shared_ptr<ssl::context>> context = make_server_context(config_);
  if (!context) {
    refused_ = current;
    if (warn_) {
      warn_(context.error());
    }
    return context_;
  }
  // The former context lives on for as long as a caller holds its shared_ptr.
  context_ = std::move(*context);
  loaded_ = current;
  // Forgotten after a success, so the same bad set coming back is tried and told again.
  refused_ = {};
  ++generation_;
  return context_;
}

unsigned ServerTls::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace zun3

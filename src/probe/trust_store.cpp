#include "probe/trust_store.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <new>

#include "probe/presented_chain.h"

namespace zun3 {
namespace {

// A store that trusts nothing yet, with the verification flags libcurl chose
// (partial chains, trusted certificates first).
X509_STORE* empty_store(X509_STORE* configured) {
  X509_STORE* store = X509_STORE_new();
  if (store && configured) {
    X509_STORE_set_flags(store, X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(configured)));
  }
  return store;
}

// The store of X509_STORE_set_default_paths but for its bundle file, with
// `directory` added to the hashed directories.
X509_STORE* directories_store(X509_STORE* configured, const char* directory) {
  X509_STORE* store = empty_store(configured);
  if (!store) {
    return nullptr;
  }
  X509_LOOKUP* hashed = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
  if (!hashed) {
    X509_STORE_free(store);
    return nullptr;
  }
  // OpenSSL resolves the default: SSL_CERT_DIR, else its built-in directory.
  X509_LOOKUP_add_dir(hashed, nullptr, X509_FILETYPE_DEFAULT);
  if (X509_LOOKUP* uris = X509_STORE_add_lookup(store, X509_LOOKUP_store())) {
    X509_LOOKUP_add_store(uris, nullptr);
  }
  if (directory) {
    X509_STORE_load_path(store, directory);
  }
  // A default location that does not exist is no error.
  ERR_clear_error();
  return store;
}

}  // namespace

TrustStore::~TrustStore() {
  X509_STORE_free(store_);
}

bool TrustStore::install(SSL_CTX* ctx, const char* directory) {
  if (!store_) {
    X509_STORE* configured = SSL_CTX_get_cert_store(ctx);
    store_ = own_bundle_ ? empty_store(configured) : directories_store(configured, directory);
    if (!store_) {
      return false;
    }
  }
  SSL_CTX_set1_cert_store(ctx, store_);
  SSL_CTX_set_cert_verify_callback(ctx, verify, this);
  return true;
}

// Verifies a peer's chain in place of libssl. Until the bundle has been
// opened each chain is first tried against the directories alone; only when
// that fails is the bundle opened. From then on each chain's share of the
// bundle is added to the store before the chain is verified against
// everything, exactly as if the whole bundle had been there from the start.
//
// Deciding per chain, not per certificate looked up, is what keeps the
// trusted set whole: OpenSSL asks the store's lookups for a name only while
// it holds no certificate of that name, so a lookup that read the bundle on
// its first miss would never be asked once a directory had given a re-keyed
// CA of the same name, and it would read the bundle for every leaf whose
// daemon sends its intermediate, since no directory holds that.
int TrustStore::verify(X509_STORE_CTX* ctx, void* self) {
  auto* trust = static_cast<TrustStore*>(self);
  // What the trial and reading the bundle leave on the error queue is not
  // the verification's to report.
  ERR_set_mark();
  try {
    if (!trust->bundle_opened_ && !trust->directories_suffice(ctx)) {
      trust->open_bundle();
    }
    if (trust->bundle_) {
      trust->bundle_->add_for_chain(trust->store_, X509_STORE_CTX_get0_cert(ctx),
                                    X509_STORE_CTX_get0_untrusted(ctx));
    }
  } catch (const std::bad_alloc&) {
    // Called from OpenSSL: no exception may leave. The chain is verified
    // against what the store holds, and fails if that is not enough.
  }
  ERR_pop_to_mark();
  int verified = X509_verify_cert(ctx) > 0 ? 1 : 0;
  if (trust->presented_.chains++ == 0) {
    trust->presented_.first = presented_chain_facts(ctx);
  }
  return verified;
}

// Whether the chain of `ctx` verifies against the store as it is, host name
// aside: no trust anchor changes what names a certificate carries. A leaf
// out of its dates also counts: OpenSSL checks it last, once a trusted chain
// above it has verified, and no other chain would make it current.
bool TrustStore::directories_suffice(X509_STORE_CTX* ctx) {
  X509_STORE_CTX* trial = X509_STORE_CTX_new();
  if (!trial) {
    return false;
  }
  bool suffice = false;
  if (X509_STORE_CTX_init(trial, store_, X509_STORE_CTX_get0_cert(ctx),
                          X509_STORE_CTX_get0_untrusted(ctx)) == 1) {
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(trial);
    X509_VERIFY_PARAM_set1(param, X509_STORE_CTX_get0_param(ctx));
    X509_VERIFY_PARAM_set1_host(param, nullptr, 0);
    X509_VERIFY_PARAM_set1_email(param, nullptr, 0);
    X509_VERIFY_PARAM_set1_ip(param, nullptr, 0);
    int error = X509_verify_cert(trial) > 0 ? X509_V_OK : X509_STORE_CTX_get_error(trial);
    suffice = error == X509_V_OK ||
              (X509_STORE_CTX_get_error_depth(trial) == 0 &&
               (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID));
  }
  X509_STORE_CTX_free(trial);
  return suffice;
}

void TrustStore::open_bundle() {
  bundle_opened_ = true;
  // The file OpenSSL's loader would read, found as it finds it.
  const char* path =
      own_bundle_ ? own_bundle_->c_str() : secure_getenv(X509_get_default_cert_file_env());
  bundle_ = TrustBundle::read(path ? path : X509_get_default_cert_file());
  if (!bundle_) {
    load_whole_bundle();
  }
}

void TrustStore::load_whole_bundle() {
  if (X509_LOOKUP* file = X509_STORE_add_lookup(store_, X509_LOOKUP_file())) {
    if (own_bundle_) {
      X509_LOOKUP_load_file(file, own_bundle_->c_str(), X509_FILETYPE_PEM);
    } else {
      // OpenSSL resolves the default: SSL_CERT_FILE, else its built-in bundle.
      X509_LOOKUP_load_file(file, nullptr, X509_FILETYPE_DEFAULT);
    }
  }
}

}  // namespace zun3

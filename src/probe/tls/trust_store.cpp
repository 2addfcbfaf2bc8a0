#include "probe/tls/trust_store.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <new>

#include "probe/tls/presented_chain.h"

namespace zun3 {

TrustStore::~TrustStore() {
  X509_STORE_free(store_);
}

// The store of X509_STORE_set_default_paths, its bundle file read through
// the bundle's lookup, with `directory` added to the hashed directories; or,
// given a bundle of its own, that bundle's lookup alone.
X509_STORE* TrustStore::new_store(X509_STORE* configured, const char* directory) {
  X509_STORE* store = X509_STORE_new();
  if (!store) {
    return nullptr;
  }
  // Keep the verification flags libcurl chose (partial chains, trusted
  // certificates first).
  if (configured) {
    X509_STORE_set_flags(store, X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(configured)));
  }
  // OpenSSL's order, which libcurl keeps with a bundle and a directory: the
  // bundle's certificates are all in the store from the start, and the store
  // asks its lookups, the hashed directories, for a subject only while it
  // holds no certificate of that subject. So a directory's certificate never
  // stands beside or in place of a bundle's of the same subject, whatever
  // its key or trust settings. The bundle's lookup, placed before the
  // directories', keeps that order without decoding the bundle: asked for a
  // subject, it adds all the bundle's certificates of that subject to the
  // store, and the directories are asked only when it has none.
  if (!bundle_->add_lookup(store)) {
    X509_STORE_free(store);
    return nullptr;
  }
  if (index_ ? index_->own_bundle() : own_bundle_.has_value()) {
    return store;
  }
  if (index_) {
    if (!index_->add_directories_lookup(store)) {
      X509_STORE_free(store);
      return nullptr;
    }
    return store;
  }
  // OpenSSL's default directories (SSL_CERT_DIR, else its built-in one),
  // then `directory`, searched as its hashed-directory lookup searches them
  // but opening each file without blocking. The default store's third
  // lookup, OSSL_STORE's of the same default directories, would find the
  // same files (and block on them): it is left out.
  for (const std::string& path : TrustIndex::directory_paths(directory)) {
    directories_.add(path);
  }
  if (!directories_.add_lookup(store)) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

// Reads the file OpenSSL's loader would read, found as it finds it; false
// when it cannot be used.
bool TrustStore::read_bundle() {
  bundle_read_ = true;
  if (index_) {
    if (!index_->bundle()) {
      refused_ = index_->refusal();
      return false;
    }
    bundle_ = std::make_unique<BundleLookup>(index_->bundle(), &limit_);
    return true;
  }
  Result<std::unique_ptr<TrustBundle>> read =
      TrustBundle::read(TrustIndex::bundle_path(own_bundle_), &limit_);
  if (!read) {
    if (limit_.stop() != ReadLimit::Stop::none) {
      // Not read to its end: the next probe reads it again.
      bundle_read_ = false;
      return false;
    }
    refused_ = read.error();
    return false;
  }
  bundle_ = std::make_unique<BundleLookup>(std::move(read).value(), &limit_);
  return true;
}

bool TrustStore::install(SSL_CTX* ctx, const char* directory, bool daemons) {
  if (!bundle_read_) {
    // What reading leaves on the error queue is not the connection's.
    ERR_set_mark();
    try {
      read_bundle();
    } catch (const std::bad_alloc&) {
      // Called from libcurl: no exception may leave. Read again next time.
      bundle_read_ = false;
    }
    ERR_pop_to_mark();
  }
  if (!bundle_ || bundle_->broken()) {
    return false;
  }
  if (!store_) {
    ERR_set_mark();
    store_ = new_store(SSL_CTX_get_cert_store(ctx), directory);
    // A default location that does not exist is no error.
    ERR_pop_to_mark();
    if (!store_) {
      return false;
    }
  }
  SSL_CTX_set1_cert_store(ctx, store_);
  SSL_CTX_set_cert_verify_callback(ctx, verify, this);
  recording_ = daemons;
  return true;
}

std::string TrustStore::bundle_fault() const {
  return bundle_ ? bundle_->fault() : refused_;
}

// Verifies a peer's chain in place of libssl, to record what it presented.
int TrustStore::verify(X509_STORE_CTX* ctx, void* self) {
  auto* trust = static_cast<TrustStore*>(self);
  int verified = X509_verify_cert(ctx) > 0 ? 1 : 0;
  if (trust->limit_.stop() != ReadLimit::Stop::none) {
    // A directory's file was not read to its end: what it would have given
    // is not known.
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_UNSPECIFIED);
    verified = 0;
  }
  if (trust->bundle_->broken()) {
    // A certificate this chain asked the bundle for did not decode: the file
    // is one OpenSSL's loader refuses, and nothing in it is trusted.
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_UNSPECIFIED);
    verified = 0;
  }
  Presented& presented = trust->presented_;
  ++presented.chains;
  presented.last_was_daemons = trust->recording_;
  if (trust->recording_ && !presented.daemons) {
    presented.daemons = presented_chain_facts(ctx);
    if (X509* leaf = X509_STORE_CTX_get0_cert(ctx); leaf && X509_up_ref(leaf) == 1) {
      presented.daemons_leaf.reset(leaf);
    }
  }
  return verified;
}

}  // namespace zun3

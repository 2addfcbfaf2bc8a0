/*
 * Fills an X509_STORE on demand from certificate directories. When OpenSSL asks the registered
 * lookup for a subject, directories_by_subject takes the HashedDirectories object from the
 * lookup's method data, and add_subject reads the files of that subject's hash into the store and
 * returns the store's copy.
 */
#include "probe/tls/hashed_directories.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdio>

#include "probe/tls/trust_file.h"

namespace zun3 {
namespace {

int directories_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                           X509_OBJECT* ret) {
  auto* directories = static_cast<HashedDirectories*>(X509_LOOKUP_get_method_data(lookup));
  if (type != X509_LU_X509 || !directories) {
    return 0;
  }
  // Errors left by entries that do not parse are dropped at the pop, so the verification's own
  // error queue stays as it was.
  ERR_set_mark();
  X509* found = nullptr;
  // OpenSSL's C code calls this function, so no exception may leave it; running out of memory
  // counts as not found.
  try {
    found = directories->add_subject(X509_LOOKUP_get_store(lookup), name);
  } catch (const std::bad_alloc&) {
    found = nullptr;
  }
  ERR_pop_to_mark();
  if (!found || !X509_OBJECT_set1_X509(ret, found)) {
    return 0;
  }
  // As with the bundle's lookup: the caller takes a reference of its own,
  // and the store's stands for the one X509_OBJECT_set1_X509 took.
  X509_free(found);
  return 1;
}

X509_LOOKUP_METHOD* directories_lookup_method() {
  static X509_LOOKUP_METHOD* method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("zun3 hashed directories");
    if (m) {
      X509_LOOKUP_meth_set_get_by_subject(m, directories_by_subject);
    }
    return m;
  }();
  return method;
}

}  // namespace

void HashedDirectories::add(const std::string& paths) {
  size_t start = 0;
  // "/a::/b" gives "/a" and "/b": the empty piece at 3 is skipped, and after the last piece start
  // is 7, past the size of 6, which ends the loop.
  while (start <= paths.size()) {
    size_t end = paths.find(':', start);
    if (end == std::string::npos) {
      end = paths.size();
    }
    if (end > start) {
      directories_.push_back(paths.substr(start, end - start));
    }
    start = end + 1;
  }
}

bool HashedDirectories::add_lookup(X509_STORE* store) {
  X509_LOOKUP_METHOD* method = directories_lookup_method();
  X509_LOOKUP* lookup = method ? X509_STORE_add_lookup(store, method) : nullptr;
  return lookup && X509_LOOKUP_set_method_data(lookup, this) == 1;
}

X509* HashedDirectories::add_subject(X509_STORE* store, const X509_NAME* name) {
  int ok = 0;
  unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  if (!ok) {
    return nullptr;
  }
  char base[16];
  // Padded to eight digits as the file names are: hash 0x1a2b looks for "00001a2b.0", then
  // "00001a2b.1".
  std::snprintf(base, sizeof base, "%08lx", hash);
  for (const std::string& directory : directories_) {
    for (int suffix = 0;; ++suffix) {
      std::string path = directory + "/" + base + "." + std::to_string(suffix);
      Result<TrustFile> file =
          open_trust_file(path, limit_, "the certificate directory's entry " + path);
      if (!file) {
        if (passed_over_.empty()) {
          passed_over_ =
              "the certificate directory's entry " + path + " is not a regular file: passed over";
        }
        // An entry passed over does not end the numbering: the next suffix is still tried. Only a
        // null bio, below, moves on to the next directory.
        continue;
      }
      if (!file->bio) {
        break;
      }
      // Every certificate in the file goes in, whatever its subject, since different names can
      // share a hash; the search of the store below compares the names. The store takes its own
      // reference, so this one is released.
      while (X509* certificate =
                 PEM_read_bio_X509_AUX(file->bio.get(), nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
      }
      if (limit_ && limit_->stop() != ReadLimit::Stop::none) {
        return nullptr;
      }
    }
    // The store's own copy: a certificate it held already is not added twice.
    if (!X509_STORE_lock(store)) {
      return nullptr;
    }
    X509_OBJECT* held =
        X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
    X509* found = held ? X509_OBJECT_get0_X509(held) : nullptr;
    X509_STORE_unlock(store);
    if (found) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace zun3

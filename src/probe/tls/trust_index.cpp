/*
 * Builds a read-only snapshot of trusted certificates, a bundle and hashed directories, and serves
 * it to OpenSSL stores. Building stamps the paths it reads and keeps the directories' certificates
 * as DER grouped by subject hash, so that a later stat of the same paths can tell that the
 * snapshot is stale. During a verification, the store calls a lookup callback, which finds the
 * index through the lookup's method data and has it decode the matching certificates into that
 * store. Decoded certificates belong to the store and the index itself is not modified, so lookups
 * from several stores share no mutable state here.
 */
#include "probe/tls/trust_index.h"

#include <dirent.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>

#include "probe/tls/trust_file.h"

namespace zun3 {
namespace {

// The hash of a "<8 lowercase hex digits>.<digits>" name, as OpenSSL's
// hashed directories name their entries; nothing for any other name.
std::optional<unsigned long> entry_hash(const char* name) {
  unsigned long hash = 0;
  int i = 0;
  for (; i < 8; ++i) {
    char c = name[i];
    // A terminator or an uppercase digit gives -1, so a name shorter than eight characters ends
    // the loop at its NUL and is not read past.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) {
      return std::nullopt;
    }
    hash = hash * 16 + static_cast<unsigned long>(digit);
  }
  if (name[i] != '.' || name[i + 1] == '\0') {
    return std::nullopt;
  }
  for (const char* c = name + i + 1; *c; ++c) {
    if (*c < '0' || *c > '9') {
      return std::nullopt;
    }
  }
  return hash;
}

std::string base_name(unsigned long hash) {
  // "%08lx" restores the leading zeros a number loses: 0x1a2b becomes "00001a2b". A hash from
  // entry_hash has at most eight digits, so base_name gives back the prefix it was parsed from.
  char base[16];
  std::snprintf(base, sizeof base, "%08lx", hash);
  return base;
}

int directories_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                           X509_OBJECT* ret) {
  auto* index = static_cast<const TrustIndex*>(X509_LOOKUP_get_method_data(lookup));
  if (type != X509_LU_X509 || !index) {
    return 0;
  }
  // Decoding failures during the search would otherwise stay on the thread's error queue and could
  // be taken for errors of the connection.
  ERR_set_mark();
  X509* found = index->add_subject(X509_LOOKUP_get_store(lookup), name);
  ERR_pop_to_mark();
  if (!found || !X509_OBJECT_set1_X509(ret, found)) {
    return 0;
  }
  // As with the bundle's lookup: the caller takes a reference of its own,
  // and the store's stands for the one X509_OBJECT_set1_X509 took.
  X509_free(found);
  return 1;
}

X509_LOOKUP_METHOD* indexed_directories_method() {
  static X509_LOOKUP_METHOD* method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("zun3 indexed directories");
    if (m) {
      X509_LOOKUP_meth_set_get_by_subject(m, directories_by_subject);
    }
    return m;
  }();
  return method;
}

}  // namespace

std::string TrustIndex::bundle_path(const std::optional<std::string>& own_bundle) {
  if (own_bundle) {
    return *own_bundle;
  }
  const char* path = secure_getenv(X509_get_default_cert_file_env());
  return path ? path : X509_get_default_cert_file();
}

std::vector<std::string> TrustIndex::directory_paths(const char* directory) {
  const char* defaults = secure_getenv(X509_get_default_cert_dir_env());
  std::string listed = defaults ? defaults : X509_get_default_cert_dir();
  std::vector<std::string> paths;
  // Empty parts are skipped: "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b" (4 to 6); start
  // becomes 7, past the size of 6, which ends the loop.
  for (size_t start = 0; start <= listed.size();) {
    size_t end = listed.find(':', start);
    if (end == std::string::npos) {
      end = listed.size();
    }
    if (end > start) {
      paths.push_back(listed.substr(start, end - start));
    }
    start = end + 1;
  }
  if (directory) {
    paths.emplace_back(directory);
  }
  return paths;
}

TrustIndex::Stamp TrustIndex::stamp_of(const std::string& path) {
  Stamp stamp;
  stamp.path = path;
  struct stat file = {};
  // When stat fails the stamp keeps its defaults, so a path absent both times compares equal,
  // while one that has appeared or gone differs in `present`.
  if (stat(path.c_str(), &file) == 0) {
    stamp.present = true;
    stamp.device = static_cast<std::uint64_t>(file.st_dev);
    stamp.inode = static_cast<std::uint64_t>(file.st_ino);
    stamp.size = static_cast<std::int64_t>(file.st_size);
    stamp.modified_ns =
        static_cast<std::int64_t>(file.st_mtim.tv_sec) * 1'000'000'000 + file.st_mtim.tv_nsec;
  }
  return stamp;
}

std::shared_ptr<const TrustIndex> TrustIndex::build(std::optional<std::string> own_bundle,
                                                    const char* directory) {
  std::shared_ptr<TrustIndex> index(new TrustIndex);
  index->own_bundle_ = own_bundle.has_value();
  const std::string path = bundle_path(own_bundle);
  // Stamped before the read, so a change made while the bundle is being read shows up in
  // changed().
  index->stamps_.push_back(stamp_of(path));
  // What reading leaves on the error queue is no one's.
  ERR_set_mark();
  Result<std::unique_ptr<TrustBundle>> read = TrustBundle::read(path);
  if (read) {
    index->bundle_ = std::move(read).value();
  } else {
    index->refusal_ = read.error();
  }
  // With a bundle of its own the index has no directories, and add_subject then finds nothing.
  if (!own_bundle) {
    for (const std::string& dir : directory_paths(directory)) {
      index->read_directory(dir);
    }
  }
  ERR_pop_to_mark();
  return index;
}

// Reads every "<hash>.N" file of the directory at `path` as the hashed
// lookup would: for each hash, from ".0" on while such a file exists.
void TrustIndex::read_directory(const std::string& path) {
  stamps_.push_back(stamp_of(path));
  Directory& directory = directories_.emplace_back();
  // A set, because "<hash>.0" and "<hash>.1" yield the same hash, whose suffixes the loop below
  // walks once.
  std::set<unsigned long> hashes;
  if (DIR* listing = opendir(path.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      if (std::optional<unsigned long> hash = entry_hash(entry->d_name)) {
        hashes.insert(*hash);
      }
    }
    closedir(listing);
  }
  for (unsigned long hash : hashes) {
    for (int suffix = 0;; ++suffix) {
      std::string file_path = path + "/" + base_name(hash) + "." + std::to_string(suffix);
      Result<TrustFile> file = open_trust_file(file_path);
      // The missing name that ends the walk is stamped too: with ".0" and ".1" present, ".2" is
      // recorded as absent, so its later creation counts as a change.
      stamps_.push_back(stamp_of(file_path));
      if (!file) {
        if (passed_over_.empty()) {
          passed_over_ = "the certificate directory's entry " + file_path +
                         " is not a regular file: passed over";
        }
        continue;
      }
      if (!file->bio) {
        break;
      }
      std::vector<std::string>& certificates = directory[hash].emplace_back();
      // Stops at the end of the file or at the first certificate that does not decode; those read
      // before it are kept.
      while (X509* certificate =
                 PEM_read_bio_X509_AUX(file->bio.get(), nullptr, nullptr, nullptr)) {
        unsigned char* der = nullptr;
        // Given a null pointer, i2d_X509_AUX allocates the buffer, which is freed below once
        // copied. The AUX form keeps the trust settings that plain i2d_X509 would drop.
        int length = i2d_X509_AUX(certificate, &der);
        X509_free(certificate);
        if (length > 0) {
          certificates.emplace_back(reinterpret_cast<const char*>(der),
                                    static_cast<size_t>(length));
        }
        OPENSSL_free(der);
      }
    }
  }
}

bool TrustIndex::changed() const {
  for (const Stamp& stamp : stamps_) {
    if (!(stamp_of(stamp.path) == stamp)) {
      return true;
    }
  }
  return false;
}

size_t TrustIndex::directory_certificates() const {
  size_t count = 0;
  for (const Directory& directory : directories_) {
    for (const auto& [hash, files] : directory) {
      for (const std::vector<std::string>& file : files) {
        count += file.size();
      }
    }
  }
  return count;
}

bool TrustIndex::add_directories_lookup(X509_STORE* store) const {
  X509_LOOKUP_METHOD* method = indexed_directories_method();
  X509_LOOKUP* lookup = method ? X509_STORE_add_lookup(store, method) : nullptr;
  // The callback casts this pointer back to const, so the const_cast only satisfies OpenSSL's
  // void* parameter.
  return lookup && X509_LOOKUP_set_method_data(lookup, const_cast<TrustIndex*>(this)) == 1;
}

X509* TrustIndex::add_subject(X509_STORE* store, const X509_NAME* name) const {
  // `ok` tells a failed hash from a hash whose value is 0.
  int ok = 0;
  unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  if (!ok) {
    return nullptr;
  }
  for (const Directory& directory : directories_) {
    if (auto files = directory.find(hash); files != directory.end()) {
      for (const std::vector<std::string>& file : files->second) {
        for (const std::string& der : file) {
          // d2i_X509_AUX advances the pointer it is given, hence a fresh one for each certificate.
          const auto* p = reinterpret_cast<const unsigned char*>(der.data());
          if (X509* certificate = d2i_X509_AUX(nullptr, &p, static_cast<long>(der.size()))) {
            // The store takes its own reference, so the one from decoding is released either way.
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
          }
        }
      }
    }
    // The store's own copy: a certificate it held already is not added twice.
    if (!X509_STORE_lock(store)) {
      return nullptr;
    }
    // Different subjects can share a hash, so the full name decides here, not the fact that
    // something was added. The object list may only be searched while the store is locked.
    X509_OBJECT* held =
        X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
    X509* found = held ? X509_OBJECT_get0_X509(held) : nullptr;
    X509_STORE_unlock(store);
    if (found) {
      // No reference is added for the caller: the pointer stays valid because the store holds the
      // certificate. Later directories are not consulted.
      return found;
    }
  }
  return nullptr;
}

}  // namespace zun3

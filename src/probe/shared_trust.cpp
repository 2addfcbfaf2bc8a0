/*
 * Asks a short-lived curl handle for libcurl's certificate directory and hands it, with the
 * caller's bundle, to TrustIndex::build. The static initialiser runs curl_global_init once per
 * process, before that handle is made.
 */
#include "probe/shared_trust.h"

#include <curl/curl.h>

namespace zun3 {

std::shared_ptr<const TrustIndex> build_trust_index(std::optional<std::string> own_bundle) {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
  // The directory a session's TLS contexts are given (CURLINFO_CAPATH).
  std::optional<std::string> libcurls;
  if (CURL* easy = curl_easy_init()) {
    char* path = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &path) == CURLE_OK && path) {
      libcurls = path;
    }
    curl_easy_cleanup(easy);
  }
  return TrustIndex::build(std::move(own_bundle), libcurls ? libcurls->c_str() : nullptr);
}

}  // namespace zun3

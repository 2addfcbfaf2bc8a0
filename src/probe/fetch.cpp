#include "probe/fetch.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <sys/mman.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <new>

#include "common/utf8.h"
#include "json/document.h"
#include "probe/http_reason.h"

namespace zun3 {
namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};

// What the callbacks see of one exchange.
struct Exchange {
  CURL* easy = nullptr;
  std::string body;
  std::string status_line;  // the last one seen, without its line ending
  bool reserved = false;
  bool refused_status = false;  // aborted: the final status is not 2xx
  bool out_of_memory = false;   // aborted: the body does not fit in memory
  Clock::time_point last_activity;
};

bool is_success(long code) {
  return code >= 200 && code <= 299;
}

// Reserves room for a body of `length` bytes. A large body gets transparent
// huge pages where the system offers them on request: filling hundreds of
// megabytes page by page costs more than the transfer itself.
void reserve_body(std::string& body, size_t length) {
  // A daemon can announce any length; beyond this the body grows as the
  // bytes actually come.
  constexpr size_t kMaxReserve = size_t{1} << 32;
  if (length > kMaxReserve) {
    return;
  }
  try {
    body.reserve(length);
  } catch (const std::exception&) {
    return;
  }
  constexpr uintptr_t kHuge = 2u << 20;
  if (length >= 4 * kHuge) {
    auto begin = (reinterpret_cast<uintptr_t>(body.data()) + kHuge - 1) & ~(kHuge - 1);
    auto end = (reinterpret_cast<uintptr_t>(body.data()) + length) & ~(kHuge - 1);
    if (end > begin) {
      madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
  }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t n = size * count;
  ex->last_activity = Clock::now();
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    ex->status_line.assign(line);
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t n = size * count;
  ex->last_activity = Clock::now();
  if (!ex->reserved) {
    ex->reserved = true;
    long code = 0;
    curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &code);
    if (!is_success(code)) {
      // The probe has failed whatever the body says: stop reading it.
      ex->refused_status = true;
      return CURL_WRITEFUNC_ERROR;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(ex->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) {
      reserve_body(ex->body, static_cast<size_t>(length));
    }
  }
  try {
    ex->body.append(data, n);
  } catch (const std::exception&) {
    // Nothing may be thrown through libcurl.
    ex->out_of_memory = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// Adds OpenSSL's default trust locations to the ones libcurl configured, so
// that the standard SSL_CERT_FILE and SSL_CERT_DIR variables name a private
// CA as they do for other OpenSSL programs. libcurl alone pins its built-in
// bundle path and never consults them.
CURLcode add_default_trust(CURL*, void* ssl_ctx, void*) {
  SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ssl_ctx));
  return CURLE_OK;
}

FetchResult failure(std::string message) {
  FetchResult r;
  r.error = std::move(message);
  return r;
}

// The message for a final status outside 200-299.
std::string http_error(long code, std::string_view status_line) {
  // "HTTP/1.1 404 Not Found": the reason is what follows the code.
  std::string_view reason;
  size_t sp = status_line.find(' ');
  if (sp != std::string_view::npos) {
    size_t sp2 = status_line.find(' ', sp + 1);
    if (sp2 != std::string_view::npos) {
      reason = status_line.substr(sp2 + 1);
    }
  }
  std::string text;
  if (reason.empty() && !status_line.starts_with("HTTP/1.")) {
    // HTTP/2 and later carry no reason phrase.
    text = std::string(standard_reason_phrase(code));
  } else {
    text = decode_utf8(std::string(reason));
  }
  return "HTTP Error " + std::to_string(code) + ": " + text;
}

std::string format_seconds(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", seconds);
  return buf;
}

void ensure_curl_initialised() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

FetchResult fetch(std::string_view base_url, std::string_view path, double timeout) {
  if (std::isnan(timeout) || timeout <= 0) {
    return failure("Invalid timeout " + format_seconds(timeout) +
                   ": it must be a positive number of seconds");
  }
  // Timeouts too long to matter are no limit at all.
  const bool limited = timeout < 1e9;
  const auto limit = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(limited ? timeout : 0.0));

  ensure_curl_initialised();
  std::string url(strip_trailing_slashes(base_url));
  url.append(path);

  std::unique_ptr<CURLU, CurlDeleter> parsed(curl_url());
  if (!parsed) {
    return failure("Out of memory");
  }
  // No scheme guessing: a base URL without one is an error, not plain http.
  if (CURLUcode uc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0)) {
    return failure("Invalid URL '" + decode_utf8(url) + "': " + curl_url_strerror(uc));
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return failure("Invalid URL '" + decode_utf8(url) + "': no scheme");
  }
  std::string scheme_text(scheme);
  curl_free(scheme);
  if (scheme_text != "http" && scheme_text != "https") {
    return failure("Unsupported URL scheme '" + decode_utf8(scheme_text) +
                   "': only http and https are supported");
  }

  std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    return failure("Out of memory");
  }
  Exchange ex;
  ex.easy = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_default_trust);
  // Large reads keep big bodies cheap; small answers fit in one read anyway.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
    return failure("Could not start the request");
  }

  // Drive the transfer ourselves: the easy interface only notices a stall
  // about once a second, and its low-speed limit counts whole seconds.
  ex.last_activity = Clock::now();
  bool connected = false;
  bool timed_out = false;
  int running = 1;
  for (;;) {
    CURLMcode mc = curl_multi_perform(multi.get(), &running);
    if (mc != CURLM_OK) {
      curl_multi_remove_handle(multi.get(), h);
      return failure(curl_multi_strerror(mc));
    }
    if (running == 0) {
      break;
    }
    auto now = Clock::now();
    if (!connected) {
      // The connection attempt (including TLS) counts as one wait.
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      if (pretransfer > 0) {
        connected = true;
        ex.last_activity = now;
      }
    }
    int wait_ms = 1000;
    if (limited) {
      auto idle = now - ex.last_activity;
      if (idle >= limit) {
        timed_out = true;
        break;
      }
      auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - idle).count();
      if (left < wait_ms) {
        wait_ms = static_cast<int>(left);
      }
    }
    curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
  }

  CURLcode result = CURLE_OK;
  if (!timed_out) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
        result = msg->data.result;
      }
    }
  }
  curl_multi_remove_handle(multi.get(), h);

  if (timed_out) {
    return failure("Timed out: no data for " + format_seconds(timeout) + " seconds");
  }
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  if (ex.out_of_memory) {
    return failure("Out of memory: the body of " + std::to_string(ex.body.size()) +
                   " bytes read so far cannot grow");
  }
  if (ex.refused_status || (result == CURLE_OK && !is_success(code))) {
    return failure(http_error(code, ex.status_line));
  }
  if (result != CURLE_OK) {
    std::string message = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(result);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    return failure(decode_utf8(std::move(message)));
  }

  FetchResult r;
  r.ok = true;
  r.status = static_cast<int>(code);
  r.body = decode_utf8(std::move(ex.body));
  return r;
}

// Runs a probe; memory running out on a huge answer (a small body can hold
// millions of JSON values) fails the probe instead of ending the run.
template <typename Probe>
FetchResult without_throwing(Probe probe) {
  try {
    return probe();
  } catch (const std::bad_alloc&) {
    return failure("Out of memory while reading the answer");
  }
}

}  // namespace

std::string_view strip_trailing_slashes(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') {
    base_url.remove_suffix(1);
  }
  return base_url;
}

FetchResult fetch_text(std::string_view base_url, std::string_view path, double timeout) {
  return without_throwing([&] { return fetch(base_url, path, timeout); });
}

FetchResult fetch_json(std::string_view base_url, std::string_view path, double timeout) {
  return without_throwing([&] {
    FetchResult r = fetch(base_url, path, timeout);
    if (!r.ok) {
      return r;
    }
    Result<JsonDocument> parsed = JsonDocument::parse(std::move(r.body));
    if (!parsed) {
      return failure(parsed.error());
    }
    r.json = std::move(parsed).value();
    return r;
  });
}

}  // namespace zun3

/*
 * Parses and checks the query string of a probe request. parse_probe_query splits it at '&',
 * decodes each name and passes the target's value, still encoded, to check_target, which decodes
 * it and applies its tests from cheap to strict. The order of those tests matters: credentials are
 * looked for before any message that could describe the URL. The first problem ends the parse with
 * a Failure, so a ProbeQuery is returned only when every part was accepted.
 */
#include "exporter/probe_query.h"

#include <curl/curl.h>

#include <memory>

#include "common/url_password.h"
#include "exporter/exporter_config.h"
#include "exporter/yaml_reading.h"
#include "probe/request_validation.h"

namespace zun3 {
namespace {

// A percent-encoded value may take three bytes for each it stands for.
constexpr size_t kMaxEncodedTargetBytes = 3 * kMaxTargetBytes;
// A longer name is not even decoded and ends in the refusal that does not quote it.
constexpr size_t kMaxNameBytes = 64;

struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A query's name or value decoded: "%XX" a byte, '+' a space.
std::optional<std::string> decode(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%') {
      // Both digits must exist: in "%4", i + 2 is 2 and equals the size, so it is refused. "%41"
      // gives 4 * 16 + 1 = 65, 'A'.
      if (i + 2 >= encoded.size()) {
        return std::nullopt;
      }
      int high = hex_digit(encoded[i + 1]);
      int low = hex_digit(encoded[i + 2]);
      if (high < 0 || low < 0) {
        return std::nullopt;
      }
      c = static_cast<char>(high * 16 + low);
      // Leaves i on the second digit; the loop's ++i then moves past it.
      i += 2;
    }
    out += c;
  }
  return out;
}

bool has_part(CURLU* url, CURLUPart what) {
  char* text = nullptr;
  if (curl_url_get(url, what, &text, 0) != CURLUE_OK) {
    return false;
  }
  // curl_url_get allocates the text even though only its presence matters here, so it has to be
  // freed.
  curl_free(text);
  return true;
}

// The target's authority as written: after "scheme://", up to the first
// '/', '?' or '#'.
std::string_view authority_of(std::string_view url) {
  size_t start = url.find("://");
  if (start == std::string_view::npos) {
    return {};
  }
  std::string_view rest = url.substr(start + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

Result<std::string> check_target(std::string_view encoded) {
  // Limits the work before decoding: 3 * 4096 = 12288 bytes are enough for a target encoded in
  // full.
  if (encoded.size() > kMaxEncodedTargetBytes) {
    return Failure{"the target is longer than " + std::to_string(kMaxTargetBytes) + " bytes"};
  }
  std::optional<std::string> target = decode(encoded);
  if (!target) {
    return Failure{"the target has an invalid percent-encoding"};
  }
  if (target->empty()) {
    return Failure{"the target parameter is empty"};
  }
  // Needed as well as the first test, because 12288 unencoded bytes pass that one and stay 12288
  // after decoding.
  if (target->size() > kMaxTargetBytes) {
    return Failure{"the target is longer than " + std::to_string(kMaxTargetBytes) + " bytes"};
  }
  for (char c : *target) {
    // A plain char may be signed, which would make bytes from 0x80 negative and have them taken
    // for control characters.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      return Failure{"the target has a NUL or control character"};
    }
    if (byte >= 0x80) {
      return Failure{"the target has a character outside ASCII: percent-encode it"};
    }
  }
  // Credentials first, in every spelling the masking knows and any '@'
  // in the authority, so that no later message is about a URL holding one.
  if (password_range(*target) || authority_of(*target).find('@') != std::string_view::npos) {
    return Failure{"the target carries credentials"};
  }
  size_t colon = target->find(':');
  // Without a colon the scheme is empty, and so is refused below.
  std::string scheme = target->substr(0, colon == std::string::npos ? 0 : colon);
  for (char& c : scheme) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (scheme != "http" && scheme != "https") {
    return Failure{"the target's scheme must be http or https"};
  }
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) {
    return Failure{"out of memory"};
  }
  // With flags 0 curl guesses no scheme. The refusal adds curl's description of the error code,
  // not the URL.
  if (CURLUcode uc = curl_url_set(url.get(), CURLUPART_URL, target->c_str(), 0)) {
    return Failure{"the target is not a URL: " + std::string(curl_url_strerror(uc))};
  }
  // A second look at credentials, this time as curl itself splits the URL, in case its reading
  // differs from the text search above.
  if (has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_PASSWORD) ||
      has_part(url.get(), CURLUPART_OPTIONS)) {
    return Failure{"the target carries credentials"};
  }
  // The text search also catches a bare "?" or "#" with nothing after it, which curl may not
  // report as a part.
  if (has_part(url.get(), CURLUPART_QUERY) || has_part(url.get(), CURLUPART_FRAGMENT) ||
      target->find_first_of("?#") != std::string::npos) {
    return Failure{"the target has a query or a fragment: the endpoint paths cannot follow it"};
  }
  // The probes' own check, last: its messages quote the URL.
  if (Result<HttpRequest> request = check_url(*target, 1); !request) {
    return Failure{"the target is not a base URL the probes can send"};
  }
  return std::move(*target);
}

}  // namespace

Result<ProbeQuery> parse_probe_query(std::string_view query) {
  ProbeQuery parsed;
  bool have_target = false;
  bool have_debug = false;
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view part = query.substr(0, end);
    // Advances before the part is handled, so the `continue` for empty parts, as in "a=1&&b=2",
    // cannot loop forever.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (part.empty()) {
      continue;
    }
    size_t equals = part.find('=');
    std::string_view raw_name = part.substr(0, equals);
    // A name without '=' has an empty value, so a lone "target" or "debug" is refused by that
    // parameter's own check.
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
    // nullopt equals no string, so a name that is too long or badly encoded matches none of the
    // parameters and falls to the last branch.
    std::optional<std::string> name =
        raw_name.size() <= kMaxNameBytes ? decode(raw_name) : std::nullopt;
    if (name == "target") {
      if (have_target) {
        return Failure{"repeated target parameter"};
      }
      Result<std::string> target = check_target(value);
      if (!target) {
        return Failure{target.error()};
      }
      parsed.target = std::move(*target);
      have_target = true;
    } else if (name == "module") {
      // The optional itself records that a module was given. Target and debug have separate flags;
      // debug's false could otherwise mean "not given" or "given as false".
      if (parsed.module) {
        return Failure{"repeated module parameter"};
      }
      std::optional<std::string> module = decode(value);
      if (!module || module->empty() || !is_module_name(*module)) {
        return Failure{
            "the module parameter must be a name of 1 to 64 letters, digits, '_', "
            "'-' and '.'"};
      }
      parsed.module = std::move(*module);
    } else if (name == "debug") {
      if (have_debug) {
        return Failure{"repeated debug parameter"};
      }
      // Compared without decoding, so "tru%65" is refused although it stands for "true".
      if (value != "true" && value != "false") {
        return Failure{"the debug parameter must be true or false"};
      }
      parsed.debug = value == "true";
      have_debug = true;
    } else if (name && is_module_name(*name)) {
      // Only a plain name is shown: any other may be a URL with a password.
      return Failure{"unknown parameter " + quote_value(*name) + " (known: target, module, debug)"};
    } else {
      return Failure{"unknown parameter (known: target, module, debug)"};
    }
  }
  // Checked only after the loop, since parameters may come in any order.
  if (!have_target) {
    return Failure{"missing target parameter"};
  }
  return parsed;
}

}  // namespace zun3

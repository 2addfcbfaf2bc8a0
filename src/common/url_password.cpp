#include "common/url_password.h"

namespace zun3 {
namespace {

// Where the authority begins: after the first ":/" and the slashes that
// follow it, when nothing before it ends an authority; else after the first
// "//" and the slashes that follow it, when no ':', '?', '#' or '@' precedes it, so
// a misspelt scheme ("http//", "x//", " //", "=//") hides what follows as a
// well-formed one would; else at the start, after any slashes. A scheme is
// not checked for its letters, so an argument such as "--bas-url=http://..."
// quoted in a usage error is read the same way.
size_t authority_start(std::string_view url) {
  size_t scheme_end = url.find(":/");
  size_t start = 0;
  if (scheme_end != std::string_view::npos &&
      url.substr(0, scheme_end).find_first_of("/?#@") == std::string_view::npos) {
    start = scheme_end + 1;
  } else if (size_t slashes = url.find("//");
             slashes != std::string_view::npos &&
             url.substr(0, slashes).find_first_of(":?#@") == std::string_view::npos) {
    start = slashes;
  }
  while (start < url.size() && url[start] == '/') {
    ++start;
  }
  return start;
}

// Where a password starts in `text`, from `from` on: past the first ':', or
// past the first percent-encoded one ("%3A", "%3a") when that comes earlier,
// since the HTTP client decodes the userinfo before it splits it.
std::optional<size_t> password_start(std::string_view text, size_t from = 0) {
  size_t colon = text.find(':', from);
  for (size_t pct = text.find('%', from); pct < colon && pct != std::string_view::npos;
       pct = text.find('%', pct + 1)) {
    if (text.substr(pct + 1, 2) == "3A" || text.substr(pct + 1, 2) == "3a") {
      return pct + 3;
    }
  }
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  return colon + 1;
}

}  // namespace

std::optional<PasswordRange> password_range(std::string_view url) {
  size_t start = authority_start(url);
  size_t end = url.find_first_of("/?#", start);
  std::string_view authority =
      url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::optional<size_t> begin = password_start(authority.substr(0, at));
    if (!begin) {
      return std::nullopt;
    }
    return PasswordRange{start + *begin, start + at, false};
  }
  // No userinfo as the grammar reads it; but a ':' with an '@' after the
  // authority is a password whose '/', '?' or '#' ended the authority early,
  // leaving "user:pass" where a host and port belong. The ':' of an IPv6
  // address, inside its brackets, is neither.
  size_t host_end = 0;
  if (authority.starts_with('[')) {
    host_end = authority.find(']');
    host_end = host_end == std::string_view::npos ? 0 : host_end;
  }
  std::optional<size_t> begin = password_start(authority, host_end);
  size_t last_at = url.rfind('@');
  if (!begin || last_at == std::string_view::npos || last_at < start + authority.size()) {
    return std::nullopt;
  }
  return PasswordRange{start + *begin, last_at, true};
}

bool carries_credentials(std::string_view url) {
  size_t start = authority_start(url);
  std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
  return authority.find('@') != std::string_view::npos || password_range(url).has_value();
}

std::string hide_password(std::string_view url) {
  std::optional<PasswordRange> password = password_range(url);
  if (!password) {
    return std::string(url);
  }
  std::string shown(url.substr(0, password->begin));
  shown += "***";
  shown += url.substr(password->end);
  return shown;
}

}  // namespace zun3

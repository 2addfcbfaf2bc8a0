#include "probe/url_password.h"

namespace zun3 {
namespace {

// Where the authority begins: after the first ":/" and the slashes that
// follow it, when nothing before it ends an authority; else at the start,
// after any slashes. A scheme is not checked for its letters, so an argument
// such as "--bas-url=http://..." quoted in a usage error is read the same way.
size_t authority_start(std::string_view url) {
  size_t scheme_end = url.find(":/");
  size_t start = 0;
  if (scheme_end != std::string_view::npos &&
      url.substr(0, scheme_end).find_first_of("/?#@") == std::string_view::npos) {
    start = scheme_end + 1;
  }
  while (start < url.size() && url[start] == '/') {
    ++start;
  }
  return start;
}

}  // namespace

std::string hide_password(std::string_view url) {
  size_t start = authority_start(url);
  size_t end = url.find_first_of("/?#", start);
  std::string_view authority =
      url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return std::string(url);
  }
  size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) {
    return std::string(url);
  }
  std::string shown(url.substr(0, start + colon + 1));
  shown += "***";
  shown += url.substr(start + at);
  return shown;
}

}  // namespace zun3

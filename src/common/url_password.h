#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zun3 {

// Where a password sits in a URL: the bytes from `begin` to `end`.
struct PasswordRange {
  size_t begin = 0;
  size_t end = 0;
  // The authority ended inside the password, at a '/', '?' or '#' of it: the
  // HTTP client would read what precedes as a host and a port.
  bool cut_short = false;
};

// The password of `url`, empty or not, when it has one. The authority
// follows "scheme:" and its slashes (one to three, as the HTTP client
// accepts), or the first "//" and its slashes when there is no "scheme:/"
// (a misspelt scheme such as "http//"), or starts the text when there is
// neither; it ends at the first
// '/', '?' or '#'. Its userinfo is what precedes its last '@', and the
// password runs from the userinfo's first ':' to that '@'; a percent-encoded
// ':' ("%3A", "%3a") counts as one, since the HTTP client decodes the
// userinfo before it splits it. An authority with no '@' but a ':', encoded
// or not (after the closing ']' of an IPv6 address), with an '@' later in the
// text, was cut short by a '/', '?' or '#' in the password, whatever digits
// follow the ':': the password runs from that ':' to the last '@' of the text.
std::optional<PasswordRange> password_range(std::string_view url);

// The URL as it may be shown: its password, as password_range finds it,
// reads "***", so "http://admin:s3cret@host/x" shows as
// "http://admin:***@host/x" and "http://admin%3As3cret@host" as
// "http://admin%3A***@host". Any other text is returned unchanged.
std::string hide_password(std::string_view url);

// Whether `url` names a user or a password: its authority, read as
// password_range reads it, has an '@', or a password cut short.
bool carries_credentials(std::string_view url);

}  // namespace zun3

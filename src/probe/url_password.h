#pragma once

#include <string>
#include <string_view>

namespace zun3 {

// The URL as it may be shown: a password in its userinfo reads "***", so
// "http://admin:s3cret@host/x" shows as "http://admin:***@host/x". The
// authority follows "scheme:" and its slashes (one to three, as the HTTP
// client accepts), or starts the text when there is no scheme; it ends at the
// first '/', '?' or '#'. Its userinfo is what precedes its last '@', and the
// password runs from the userinfo's first ':' to that '@', empty or not. Any
// other text is returned unchanged.
std::string hide_password(std::string_view url);

}  // namespace zun3

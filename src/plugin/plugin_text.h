#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zun3 {

// Bounds on the pieces of the plugin's lines, in bytes: nine checks with
// their details keep the output well within the 4 KiB the monitors read of
// a plugin's output.
inline constexpr std::size_t kMaxUrl = 120;
inline constexpr std::size_t kMaxName = 40;
inline constexpr std::size_t kMaxDetail = 100;
inline constexpr std::size_t kMaxValue = 40;
// plugin_text reads no more of a check's detail than this, however long:
// a character is four bytes at most, and it stops past kMaxDetail bytes
// written.
inline constexpr std::size_t kDetailRead = 4 * (kMaxDetail + 1);

// Text from the daemon or the command line as it may stand on the status
// line: valid UTF-8 on one line, nothing a monitor would read as the start of
// performance data or Nagios would rewrite (';'), at most `max_bytes` bytes.
// Line feed, carriage return and tab read \n, \r and \t; '|', ';', the other
// control and format characters (bidirectional controls included), line and
// paragraph separators, surrogates, private-use and unassigned code points
// are escaped as display text escapes them (\x7c, \x3b, \u202e). Longer text is cut between
// characters, never inside a character or an escape, and ends with "...".
std::string plugin_text(std::string_view text, std::size_t max_bytes);

// Text already made safe by plugin_text, cut to at most `max_bytes` bytes
// as plugin_text cuts: between characters, never inside an escape, ending
// with "...". Text that fits is returned as it is.
std::string cut_shown(std::string_view shown, std::size_t max_bytes);

// A number as given on the command line, in its shortest fixed form: 14,
// 0.5.
std::string amount_text(double value);

// Days to one decimal: 29.5, -1.0.
std::string days_text(double days);

}  // namespace zun3

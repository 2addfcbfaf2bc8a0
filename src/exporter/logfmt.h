#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace zun3 {

// One field of a log line: its key (a fixed word of ours) and its value.
using LogField = std::pair<std::string_view, std::string_view>;

// `text` as a logfmt value: as it is when it is a plain word, else quoted,
// with '"' and '\' escaped and every character no terminal should be given
// as it is (controls, bidirectional and other format characters, a line
// break) as an escape; bytes that are not UTF-8 as U+FFFD. Nothing in the
// result can end the line or drive a terminal.
std::string logfmt_value(std::string_view text);

// "ts=2027-01-05T02:37:18.123Z level=LEVEL msg=MSG KEY=VALUE...\n", every
// value through logfmt_value; the time in UTC to the millisecond.
std::string logfmt_line(std::chrono::system_clock::time_point when, std::string_view level,
                        std::string_view msg, std::initializer_list<LogField> fields);

}  // namespace zun3

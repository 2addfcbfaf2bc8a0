#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zun3 {

// The pieces of the Prometheus text exposition format every family is
// written with.

// A gauge family's HELP and TYPE lines, appended to `out`.
void append_gauge_header(std::string& out, std::string_view name, std::string_view help);

// The shortest text that reads back as `value`; Prometheus reads both the
// positional and the scientific form.
std::string sample_value(double value);

// The longest label value taken from the daemon, in bytes: within what a
// Prometheus server limiting label lengths accepts, so that no answer of the
// daemon's can make it refuse the host's whole scrape.
inline constexpr size_t kMaxLabelValue = 128;

// `text` as a label value from the daemon may carry it: whole when it fits
// in kMaxLabelValue bytes, else cut between characters and ended with "...",
// kMaxLabelValue bytes in all.
std::string bounded_label_value(std::string_view text);

// `text` as a quoted label value: backslash, double quote and line feed
// escaped as \\, \" and \n, every lone surrogate written as U+FFFD.
std::string quoted_label_value(std::string_view text);

}  // namespace zun3

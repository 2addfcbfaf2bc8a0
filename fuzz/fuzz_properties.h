#pragma once

#include <string>
#include <string_view>

namespace zun3::fuzz {

// What each fuzz target asserts about one input, as a value: an empty string
// when every property holds, otherwise a line that says which one broke. The
// fuzzers abort on a non-empty answer; tests/unit/fuzz_regressions_test.cpp runs
// the inputs they once broke on through the same functions.

// repair_utf8 yields strict UTF-8 (valid input unchanged); parse_json never
// crashes, keeps member names unique and reports failures on one line;
// JsonDocument fails where parse_json fails, with its message, and finds the
// members of a top-level object as parse_json keeps them.
std::string check_json_reader(std::string_view bytes);

// to_output_utf8(display_text(v)) is strict UTF-8 for every value the reader
// makes, and an array or object shows no control character or line break.
std::string check_display_text(std::string_view bytes);

// write_json's output is ASCII and reads back to a value that writes the
// same; so for a string of any bytes; a real from any eight bytes reads back
// bit for bit.
std::string check_json_writer(std::string_view bytes);

// metric_label_value agrees with a plain line-by-line reading of the body,
// and its value is a substring with no line break and no double quote at
// either end. Asked for the doctor's two labels, and for the one a first
// line "METRIC LABEL" names in the rest of the body. MetricLineFilter, fed
// the raw bytes in pieces cut anywhere, keeps lines that give the same value.
std::string check_metric_label(std::string_view bytes);

// parse_probe_query never crashes; a refusal is one line of printable ASCII
// without an '@' (so no URL with credentials is quoted); an accepted query's
// target is an http or https URL without userinfo, at most kMaxTargetBytes
// of printable ASCII, that the probes' check_url accepts, and its module a
// module's name.
std::string check_probe_query(std::string_view bytes);

}  // namespace zun3::fuzz

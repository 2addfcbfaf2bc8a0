#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "exporter/probe_history.h"

namespace zun3 {

// What an operator reads in a browser: the page at /, the kept reports and
// the debug view of a run.

inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

struct HeaderField {
  std::string_view name;
  std::string_view value;
};

// The fields every HTML and text answer carries: no script runs, nothing
// loads from elsewhere, no answer is read as another type, framed or sends
// the page's address on.
inline constexpr HeaderField kPageHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; base-uri 'none'; "
     "form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

// Text as it may stand in HTML, in element content and in a quoted
// attribute value alike: & < > " ' as character references, every
// character no screen should be given as it is (controls, bidirectional
// controls, ...) as its escape (\x1b, \u202e), bytes that are not UTF-8 as
// U+FFFD.
std::string html_escaped(std::string_view text);

// The page at /: the links to the exporter's other paths, then the kept
// probes, newest first, each linking to its report by its id alone. The
// links are relative, so the page works under a proxy's path prefix too.
// `limit` is the history's.
std::string home_page(const std::vector<std::shared_ptr<const ProbeRecord>>& probes,
                      std::size_t limit);

// The id of a /report query string (without its '?'): "id=N", N a whole
// number from 1 in decimal digits; a failure is one line.
Result<std::uint64_t> report_id(std::string_view query);

// A run's debug view: its text report, a blank line, then its families.
std::string debug_text(std::string_view report, std::string_view families);

}  // namespace zun3

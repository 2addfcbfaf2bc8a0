/*
 * Builds the exporter's HTML home page and the small texts around it. home_page appends to one
 * string from top to bottom; the target, module, version, mode, reason and finding of a row pass
 * through html_escaped, while numbers, times and class names go in as they are. report_id reads
 * back the id that home_page writes into its links, so both must agree on the form "id=N". The
 * functions share no mutable state: each answer depends on the arguments alone.
 */
#include "exporter/page.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/utf8.h"

namespace zun3 {
namespace {

// "2027-01-05 03:04:54", in UTC.
std::string utc_time(std::chrono::system_clock::time_point when) {
  // Floored first because to_time_t may round or truncate: 04:54.9 must show as 54, not 55.
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
  std::tm tm{};
  // gmtime_r fills the caller's struct; gmtime would return a static buffer that concurrent
  // requests could overwrite.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string seconds_text(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f s", seconds);
  return buf;
}

// The class of a cell showing a check's status: one of ours, never text
// of the daemon's.
std::string_view status_class(CheckStatus status) {
  switch (status) {
    case CheckStatus::pass: return "pass";
    case CheckStatus::warn: return "warn";
    case CheckStatus::fail: return "fail";
  }
  // Reached only by a value outside the enumerators, which is then coloured as a failure rather
  // than a pass.
  return "fail";
}

constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "h1{font-size:1.4em;margin:0 0 .4em}"
    "nav a{margin-right:1.2em}"
    "table{border-collapse:collapse;margin-top:1em;font-size:.9em}"
    "th,td{border:1px solid #ccc;padding:.3em .6em;text-align:left;vertical-align:top}"
    "th{background:#f3f3f3}"
    "td.target{overflow-wrap:anywhere;min-width:12em;max-width:24em}"
    "td.finding{overflow-wrap:anywhere;max-width:28em}"
    "td.num{text-align:right;white-space:nowrap}"
    ".pass{background:#dff3df}.warn{background:#fff1c8}.fail{background:#f8d6d6}"
    "code{background:#f3f3f3;padding:0 .2em}";

}  // namespace

std::string html_escaped(std::string_view text) {
  std::string repaired = repair_utf8(std::string(text));
  std::string out;
  // An eighth more leaves room for some references; longer results simply make the string grow.
  out.reserve(repaired.size() + repaired.size() / 8);
  for (size_t pos = 0; pos < repaired.size();) {
    // next_code_point moves pos past the character, so start to pos is its byte range: for "é" at
    // 0, pos becomes 2 and both bytes are copied below.
    size_t start = pos;
    char32_t cp = next_code_point(repaired, pos);
    switch (cp) {
      // Here `continue` goes on with the for loop, not the switch, so an escaped character is not
      // appended a second time below.
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&#39;"; continue;
      default: break;
    }
    if (is_hidden_code_point(cp)) {
      // A surrogate is no valid character by itself, so the escape written is that of U+FFFD
      // instead.
      append_escape(out, is_surrogate(cp) ? kReplacementChar : cp);
    } else {
      out.append(repaired, start, pos - start);
    }
  }
  return out;
}

std::string home_page(const std::vector<std::shared_ptr<const ProbeRecord>>& probes,
                      std::size_t limit) {
  std::string out;
  // A guess of 1 KiB a row to avoid repeated growth, not a bound on the page.
  out.reserve(4096 + probes.size() * 1024);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<title>zun3-doctor-exporter</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
  out += "<h1>zun3-doctor-exporter " ZUN3_VERSION "</h1>\n";
  out +=
      "<nav><a href=\"metrics\">Metrics</a><a href=\"config\">Configuration</a>"
      "<a href=\"-/healthy\">Healthy</a><a href=\"-/ready\">Ready</a></nav>\n";
  out +=
      "<p>A scrape of <code>/probe?target=BASE_URL&amp;module=NAME</code> runs the doctor's "
      "checks against a daemon; add <code>&amp;debug=true</code> for that run's report, then "
      "its families.</p>\n";
  out += "<h2>Recent probes</h2>\n";
  // Tested before the empty list, since a limit of 0 keeps nothing and would otherwise announce
  // "The last 0 are kept here".
  if (limit == 0) {
    out += "<p>No probe is kept: the history is off (<code>--history.limit 0</code>).</p>\n";
  } else if (probes.empty()) {
    out += "<p>No probe yet. The last " + std::to_string(limit) + " are kept here.</p>\n";
  } else {
    out += "<p>The last " + std::to_string(limit) +
           " probes are kept, newest first; each links to the doctor's text report of that "
           "run.</p>\n";
    out +=
        "<table>\n<thead><tr><th>Report</th><th>Started (UTC)</th><th>Target</th>"
        "<th>Module</th><th>Took</th><th>Worst check</th><th>First cause</th>"
        "<th>Version</th><th>Mode</th><th>Reason</th><th>First finding</th></tr></thead>\n"
        "<tbody>\n";
    for (const auto& probe : probes) {
      // Decimal digits only, so the id needs no escaping in the href or the link text.
      std::string id = std::to_string(probe->id);
      out += "<tr><td class=\"num\"><a href=\"report?id=" + id + "\">#" + id + "</a></td>";
      out += "<td class=\"num\">" + utc_time(probe->started_at) + "</td>";
      out += "<td class=\"target\">" + html_escaped(probe->target) + "</td>";
      out += "<td>" + html_escaped(probe->module) + "</td>";
      out += "<td class=\"num\">" + seconds_text(probe->seconds) + "</td>";
      // The class comes from the fixed words of status_class, so no outside text can reach this
      // attribute.
      out += "<td class=\"" + std::string(status_class(probe->worst)) + "\">" +
             std::string(status_word(probe->worst)) + "</td>";
      out += "<td>" + std::string(probe_cause_name(probe->cause)) + "</td>";
      out += "<td>" + html_escaped(probe->version) + "</td>";
      out += "<td>" + html_escaped(probe->mode) + "</td>";
      out += "<td>" + html_escaped(probe->reason) + "</td>";
      out += "<td class=\"finding\">" + html_escaped(probe->finding) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

Result<std::uint64_t> report_id(std::string_view query) {
  constexpr std::string_view kName = "id=";
  const Failure refused{"bad query: expected id=N, N the number of a probe on the page"};
  if (!query.starts_with(kName)) {
    return refused;
  }
  std::string_view digits = query.substr(kName.size());
  // 20 digits is the length of 18446744073709551615, the largest uint64. The digit test also
  // refuses signs, spaces and a further "&name=value".
  if (digits.empty() || digits.size() > 20 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return refused;
  }
  std::uint64_t id = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The length test alone does not exclude overflow: 99999999999999999999 has 20 digits, and
  // from_chars reports it as out of range. "0" is refused because ProbeHistory gives ids from 1,
  // while "007" is read as 7.
  if (error != std::errc() || end != digits.data() + digits.size() || id == 0) {
    return refused;
  }
  return id;
}

std::string debug_text(std::string_view report, std::string_view families) {
  std::string out;
  out.reserve(report.size() + 1 + families.size());
  out += report;
  // This makes a blank line only after a report that ends with a newline: "a\n" and "b" give
  // "a\n\nb".
  out += '\n';
  out += families;
  return out;
}

}  // namespace zun3

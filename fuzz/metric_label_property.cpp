#include <string>
#include <string_view>

#include <algorithm>
#include <optional>
#include <vector>

#include "common/utf8.h"
#include "probe/metric_label.h"

#include "fuzz_properties.h"
#include "reference_models.h"

namespace zun3::fuzz {
namespace {

// A MetricLineFilter fed `raw` in pieces keeps lines from which `label`
// reads `want`: with one-byte pieces, and cut in two at up to 64 places.
std::string check_streamed(std::string_view raw, const std::string& metric,
                           const std::string& label, const std::optional<std::string>& want) {
  auto streamed = [&](size_t piece, size_t cut) {
    MetricLineFilter filter(metric, {label, "daemon_version"});
    size_t from = 0;
    while (from < raw.size()) {
      size_t to = piece ? std::min(raw.size(), from + piece) : from < cut ? cut : raw.size();
      filter.feed(raw.substr(from, to - from));
      from = to;
    }
    filter.finish();
    return metric_label_value(filter.kept(), metric, label);
  };
  if (std::optional<std::string> got = streamed(1, 0); got != want) {
    return "one-byte pieces keep lines that give " + shown_optional(got) + ", not " +
           shown_optional(want);
  }
  const size_t step = raw.size() / 64 + 1;
  for (size_t cut = 0; cut <= raw.size(); cut += step) {
    if (std::optional<std::string> got = streamed(0, cut); got != want) {
      return "cut at " + std::to_string(cut) + " keeps lines that give " + shown_optional(got) +
             ", not " + shown_optional(want);
    }
  }
  return {};
}

}  // namespace

std::string check_metric_label(std::string_view bytes) {
  std::string body = repair_utf8(std::string(bytes));
  struct Query {
    std::string metric, label;
    std::string_view body;
    std::string_view raw;  // the same text before decoding
  };
  // The doctor's two questions; then the one the first line asks, when it
  // is "METRIC LABEL" with names as Prometheus allows them, of the rest of
  // the body (any name lets the fuzzer find needles whose first and last
  // bytes recur); else a short one that random bodies answer.
  std::vector<Query> queries = {{"zun3_build_info", "daemon_version", body, bytes},
                                {"zun3_build_info", "contract_version", body, bytes}};
  size_t newline = body.find('\n');
  std::string_view first = std::string_view(body).substr(0, newline);
  size_t space = first.find(' ');
  // A metric name ([A-Za-z_:][A-Za-z0-9_:]*), or a label name (no colons).
  auto is_name = [](std::string_view name, bool colons) {
    if (name.empty() || name.size() > 16) {
      return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colons && c == ':') ||
            (i > 0 && c >= '0' && c <= '9'))) {
        return false;
      }
    }
    return true;
  };
  if (newline != std::string::npos && space != std::string_view::npos &&
      is_name(first.substr(0, space), true) && is_name(first.substr(space + 1), false)) {
    // The first line is ASCII, so it ends at the same line feed in `bytes`.
    queries.push_back({std::string(first.substr(0, space)), std::string(first.substr(space + 1)),
                       std::string_view(body).substr(newline + 1),
                       bytes.substr(bytes.find('\n') + 1)});
  } else {
    queries.push_back({"m", "l", body, bytes});
  }
  for (const Query& q : queries) {
    std::optional<std::string> got = metric_label_value(q.body, q.metric, q.label);
    std::optional<std::string> want = reference_label(q.body, q.metric, q.label);
    std::string what = q.metric + "/" + q.label + ": ";
    if (got != want) {
      return what + "got " + shown_optional(got) + ", a line-by-line reading gives " +
             shown_optional(want);
    }
    if (std::string broken = check_streamed(q.raw, q.metric, q.label, got); !broken.empty()) {
      return what + broken;
    }
    if (!got) {
      continue;
    }
    if (q.body.find(*got) == std::string_view::npos) {
      return what + "value is not part of the body: " + shown(*got);
    }
    auto cps = code_points(*got);
    if (!cps) {
      return what + "value is not strict UTF-8: " + shown(*got);
    }
    for (const CodePoint& c : *cps) {
      if (is_line_break(c.cp)) {
        return what + "value holds a line break: " + shown(*got);
      }
    }
    if (!got->empty() && (got->front() == '"' || got->back() == '"')) {
      return what + "value keeps a double quote at an end: " + shown(*got);
    }
  }
  return {};
}

}  // namespace zun3::fuzz

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zun3 {

// The value of `label` on the first line of `metrics_body` that starts with
// `metric_name` + "{" and carries that label, or nullopt. A line scanner, not
// a Prometheus parser: label pairs are split at every comma, quotes or not,
// and the value loses its surrounding whitespace and every double quote at
// either end. One pass over the body, no copy of it.
std::optional<std::string> metric_label_value(std::string_view metrics_body,
                                              std::string_view metric_name, std::string_view label);

// metric_label_value's answer as a view into `metrics_body`: however long
// the value, nothing is copied.
std::optional<std::string_view> metric_label_view(std::string_view metrics_body,
                                                  std::string_view metric_name,
                                                  std::string_view label);

// Reads a metrics body as it arrives, in pieces cut anywhere, and keeps only
// what metric_label_value needs to answer for `metric_name` and each of
// `labels`: the lines that begin with metric_name + "{" and give one of the
// labels its first value, each cut after its first closing brace, decoded as
// repair_utf8 decodes the whole body and ended by "\n". Once every label has
// its value the rest of the body is not looked at. With no labels, every line
// that begins so is kept. So for each label, metric_label_value(kept(), ...)
// equals metric_label_value(repair_utf8(body), ...), however the body was cut.
// `metric_name` is UTF-8 without U+FFFD.
class MetricLineFilter {
 public:
  MetricLineFilter(std::string_view metric_name, std::vector<std::string> labels);

  // The next bytes of the body.
  void feed(std::string_view bytes);
  // The body has ended: a last line without a line break counts too.
  void finish();
  const std::string& kept() const { return kept_; }
  // What was kept, moved out: the filter keeps nothing after.
  std::string take_kept() { return std::move(kept_); }

 private:
  // Looks for the next line that begins with the prefix; returns where in
  // `piece` scanning goes on.
  size_t skip(std::string_view piece, size_t from);
  // Where in `piece` a prefix ends that began in earlier pieces and starts a
  // line, if one does.
  std::optional<size_t> prefix_ending_in(std::string_view piece) const;
  // Collects the kept line up to its closing brace or line break.
  size_t keep(std::string_view piece, size_t from);
  bool line_starts_at(std::string_view piece, size_t pos) const;
  size_t begin_line(size_t resume);
  size_t end_line(size_t resume);

  std::string metric_name_;
  std::string prefix_;  // metric_name + "{"
  std::vector<std::string> labels_;
  std::vector<bool> found_;
  size_t missing_;
  bool done_ = false;  // nothing more to read: every label has its value, or no line can match
  bool keeping_ = false;
  std::string line_;  // raw bytes of the line being kept
  std::string kept_;
  // The body so far: its length, and its last bytes before the current
  // piece (enough to see a prefix that began there and the line break before
  // it).
  size_t consumed_ = 0;
  std::string history_;
};

// The daemon's build-info metric, and the two labels of it the checks read.
inline constexpr std::string_view kBuildInfoMetric = "zun3_build_info";
inline constexpr std::string_view kDaemonVersionLabel = "daemon_version";
inline constexpr std::string_view kContractVersionLabel = "contract_version";

// Keeps, of the /metrics body as it arrives, the build-info lines from which
// metric_label_value reads those two labels.
MetricLineFilter build_info_lines();

}  // namespace zun3

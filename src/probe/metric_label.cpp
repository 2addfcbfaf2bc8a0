#include "probe/metric_label.h"

#include <string.h>

#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/utf8.h"
#include "common/whitespace.h"

namespace zun3 {
namespace {

// Length of the line break that starts at `pos`, or 0. The breaks are LF, CR,
// CRLF, VT, FF, U+001C..U+001E, U+0085, U+2028 and U+2029 (UTF-8 text).
size_t break_length(std::string_view text, size_t pos) {
  auto b = static_cast<unsigned char>(text[pos]);
  switch (b) {
    case '\r': return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E: return 1;
    case 0xC2:
      return pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
      if (pos + 2 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x80) {
        auto b2 = static_cast<unsigned char>(text[pos + 2]);
        return b2 == 0xA8 || b2 == 0xA9 ? 3 : 0;
      }
      return 0;
    default: return 0;
  }
}

// Whether a line break ends right before `pos` (so a line starts there).
bool starts_line(std::string_view text, size_t pos) {
  if (pos == 0) {
    return true;
  }
  auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  switch (at(pos - 1)) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E: return true;
    case 0x85: return pos >= 2 && at(pos - 2) == 0xC2;
    case 0xA8:
    case 0xA9: return pos >= 3 && at(pos - 2) == 0x80 && at(pos - 3) == 0xE2;
    default: return false;
  }
}

size_t line_end(std::string_view text, size_t pos) {
  for (; pos < text.size(); ++pos) {
    if (break_length(text, pos) != 0) {
      break;
    }
  }
  return pos;
}

// The first position from `from` on where `needle` starts, or npos. Metrics
// bodies run to gigabytes with most lines sharing the metric name's first
// letters, so candidates are picked sixteen positions at a time by the
// needle's first and last bytes. Against memmem alone, the benchmark's 1 GB
// /metrics run (bench/run.py) takes about 0.8x the wall time and the filter
// alone (zun3-bench-metric-filter) a quarter of it.
size_t find_from(std::string_view hay, size_t from, std::string_view needle) {
  const size_t n = needle.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i last = _mm_set1_epi8(needle.back());
  for (; n >= 2 && i + n + 15 <= hay.size(); i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i + n - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(hay.data() + at + 1, needle.data() + 1, n - 2) == 0) {
        return at;
      }
      mask &= mask - 1;
    }
  }
#endif
  if (i >= hay.size()) {
    return std::string_view::npos;
  }
  const void* hit = memmem(hay.data() + i, hay.size() - i, needle.data(), n);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - hay.data())
             : std::string_view::npos;
}

std::string_view strip_quotes(std::string_view value) {
  while (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
  }
  while (!value.empty() && value.back() == '"') {
    value.remove_suffix(1);
  }
  return value;
}

std::optional<std::string_view> label_in(std::string_view labels, std::string_view label) {
  size_t start = 0;
  for (;;) {
    size_t comma = labels.find(',', start);
    std::string_view piece = labels.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && trim_whitespace(piece.substr(0, eq)) == label) {
      return strip_quotes(trim_whitespace(piece.substr(eq + 1)));
    }
    if (comma == std::string_view::npos) {
      return std::nullopt;
    }
    start = comma + 1;
  }
}

}  // namespace

std::optional<std::string> metric_label_value(std::string_view metrics_body,
                                              std::string_view metric_name,
                                              std::string_view label) {
  std::optional<std::string_view> value = metric_label_view(metrics_body, metric_name, label);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string_view> metric_label_view(std::string_view metrics_body,
                                                  std::string_view metric_name,
                                                  std::string_view label) {
  std::string prefix(metric_name);
  prefix.push_back('{');
  size_t pos = 0;
  for (;;) {
    pos = find_from(metrics_body, pos, prefix);
    if (pos == std::string_view::npos) {
      return std::nullopt;
    }
    size_t end = line_end(metrics_body, pos);
    // A name holding a line break never starts a line whole.
    if (starts_line(metrics_body, pos) && end - pos >= prefix.size()) {
      std::string_view line = metrics_body.substr(pos, end - pos);
      std::string_view labels = line.substr(prefix.size());
      size_t close = labels.find('}');
      if (close != std::string_view::npos) {
        labels = labels.substr(0, close);
      }
      if (auto value = label_in(labels, label)) {
        return value;
      }
    }
    pos = end > pos ? end : pos + 1;
  }
}

MetricLineFilter::MetricLineFilter(std::string_view metric_name, std::vector<std::string> labels)
    : metric_name_(metric_name),
      prefix_(std::string(metric_name) + "{"),
      labels_(std::move(labels)),
      found_(labels_.size(), false),
      missing_(labels_.size()) {
  // A line holds no line break, so no line begins with a prefix that does.
  for (size_t i = 0; i < prefix_.size(); ++i) {
    if (break_length(prefix_, i) != 0) {
      done_ = true;
    }
  }
}

void MetricLineFilter::feed(std::string_view piece) {
  size_t pos = 0;
  while (pos < piece.size() && !done_) {
    pos = keeping_ ? keep(piece, pos) : skip(piece, pos);
  }
  // Enough of the past to find a prefix that began in it, with three bytes
  // before that for the line break.
  const size_t keep_bytes = prefix_.size() + 2;
  if (piece.size() >= keep_bytes) {
    history_.assign(piece.substr(piece.size() - keep_bytes));
  } else {
    history_.append(piece);
    if (history_.size() > keep_bytes) {
      history_.erase(0, history_.size() - keep_bytes);
    }
  }
  consumed_ += piece.size();
}

void MetricLineFilter::finish() {
  if (keeping_ && !done_) {
    end_line(0);
  }
}

bool MetricLineFilter::line_starts_at(std::string_view piece, size_t pos) const {
  if (pos >= 3) {
    return starts_line(piece, pos);
  }
  // The line break, if any, lies partly before this piece. history_ holds
  // at least three bytes, or everything since the body began.
  std::string joined = history_;
  joined.append(piece.substr(0, pos));
  return starts_line(joined, joined.size());
}

std::optional<size_t> MetricLineFilter::prefix_ending_in(std::string_view piece) const {
  const size_t n = prefix_.size();
  const size_t h = history_.size();
  // The history's bytes, then the piece's first bytes: enough for a prefix
  // that starts at one of the history's last n - 1 positions.
  std::string joined = history_;
  joined.append(piece.substr(0, n - 1));
  const size_t joined_offset = consumed_ - h;  // where `joined` begins in the body
  for (size_t start = h >= n - 1 ? h - (n - 1) : 0; start < h; ++start) {
    bool begins_a_line = joined_offset + start == 0 || starts_line(joined, start);
    if (joined.compare(start, n, prefix_) == 0 && begins_a_line) {
      return start + n - h;  // the prefix's end, counted in the piece
    }
  }
  return std::nullopt;
}

size_t MetricLineFilter::skip(std::string_view piece, size_t from) {
  if (from == 0 && !history_.empty()) {
    if (std::optional<size_t> end = prefix_ending_in(piece)) {
      return begin_line(*end);
    }
  }
  for (size_t at = from;;) {
    size_t q = find_from(piece, at, prefix_);
    if (q == std::string_view::npos) {
      return piece.size();
    }
    if (line_starts_at(piece, q)) {
      return begin_line(q + prefix_.size());
    }
    at = q + 1;
  }
}

size_t MetricLineFilter::begin_line(size_t resume) {
  keeping_ = true;
  line_ = prefix_;
  return resume;
}

size_t MetricLineFilter::keep(std::string_view piece, size_t from) {
  // The label text ends at the first closing brace; a line break may come
  // first, and a multi-byte one may have begun in the previous piece.
  size_t end = from;
  while (end < piece.size() && piece[end] != '}' && break_length(piece.substr(end, 1), 0) == 0) {
    ++end;
  }
  const size_t appended_at = line_.size();  // where this piece's bytes begin in line_
  line_.append(piece.substr(from, end - from));
  // A break of two or three bytes may have begun in the line's last two
  // bytes before this piece.
  for (size_t b = appended_at >= 2 ? appended_at - 2 : 0; b < line_.size(); ++b) {
    if (size_t length = break_length(line_, b)) {
      size_t break_end_in_piece = from + (b + length - appended_at);
      line_.resize(b);
      return end_line(break_end_in_piece);
    }
  }
  if (end == piece.size()) {
    return end;
  }
  if (piece[end] == '}') {
    line_.push_back('}');
  }
  return end_line(end + 1);
}

size_t MetricLineFilter::end_line(size_t resume) {
  keeping_ = false;
  std::string text = repair_utf8(std::move(line_));
  line_.clear();
  bool gives_a_value = labels_.empty();
  for (size_t i = 0; i < labels_.size(); ++i) {
    if (!found_[i] && metric_label_view(text, metric_name_, labels_[i])) {
      found_[i] = true;
      gives_a_value = true;
      done_ = --missing_ == 0;
    }
  }
  if (gives_a_value) {
    // The first line kept, however long, is moved, not copied.
    if (kept_.empty()) {
      kept_ = std::move(text);
    } else {
      kept_ += text;
    }
    kept_ += '\n';
  }
  return resume;
}

MetricLineFilter build_info_lines() {
  return MetricLineFilter(kBuildInfoMetric,
                          {std::string(kDaemonVersionLabel), std::string(kContractVersionLabel)});
}

}  // namespace zun3

/*
 * Builds response bodies: fixed healthy texts, and large ones grown by appending numbered samples
 * until a requested size is reached. The views in healthy_answers() stay valid because they point
 * at constants or at the static string inside healthy_metrics().
 */
#include "http/bodies.h"

#include <charconv>

#include "http/response.h"

namespace zun3::fake {
namespace {

void append_number(std::string& out, size_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace

std::string_view healthy_metrics() {
  static const std::string kBody = std::string(kBuildInfoMetrics) + std::string(kUptimeMetrics);
  return kBody;
}

const std::array<HealthyAnswer, 4>& healthy_answers() {
  static const std::array<HealthyAnswer, 4> kAnswers{{
      {"/status", kJsonType, kHealthyStatus},
      {"/health", kJsonType, kHealthyHealth},
      {"/contract", kJsonType, kHealthyContract},
      {"/metrics", kMetricsType, healthy_metrics()},
  }};
  return kAnswers;
}

std::string filler_metrics(size_t size) {
  std::string body;
  body.reserve(size + 256);
  body += kUptimeMetrics;
  body += "# TYPE zun3_filler_total counter\n";
  // Leaves room for the closing build info; a smaller `size` gives 0, since the unsigned
  // subtraction would wrap.
  const size_t filler_end = size > kBuildInfoMetrics.size() ? size - kBuildInfoMetrics.size() : 0;
  for (size_t i = 0; body.size() < filler_end; ++i) {
    body += "zun3_filler_total{i=\"";
    append_number(body, i);
    body += "\"} ";
    append_number(body, i);
    body += '\n';
  }
  body += kBuildInfoMetrics;
  return body;
}

std::string padded_status(size_t size) {
  // Drops the object's final brace so that the array becomes one more member; kClose puts it back.
  std::string body{kHealthyStatus.substr(0, kHealthyStatus.size() - 1)};
  body.reserve(size + 64);
  body += ", \"samples\": [";
  constexpr std::string_view kClose = "]}";
  for (size_t i = 0; body.size() + kClose.size() < size; ++i) {
    if (i > 0) {
      body += ", ";
    }
    // Numbers and strings alternate: 0, "s1", 2, "s3".
    if (i % 2 == 0) {
      append_number(body, i);
    } else {
      body += "\"s";
      append_number(body, i);
      body += '"';
    }
  }
  body += kClose;
  return body;
}

}  // namespace zun3::fake

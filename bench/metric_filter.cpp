// Feeds MetricLineFilter a generated metrics text in 256 KB pieces, as a
// download would, and prints the time the filter took:
//   zun3-bench-metric-filter BYTES
// The text is filler lines with the build-info line last, made piece by
// piece so that only one piece is ever held.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "probe/metric_label.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BYTES\n", argv[0]);
    return 2;
  }
  const size_t total = std::strtoull(argv[1], nullptr, 10);
  constexpr size_t kPiece = 256 * 1024;
  std::string piece;
  size_t made = 0, line = 0;
  zun3::MetricLineFilter filter("zun3_build_info", {"daemon_version", "contract_version"});
  auto start = std::chrono::steady_clock::now();
  double making = 0;
  while (made < total) {
    auto before = std::chrono::steady_clock::now();
    piece.clear();
    while (piece.size() < kPiece && made + piece.size() < total) {
      piece +=
          "zun3_filler_total{i=\"" + std::to_string(line) + "\"} " + std::to_string(line) + "\n";
      ++line;
    }
    if (made + piece.size() >= total) {
      piece += "zun3_build_info{daemon_version=\"1.4.2\",contract_version=\"2026.1\"} 1\n";
    }
    making += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    filter.feed(piece);
    made += piece.size();
  }
  filter.finish();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - making;
  std::printf("bytes=%zu filter_seconds=%.4f kept=%zu\n", made, seconds, filter.kept().size());
  return filter.kept().empty() ? 1 : 0;
}

#!/usr/bin/env bash
# Installs clang, builds the libFuzzer targets of fuzz/ into ./build-fuzz and runs
# each on its seed corpus for FUZZ_SECONDS (default 20). A crash, a sanitizer
# report, a hang or a broken property fails the run; the input that did it is
# left in build-fuzz/findings/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-fuzz
bash tools/setup.sh --for fuzz --build-dir "$build_dir" --about 90 --target fuzzers \
  -DCMAKE_CXX_COMPILER=clang++ -DZUN3_FUZZ=ON -DZUN3_BUILD_TESTS=OFF

seconds=${FUZZ_SECONDS:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in json_reader display_text json_writer metric_label probe_query; do
  dict=fuzz/json.dict
  if [ "$target" = metric_label ]; then dict=fuzz/metrics.dict; fi
  if [ "$target" = probe_query ]; then dict=fuzz/query.dict; fi
  findings="$build_dir/findings/$target"
  mkdir -p "$work/$target" "$findings"
  if "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$dict" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    cov=$(grep -o 'cov: [0-9]*' "$work/$target.log" | tail -n 1)
    echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, $cov, no failure"
  else
    echo "fuzz_$target FAILED; the input is in $findings/:" >&2
    tail -n 60 "$work/$target.log" >&2
    status=1
  fi
done
exit "$status"

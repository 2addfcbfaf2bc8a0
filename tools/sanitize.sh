#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer into ./build-asan and runs every test there.
# Every sanitizer report is written to a file, and any report fails the run,
# also one from a process whose exit status no test looks at (the fake
# daemon).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-asan
bash tools/setup.sh --for test --build-dir "$build_dir" --about 240 -DZUN3_SANITIZE=ON

report_dir=$(mktemp -d)
trap 'rm -rf "$report_dir"' EXIT
common="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="$common:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$report_dir/asan"
export UBSAN_OPTIONS="$common:log_path=$report_dir/ubsan"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"

status=0
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" || status=$?
if compgen -G "$report_dir/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  for f in "$report_dir"/*; do
    echo "== $(basename "$f")" >&2
    cat "$f" >&2
  done
  status=1
fi
exit "$status"

#!/usr/bin/env bash
# Installs what the build and the tests need, builds into ./build and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --for test
ctest --test-dir build --output-on-failure -j"$(nproc)"

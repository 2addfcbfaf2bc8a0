#!/usr/bin/env bash
# Installs what is missing (curl, valgrind and GNU time beside the build's
# packages), builds and prints the benchmark table. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --for bench
python3 bench/run.py

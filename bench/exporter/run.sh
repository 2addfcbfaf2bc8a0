#!/usr/bin/env bash
# Installs what is missing (the blackbox exporter, wrk and hyperfine beside
# the build's packages), builds and prints the exporter's benchmark table
# against the blackbox exporter. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/setup.sh --for bench
python3 bench/exporter/run.py

#!/usr/bin/env bash
# Builds (installing what is missing, hyperfine-free) and prints the
# benchmark table. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
for p in curl valgrind time; do
  if ! command -v "$p" >/dev/null 2>&1 && [ ! -x "/usr/bin/$p" ]; then
    apt-get install -y -qq "$p" >/dev/null
  fi
done
python3 bench/run.py

#!/usr/bin/env bash
# Installs what the build and the tests need, builds into ./build and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --for test
# The monitors check their configuration as users of their own, who may not
# reach a checkout in a private folder (a root user's clone in /root): their
# tests, which need no build, run first from a clone of the checked-out
# commit in a mode-0700 folder. A monitor that is not installed is skipped.
if git rev-parse --git-dir >/dev/null 2>&1; then
  private=$(mktemp -d)
  trap 'rm -rf "$private"' EXIT
  chmod 700 "$private"
  git clone -q . "$private/checkout"
  for monitor in nagios4 icinga2; do
    status=0
    bash "$private/checkout/tests/packaging/monitor_config_test.sh" "$monitor" \
      "$private/checkout" || status=$?
    if [[ $status != 0 && $status != 77 ]]; then
      echo "FAIL: packaging.monitor_$monitor from a clone in a mode-0700 folder" >&2
      exit 1
    fi
  done
fi
ctest --test-dir build --output-on-failure -j"$(nproc)"

#!/usr/bin/env bash
# Sets up, builds, starts the bundled fake daemon on a free loopback port,
# runs zun3-doctor against it and stops the daemon. Any arguments go to the
# doctor (e.g. --json). SCENARIO picks the daemon's scenario (default healthy).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
./build/fake_daemon/zun3-fake-daemon --scenario "${SCENARIO:-healthy}" --port 0 --lifetime 60 \
  >"$fifo_dir/daemon.out" &
daemon=$!
stop_daemon() { kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; rm -rf "$fifo_dir"; }
trap stop_daemon EXIT

url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on //p' "$fifo_dir/daemon.out" | head -n 1)
  [ -n "$url" ] && break
  sleep 0.05
done
if [ -z "$url" ]; then
  echo "the fake daemon did not start" >&2
  exit 1
fi

status=0
./build/src/zun3-doctor --base-url "$url" "$@" || status=$?
echo "(zun3-doctor exited with status $status)"
exit "$status"

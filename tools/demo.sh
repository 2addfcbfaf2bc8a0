#!/usr/bin/env bash
# Builds the doctor and the fake daemon (nothing else) into ./build-demo,
# starts the daemon on a free loopback port, runs zun3-doctor against it and
# stops the daemon. Only the report goes to standard output, so
# `bash tools/demo.sh --json | python3 -m json.tool` works; progress goes to
# standard error. Exits with the doctor's status. Any arguments go to the
# doctor (e.g. --json). SCENARIO picks the daemon's scenario (default healthy).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-demo
bash tools/setup.sh --for demo --build-dir "$build_dir" --about 25 \
  --target zun3-doctor --target zun3-fake-daemon \
  -DCMAKE_BUILD_TYPE=Release -DZUN3_BUILD_TESTS=OFF

work_dir=$(mktemp -d)
daemon=""
stop_daemon() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$work_dir"
}
trap stop_daemon EXIT
scenario=${SCENARIO:-healthy}
echo "starting the fake daemon (scenario $scenario)" >&2
"$build_dir/fake_daemon/zun3-fake-daemon" --scenario "$scenario" --port 0 --lifetime 60 \
  >"$work_dir/daemon.out" &
daemon=$!

url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on //p' "$work_dir/daemon.out" | head -n 1)
  [ -n "$url" ] && break
  sleep 0.05
done
if [ -z "$url" ]; then
  echo "the fake daemon did not start" >&2
  exit 1
fi

echo "running zun3-doctor --base-url $url $*" >&2
status=0
# The daemon is on loopback: a proxy from the environment must not take it.
no_proxy=127.0.0.1 NO_PROXY=127.0.0.1 "$build_dir/src/zun3-doctor" --base-url "$url" "$@" || status=$?
echo "(zun3-doctor exited with status $status)" >&2
exit "$status"

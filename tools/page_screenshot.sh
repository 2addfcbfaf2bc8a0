#!/usr/bin/env bash
# Makes docs/exporter-page.png: the exporter's page at / after probes of a
# small fleet of fake daemons on loopback (healthy, a version mismatch,
# an unsafe contract, endpoint errors, and one that never answers, probed
# with a short deadline), rendered by headless Chromium. Uses the build in BUILD_DIR
# (default ./build), which must hold the exporter and the fake daemon.
# Everything it starts has a lifetime of its own and is stopped by its id.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
out=${1:-docs/exporter-page.png}
exporter_bin=$build_dir/src/exporter/zun3-doctor-exporter
daemon_bin=$build_dir/fake_daemon/zun3-fake-daemon
chromium=$(command -v chromium || true)
for need in "$exporter_bin" "$daemon_bin"; do
  [ -x "$need" ] || { echo "page_screenshot.sh: no $need: build first" >&2; exit 1; }
done
[ -n "$chromium" ] || { echo "page_screenshot.sh: no chromium on PATH" >&2; exit 1; }

work_dir=$(mktemp -d)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work_dir"
}
trap stop_all EXIT

# Waits for the first line of FILE matching the sed expression and prints
# what it captures.
await() {
  local file=$1 expression=$2 found=""
  for _ in $(seq 200); do
    found=$(sed -n "$expression" "$file" | head -n 1)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.05
  done
  echo "page_screenshot.sh: nothing in $file" >&2
  exit 1
}

declare -A urls
for scenario in healthy version-mismatch unsafe-contract endpoint-errors hang; do
  "$daemon_bin" --scenario "$scenario" --port 0 --lifetime 60 >"$work_dir/$scenario.out" &
  pids+=($!)
  urls[$scenario]=$(await "$work_dir/$scenario.out" 's/^listening on //p')
done

cat >"$work_dir/exporter.yml" <<'EOF'
modules:
  short:
    timeout: 1
    deadline: 2
targets:
  networks: ["127.0.0.0/8"]
EOF
timeout 60 "$exporter_bin" --config.file "$work_dir/exporter.yml" \
  --web.listen-address 127.0.0.1:0 2>"$work_dir/exporter.err" &
pids+=($!)
address=$(await "$work_dir/exporter.err" 's/.*msg="Listening on" address=\([0-9.:]*\).*/\1/p')
base=http://$address

for scenario in healthy version-mismatch unsafe-contract endpoint-errors; do
  curl -sf -o /dev/null "$base/probe?target=${urls[$scenario]}"
done
curl -sf -o /dev/null "$base/probe?target=${urls[hang]}&module=short"
curl -sf -o /dev/null "$base/probe?target=${urls[healthy]}&module=short"

sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
HOME=$work_dir XDG_CONFIG_HOME=$work_dir/config XDG_CACHE_HOME=$work_dir/cache \
  timeout 60 "$chromium" --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work_dir/profile" "${sandbox[@]}" --hide-scrollbars \
  --window-size=1280,900 --screenshot="$(realpath -m "$out")" "$base/" 2>/dev/null
echo "wrote $out" >&2

#!/usr/bin/env bash
# The Alertmanager inhibition example is a configuration Alertmanager
# accepts, every alert it names as a source is an alert of the shipped
# rules, and a real Alertmanager loaded with it mutes what it should and
# nothing else.
# usage: inhibit_rules_test.sh AMTOOL INHIBIT_FILE RULES_FILE ALERTMANAGER
set -uo pipefail
amtool=$1 inhibit=$2 rules=$3 alertmanager=$4
problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

out=$("$amtool" check-config "$inhibit" 2>&1) || fail "amtool check-config: $out"
grep -q ' - 2 inhibit rules$' <<<"$out" || fail "amtool found other than 2 inhibit rules: $out"

mapfile -t sources < <(sed -n 's/^ *- alertname = \([A-Za-z0-9]*\)$/\1/p' "$inhibit")
((${#sources[@]} == 2)) || fail "expected two source alerts, found: ${sources[*]}"
for alert in "${sources[@]}"; do
  grep -qE "^ *- alert: $alert\$" "$rules" || fail "source alert $alert is not in $rules"
done

# Alertmanager on a free loopback port, with no cluster; it exits by itself
# within a minute should this script not get to stop it.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zun3-inhibit-XXXXXX")
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
timeout 60 "$alertmanager" --config.file="$inhibit" --storage.path="$tmp/data" \
  --web.listen-address="127.0.0.1:$port" --cluster.listen-address= >"$tmp/log" 2>&1 &
am_pid=$!
trap 'kill "$am_pid" 2>/dev/null; wait "$am_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
am=(--alertmanager.url="http://127.0.0.1:$port")
for _ in $(seq 100); do
  "$amtool" "${am[@]}" config show >/dev/null 2>&1 && break
  sleep 0.1
done

# "ALERTNAME INSTANCE BASE_URL STATE": each alert sent, and whether it is
# muted (suppressed) or not (active) once all are in.
cases=(
  "ZUN3DaemonDown h1:9100 http://a:9095 active"
  "ZUN3CheckFailing h1:9100 http://a:9095 suppressed"
  "ZUN3ProbeSlow h1:9100 http://a:9095 suppressed"
  "ZUN3CertificateExpiresSoon h1:9100 http://a:9095 suppressed"
  "ZUN3DoctorTextfileStale h1:9100 http://a:9095 active"
  "ZUN3ProbeSlow h1:9100 http://b:9095 active"
  "ZUN3ProbeSlow h2:9100 http://a:9095 active"
  "ZUN3CertificateInvalid h3:9100 https://c:9443 active"
  "ZUN3CheckFailing h3:9100 https://c:9443 suppressed"
  "ZUN3CertificateExpiresSoon h3:9100 https://c:9443 suppressed"
  "ZUN3ProbeSlow h3:9100 https://c:9443 active"
)
for c in "${cases[@]}"; do
  read -r name instance url _ <<<"$c"
  "$amtool" "${am[@]}" alert add "$name" "instance=$instance" "base_url=$url" >/dev/null ||
    fail "amtool alert add $name: Alertmanager did not take it ($(tail -n 3 "$tmp/log"))"
done
states=$("$amtool" "${am[@]}" alert query --active --inhibited -o json | python3 -c '
import json, sys
for a in json.load(sys.stdin):
    l = a["labels"]
    print(l["alertname"], l["instance"], l["base_url"], a["status"]["state"])')
for c in "${cases[@]}"; do
  grep -qxF -- "$c" <<<"$states" || fail "expected '$c', Alertmanager has:
$states"
done

if ((problems)); then
  echo "$problems problem(s)" >&2
  exit 1
fi
echo "the inhibition example is valid, names the rules' alerts and mutes ${#cases[@]} alerts as it should"

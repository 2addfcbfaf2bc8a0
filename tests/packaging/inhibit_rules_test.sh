#!/usr/bin/env bash
# The Alertmanager inhibition example is a configuration Alertmanager
# accepts, and every alert it names as a source is an alert of the shipped
# rules.
# usage: inhibit_rules_test.sh AMTOOL INHIBIT_FILE RULES_FILE
set -uo pipefail
amtool=$1 inhibit=$2 rules=$3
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

if ((problems)); then
  echo "$problems problem(s)" >&2
  exit 1
fi
echo "the inhibition example is valid and names the rules' alerts"

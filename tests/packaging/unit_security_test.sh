#!/usr/bin/env bash
# The doctor's example unit is confined at least as well as the textfile
# writer's: systemd-analyze security rates its exposure at or below the
# writer's. Skipped (77) where systemd-analyze cannot rate a unit file
# offline.
# usage: unit_security_test.sh PACKAGING_DIR
set -uo pipefail
dir=$1
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zun3-units-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# exposure UNIT: prints the unit's overall exposure level, e.g. 4.1.
exposure() {
  cp "$dir/$1" "$tmp/$1"
  systemd-analyze security --offline=true "$tmp/$1" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p'
}
writer=$(exposure zun3-doctor-textfile.service)
[[ -n $writer ]] || { echo "systemd-analyze cannot rate unit files offline here"; exit 77; }
doctor=$(exposure zun3-doctor.service)
[[ -n $doctor ]] || { echo "FAIL: no rating for zun3-doctor.service" >&2; exit 1; }
if awk -v d="$doctor" -v w="$writer" 'BEGIN { exit !(d + 0 <= w + 0) }'; then
  echo "exposure: zun3-doctor.service $doctor, zun3-doctor-textfile.service $writer"
else
  echo "FAIL: zun3-doctor.service rates $doctor, above the writer's $writer" >&2
  exit 1
fi

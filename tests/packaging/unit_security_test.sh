#!/usr/bin/env bash
# The doctor's example unit, the writer's template unit for several
# daemons on one host and the exporter's unit are confined at least as well
# as the textfile writer's: systemd-analyze security rates their exposure at
# or below the writer's. The template and its timer, as two instances, and
# the exporter's unit pass systemd-analyze verify without a word, each
# instance with its own environment file (its base URL) and its own output
# file. Skipped (77) where systemd-analyze cannot rate a unit file offline.
# usage: unit_security_test.sh PACKAGING_DIR WRITER EXPORTER
set -uo pipefail
dir=$1 writer_binary=$(realpath "$2") exporter_binary=$(realpath "$3")
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zun3-units-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# exposure UNIT [AS]: prints the unit's overall exposure level, e.g. 4.1; a
# template as the instance AS.
exposure() {
  local as=${2:-$1}
  cp "$dir/$1" "$tmp/$as"
  systemd-analyze security --offline=true "$tmp/$as" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p'
}
writer=$(exposure zun3-doctor-textfile.service)
[[ -n $writer ]] || { echo "systemd-analyze cannot rate unit files offline here"; exit 77; }
doctor=$(exposure zun3-doctor.service)
[[ -n $doctor ]] || { echo "FAIL: no rating for zun3-doctor.service" >&2; exit 1; }
failures=0
at_most() { awk -v d="$1" -v w="$2" 'BEGIN { exit !(d + 0 <= w + 0) }'; }
at_most "$doctor" "$writer" || { echo "FAIL: zun3-doctor.service rates $doctor, above the writer's $writer" >&2; failures=$((failures + 1)); }
template=$(exposure zun3-doctor-textfile@.service zun3-doctor-textfile@billing.service)
[[ -n $template ]] && at_most "$template" "$writer" ||
  { echo "FAIL: zun3-doctor-textfile@.service rates '$template', above the writer's $writer" >&2; failures=$((failures + 1)); }

exporter=$(exposure zun3-doctor-exporter.service)
[[ -n $exporter ]] && at_most "$exporter" "$writer" ||
  { echo "FAIL: zun3-doctor-exporter.service rates '$exporter', above the writer's $writer" >&2; failures=$((failures + 1)); }
# A long-running service: it does not run as root, may not gain privileges
# or capabilities, and is not restarted over a configuration it refused.
for line in DynamicUser=yes CapabilityBoundingSet= NoNewPrivileges=yes ProtectSystem=strict \
  RestartPreventExitStatus=64 'ExecReload=/bin/kill -HUP $MAINPID'; do
  grep -qxF -- "$line" "$dir/zun3-doctor-exporter.service" ||
    { echo "FAIL: zun3-doctor-exporter.service lacks $line" >&2; failures=$((failures + 1)); }
done

# Two instances of the template and its timer, the writer where the build
# put it; the exporter's unit, the exporter where the build put it.
mkdir "$tmp/verify"
sed "s|/usr/bin/zun3-doctor-exporter|$exporter_binary|" "$dir/zun3-doctor-exporter.service" \
  >"$tmp/verify/zun3-doctor-exporter.service"
for instance in billing ledger; do
  for suffix in service timer; do
    sed "s|/usr/bin/zun3-doctor-textfile|$writer_binary|" "$dir/zun3-doctor-textfile@.$suffix" \
      >"$tmp/verify/zun3-doctor-textfile@$instance.$suffix"
  done
done
out=$(cd "$tmp/verify" && systemd-analyze verify --man=no ./*.service ./*.timer 2>&1)
status=$?
((status == 0)) && [[ -z $out ]] || { echo "FAIL: systemd-analyze verify (status $status): $out" >&2; failures=$((failures + 1)); }
# Each instance its own base URL and file.
grep -qx 'EnvironmentFile=/etc/zun3-doctor/textfile-%i.env' "$dir/zun3-doctor-textfile@.service" &&
  grep -qx 'ExecStart=/usr/bin/zun3-doctor-textfile --base-url ${ZUN3_BASE_URL} --output /var/lib/prometheus/node-exporter/zun3_doctor_%i.prom' \
    "$dir/zun3-doctor-textfile@.service" ||
  { echo "FAIL: the template's instances do not each read their own base URL and write their own file" >&2; failures=$((failures + 1)); }
((failures)) && exit 1
echo "exposure: zun3-doctor.service $doctor, zun3-doctor-textfile@.service $template, zun3-doctor-exporter.service $exporter, zun3-doctor-textfile.service $writer; the template's instances and the exporter's unit verify"

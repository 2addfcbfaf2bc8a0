#!/usr/bin/env bash
# A manual page renders without warnings and documents what its program
# has: every option of --help, the three exit statuses and the project's
# version; for the doctor the nine checks, for the textfile writer every
# metric it writes and every alert of the example rules, each the target of
# its runbook_url.
# usage: man_page_test.sh MAN_PAGE PROGRAM VERSION
set -uo pipefail
page=$1 doctor=$2 version=$3
program=$(basename "$doctor")
source "$(dirname "$0")/man_page_checks.sh"

titles=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO")
case $program in
  zun3-doctor) titles+=(CHECKS OUTPUT ENVIRONMENT) ;;
  zun3-doctor-textfile) titles+=(METRICS ALERTS) ;;
esac
require_sections "${titles[@]}"

help=$("$doctor" --help) || fail "$doctor --help failed"
check_options "$help"

checks=(/status /health /contract /metrics version_consistency config_present
  api_key_present safe_to_consume secret_safe)
if [[ $program == zun3-doctor ]]; then
  checks_text=$(section CHECKS)
  for check in "${checks[@]}"; do
    grep -qE -- "^ {7}(.*, )?$check(,|$)" <<<"$checks_text" || fail "check $check is not an item of CHECKS"
  done
else
  # What the writer writes with nothing listening: every metric it has.
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/zun3-man-XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  "$doctor" --base-url http://127.0.0.1:1 --timeout 5 --output "$tmp/m.prom"
  mapfile -t metrics < <(sed -n 's/^# TYPE \([^ ]*\) .*/\1/p' "$tmp/m.prom")
  ((${#metrics[@]} >= 5)) || fail "found only ${#metrics[@]} metrics in the written file"
  metrics_text=$(section METRICS)
  for metric in "${metrics[@]}"; do
    grep -qE -- "^ {7}$metric$" <<<"$metrics_text" || fail "metric $metric is not an item of METRICS"
  done
  for check in "${checks[@]}" PASS WARN FAIL base_url; do
    grep -qE -- "(^|[ (])$check[,.): ]" <<<"$metrics_text" || fail "METRICS does not name $check"
  done
fi

if [[ $program == zun3-doctor-textfile ]]; then
  rules=$(dirname "$0")/../../packaging/zun3-doctor.rules.yml
  alerts_text=$(section ALERTS)
  # The rules are generated YAML: read as YAML, each alert's name and the
  # section its runbook_url names.
  rule_fields() {
    /usr/bin/python3 -c '
import sys, yaml
for group in yaml.safe_load(open(sys.argv[1]))["groups"]:
    for rule in group["rules"]:
        if "alert" in rule:
            url = rule["annotations"]["runbook_url"]
            print(rule["alert"] if sys.argv[2] == "alert" else url.split("man:zun3-doctor-textfile(1)#", 1)[-1] if url.startswith("man:zun3-doctor-textfile(1)#") else "")' "$rules" "$1"
  }
  mapfile -t alerts < <(rule_fields alert)
  ((${#alerts[@]} >= 7)) || fail "found only ${#alerts[@]} alerts in $rules"
  mapfile -t runbooks < <(rule_fields runbook)
  [[ ${runbooks[*]} == "${alerts[*]}" ]] ||
    fail "the runbook_url sections (${runbooks[*]}) are not the alerts (${alerts[*]})"
  for alert in "${alerts[@]}"; do
    grep -qxF -- "   $alert" <<<"$alerts_text" || fail "alert $alert is not a subsection of ALERTS"
  done
  check_exit_statuses 0 1 2 64
else
  check_exit_statuses 0 1 2
fi
check_footer "$version"
finish "the manual page is clean and complete"

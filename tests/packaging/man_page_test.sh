#!/usr/bin/env bash
# A manual page renders without warnings and documents what its program
# has: every option of --help, the three exit statuses and the project's
# version; for the doctor the nine checks, for the textfile writer every
# metric it writes.
# usage: man_page_test.sh MAN_PAGE PROGRAM VERSION
set -uo pipefail
page=$1 doctor=$2 version=$3
program=$(basename "$doctor")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

lint=$(mandoc -T lint -W warning "$page" 2>&1)
[[ $? -eq 0 && -z $lint ]] || fail "mandoc -T lint: $lint"
lint=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
[[ $? -eq 0 && -z $lint ]] || fail "groff -ww: $lint"

# The page as a reader sees it, without the overstrike of bold.
text=$(mandoc -T ascii "$page" | sed 's/.\x08//g')
# section TITLE: the body of one section of the rendered page.
section() {
  awk -v title="$1" '/^[A-Z]/ { inside = ($0 == title); next } inside' <<<"$text"
}

titles=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO")
case $program in
  zun3-doctor) titles+=(CHECKS OUTPUT ENVIRONMENT) ;;
  zun3-doctor-textfile) titles+=(METRICS) ;;
esac
for title in "${titles[@]}"; do
  [[ -n $(section "$title") ]] || fail "no $title section"
done

help=$("$doctor" --help) || fail "$doctor --help failed"
mapfile -t options < <(grep -oE -- '(^|[ ,])-(-[a-z][a-z-]*|[a-z])' <<<"$help" | tr -d ' ,' | sort -u)
((${#options[@]} >= 4)) || fail "found only ${#options[@]} options in --help: ${options[*]}"
options_text=$(section OPTIONS)
for option in "${options[@]}"; do
  grep -qE -- "^ {7}(.*[ ,])?$option([ ,]|$)" <<<"$options_text" ||
    fail "option $option of --help is not an item of OPTIONS"
done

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

exit_text=$(section "EXIT STATUS")
for status in 0 1 2; do
  grep -qE "^ {7}$status " <<<"$exit_text" || fail "exit status $status is not described"
done

footer=$(tail -n 1 <<<"$text")
[[ $footer == "zun3-doctor $version "* ]] || fail "footer '$footer' does not name version $version"

if ((failures)); then
  echo "$failures problem(s) with $page"
  exit 1
fi
echo "the manual page is clean and complete"

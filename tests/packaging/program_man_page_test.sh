#!/usr/bin/env bash
# The manual page of the plugin or the fake daemon renders without warnings
# and documents what the binary has: every option of --help, each exit
# status given, every scenario --help lists (when it lists any) and the
# project's version.
# usage: program_man_page_test.sh MAN_PAGE PROGRAM VERSION "EXIT STATUSES"
set -uo pipefail
page=$1 program=$2 version=$3 statuses=$4
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

lint=$(mandoc -T lint -W warning "$page" 2>&1)
[[ $? -eq 0 && -z $lint ]] || fail "mandoc -T lint: $lint"
lint=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
[[ $? -eq 0 && -z $lint ]] || fail "groff -ww: $lint"

text=$(mandoc -T ascii "$page" | sed 's/.\x08//g')
section() {
  awk -v title="$1" '/^[A-Z]/ { inside = ($0 == title); next } inside' <<<"$text"
}
for title in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  [[ -n $(section "$title") ]] || fail "no $title section"
done

help=$("$program" --help) || fail "$program --help failed"
# The options are the lines of --help before any "scenarios:" list.
options_help=$(sed '/^scenarios:/,$d' <<<"$help")
mapfile -t options < <(grep -oE -- '(^|[ ,])-(-[a-z][a-z-]*|[a-zA-Z])' <<<"$options_help" |
  tr -d ' ,' | sort -u)
((${#options[@]} >= 4)) || fail "found only ${#options[@]} options in --help: ${options[*]}"
options_text=$(section OPTIONS)
for option in "${options[@]}"; do
  grep -qE -- "^ {7}(.*[ ,])?$option([ ,]|$)" <<<"$options_text" ||
    fail "option $option of --help is not an item of OPTIONS"
done

mapfile -t scenarios < <(sed -n '/^scenarios:/,$p' <<<"$help" | awk 'NR > 1 && NF { print $1 }')
if ((${#scenarios[@]})); then
  scenarios_text=$(section SCENARIOS)
  for scenario in "${scenarios[@]}"; do
    grep -qE -- "^ {7}$scenario( |\$)" <<<"$scenarios_text" ||
      fail "scenario $scenario of --help is not an item of SCENARIOS"
  done
fi

exit_text=$(section "EXIT STATUS")
for status in $statuses; do
  grep -qE "^ {7}$status " <<<"$exit_text" || fail "exit status $status is not described"
done

footer=$(tail -n 1 <<<"$text")
[[ $footer == "zun3-doctor $version "* ]] || fail "footer '$footer' does not name version $version"

if ((failures)); then
  echo "$failures problem(s) with $page"
  exit 1
fi
echo "the manual page is clean and complete: ${#options[@]} options, ${#scenarios[@]} scenarios"

#!/usr/bin/env bash
# The manual page of the plugin or the fake daemon renders without warnings
# and documents what the binary has: every option of --help, each exit
# status given, every scenario --help lists (when it lists any) and the
# project's version.
# usage: program_man_page_test.sh MAN_PAGE PROGRAM VERSION "EXIT STATUSES"
set -uo pipefail
page=$1 program=$2 version=$3 statuses=$4
source "$(dirname "$0")/man_page_checks.sh"

require_sections NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"

help=$("$program" --help) || fail "$program --help failed"
check_options "$help"

mapfile -t scenarios < <(sed -n '/^scenarios:/,$p' <<<"$help" | awk 'NR > 1 && NF { print $1 }')
if ((${#scenarios[@]})); then
  scenarios_text=$(section SCENARIOS)
  for scenario in "${scenarios[@]}"; do
    grep -qE -- "^ {7}$scenario( |\$)" <<<"$scenarios_text" ||
      fail "scenario $scenario of --help is not an item of SCENARIOS"
  done
fi

# shellcheck disable=SC2086 # the statuses are words
check_exit_statuses $statuses
check_footer "$version"
finish "the manual page is clean and complete: ${#options[@]} options, ${#scenarios[@]} scenarios"

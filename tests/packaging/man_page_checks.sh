# What every manual page test checks, sourced once `page` names the page:
# it renders without warnings; `text` is the page as a reader sees it,
# without the overstrike of bold; fail counts problems and finish reports.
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

# section TITLE: the body of one section of the rendered page.
section() {
  awk -v title="$1" '/^[A-Z]/ { inside = ($0 == title); next } inside' <<<"$text"
}

# require_sections TITLE...: each section is there and has a body.
require_sections() {
  local title
  for title in "$@"; do
    [[ -n $(section "$title") ]] || fail "no $title section"
  done
}

# check_options HELP: every option HELP lists before any "scenarios:" list
# is an item of OPTIONS, a dotted one (--config.file) whole; leaves them in
# `options`.
check_options() {
  local options_help option options_text
  options_help=$(sed '/^scenarios:/,$d' <<<"$1")
  mapfile -t options < <(grep -oE -- '(^|[ ,])-(-[a-z][a-z-]*(\.[a-z][a-z-]*)*|[a-zA-Z])' <<<"$options_help" |
    tr -d ' ,' | sort -u)
  ((${#options[@]} >= 4)) || fail "found only ${#options[@]} options in --help: ${options[*]}"
  options_text=$(section OPTIONS)
  for option in "${options[@]}"; do
    grep -qE -- "^ {7}(.*[ ,])?$option([ ,]|$)" <<<"$options_text" ||
      fail "option $option of --help is not an item of OPTIONS"
  done
}

# check_exit_statuses STATUS...: each is an item of EXIT STATUS.
check_exit_statuses() {
  local status exit_text
  exit_text=$(section "EXIT STATUS")
  for status in "$@"; do
    grep -qE "^ {7}$status " <<<"$exit_text" || fail "exit status $status is not described"
  done
}

# check_footer VERSION: the last line names the project and VERSION.
check_footer() {
  local footer
  footer=$(tail -n 1 <<<"$text")
  [[ $footer == "zun3-doctor $1 "* ]] || fail "footer '$footer' does not name version $1"
}

# finish MESSAGE: exit 1 naming the count of problems, or print MESSAGE.
finish() {
  if ((failures)); then
    echo "$failures problem(s) with $page"
    exit 1
  fi
  echo "$1"
}

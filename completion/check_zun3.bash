# bash completion for check_zun3                           -*- shell-script -*-
# Self-contained: works sourced on its own or loaded by bash-completion.

_check_zun3() {
  COMPREPLY=()
  local IFS=$' \t\n'  # compgen -W splits its word list with IFS
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

  # "--opt=value" arrives as the words "--opt", "=" and "value": after an "="
  # only a value can follow.
  [[ $cur == "=" || $prev == "=" ]] && return 0
  # The value of -u/--url, -t/--timeout, -w/--cert-warning or
  # -c/--cert-critical (or of an abbreviation such as --ti): a URL or a
  # number, nothing to offer.
  if [[ $prev == -[utwc] ]] ||
    [[ $prev == --?* && (--url == "$prev"* || --timeout == "$prev"* ||
      --cert-warning == "$prev"* || --cert-critical == "$prev"*) ]]; then
    return 0
  fi
  # The plugin takes no operands, so any other word is an option.
  mapfile -t COMPREPLY < <(compgen -W '-h --help -V --version -u --url -t --timeout -w --cert-warning -c --cert-critical' -- "$cur")
}

complete -F _check_zun3 check_zun3

# bash completion for check_zun3                           -*- shell-script -*-
# Self-contained: works sourced on its own or loaded by bash-completion.

_check_zun3() {
  COMPREPLY=()
  local IFS=$' \t\n'  # compgen -W splits its word list with IFS
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" option=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

  # "--opt=value" arrives as the words "--opt", "=" and "value".
  if [[ $cur == "=" ]]; then
    option=$prev cur=""
  elif [[ $prev == "=" ]]; then
    ((COMP_CWORD > 1)) && option=${COMP_WORDS[COMP_CWORD - 2]}
  else
    option=$prev
  fi
  # The value of --ca-cert (or an abbreviation such as --ca): a file name.
  if [[ $option == --ca* && --ca-cert == "$option"* ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur" | LC_ALL=C sort)
    return 0
  fi
  # After an "=" only a value can follow.
  [[ ${COMP_WORDS[COMP_CWORD]} == "=" || $prev == "=" ]] && return 0
  # The value of -u/--url, -t/--timeout, -w/--warning, -c/--critical or
  # -C/--certificate (or of an abbreviation such as --ti): a URL or numbers,
  # nothing to offer.
  if [[ $prev == -[utwcC] ]] ||
    [[ $prev == --?* && (--url == "$prev"* || --timeout == "$prev"* ||
      --warning == "$prev"* || --critical == "$prev"* || --certificate == "$prev"*) ]]; then
    return 0
  fi
  # The plugin takes no operands, so any other word is an option.
  mapfile -t COMPREPLY < <(compgen -W '-h --help -V --version -u --url -t --timeout -w --warning -c --critical -C --certificate --ca-cert' -- "$cur")
}

complete -F _check_zun3 check_zun3

# bash completion for zun3-doctor-exporter                 -*- shell-script -*-
# Self-contained: works sourced on its own or loaded by bash-completion.

_zun3_doctor_exporter() {
  COMPREPLY=()
  local IFS=$' \t\n'  # compgen -W splits its word list with IFS
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" option=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

  # "--opt=value" arrives as the words "--opt", "=" and "value".
  if [[ $cur == "=" ]]; then
    option=$prev cur=""
  elif [[ $prev == "=" ]]; then
    ((COMP_CWORD > 1)) && option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $prev == --?* ]]; then
    option=$prev
  fi
  if [[ $option == --?* ]]; then
    # The value of --config.file or --web.config.file (or an abbreviation such
    # as --conf or --web.c): a file name.
    if [[ --config.file == "$option"* || (${#option} -ge 7 && --web.config.file == "$option"*) ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur" | LC_ALL=C sort)
      return 0
    fi
    # An address or a number: nothing to offer.
    [[ --web.listen-address == "$option"* || --web.max-connections == "$option"* ||
      --web.read-header-timeout == "$option"* || --timeout-offset == "$option"* ||
      --probe.concurrency == "$option"* || --history.limit == "$option"* ]] && return 0
  fi
  [[ ${COMP_WORDS[COMP_CWORD]} == "=" || $prev == "=" ]] && return 0
  # The program takes no operands, so any other word is an option.
  mapfile -t COMPREPLY < <(compgen -W '-h --help --version --config.file --web.listen-address --web.config.file --web.max-connections --web.read-header-timeout --timeout-offset --probe.concurrency --history.limit --target.allow-any' -- "$cur")
}

complete -F _zun3_doctor_exporter zun3-doctor-exporter

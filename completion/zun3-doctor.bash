# bash completion for zun3-doctor                          -*- shell-script -*-
# Self-contained: works sourced on its own or loaded by bash-completion.

_zun3_doctor() {
  COMPREPLY=()
  local IFS=$' \t\n'  # compgen -W splits its word list with IFS
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

  # "--opt=value" arrives as the words "--opt", "=" and "value": after an "="
  # only a value can follow.
  [[ $cur == "=" || $prev == "=" ]] && return 0
  # The value of --base-url or --timeout (or of an abbreviation such as --ti):
  # a URL or a number of seconds, nothing to offer.
  if [[ $prev == --?* && (--base-url == "$prev"* || --timeout == "$prev"*) ]]; then
    return 0
  fi
  # The doctor takes no operands, so any other word is an option.
  mapfile -t COMPREPLY < <(compgen -W '-h --help --base-url --timeout --json' -- "$cur")
}

complete -F _zun3_doctor zun3-doctor

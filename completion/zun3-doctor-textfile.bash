# bash completion for zun3-doctor-textfile                 -*- shell-script -*-
# Self-contained: works sourced on its own or loaded by bash-completion.

_zun3_doctor_textfile() {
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
    # The value of --output (or an abbreviation such as --out): a file name.
    if [[ --output == "$option"* ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur" | LC_ALL=C sort)
      return 0
    fi
    # A URL or a number of seconds: nothing to offer.
    [[ --base-url == "$option"* || --timeout == "$option"* || --deadline == "$option"* ]] &&
      return 0
  fi
  [[ $cur == "=" || $prev == "=" ]] && return 0
  # The program takes no operands, so any other word is an option.
  mapfile -t COMPREPLY < <(compgen -W '-h --help --version --base-url --timeout --deadline --output' -- "$cur")
}

complete -F _zun3_doctor_textfile zun3-doctor-textfile

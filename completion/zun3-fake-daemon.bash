# bash completion for zun3-fake-daemon                     -*- shell-script -*-
# Self-contained: works sourced on its own or loaded by bash-completion.

_zun3_fake_daemon() {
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
    # The value of --scenario (or an abbreviation such as --sc): its names.
    if [[ --scenario == "$option"* ]]; then
      mapfile -t COMPREPLY < <(compgen -W 'healthy version-mismatch unsafe-contract
        missing-config endpoint-errors status-500 invalid-json empty-json hang close stall trickle
        chunked big-metrics big-status' -- "$cur")
      return 0
    fi
    # The PEM files of --tls-cert and --tls-key: file names.
    if [[ $option == --tls-* && (--tls-cert == "$option"* || --tls-key == "$option"*) ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur" | LC_ALL=C sort)
      return 0
    fi
    # An address, a number, or PATH=FILE: nothing to offer.
    local takes
    for takes in --host --port --lifetime --pause --request-timeout --route --metrics-bytes --status-bytes; do
      [[ $takes == "$option"* ]] && return 0
    done
  fi
  [[ $cur == "=" || $prev == "=" ]] && return 0
  # The program takes no operands, so any other word is an option.
  mapfile -t COMPREPLY < <(compgen -W '-h --help --version --scenario --host --port --lifetime
    --pause --request-timeout --route --metrics-bytes --status-bytes --tls-cert --tls-key' -- "$cur")
}

complete -F _zun3_fake_daemon zun3-fake-daemon

#!/usr/bin/env bash
# Sources the bash completion of a program and checks what it offers for
# typical command lines.
# usage: completion_test.sh COMPLETION_FILE [PROGRAM (default zun3-doctor)]
#        [BINARY (the fake daemon's, whose --help lists the scenarios)]
set -uo pipefail
program=${2:-zun3-doctor}
function=_${program//-/_}
# shellcheck source=/dev/null
source "$1" || { echo "cannot source $1"; exit 1; }

registration=$(complete -p "$program" 2>/dev/null)
if [[ $registration != "complete -F $function $program" ]]; then
  echo "$program is not registered for completion (got: '$registration')"
  exit 1
fi
# Files in the working folder show up wherever file names are offered.
work=$(mktemp -d "${TMPDIR:-/tmp}/zun3-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" && touch metrics.prom notes && mkdir textfiles

failures=0
# expect "WORD|WORD|...|CURRENT" "OFFERED COMPLETIONS": the words of the
# command line as bash splits them (COMP_WORDBREAKS makes "=" a word of its
# own), the last one being the word under the cursor.
expect() {
  IFS='|' read -r -a COMP_WORDS <<<"$1|"  # the trailing "|" keeps an empty last word
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(IFS='|' && echo "${COMPREPLY[*]}")
  if [[ $got != "$2" ]]; then
    echo "FAIL: '$1' offered '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}

doctor_cases() {
all='-h|--help|--base-url|--timeout|--json'
expect 'zun3-doctor|' "$all"
expect 'zun3-doctor|-' "$all"
expect 'zun3-doctor|--' '--help|--base-url|--timeout|--json'
expect 'zun3-doctor|--b' '--base-url'
expect 'zun3-doctor|--t' '--timeout'
expect 'zun3-doctor|--js' '--json'
expect 'zun3-doctor|--h' '--help'
expect 'zun3-doctor|-h' '-h'
expect 'zun3-doctor|--x' ''
expect 'zun3-doctor|--json|--ti' '--timeout'
# values: nothing offered, no file names either
expect 'zun3-doctor|--base-url|' ''
expect 'zun3-doctor|--base-url|ht' ''
expect 'zun3-doctor|--timeout|' ''
expect 'zun3-doctor|--tim|' ''
expect 'zun3-doctor|--base|h' ''
expect 'zun3-doctor|--base-url|=|' ''
expect 'zun3-doctor|--base-url|=' ''
expect 'zun3-doctor|--timeout|=|2' ''
expect 'zun3-doctor|--json|=' ''
# after a value, options again
expect 'zun3-doctor|--timeout|3|--' '--help|--base-url|--timeout|--json'
expect 'zun3-doctor|--base-url|=|http://h|--j' '--json'
expect 'zun3-doctor|--json|' "$all"
# whatever IFS the user's shell has
IFS='|' expect 'zun3-doctor|--' '--help|--base-url|--timeout|--json'
IFS='-' expect 'zun3-doctor|--b' '--base-url'
}

textfile_cases() {
all='-h|--help|--version|--base-url|--timeout|--deadline|--output'
expect 'zun3-doctor-textfile|' "$all"
expect 'zun3-doctor-textfile|--' '--help|--version|--base-url|--timeout|--deadline|--output'
expect 'zun3-doctor-textfile|--o' '--output'
expect 'zun3-doctor-textfile|--d' '--deadline'
expect 'zun3-doctor-textfile|--json' ''
# --output takes a file name, abbreviated or after "=" too
expect 'zun3-doctor-textfile|--output|' 'metrics.prom|notes|textfiles'
expect 'zun3-doctor-textfile|--output|m' 'metrics.prom'
expect 'zun3-doctor-textfile|--out|t' 'textfiles'
expect 'zun3-doctor-textfile|--output|=|m' 'metrics.prom'
expect 'zun3-doctor-textfile|--output|=' 'metrics.prom|notes|textfiles'
# the other values: nothing offered, no file names either
expect 'zun3-doctor-textfile|--base-url|' ''
expect 'zun3-doctor-textfile|--timeout|=|' ''
expect 'zun3-doctor-textfile|--ti|' ''
expect 'zun3-doctor-textfile|--deadline|' ''
# after a value, options again
expect 'zun3-doctor-textfile|--output|x.prom|--b' '--base-url'
expect 'zun3-doctor-textfile|--timeout|3|' "$all"
IFS='|' expect 'zun3-doctor-textfile|--o' '--output'
}

plugin_cases() {
all='-h|--help|-V|--version|-u|--url|-t|--timeout|-w|--warning|-c|--critical|-C|--certificate|--ca-cert'
long='--help|--version|--url|--timeout|--warning|--critical|--certificate|--ca-cert'
expect 'check_zun3|' "$all"
expect 'check_zun3|-' "$all"
expect 'check_zun3|--' "$long"
expect 'check_zun3|--u' '--url'
expect 'check_zun3|--t' '--timeout'
expect 'check_zun3|--v' '--version'
expect 'check_zun3|--c' '--critical|--certificate|--ca-cert'
expect 'check_zun3|-V' '-V'
expect 'check_zun3|--x' ''
# values: nothing offered, no file names either
expect 'check_zun3|-u|' ''
expect 'check_zun3|-u|ht' ''
expect 'check_zun3|--url|' ''
expect 'check_zun3|-t|' ''
expect 'check_zun3|--tim|' ''
expect 'check_zun3|-w|' ''
expect 'check_zun3|-c|' ''
expect 'check_zun3|-C|' ''
expect 'check_zun3|--cert|' ''
expect 'check_zun3|--crit|' ''
expect 'check_zun3|--url|=|' ''
expect 'check_zun3|--timeout|=|2' ''
expect 'check_zun3|--help|=' ''
# --ca-cert takes a file name, abbreviated or after "=" too
expect 'check_zun3|--ca-cert|' 'metrics.prom|notes|textfiles'
expect 'check_zun3|--ca-cert|n' 'notes'
expect 'check_zun3|--ca|t' 'textfiles'
expect 'check_zun3|--ca-cert|=|m' 'metrics.prom'
# after a value, options again
expect 'check_zun3|-t|3|--' "$long"
expect 'check_zun3|--url|=|http://h|--t' '--timeout'
expect 'check_zun3|-u|http://h|-' "$all"
expect 'check_zun3|--ca-cert|x.pem|--w' '--warning'
IFS='|' expect 'check_zun3|--' "$long"
}

fake_daemon_cases() {
all='-h|--help|--version|--scenario|--host|--port|--lifetime|--pause|--request-timeout|--route|--metrics-bytes|--status-bytes|--tls-cert|--tls-key'
scenarios='healthy|version-mismatch|unsafe-contract|missing-config|endpoint-errors|status-500|invalid-json|empty-json|hang|close|stall|trickle|chunked|big-metrics|big-status'
expect 'zun3-fake-daemon|' "$all"
expect 'zun3-fake-daemon|--tls' '--tls-cert|--tls-key'
expect 'zun3-fake-daemon|--v' '--version'
expect 'zun3-fake-daemon|--x' ''
# --scenario offers its names, abbreviated or after "=" too
expect 'zun3-fake-daemon|--scenario|' "$scenarios"
expect 'zun3-fake-daemon|--scenario|t' 'trickle'
expect 'zun3-fake-daemon|--sc|big' 'big-metrics|big-status'
expect 'zun3-fake-daemon|--scenario|=|h' 'healthy|hang'
expect 'zun3-fake-daemon|--scenario|=' "$scenarios"
# the PEM files are file names
expect 'zun3-fake-daemon|--tls-cert|' 'metrics.prom|notes|textfiles'
expect 'zun3-fake-daemon|--tls-key|=|n' 'notes'
expect 'zun3-fake-daemon|--tls-k|m' 'metrics.prom'
# the other values: nothing offered, no file names either
expect 'zun3-fake-daemon|--port|' ''
expect 'zun3-fake-daemon|--lifetime|=|' ''
expect 'zun3-fake-daemon|--route|' ''
expect 'zun3-fake-daemon|--h|' ''
# after a value, options again
expect 'zun3-fake-daemon|--scenario|hang|--p' '--port|--pause'
expect 'zun3-fake-daemon|--port|0|' "$all"
IFS='|' expect 'zun3-fake-daemon|--tls' '--tls-cert|--tls-key'

# The names offered are the scenarios the fake daemon's --help lists.
if [[ -n ${3:-} ]]; then
  listed=$("$3" --help | sed -n '/^scenarios:/,$p' | awk 'NR > 1 && NF { print $1 }' | paste -sd '|')
  [[ $listed == "$scenarios" ]] || {
    echo "FAIL: --help lists the scenarios '$listed', the completion offers '$scenarios'"
    failures=$((failures + 1))
  }
fi
}

exporter_cases() {
all='-h|--help|--version|--config.file|--web.listen-address|--web.config.file|--web.max-connections|--web.read-header-timeout|--timeout-offset|--probe.concurrency|--history.limit|--target.allow-any'
expect 'zun3-doctor-exporter|' "$all"
expect 'zun3-doctor-exporter|--' '--help|--version|--config.file|--web.listen-address|--web.config.file|--web.max-connections|--web.read-header-timeout|--timeout-offset|--probe.concurrency|--history.limit|--target.allow-any'
expect 'zun3-doctor-exporter|--c' '--config.file'
expect 'zun3-doctor-exporter|--t' '--timeout-offset|--target.allow-any'
expect 'zun3-doctor-exporter|--h' '--help|--history.limit'
expect 'zun3-doctor-exporter|--web' '--web.listen-address|--web.config.file|--web.max-connections|--web.read-header-timeout'
expect 'zun3-doctor-exporter|--web.m' '--web.max-connections'
expect 'zun3-doctor-exporter|--probe.' '--probe.concurrency'
expect 'zun3-doctor-exporter|--base-url' ''
# --config.file takes a file name, abbreviated or after "=" too
expect 'zun3-doctor-exporter|--config.file|' 'metrics.prom|notes|textfiles'
expect 'zun3-doctor-exporter|--config.file|n' 'notes'
expect 'zun3-doctor-exporter|--conf|t' 'textfiles'
expect 'zun3-doctor-exporter|--config.file|=|m' 'metrics.prom'
expect 'zun3-doctor-exporter|--config.file|=' 'metrics.prom|notes|textfiles'
# the other values: nothing offered, no file names either
expect 'zun3-doctor-exporter|--web.listen-address|' ''
expect 'zun3-doctor-exporter|--web.config.file|' 'metrics.prom|notes|textfiles'
expect 'zun3-doctor-exporter|--web.c|=|n' 'notes'
expect 'zun3-doctor-exporter|--web.|' ''
expect 'zun3-doctor-exporter|--web.max-connections|' ''
expect 'zun3-doctor-exporter|--web.read-header-timeout|=|' ''
expect 'zun3-doctor-exporter|--web.listen-address|=|127.0.0.1' ''
expect 'zun3-doctor-exporter|--timeout-offset|' ''
expect 'zun3-doctor-exporter|--probe|' ''
expect 'zun3-doctor-exporter|--probe.concurrency|=|' ''
expect 'zun3-doctor-exporter|--history.limit|' ''
expect 'zun3-doctor-exporter|--hist|=|1' ''
expect 'zun3-doctor-exporter|--target.allow-any|=' ''
# after a value, options again
expect 'zun3-doctor-exporter|--config.file|x.yml|--w' '--web.listen-address|--web.config.file|--web.max-connections|--web.read-header-timeout'
expect 'zun3-doctor-exporter|--probe.concurrency|4|' "$all"
IFS='|' expect 'zun3-doctor-exporter|--c' '--config.file'
IFS='.' expect 'zun3-doctor-exporter|--probe.' '--probe.concurrency'
}

case $program in
  zun3-doctor) doctor_cases ;;
  zun3-doctor-exporter) exporter_cases ;;
  zun3-fake-daemon) fake_daemon_cases ;;
  zun3-doctor-textfile) textfile_cases ;;
  check_zun3) plugin_cases ;;
  *) echo "no completion cases for $program"; exit 1 ;;
esac

if ((failures)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "all completion cases passed"

#!/usr/bin/env bash
# Loads the zsh or fish completion into that shell and checks what it offers
# for typical command lines. Exits 77 (skipped) when the shell is missing.
# usage: zsh_fish_completion_test.sh zsh|fish COMPLETION_DIR (absolute) [PROGRAM]
set -uo pipefail

# "COMMAND LINE|OFFERED COMPLETIONS" (sorted, space-separated); the cursor is
# at the end of the line.
zsh_doctor_cases=(
  'zun3-doctor |--base-url --help --json --timeout -h'
  'zun3-doctor -|--base-url --help --json --timeout -h'
  'zun3-doctor --|--base-url --help --json --timeout'
  'zun3-doctor --b|--base-url'
  'zun3-doctor --ti|--timeout'
  'zun3-doctor --x|'
  'zun3-doctor --timeout 3 --j|--json'
  'zun3-doctor --json --|--base-url --help --timeout'
  'zun3-doctor --base-url http://h --|--help --json --timeout'
  'zun3-doctor --help -|'
  'zun3-doctor --base-url |'
  'zun3-doctor --base-url=|'
  'zun3-doctor --timeout |'
  'zun3-doctor --timeout=|'
)
fish_doctor_cases=(
  'zun3-doctor |'
  'zun3-doctor -|--base-url --help --json --timeout -h'
  'zun3-doctor --|--base-url --help --json --timeout'
  'zun3-doctor --b|--base-url'
  'zun3-doctor --ti|--timeout'
  'zun3-doctor --x|'
  'zun3-doctor --timeout 3 --j|--json'
  'zun3-doctor --json --|--base-url --help --json --timeout'
  'zun3-doctor --base-url |'
  'zun3-doctor --base-url=|'
  'zun3-doctor --timeout |'
  'zun3-doctor --timeout=|'
)
zsh_plugin_cases=(
  'check_zun3 |--ca-cert --certificate --critical --help --timeout --url --version --warning -C -V -c -h -t -u -w'
  'check_zun3 --|--ca-cert --certificate --critical --help --timeout --url --version --warning'
  'check_zun3 --u|--url'
  'check_zun3 --ti|--timeout'
  'check_zun3 --c|--ca-cert --certificate --critical'
  'check_zun3 --x|'
  'check_zun3 -t 3 --|--ca-cert --certificate --critical --help --url --version --warning'
  'check_zun3 --url http://h -|--ca-cert --certificate --critical --help --timeout --version --warning -C -V -c -h -t -w'
  'check_zun3 -u x --|--ca-cert --certificate --critical --help --timeout --version --warning'
  'check_zun3 --version -|'
  'check_zun3 -u |'
  'check_zun3 --url=|'
  'check_zun3 -t |'
  'check_zun3 --timeout=|'
  'check_zun3 -w |'
  'check_zun3 --critical=|'
  'check_zun3 -C |'
  'check_zun3 --ca-cert |metrics.prom some-file textfiles'
  'check_zun3 --ca-cert=|metrics.prom some-file textfiles'
)
fish_plugin_cases=(
  'check_zun3 |'
  'check_zun3 -|--ca-cert --certificate --critical --help --timeout --url --version --warning -C -V -c -h -t -u -w'
  'check_zun3 --|--ca-cert --certificate --critical --help --timeout --url --version --warning'
  'check_zun3 --u|--url'
  'check_zun3 --ti|--timeout'
  'check_zun3 --x|'
  'check_zun3 -u |'
  'check_zun3 --url=|'
  'check_zun3 -t |'
  'check_zun3 --timeout=|'
  'check_zun3 -w |'
  'check_zun3 --critical=|'
  'check_zun3 -C |'
  'check_zun3 --ca-cert |metrics.prom some-file textfiles/'
  'check_zun3 --ca-cert=|--ca-cert=metrics.prom --ca-cert=some-file --ca-cert=textfiles/'
)
# check_zun3 where the package installs it, off PATH, with the completion
# loaded as fish loads it there: from vendor_completions.d and
# vendor_conf.d of XDG_DATA_DIRS, at startup. @layout@ is the folder of
# that layout, which holds a copy of the plugin in plugins/.
fish_plugin_installed_cases=(
  '/usr/lib/nagios/plugins/check_zun3 -|--ca-cert --certificate --critical --help --timeout --url --version --warning -C -V -c -h -t -u -w'
  '/usr/lib/nagios/plugins/check_zun3 --u|--url'
  '/usr/lib/nagios/plugins/check_zun3 -t 3 --c|--ca-cert --certificate --critical'
  '/usr/lib/nagios/plugins/check_zun3 -u |'
  '/usr/lib/nagios/plugins/check_zun3 --ca-cert |metrics.prom some-file textfiles/'
  '@layout@/plugins/check_zun3 --ti|--timeout'
  '@layout@/plugins/check_zun3 --url http://h --w|--warning'
)

zsh_textfile_cases=(
  'zun3-doctor-textfile |--base-url --deadline --help --output --timeout --version -h'
  'zun3-doctor-textfile --o|--output'
  'zun3-doctor-textfile --json|'
  'zun3-doctor-textfile --output |metrics.prom textfiles'
  'zun3-doctor-textfile --output=|metrics.prom textfiles'
  'zun3-doctor-textfile --base-url |'
  'zun3-doctor-textfile --timeout=|'
  'zun3-doctor-textfile --output x.prom --t|--timeout'
)
fish_textfile_cases=(
  'zun3-doctor-textfile |'
  'zun3-doctor-textfile -|--base-url --deadline --help --output --timeout --version -h'
  'zun3-doctor-textfile --o|--output'
  'zun3-doctor-textfile --output |metrics.prom some-file textfiles/'
  'zun3-doctor-textfile --output=|--output=metrics.prom --output=some-file --output=textfiles/'
  'zun3-doctor-textfile --base-url |'
  'zun3-doctor-textfile --timeout |'
)

zsh_fake_daemon_cases=(
  'zun3-fake-daemon --tls|--tls-cert --tls-key'
  'zun3-fake-daemon --v|--version'
  'zun3-fake-daemon --scenario |big-metrics big-status chunked close empty-json endpoint-errors hang healthy invalid-json missing-config stall status-500 trickle unsafe-contract version-mismatch'
  'zun3-fake-daemon --scenario=t|trickle'
  'zun3-fake-daemon --scenario hang --p|--pause --port'
  'zun3-fake-daemon --tls-cert |metrics.prom some-file textfiles'
  'zun3-fake-daemon --port |'
  'zun3-fake-daemon --version -|'
)
fish_fake_daemon_cases=(
  'zun3-fake-daemon --tls|--tls-cert --tls-key'
  'zun3-fake-daemon --v|--version'
  'zun3-fake-daemon --scenario |big-metrics big-status chunked close empty-json endpoint-errors hang healthy invalid-json missing-config stall status-500 trickle unsafe-contract version-mismatch'
  'zun3-fake-daemon --scenario=t|--scenario=trickle'
  'zun3-fake-daemon --tls-key |metrics.prom some-file textfiles/'
  'zun3-fake-daemon --port |'
)

zsh_exporter_cases=(
  'zun3-doctor-exporter |--config.file --help --history.limit --probe.concurrency --target.allow-any --timeout-offset --version --web.config.file --web.listen-address --web.max-connections --web.read-header-timeout -h'
  'zun3-doctor-exporter --hi|--history.limit'
  'zun3-doctor-exporter --history.limit |'
  'zun3-doctor-exporter --c|--config.file'
  'zun3-doctor-exporter --t|--target.allow-any --timeout-offset'
  'zun3-doctor-exporter --base-url|'
  'zun3-doctor-exporter --config.file |textfiles'
  'zun3-doctor-exporter --config.file=|textfiles'
  'zun3-doctor-exporter --web.config.file |textfiles'
  'zun3-doctor-exporter --web.max-connections |'
  'zun3-doctor-exporter --web.listen-address |'
  'zun3-doctor-exporter --probe.concurrency=|'
  'zun3-doctor-exporter --timeout-offset 1 --w|--web.config.file --web.listen-address --web.max-connections --web.read-header-timeout'
  'zun3-doctor-exporter --target.allow-any --|--config.file --help --history.limit --probe.concurrency --timeout-offset --version --web.config.file --web.listen-address --web.max-connections --web.read-header-timeout'
  'zun3-doctor-exporter --version -|'
)
fish_exporter_cases=(
  'zun3-doctor-exporter |'
  'zun3-doctor-exporter -|--config.file --help --history.limit --probe.concurrency --target.allow-any --timeout-offset --version --web.config.file --web.listen-address --web.max-connections --web.read-header-timeout -h'
  'zun3-doctor-exporter --hi|--history.limit'
  'zun3-doctor-exporter --history.limit |'
  'zun3-doctor-exporter --c|--config.file'
  'zun3-doctor-exporter --t|--target.allow-any --timeout-offset'
  'zun3-doctor-exporter --config.file |metrics.prom some-file textfiles/'
  'zun3-doctor-exporter --web.config.file |metrics.prom some-file textfiles/'
  'zun3-doctor-exporter --web.read-header-timeout |'
  'zun3-doctor-exporter --config.file=|--config.file=metrics.prom --config.file=some-file --config.file=textfiles/'
  'zun3-doctor-exporter --web.listen-address |'
  'zun3-doctor-exporter --probe.concurrency |'
  'zun3-doctor-exporter --timeout-offset 1 --w|--web.config.file --web.listen-address --web.max-connections --web.read-header-timeout'
)

shell=$1 dir=$2 program=${3:-zun3-doctor}
case $program in
  zun3-doctor) kind=doctor ;;
  zun3-doctor-textfile) kind=textfile ;;
  check_zun3) kind=plugin ;;
  zun3-fake-daemon) kind=fake_daemon ;;
  zun3-doctor-exporter) kind=exporter ;;
  *) echo "no completion cases for $program"; exit 1 ;;
esac
if ! command -v "$shell" >/dev/null; then
  echo "$shell is not installed: its completion is not tested"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
# A file in the working folder shows up should a value fall back to file names.
work=$(mktemp -d "${TMPDIR:-/tmp}/zun3-completion-XXXXXX")
layout=$(mktemp -d "${TMPDIR:-/tmp}/zun3-completion-layout-XXXXXX")
trap 'rm -rf "$work" "$layout"' EXIT
cd "$work" && touch some-file metrics.prom && mkdir textfiles

# offers_zsh LINE... / offers_fish LINE...: "LINE|OFFERS" for each line.
offers_zsh() { timeout 60 zsh -f "$here/zsh_offers.zsh" "$dir" "$@"; }
offers_fish() {
  local line
  for line in "$@"; do
    printf '%s|%s\n' "$line" "$(timeout 30 fish --no-config -c 'source $argv[1]; complete -C $argv[2]' \
      "$dir/$program.fish" "$line" | cut -f1 | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')"
  done
}

# offers_fish_installed LINE...: as offers_fish, in a fish started as a
# login of its own would be (its own HOME, no user configuration), the
# completions laid out as the package installs them under XDG_DATA_DIRS, and
# nothing of check_zun3 on PATH.
offers_fish_installed() {
  local line share=$layout/share/fish
  mkdir -p "$share/vendor_completions.d" "$share/vendor_conf.d" "$layout/home" "$layout/plugins"
  cp "$dir/check_zun3.fish" "$share/vendor_completions.d/check_zun3.fish" &&
    cp "$dir/check_zun3.conf.fish" "$share/vendor_conf.d/check_zun3.fish" || return
  printf '#!/bin/sh\n' >"$layout/plugins/check_zun3" && chmod +x "$layout/plugins/check_zun3"
  for line in "$@"; do
    printf '%s|%s\n' "$line" "$(HOME=$layout/home XDG_CONFIG_HOME=$layout/home/.config \
      XDG_DATA_HOME=$layout/home/.local/share XDG_DATA_DIRS=$layout/share \
      timeout 30 fish -c 'complete -C $argv[1]' "${line//@layout@/$layout}" |
      cut -f1 | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')"
  done
}

failures=0 checked=0
# check CASES OFFERS: each "LINE|OFFERS" of the array CASES against what the
# function OFFERS offers for LINE.
check() {
  local -n cases=$1
  local lines=() got=() c i expected offered
  for c in "${cases[@]}"; do lines+=("${c%%|*}"); done
  mapfile -t got < <("$2" "${lines[@]}")
  for i in "${!cases[@]}"; do
    expected=${cases[i]#*|}
    offered=${got[i]-}
    offered=${offered#*|}
    # zsh sorts in its own collation; compare as sets in the C order.
    offered=$(tr ' ' '\n' <<<"$offered" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/^ *//; s/ $//')
    expected=$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/^ *//; s/ $//')
    if [[ $offered != "$expected" ]]; then
      echo "FAIL: $shell, '${lines[i]}' offered '$offered', expected '$expected'"
      failures=$((failures + 1))
    fi
  done
  checked=$((checked + ${#cases[@]}))
}

check "${shell}_${kind}_cases" "offers_$shell"
if [[ $shell == fish && $kind == plugin ]]; then
  if command -v check_zun3 >/dev/null; then
    echo "check_zun3 is on PATH: its completion where the package installs it is not tested"
  else
    check fish_plugin_installed_cases offers_fish_installed
  fi
fi
if ((failures)); then
  echo "$failures $shell completion case(s) failed"
  exit 1
fi
echo "all $checked $shell completion cases passed"

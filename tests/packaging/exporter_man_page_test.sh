#!/usr/bin/env bash
# The exporter's manual page renders without warnings and documents what the
# running exporter has: every option of --help; every path it serves and
# every status code it answers a table of requests with; every family of
# /metrics and every refusal reason; the writer's families /probe answers;
# the configuration's keys, the signals, the exit statuses, the shipped
# examples (the scrape jobs shown as the file has them) and the version.
# The exporter runs on a loopback port under timeout(1), stopped at the end.
# usage: exporter_man_page_test.sh MAN_PAGE EXPORTER VERSION SOURCE_DIR
set -uo pipefail
page=$1 exporter=$2 version=$3 source_dir=$4
source "$(dirname "$0")/man_page_checks.sh"
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

require_sections NAME SYNOPSIS DESCRIPTION OPTIONS CONFIGURATION "HTTP INTERFACE" METRICS SIGNALS \
  "EXIT STATUS" FILES EXAMPLES "SEE ALSO"

help=$("$exporter" --help) || fail "$exporter --help failed"
check_options "$help"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zun3-exporter-man-XXXXXX")
pid=""
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
cat >"$tmp/exporter.yml" <<'EOF'
targets:
  urls: [http://127.0.0.1:1]
  networks: [127.0.0.0/8]
EOF
timeout 60 "$exporter" --config.file "$tmp/exporter.yml" --web.listen-address 127.0.0.1:0 2>"$tmp/log" &
pid=$!
address=""
for _ in $(seq 200); do
  address=$(sed -n 's/.*msg="Listening on" address=\([^ ]*\).*/\1/p' "$tmp/log")
  [[ -n $address ]] && break
  sleep 0.05
done
[[ -n $address ]] || { fail "the exporter did not start: $(cat "$tmp/log")"; finish ""; }

# item SECTION WORD: WORD is an item (a tag of .TP) of SECTION.
item() { grep -qE -- "^ {7}(.*[ ,])?$2([ ,]|$)" <<<"$(section "$1")"; }
# names SECTION WORD: SECTION names WORD.
names() { grep -qF -- "$2" <<<"$(section "$1")"; }

# Each request's status is an item of HTTP INTERFACE, and each path one.
requests=(
  "200 GET /probe?target=http%3A%2F%2F127.0.0.1%3A1"
  "200 GET /probe?target=http%3A%2F%2F127.0.0.1%3A1&debug=true"
  "200 GET /"
  "200 GET /report?id=1"
  "200 GET /config"
  "200 GET /metrics"
  "200 GET /-/healthy"
  "200 GET /-/ready"
  "200 POST /-/reload"
  "400 GET /probe"
  "400 GET /probe?target=http%3A%2F%2F127.0.0.1%3A1&module=nonesuch"
  "400 GET /probe?target=http%3A%2F%2Fuser%3Apass%40127.0.0.1%3A1"
  "403 GET /probe?target=http%3A%2F%2F127.0.0.2%3A1"
  "404 GET /nonesuch"
  "404 GET /report?id=1000000"
  "400 GET /report?id=first"
  "405 POST /probe?target=http%3A%2F%2F127.0.0.1%3A1"
  "405 GET /-/reload"
)
for request in "${requests[@]}"; do
  read -r want method target <<<"$request"
  got=$(curl -s -o /dev/null -w '%{http_code}' -X "$method" "http://$address$target")
  [[ $got == "$want" ]] || fail "$method $target answered $got, not $want"
  item "HTTP INTERFACE" "$want" || fail "status $want ($method $target) is not an item of HTTP INTERFACE"
done
for path in / /probe /report /config /metrics /-/healthy /-/ready /-/reload; do
  grep -qE -- "^ {7}(GET|POST) ${path//./\\.}([?]| {2}|$)" <<<"$(section "HTTP INTERFACE")" ||
    fail "path $path is not an item of HTTP INTERFACE"
done

# The exporter's own families, and its refusal reasons.
curl -s "http://$address/metrics" >"$tmp/metrics" || fail "no /metrics"
mapfile -t families < <(sed -n 's/^# TYPE \([^ ]*\) .*/\1/p' "$tmp/metrics")
((${#families[@]} >= 10)) || fail "found only ${#families[@]} families on /metrics"
for family in "${families[@]}"; do
  item METRICS "$family" || fail "family $family of /metrics is not an item of METRICS"
done
mapfile -t reasons < <(sed -n 's/^zun3_doctor_exporter_requests_refused_total{reason="\([a-z_]*\)"}.*/\1/p' "$tmp/metrics")
((${#reasons[@]} >= 5)) || fail "found only ${#reasons[@]} refusal reasons on /metrics"
for reason in "${reasons[@]}"; do
  names METRICS "$reason" || fail "refusal reason $reason is not named in METRICS"
done
# What /probe answers: every family the writer's page describes but its
# own build info.
curl -s "http://$address/probe?target=http%3A%2F%2F127.0.0.1%3A1" >"$tmp/probe"
mapfile -t probe_families < <(sed -n 's/^# TYPE \([^ ]*\) .*/\1/p' "$tmp/probe")
((${#probe_families[@]} >= 10)) || fail "found only ${#probe_families[@]} families on /probe"
grep -q zun3_doctor_textfile_build_info "$tmp/probe" && fail "/probe answers the writer's own build info"
writer_families=$(mandoc -T ascii "$source_dir/man/zun3-doctor-textfile.1" | sed 's/.\x08//g' |
  awk '/^[A-Z]/ { inside = ($0 == "METRICS"); next } inside' | sed -n 's/^ \{7\}\(zun3_doctor_[a-z_]*\)$/\1/p')
for family in "${probe_families[@]}" $writer_families; do
  [[ $family == zun3_doctor_textfile_build_info ]] && continue
  names METRICS "$family" || fail "family $family of /probe is not named in METRICS"
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""

names "HTTP INTERFACE" "&debug=true" || fail "HTTP INTERFACE does not name &debug=true"
for key in modules timeout deadline ca_file basic_auth targets urls networks; do
  item CONFIGURATION "$key" || fail "configuration key $key is not an item of CONFIGURATION"
done
for key in username password_file default; do
  names CONFIGURATION "$key" || fail "CONFIGURATION does not name $key"
done
for signal in SIGHUP SIGTERM SIGINT; do
  item SIGNALS "$signal" || fail "signal $signal is not an item of SIGNALS"
done
check_exit_statuses 0 1 64

# The files: the configuration, the unit, each example shipped from packaging/.
for file in /etc/zun3-doctor/exporter.yml /lib/systemd/system/zun3-doctor-exporter.service; do
  item FILES "$file" || fail "$file is not an item of FILES"
done
mapfile -t examples < <(section FILES | sed -n 's/^ \{7\}\(zun3-doctor-exporter\.[a-z.]*\.yml\)$/\1/p')
((${#examples[@]} == 4)) || fail "FILES names ${#examples[@]} examples, not 4: ${examples[*]}"
for example in "${examples[@]}"; do
  [[ -f $source_dir/packaging/$example ]] || fail "FILES names $example, which packaging/ does not hold"
done
# The scrape jobs shown are the shipped file, line for line.
shown=$(awk '
    index($0, "zun3\\-doctor\\-exporter.prometheus.yml ):") { found = 1; next }
    found && $0 == ".EE" { exit }
    found && inside { print }
    found && $0 == ".EX" { inside = 1 }' "$page" | sed 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\e/\\/g')
[[ -n $shown && $shown == "$(cat "$source_dir/packaging/zun3-doctor-exporter.prometheus.yml")" ]] ||
  fail "the scrape jobs of EXAMPLES differ from packaging/zun3-doctor-exporter.prometheus.yml:
$(diff <(echo "$shown") "$source_dir/packaging/zun3-doctor-exporter.prometheus.yml")"
check_footer "$version"
finish "the manual page is clean and complete: ${#options[@]} options, ${#requests[@]} requests, ${#families[@]} families of /metrics"

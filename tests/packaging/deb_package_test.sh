#!/usr/bin/env bash
# Builds the Debian packages from the build tree, zun3-doctor,
# zun3-fake-daemon and zun3-doctor-exporter, checks their control fields and
# contents, extracts them and runs the packaged doctor, plugin and exporter
# (with its packaged configuration) against the packaged fake daemon.
# usage: deb_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION hardened|not-hardened
set -uo pipefail
cpack=$1 build_dir=$2 source_dir=$3 version=$4 hardening=$5

# A proxy from the caller's environment would take the loopback requests away.
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zun3-deb-XXXXXX")
daemon=""
stop_daemon() {
  if [[ -n $daemon ]]; then
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    daemon=""
  fi
}
exporter_pid=""
stop_exporter() {
  if [[ -n $exporter_pid ]]; then
    kill "$exporter_pid" 2>/dev/null
    wait "$exporter_pid" 2>/dev/null
    exporter_pid=""
  fi
}
trap 'stop_daemon; stop_exporter; rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
die() {
  echo "FAIL: $*"
  exit 1
}

"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  die "cpack failed: $(cat "$tmp/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$tmp/out/zun3-doctor_${version}_$arch.deb
fake_deb=$tmp/out/zun3-fake-daemon_${version}_$arch.deb
exporter_deb=$tmp/out/zun3-doctor-exporter_${version}_$arch.deb
built=$(cd "$tmp/out" && ls -- *.deb 2>/dev/null)
[[ $built == "$(basename "$exporter_deb")"$'\n'"$(basename "$deb")"$'\n'"$(basename "$fake_deb")" ]] ||
  die "expected the packages $(basename "$deb"), $(basename "$fake_deb") and $(basename "$exporter_deb"), got: $built"

# Control fields; Depends comes from dpkg-shlibdeps, so it names the libraries
# the binary links with, versioned.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == zun3-doctor ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
maintainer=$(field Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "Maintainer is not 'Name <address>': $maintainer"
depends=$(field Depends)
# Every library shared, Unicode properties from utf8proc.
for lib in libc6 libcurl4 libutf8proc2 libstdc++6; do
  [[ ", $depends" == *", $lib (>= "[0-9]* ]] || fail "Depends '$depends' lacks a versioned $lib"
done

# Exactly the files of the doctor, its textfile writer and its plugin: no fake
# daemon, no tests.
expected=$(sort <<<"./etc/nagios-plugins/config/zun3.cfg
./usr/bin/zun3-doctor
./usr/bin/zun3-doctor-textfile
./usr/lib/nagios/plugins/check_zun3
./usr/share/bash-completion/completions/check_zun3
./usr/share/bash-completion/completions/zun3-doctor
./usr/share/bash-completion/completions/zun3-doctor-textfile
./usr/share/doc/zun3-doctor/changelog.gz
./usr/share/doc/zun3-doctor/copyright
./usr/share/doc/zun3-doctor/examples/zun3-doctor-textfile.service
./usr/share/doc/zun3-doctor/examples/zun3-doctor-textfile.timer
./usr/share/doc/zun3-doctor/examples/zun3-doctor-textfile@.service
./usr/share/doc/zun3-doctor/examples/zun3-doctor-textfile@.timer
./usr/share/doc/zun3-doctor/examples/zun3-doctor-fleet.json
./usr/share/doc/zun3-doctor/examples/zun3-doctor.inhibit.yml
./usr/share/doc/zun3-doctor/examples/zun3-doctor.rules.test.yml
./usr/share/doc/zun3-doctor/examples/zun3-doctor.rules.yml
./usr/share/doc/zun3-doctor/examples/zun3-doctor.service
./usr/share/doc/zun3-doctor/examples/zun3-doctor.timer
./usr/share/doc/zun3-doctor/examples/zun3-fleet.cfg
./usr/share/doc/zun3-doctor/examples/zun3-fleet.conf
./usr/share/doc/zun3-doctor/examples/zun3.conf
./usr/share/fish/vendor_completions.d/check_zun3.fish
./usr/share/fish/vendor_completions.d/zun3-doctor-textfile.fish
./usr/share/fish/vendor_completions.d/zun3-doctor.fish
./usr/share/fish/vendor_conf.d/check_zun3.fish
./usr/share/lintian/overrides/zun3-doctor
./usr/share/man/man1/check_zun3.1.gz
./usr/share/man/man1/zun3-doctor-textfile.1.gz
./usr/share/man/man1/zun3-doctor.1.gz
./usr/share/zsh/vendor-completions/_check_zun3
./usr/share/zsh/vendor-completions/_zun3-doctor
./usr/share/zsh/vendor-completions/_zun3-doctor-textfile
./usr/share/zun3-doctor/zun3-doctor-report-v1.schema.json")
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ $files == "$expected" ]] || fail "package files:
$files"

# The fake daemon's package: its binary, manual page and documentation.
fake_field() { dpkg-deb -f "$fake_deb" "$1"; }
[[ $(fake_field Package) == zun3-fake-daemon ]] || fail "Package: $(fake_field Package)"
[[ $(fake_field Version) == "$version" ]] || fail "zun3-fake-daemon Version: $(fake_field Version)"
[[ $(fake_field Architecture) == "$arch" ]] || fail "zun3-fake-daemon Architecture: $(fake_field Architecture)"
[[ $(fake_field Maintainer) == "$maintainer" ]] || fail "zun3-fake-daemon Maintainer: $(fake_field Maintainer)"
[[ $(fake_field Suggests) == zun3-doctor ]] || fail "zun3-fake-daemon Suggests: $(fake_field Suggests)"
[[ $(fake_field Description) == "Stand-in ZUN-3 daemon for rehearsing monitoring"$'\n'* ]] ||
  fail "zun3-fake-daemon Description: $(fake_field Description)"
[[ $(field Description) == "ZUN-3 Time Contract diagnostic tool"$'\n'* ]] ||
  fail "zun3-doctor Description: $(field Description)"
fake_depends=$(fake_field Depends)
for lib in libc6 libssl3 libstdc++6; do
  [[ ", $fake_depends" == *", $lib (>= "[0-9]* ]] || fail "zun3-fake-daemon Depends '$fake_depends' lacks a versioned $lib"
done
[[ $fake_depends != *curl* && $fake_depends != *utf8proc* ]] ||
  fail "zun3-fake-daemon depends on the doctor's libraries: $fake_depends"
expected="./usr/bin/zun3-fake-daemon
./usr/share/bash-completion/completions/zun3-fake-daemon
./usr/share/doc/zun3-fake-daemon/changelog.gz
./usr/share/doc/zun3-fake-daemon/copyright
./usr/share/fish/vendor_completions.d/zun3-fake-daemon.fish
./usr/share/man/man1/zun3-fake-daemon.1.gz
./usr/share/zsh/vendor-completions/_zun3-fake-daemon"
files=$(dpkg-deb -c "$fake_deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ $files == "$expected" ]] || fail "zun3-fake-daemon package files:
$files"

# The exporter's package: its binary, manual page, completions, unit,
# configuration (a conffile), the scrape examples and its documentation.
exporter_field() { dpkg-deb -f "$exporter_deb" "$1"; }
[[ $(exporter_field Package) == zun3-doctor-exporter ]] || fail "Package: $(exporter_field Package)"
[[ $(exporter_field Version) == "$version" ]] || fail "zun3-doctor-exporter Version: $(exporter_field Version)"
[[ $(exporter_field Architecture) == "$arch" ]] || fail "zun3-doctor-exporter Architecture: $(exporter_field Architecture)"
[[ $(exporter_field Maintainer) == "$maintainer" ]] || fail "zun3-doctor-exporter Maintainer: $(exporter_field Maintainer)"
[[ $(exporter_field Suggests) == "prometheus, zun3-doctor, zun3-fake-daemon" ]] ||
  fail "zun3-doctor-exporter Suggests: $(exporter_field Suggests)"
[[ $(exporter_field Description) == "ZUN-3 daemon diagnostics as a multi-target Prometheus exporter"$'\n'* ]] ||
  fail "zun3-doctor-exporter Description: $(exporter_field Description)"
exporter_depends=$(exporter_field Depends)
for lib in libc6 libcurl4 libssl3 libutf8proc2 libyaml-cpp0.7 libstdc++6; do
  [[ ", $exporter_depends" == *", $lib (>= "[0-9]* ]] ||
    fail "zun3-doctor-exporter Depends '$exporter_depends' lacks a versioned $lib"
done
[[ $exporter_depends != *boost* ]] || fail "zun3-doctor-exporter depends on Boost at run time: $exporter_depends"
expected="./etc/zun3-doctor/exporter.yml
./lib/systemd/system/zun3-doctor-exporter.service
./usr/bin/zun3-doctor-exporter
./usr/share/bash-completion/completions/zun3-doctor-exporter
./usr/share/doc/zun3-doctor-exporter/changelog.gz
./usr/share/doc/zun3-doctor-exporter/copyright
./usr/share/doc/zun3-doctor-exporter/examples/zun3-doctor-exporter.prometheus.yml
./usr/share/doc/zun3-doctor-exporter/examples/zun3-doctor-exporter.scrapeconfig.yml
./usr/share/doc/zun3-doctor-exporter/examples/zun3-doctor-exporter.shards.prometheus.yml
./usr/share/doc/zun3-doctor-exporter/examples/zun3-doctor-exporter.targets.yml
./usr/share/fish/vendor_completions.d/zun3-doctor-exporter.fish
./usr/share/man/man1/zun3-doctor-exporter.1.gz
./usr/share/zsh/vendor-completions/_zun3-doctor-exporter"
files=$(dpkg-deb -c "$exporter_deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ $files == "$expected" ]] || fail "zun3-doctor-exporter package files:
$files"
conffiles=$(dpkg-deb -I "$exporter_deb" conffiles 2>&1)
[[ $conffiles == /etc/zun3-doctor/exporter.yml ]] || fail "zun3-doctor-exporter conffiles: $conffiles"

# The three packages into one root, as installed side by side.
root=$tmp/root
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
dpkg-deb -x "$fake_deb" "$root" || die "dpkg-deb -x $(basename "$fake_deb") failed"
dpkg-deb -x "$exporter_deb" "$root" || die "dpkg-deb -x $(basename "$exporter_deb") failed"
doctor=$root/usr/bin/zun3-doctor
textfile=$root/usr/bin/zun3-doctor-textfile
plugin=$root/usr/lib/nagios/plugins/check_zun3
fake_daemon=$root/usr/bin/zun3-fake-daemon
exporter=$root/usr/bin/zun3-doctor-exporter
binaries=("$doctor" "$textfile" "$plugin" "$fake_daemon" "$exporter")
for binary in "${binaries[@]}"; do
  [[ -x $binary ]] || die "no executable $binary"
  [[ $(file -b "$binary") == *", stripped"* ]] || fail "the packaged $(basename "$binary") is not stripped"
done
for page in zun3-doctor zun3-doctor-textfile check_zun3 zun3-fake-daemon zun3-doctor-exporter; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source_dir/man/$page.1" ||
    fail "the packaged manual page differs from man/$page.1"
done
for program in zun3-doctor zun3-doctor-textfile check_zun3 zun3-doctor-exporter; do
  for pair in bash-completion/completions/$program:completion/$program.bash \
    zsh/vendor-completions/_$program:completion/_$program \
    fish/vendor_completions.d/$program.fish:completion/$program.fish; do
    cmp -s "$root/usr/share/${pair%%:*}" "$source_dir/${pair#*:}" || fail "the packaged ${pair#*:} differs"
  done
done
cmp -s "$root/usr/share/fish/vendor_conf.d/check_zun3.fish" "$source_dir/completion/check_zun3.conf.fish" ||
  fail "the packaged completion/check_zun3.conf.fish differs"

# Hardened as dpkg-buildflags would: PIE, full RELRO with immediate binding,
# fortified libc calls and the stack protector (sanitizer and debug builds
# are not).
if [[ $hardening == hardened ]]; then
  for binary in "${binaries[@]}"; do
    name=$(basename "$binary")
    dynamic=$(readelf -d "$binary")
    headers=$(readelf -lW "$binary")
    imports=$(readelf --dyn-syms -W "$binary")
    [[ $dynamic == *"Flags: NOW PIE"* ]] || fail "$name: not a PIE bound at start-up: $(grep FLAGS <<<"$dynamic")"
    [[ $headers == *GNU_RELRO* ]] || fail "$name: no RELRO segment"
    [[ $imports =~ __[a-z]+_chk ]] || fail "$name: no fortified libc call"
    [[ $imports == *__stack_chk_fail* ]] || fail "$name: no stack protector"
  done
fi

# The documentation folder: the licence in Debian's machine-readable form,
# and the changelog of this release signed by the package's maintainer.
doc=$root/usr/share/doc/zun3-doctor
copyright=$(cat "$doc/copyright")
[[ $copyright == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"* ]] ||
  fail "copyright is not in the machine-readable format"
grep -qx 'License: Apache-2.0' <<<"$copyright" || fail "copyright names no Apache-2.0 licence"
grep -q '/usr/share/common-licenses/Apache-2.0' <<<"$copyright" || fail "copyright does not point at the licence text"
changelog=$(zcat "$doc/changelog.gz") || fail "changelog.gz is not gzip"
[[ $(head -n 1 <<<"$changelog") == "zun3-doctor ($version) "* ]] ||
  fail "the changelog's latest entry is not $version: $(head -n 1 <<<"$changelog")"
grep -qF -- " -- $maintainer  " <<<"$changelog" || fail "the changelog is not signed by $maintainer"
for file in copyright changelog.gz; do
  for package in zun3-fake-daemon zun3-doctor-exporter; do
    cmp -s "$doc/$file" "$root/usr/share/doc/$package/$file" || fail "$package's $file is not the project's"
  done
done
for file in lib/systemd/system/zun3-doctor-exporter.service:zun3-doctor-exporter.service \
  etc/zun3-doctor/exporter.yml:exporter.yml \
  usr/share/doc/zun3-doctor-exporter/examples/zun3-doctor-exporter.prometheus.yml:zun3-doctor-exporter.prometheus.yml \
  usr/share/doc/zun3-doctor-exporter/examples/zun3-doctor-exporter.shards.prometheus.yml:zun3-doctor-exporter.shards.prometheus.yml \
  usr/share/doc/zun3-doctor-exporter/examples/zun3-doctor-exporter.targets.yml:zun3-doctor-exporter.targets.yml \
  usr/share/doc/zun3-doctor-exporter/examples/zun3-doctor-exporter.scrapeconfig.yml:zun3-doctor-exporter.scrapeconfig.yml; do
  cmp -s "$root/${file%%:*}" "$source_dir/packaging/${file#*:}" || fail "/${file%%:*} differs from packaging/${file#*:}"
done

# The example units are the ones the manual pages show: the .EX block that
# follows each unit's name in the page's source.
for unit in zun3-doctor.service zun3-doctor.timer zun3-doctor-textfile.service \
  zun3-doctor-textfile.timer zun3-doctor-textfile@.service zun3-doctor-textfile@.timer; do
  shown=$(awk -v title="/etc/systemd/system/${unit//-/\\\\-}" '
    index($0, title) { found = 1; next }
    found && $0 == ".EE" { exit }
    found && inside { print }
    found && $0 == ".EX" { inside = 1 }' "$source_dir/man/${unit%%[.@]*}.1" | sed 's/\\-/-/g')
  [[ -n $shown && $shown == "$(cat "$doc/examples/$unit")" ]] ||
    fail "examples/$unit differs from the manual page's:
$shown"
done
for example in zun3-doctor.rules.yml zun3-doctor.rules.test.yml zun3-doctor.inhibit.yml \
  grafana/zun3-doctor-fleet.json; do
  cmp -s "$doc/examples/${example#grafana/}" "$source_dir/packaging/$example" ||
    fail "examples/${example#grafana/} differs from packaging/$example"
done
# The rules' test runs where the package puts it, beside the rules.
if command -v promtool >/dev/null; then
  (cd "$doc/examples" && promtool test rules zun3-doctor.rules.test.yml >"$tmp/promtool.log" 2>&1) ||
    fail "promtool test rules beside the packaged rules: $(cat "$tmp/promtool.log")"
fi

# The monitors' configuration: the Nagios command definitions a conffile in
# the folder Debian's Nagios reads, the Icinga 2 CheckCommand an example.
cmp -s "$root/etc/nagios-plugins/config/zun3.cfg" "$source_dir/packaging/zun3.cfg" ||
  fail "/etc/nagios-plugins/config/zun3.cfg differs from packaging/zun3.cfg"
for example in zun3.conf zun3-fleet.cfg zun3-fleet.conf; do
  cmp -s "$doc/examples/$example" "$source_dir/packaging/$example" ||
    fail "examples/$example differs from packaging/$example"
done
conffiles=$(dpkg-deb -I "$deb" conffiles 2>&1)
[[ $conffiles == /etc/nagios-plugins/config/zun3.cfg ]] || fail "conffiles: $conffiles"

if command -v lintian >/dev/null; then
  for package in "$deb" "$fake_deb" "$exporter_deb"; do
    lint=$(lintian --fail-on error,warning "$package" 2>/dev/null)
    status=$?
    ((status == 0)) || fail "lintian on $(basename "$package") (status $status): $lint"
    echo "lintian $(basename "$package"): ${lint:-no errors, no warnings}"
  done
else
  echo "lintian is not installed: its step is skipped"
fi

# start_daemon SCENARIO: the packaged fake daemon on a free loopback port;
# sets url.
start_daemon() {
  "$fake_daemon" --scenario "$1" --port 0 --lifetime 60 >"$tmp/daemon.out" &
  daemon=$!
  url=""
  for _ in $(seq 200); do
    url=$(sed -n 's/^listening on //p' "$tmp/daemon.out")
    [[ -n $url ]] && break
    sleep 0.05
  done
  [[ -n $url ]] || die "the packaged fake daemon did not start with scenario $1"
}

# The packaged fake daemon knows its scenarios.
"$fake_daemon" --help | grep -q '^  version-mismatch ' || fail "zun3-fake-daemon --help lists no version-mismatch"

# The packaged plugin against a daemon whose versions disagree: CRITICAL.
start_daemon version-mismatch
line=$("$plugin" -u "$url" -t 10)
status=$?
((status == 2)) && [[ $line == "ZUN3 CRITICAL - version_consistency (status=1.5.0, "*" at $url, 1/9 checks FAIL |"* ]] ||
  fail "check_zun3 against version-mismatch: exit status $status: $line"
stop_daemon

# The packaged binaries against a healthy daemon: nine passes, exit 0, and a
# JSON report the packaged schema accepts; the plugin says OK.
start_daemon healthy
line=$("$plugin" -u "$url" -t 10)
status=$?
((status == 0)) && [[ $line == "ZUN3 OK - 9/9 checks PASS at $url: "*" | "* ]] ||
  fail "check_zun3 against a healthy daemon: exit status $status: $line"

report=$("$doctor" --base-url "$url" --timeout 10)
status=$?
((status == 0)) || fail "healthy daemon: exit status $status"
passes=$(grep -c '^  \[PASS\] ' <<<"$report")
checks=$(grep -c '^  \[' <<<"$report")
((passes == 9 && checks == 9)) || fail "healthy daemon: $passes PASS lines of $checks checks:
$report"

"$doctor" --base-url "$url" --timeout 10 --json >"$tmp/report.json" || fail "--json: exit status $?"
"$textfile" --base-url "$url" --timeout 10 --output "$tmp/zun3_doctor.prom" ||
  fail "the packaged textfile writer: exit status $?"
grep -qx 'zun3_doctor_check_state{base_url="'"$url"'",check="secret_safe",state="PASS"} 1' \
  "$tmp/zun3_doctor.prom" || fail "the packaged textfile writer wrote:
$(cat "$tmp/zun3_doctor.prom")"
/usr/bin/python3 - "$root/usr/share/zun3-doctor/zun3-doctor-report-v1.schema.json" \
  "$tmp/report.json" <<'EOF' || fail "the JSON report does not match the packaged schema"
import json, sys, jsonschema
schema, report = (json.load(open(p)) for p in sys.argv[1:3])
jsonschema.Draft202012Validator(schema).validate(report)
EOF

# Once the daemon is gone, the same binary reports failure.
stop_daemon
report=$("$doctor" --base-url "$url" --timeout 10)
status=$?
((status == 2)) || fail "stopped daemon: exit status $status"
fails=$(grep -c '^  \[FAIL\] /' <<<"$report")
((fails == 4)) || fail "stopped daemon: $fails endpoint failures:
$report"
line=$("$plugin" -u "$url" -t 10)
status=$?
((status == 2)) && [[ $line == "ZUN3 CRITICAL - daemon unreachable: "*" (all four endpoints) |"* ]] ||
  fail "check_zun3 against a stopped daemon: exit status $status: $line"

# The packaged exporter with its packaged configuration, which allows
# loopback alone: the daemon on loopback is probed, an address elsewhere is
# not connected to.
start_daemon healthy
"$exporter" --version | grep -qx "zun3-doctor-exporter (zun3-doctor) $version" ||
  fail "zun3-doctor-exporter --version: $("$exporter" --version)"
timeout 60 "$exporter" --config.file "$root/etc/zun3-doctor/exporter.yml" \
  --web.listen-address 127.0.0.1:0 2>"$tmp/exporter.log" &
exporter_pid=$!
address=""
for _ in $(seq 200); do
  address=$(sed -n 's/.*msg="Listening on" address=\([^ ]*\).*/\1/p' "$tmp/exporter.log")
  [[ -n $address ]] && break
  sleep 0.05
done
[[ -n $address ]] || die "the packaged exporter did not start: $(cat "$tmp/exporter.log")"
probe=$(curl -s "http://$address/probe?target=$url")
grep -qx 'zun3_doctor_check_state{base_url="'"$url"'",check="secret_safe",state="PASS"} 1' <<<"$probe" &&
  grep -qx 'zun3_doctor_exit_status{base_url="'"$url"'"} 0' <<<"$probe" ||
  fail "the packaged exporter's /probe of a healthy daemon:
$probe"
elsewhere=$(curl -s "http://$address/probe?target=http://192.0.2.1:9095")
grep -qx 'zun3_doctor_probe_failure_reason{base_url="http://192.0.2.1:9095",endpoint="/status",reason="connect"} 1' \
  <<<"$elsewhere" || fail "the packaged configuration let the exporter probe 192.0.2.1:
$elsewhere"
stop_exporter
stop_daemon

if ((failures)); then
  echo "$failures problem(s) with the packages"
  exit 1
fi
echo "$(basename "$deb"): Depends: $depends; $(basename "$fake_deb"): Depends: $fake_depends;"
echo "$(basename "$exporter_deb"): Depends: $exporter_depends;"
echo "the packaged doctor, plugin, exporter and fake daemon work"

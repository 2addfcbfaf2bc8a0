#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks its control fields and
# contents, extracts it and runs the packaged doctor against the fake daemon.
# usage: deb_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION FAKE_DAEMON hardened|not-hardened
set -uo pipefail
cpack=$1 build_dir=$2 source_dir=$3 version=$4 fake_daemon=$5 hardening=$6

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
trap 'stop_daemon; rm -rf "$tmp"' EXIT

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
debs=("$tmp"/out/*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  die "expected one package, got: ${debs[*]}"
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "zun3-doctor_${version}_$arch.deb" ]] || fail "package file is $(basename "$deb")"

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

# Exactly the doctor's files: no fake daemon, no tests.
expected="./usr/bin/zun3-doctor
./usr/bin/zun3-doctor-textfile
./usr/share/bash-completion/completions/zun3-doctor
./usr/share/bash-completion/completions/zun3-doctor-textfile
./usr/share/doc/zun3-doctor/changelog.gz
./usr/share/doc/zun3-doctor/copyright
./usr/share/doc/zun3-doctor/examples/zun3-doctor-textfile.service
./usr/share/doc/zun3-doctor/examples/zun3-doctor-textfile.timer
./usr/share/doc/zun3-doctor/examples/zun3-doctor.rules.yml
./usr/share/doc/zun3-doctor/examples/zun3-doctor.service
./usr/share/doc/zun3-doctor/examples/zun3-doctor.timer
./usr/share/fish/vendor_completions.d/zun3-doctor-textfile.fish
./usr/share/fish/vendor_completions.d/zun3-doctor.fish
./usr/share/man/man1/zun3-doctor-textfile.1.gz
./usr/share/man/man1/zun3-doctor.1.gz
./usr/share/zsh/vendor-completions/_zun3-doctor
./usr/share/zsh/vendor-completions/_zun3-doctor-textfile
./usr/share/zun3-doctor/zun3-doctor-report-v1.schema.json"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ $files == "$expected" ]] || fail "package files:
$files"

root=$tmp/root
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
doctor=$root/usr/bin/zun3-doctor
textfile=$root/usr/bin/zun3-doctor-textfile
for program in zun3-doctor zun3-doctor-textfile; do
  binary=$root/usr/bin/$program
  [[ -x $binary ]] || die "no executable $binary"
  [[ $(file -b "$binary") == *", stripped"* ]] || fail "the packaged $program is not stripped"
  zcat "$root/usr/share/man/man1/$program.1.gz" | cmp -s - "$source_dir/man/$program.1" ||
    fail "the packaged manual page differs from man/$program.1"
  for pair in bash-completion/completions/$program:completion/$program.bash \
    zsh/vendor-completions/_$program:completion/_$program \
    fish/vendor_completions.d/$program.fish:completion/$program.fish; do
    cmp -s "$root/usr/share/${pair%%:*}" "$source_dir/${pair#*:}" || fail "the packaged ${pair#*:} differs"
  done
done

# Hardened as dpkg-buildflags would: PIE, full RELRO with immediate binding,
# fortified libc calls and the stack protector (sanitizer and debug builds
# are not).
if [[ $hardening == hardened ]]; then
  dynamic=$(readelf -d "$doctor")
  headers=$(readelf -lW "$doctor")
  imports=$(readelf --dyn-syms -W "$doctor")
  [[ $dynamic == *"Flags: NOW PIE"* ]] || fail "not a PIE bound at start-up: $(grep FLAGS <<<"$dynamic")"
  [[ $headers == *GNU_RELRO* ]] || fail "no RELRO segment"
  [[ $imports =~ __[a-z]+_chk ]] || fail "no fortified libc call"
  [[ $imports == *__stack_chk_fail* ]] || fail "no stack protector"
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

# The example units are the ones the manual pages show: the .EX block that
# follows each unit's name in the page's source.
for unit in zun3-doctor.service zun3-doctor.timer zun3-doctor-textfile.service \
  zun3-doctor-textfile.timer; do
  shown=$(awk -v title="/etc/systemd/system/${unit//-/\\\\-}" '
    index($0, title) { found = 1; next }
    found && $0 == ".EE" { exit }
    found && inside { print }
    found && $0 == ".EX" { inside = 1 }' "$source_dir/man/${unit%.*}.1" | sed 's/\\-/-/g')
  [[ -n $shown && $shown == "$(cat "$doc/examples/$unit")" ]] ||
    fail "examples/$unit differs from the manual page's:
$shown"
done
cmp -s "$doc/examples/zun3-doctor.rules.yml" "$source_dir/packaging/zun3-doctor.rules.yml" ||
  fail "examples/zun3-doctor.rules.yml differs from packaging/zun3-doctor.rules.yml"

if command -v lintian >/dev/null; then
  lint=$(lintian --fail-on error,warning "$deb" 2>/dev/null)
  status=$?
  ((status == 0)) || fail "lintian (status $status): $lint"
  echo "lintian: ${lint:-no errors, no warnings}"
else
  echo "lintian is not installed: its step is skipped"
fi

# The packaged binary against a healthy daemon: nine passes, exit 0, and a
# JSON report the packaged schema accepts.
"$fake_daemon" --scenario healthy --port 0 --lifetime 60 >"$tmp/daemon.out" &
daemon=$!
url=""
for _ in $(seq 200); do
  url=$(sed -n 's/^listening on //p' "$tmp/daemon.out")
  [[ -n $url ]] && break
  sleep 0.05
done
[[ -n $url ]] || die "the fake daemon did not start"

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

if ((failures)); then
  echo "$failures problem(s) with $deb"
  exit 1
fi
echo "$(basename "$deb"): Depends: $depends; packaged doctor works"

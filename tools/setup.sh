#!/usr/bin/env bash
# Installs the Debian packages a build needs (only those missing, with sudo
# when not root), then configures and builds. Safe to run again: it installs
# only what is missing and rebuilds only what changed. Progress and errors go
# to standard error; the build's own output only when it fails.
#
# usage: setup.sh [--for demo|test|fuzz|bench] [--build-dir DIR]
#                 [--target NAME]... [--about SECONDS] [CMAKE_ARGUMENT]...
#   --for        what the build is for (default test: everything the suite needs)
#   --build-dir  where to build (default build)
#   --target     build only these targets (default all)
#   --about      how long a first build takes on two idle cores, to tell the user
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=test build_dir=build targets=() cmake_args=() seconds=100
while (($#)); do
  case $1 in
    --for) purpose=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --target) targets+=("$2"); shift 2 ;;
    --about) seconds=$2; shift 2 ;;
    *) cmake_args+=("$1"); shift ;;
  esac
done

build_packages=(g++ cmake make pkg-config libcurl4-openssl-dev libssl-dev libutf8proc-dev
  libboost-dev libyaml-cpp-dev libcrypt-dev)
test_packages=(libgtest-dev googletest python3 python3-jsonschema openssl curl
  dpkg-dev file mandoc groff-base lintian zsh fish iproute2 prometheus prometheus-node-exporter
  prometheus-alertmanager libmonitoring-plugin-perl nagios4-core monitoring-plugins-basic
  icinga2-bin jsonnet python3-yaml
  nodejs chromium)
# Packages that come with a system service, as PACKAGE:UNIT,... (a unit
# without a suffix is a service). The tests start node_exporter themselves,
# on loopback ports of their own, use only promtool of prometheus, amtool of
# alertmanager (and an alertmanager of their own on loopback) and only the
# configuration checks of nagios4 and icinga2 (nagios4-core brings a mail
# server, exim4): these services are neither started nor left enabled.
service_packages=(prometheus:prometheus prometheus-node-exporter:prometheus-node-exporter
  prometheus-alertmanager:prometheus-alertmanager
  nagios4-core:nagios4 icinga2-bin:icinga2 exim4-base:exim4,exim4-base.timer)
case $purpose in
  demo) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  fuzz) packages=("${build_packages[@]}" clang libclang-rt-14-dev) ;;
  bench) packages=("${build_packages[@]}" "${test_packages[@]}" curl valgrind time) ;;
  *) echo "setup.sh: unknown purpose '$purpose' (demo, test, fuzz or bench)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
# The dashboard's type check and the schema's strict check run npm's
# packages, and npm some nodejs packages bring and Debian's ships apart.
if [[ $purpose == test || $purpose == bench ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# run WHAT COMMAND...: runs the command quietly; on failure shows its output.
run() {
  local what=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "$what failed:" >&2
    cat "$log" >&2
    exit 1
  fi
}
# quiet_services UNIT...: stops each unit (a name without a suffix is a
# service) and disables it, under systemd or System V init.
quiet_services() {
  local s unit
  for s in "$@"; do
    if [ -d /run/systemd/system ]; then
      [[ $s == *.* ]] || s=$s.service
      "${as_root[@]}" systemctl disable --now "$s" >/dev/null 2>&1 || true
    else
      if command -v deb-systemd-helper >/dev/null; then
        [[ $s == *.* ]] && unit=$s || unit=$s.service
        "${as_root[@]}" deb-systemd-helper disable "$unit" >/dev/null 2>&1 || true
      fi
      if [[ $s != *.* && -x /etc/init.d/$s ]]; then
        "${as_root[@]}" "/etc/init.d/$s" stop >/dev/null 2>&1 || true
        "${as_root[@]}" update-rc.d "$s" disable >/dev/null 2>&1 || true
      fi
    fi
  done
}
if ((${#missing[@]})); then
  echo "installing ${missing[*]}" >&2
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo "${as_root[@]}"); fi
  # Without a policy of its own, the machine gets one for the install that
  # lets no package start a service (invoke-rc.d's status 101: not allowed).
  policy=/usr/sbin/policy-rc.d
  if [ ! -e $policy ]; then
    printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee $policy >/dev/null
    "${as_root[@]}" chmod 755 $policy
    trap 'rm -f "$log"; "${as_root[@]}" rm -f $policy' EXIT
  fi
  # The service packages already there keep their services as they were;
  # those this install brings, dependencies included, are quieted.
  had=()
  for entry in "${service_packages[@]}"; do
    dpkg-query -W -f='${Status}' "${entry%%:*}" 2>/dev/null | grep -q "ok installed" &&
      had+=("${entry%%:*}")
  done
  run "apt-get update" "${as_root[@]}" apt-get update -qq
  run "apt-get install" "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  installed_services=()
  for entry in "${service_packages[@]}"; do
    p=${entry%%:*}
    [[ " ${had[*]} " == *" $p "* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || continue
    IFS=, read -ra units <<<"${entry#*:}"
    installed_services+=("${units[@]}")
  done
  quiet_services "${installed_services[@]}"
fi

# Grafana's dashboard types, TypeScript and ajv, at the versions of the lock
# file.
dashboard=tests/packaging/dashboard
if [[ $purpose == test || $purpose == bench ]] &&
  [[ ! -d $dashboard/node_modules || $dashboard/package-lock.json -nt $dashboard/node_modules ]]; then
  echo "installing the dashboard check's npm packages in $dashboard" >&2
  run "npm ci in $dashboard" npm ci --prefix "$dashboard" --no-audit --no-fund --ignore-scripts
fi

what=${targets[*]:-everything}
echo "building ${what// / and } in $build_dir (about $seconds s the first time)" >&2
run "configuring $build_dir" cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}"
target_args=()
for t in "${targets[@]}"; do target_args+=(--target "$t"); done
run "building $build_dir" cmake --build "$build_dir" -j"$(nproc)" "${target_args[@]}"

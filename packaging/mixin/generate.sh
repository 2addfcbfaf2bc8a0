#!/usr/bin/env bash
# Generates, from the mixin in this folder, the alert and recording rules
# (packaging/zun3-doctor.rules.yml, this script's header comment first) and
# the fleet dashboard (packaging/grafana/zun3-doctor-fleet.json).
#
# usage: generate.sh [--config FILE] [--check] [OUT_DIR]
#   --config  a jsonnet object merged over the mixin, e.g. a file holding
#             {_config+:: {writerSelector: 'job="nodes"'}}
#   --check   generate into a temporary folder and fail on any difference
#             from the committed files (the files are left alone)
#   OUT_DIR   where zun3-doctor.rules.yml and grafana/ go (default: packaging/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
config="" check=no out=$here/..
while (($#)); do
  case $1 in
    --config) config=$2; shift 2 ;;
    --check) check=yes; shift ;;
    *) out=$1; shift ;;
  esac
done
command -v jsonnet >/dev/null || { echo "generate.sh: jsonnet is not installed (Debian package jsonnet)" >&2; exit 1; }

mixin='(import "mixin.libsonnet")'
[[ -n $config ]] && mixin="$mixin + (import \"$(realpath "$config")\")"

target=$out
if [[ $check == yes ]]; then
  target=$(mktemp -d "${TMPDIR:-/tmp}/zun3-mixin-XXXXXX")
  trap 'rm -rf "$target"' EXIT
fi
mkdir -p "$target/grafana"

{
  cat <<'HEADER'
# Prometheus alerting and recording rules for the metrics zun3-doctor-textfile
# writes into node_exporter's textfile folder and zun3-doctor-exporter answers
# on /probe, and for the exporter itself, generated from the monitoring
# mixin in packaging/mixin (packaging/mixin/generate.sh): change the mixin's
# configuration there rather than this file. Copy it to
# /etc/prometheus/rules/zun3-doctor.rules.yml and name it in prometheus.yml:
#
#   rule_files:
#     - /etc/prometheus/rules/zun3-doctor.rules.yml
#
# The windows are counted in runs of the writer, every minute with the
# example timer, and hold for node_exporter scraped every 15 to 60 seconds.
# A run's verdict stays in node_exporter's answer until the next run, so a
# window's average of a 0-or-1 series is the share of its runs that had it.
# A daemon down, a check failing or a certificate refused in every run of two
# minutes, or in at least half of the runs of ten minutes, counts; one bad
# run among good ones does not, and a repair resolves within three runs.
# Through the exporter every probe scrape is a run: scraped once a minute
# they are the writer's runs; scraped more often, the same windows hold more.
# The recording rules (zun3_doctor:...) hold those conditions once and come
# first in the group, so that each alert reads them as just computed.
#
# One incident, one page: while a daemon cannot be reached, or its
# certificate is refused, the endpoint checks it makes fail do not fire
# ZUN3CheckFailing as well; a refused certificate fires
# ZUN3CertificateInvalid only; while the exporter itself cannot be scraped,
# the probe scrapes that fail with it do not fire
# ZUN3DoctorProbeScrapeFailing. The stale and absent writers' alerts read
# node_exporter's job alone (writerSelector), the exporter's alerts its jobs.
#
# Each runbook_url names the section of zun3-doctor-textfile(1) that says
# what to do; point it at your own runbook if you keep one.
HEADER
  jsonnet -J "$here" -S -e "std.manifestYamlDoc(($mixin).rulesFile, quote_keys=false)"
} >"$target/zun3-doctor.rules.yml"
jsonnet -J "$here" -e "($mixin).grafanaDashboards['zun3-doctor-fleet.json']" \
  >"$target/grafana/zun3-doctor-fleet.json"

if [[ $check == yes ]]; then
  status=0
  for f in zun3-doctor.rules.yml grafana/zun3-doctor-fleet.json; do
    diff -u "$out/$f" "$target/$f" || { echo "generate.sh: $f differs from what the mixin makes" >&2; status=1; }
  done
  exit $status
fi

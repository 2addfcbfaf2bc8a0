#!/usr/bin/env bash
# The report's JSON Schema under ajv's strict mode, over the reports
# report_schema_test.py gathers from the real doctor and the damaged ones it
# makes of them. Exits 77 (skipped) when `npm ci` has not been run in
# tests/packaging/dashboard (tools/setup.sh runs it).
# usage: report_schema_strict_test.sh SCHEMA DOCTOR FAKE_DAEMON
set -uo pipefail
schema=$1 doctor=$2 fake_daemon=$3
here=$(cd "$(dirname "$0")" && pwd)
packages=$here/dashboard
[[ -f $packages/node_modules/ajv/dist/2020.js ]] ||
  { echo "no ajv in $packages/node_modules: run npm ci there (tools/setup.sh does)"; exit 77; }
command -v node >/dev/null || { echo "no node"; exit 77; }
reports=$(mktemp -d "${TMPDIR:-/tmp}/zun3-reports-XXXXXX")
trap 'rm -rf "$reports"' EXIT
log=$(/usr/bin/python3 "$here/report_schema_test.py" "$schema" "$doctor" "$fake_daemon" \
  "$reports" 2>&1) || { echo "$log"; echo "FAIL: report_schema_test.py failed"; exit 1; }
node "$here/report_schema_strict_test.js" "$schema" "$packages" "$reports"

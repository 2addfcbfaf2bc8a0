#!/usr/bin/env bash
# The fleet dashboard's JSON against Grafana's published dashboard types
# (npm @grafana/schema, at the version of tests/packaging/dashboard's lock
# file): the JSON as a const literal that satisfies Dashboard, its string
# enums compared by their values, under tsc --strict; its schemaVersion the
# one of that release. The same JSON with one enum value misspelt must fail.
# Exits 77 (skipped) when `npm ci` has not been run in the folder
# (tools/setup.sh runs it).
# usage: dashboard_types_test.sh DASHBOARD_JSON
set -uo pipefail
json=$1
dir=$(cd "$(dirname "$0")/dashboard" && pwd)
tsc=$dir/node_modules/typescript/bin/tsc
[[ -x $tsc && -d $dir/node_modules/@grafana/schema ]] ||
  { echo "no TypeScript or @grafana/schema in $dir/node_modules: run npm ci there (tools/setup.sh does)"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zun3-dashboard-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# check JSON_FILE: tsc --strict on the JSON as a const literal; its output in
# $tmp/tsc.log.
check() {
  {
    echo "import type { DashboardJson } from '$dir/grafana_types';"
    echo 'export const dashboard = ('
    cat "$1"
    echo ') as const satisfies DashboardJson;'
  } >"$tmp/dashboard.ts"
  cat >"$tmp/tsconfig.json" <<JSON
{
  "compilerOptions": {
    "strict": true, "noEmit": true, "target": "es2022", "module": "esnext",
    "moduleResolution": "bundler", "types": [], "skipLibCheck": false
  },
  "files": ["$tmp/dashboard.ts"]
}
JSON
  node "$tsc" -p "$tmp/tsconfig.json" >"$tmp/tsc.log" 2>&1
}

check "$json" || fail "the dashboard does not satisfy Grafana's Dashboard type:
$(cat "$tmp/tsc.log")"

# A misspelt enum value, as Grafana would ignore it.
grep -q '"mode": "absolute"' "$json" || fail "the dashboard has no absolute thresholds to misspell"
sed 's/"mode": "absolute"/"mode": "absolut"/' "$json" >"$tmp/misspelt.json"
check "$tmp/misspelt.json" && fail "tsc accepted thresholds of mode \"absolut\""
grep -q '"absolut"' "$tmp/tsc.log" || fail "tsc failed on the misspelt dashboard for another reason:
$(cat "$tmp/tsc.log")"

# What the types cannot say: a fixed uid, the datasource variable of type
# prometheus read by every panel and every query, job and instance each
# multi-select with All, and every query narrowed by both.
/usr/bin/python3 - "$json" <<'PY' || fail "the dashboard's variables or data sources are not as they should be"
import json, sys
d = json.load(open(sys.argv[1]))
problems = []
if not d.get("uid"):
    problems.append("no uid")
variables = {v["name"]: v for v in d["templating"]["list"]}
ds = variables.get("datasource", {})
if ds.get("type") != "datasource" or ds.get("query") != "prometheus":
    problems.append(f"datasource variable: {ds}")
for name in ("job", "instance"):
    v = variables.get(name, {})
    if not (v.get("multi") and v.get("includeAll") and v.get("datasource", {}).get("uid") == "${datasource}"):
        problems.append(f"variable {name}: {v}")
ref = {"type": "prometheus", "uid": "${datasource}"}
for panel in d["panels"]:
    if panel.get("datasource") != ref:
        problems.append(f"panel {panel['title']}: datasource {panel.get('datasource')}")
    for t in panel.get("targets", []):
        if t.get("datasource") != ref:
            problems.append(f"panel {panel['title']} query {t['refId']}: datasource {t.get('datasource')}")
        if "zun3_doctor_" in t["expr"] and ('job=~"$job"' not in t["expr"] or 'instance=~"$instance"' not in t["expr"]):
            problems.append(f"panel {panel['title']} query {t['refId']} is not narrowed by $job and $instance")
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

release=$(cd "$dir" && node -e "process.stdout.write(String(require('@grafana/schema').defaultDashboard.schemaVersion))")
own=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["schemaVersion"])' "$json")
[[ $own == "$release" ]] || fail "schemaVersion $own, @grafana/schema's is $release"
echo "the dashboard satisfies Grafana's Dashboard type of @grafana/schema $(cd "$dir" && node -p "require('@grafana/schema/package.json').version") (schemaVersion $release); \"absolut\" does not"

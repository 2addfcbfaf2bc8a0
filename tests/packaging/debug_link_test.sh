#!/usr/bin/env bash
# With the exporter's external URL in the mixin's configuration, a daemon's
# alert links to a fresh run of its target with the run's report when the
# exporter watches it (its instance is the target, a base URL), and to
# nothing when the writer does (its instance is the host). Without the URL
# the alerts carry no link at all.
#
# usage: debug_link_test.sh CHECKOUT
set -euo pipefail
checkout=$1
command -v promtool >/dev/null || { echo "promtool is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/config.libsonnet" <<'JSONNET'
{ _config+:: { exporterExternalUrl: 'https://exporter.internal:9196' } }
JSONNET
bash "$checkout/packaging/mixin/generate.sh" --config "$work/config.libsonnet" "$work" >/dev/null
if grep -q debug_url "$checkout/packaging/zun3-doctor.rules.yml"; then
  echo "FAIL: the shipped rules link to an exporter without one configured" >&2
  exit 1
fi

description() {
  echo "zun3-doctor on $1 could not connect to $2 in every run of the last 2m or in at least half of those of the last 10m: the daemon is stopped, not listening on that address, or a firewall is in the way. Its endpoint checks fail for that reason alone and do not page on their own."
}
cat >"$work/test.yml" <<YAML
rule_files: [zun3-doctor.rules.yml]
evaluation_interval: 15s
tests:
  - interval: 15s
    input_series:
      - series: 'zun3_doctor_daemon_up{instance="http://10.0.0.5:9095",job="zun3-doctor-exporter",base_url="http://10.0.0.5:9095"}'
        values: '0x60'
      - series: 'zun3_doctor_daemon_up{instance="h1:9100",job="node",base_url="http://h1:9095"}'
        values: '0x60'
    alert_rule_test:
      - eval_time: 10m
        alertname: ZUN3DaemonDown
        exp_alerts:
          - exp_labels:
              severity: critical
              alertname: ZUN3DaemonDown
              instance: http://10.0.0.5:9095
              job: zun3-doctor-exporter
              base_url: http://10.0.0.5:9095
            exp_annotations:
              summary: "ZUN-3 daemon http://10.0.0.5:9095 does not answer on http://10.0.0.5:9095"
              description: "$(description http://10.0.0.5:9095 http://10.0.0.5:9095)"
              runbook_url: "man:zun3-doctor-textfile(1)#ZUN3DaemonDown"
              debug_url: "https://exporter.internal:9196/probe?target=http%3A%2F%2F10.0.0.5%3A9095&debug=true"
          - exp_labels:
              severity: critical
              alertname: ZUN3DaemonDown
              instance: h1:9100
              job: node
              base_url: http://h1:9095
            exp_annotations:
              summary: "ZUN-3 daemon http://h1:9095 does not answer on h1:9100"
              description: "$(description h1:9100 http://h1:9095)"
              runbook_url: "man:zun3-doctor-textfile(1)#ZUN3DaemonDown"
              debug_url: ""
YAML
(cd "$work" && promtool test rules test.yml)

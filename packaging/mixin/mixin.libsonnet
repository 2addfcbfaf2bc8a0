// The zun3-doctor monitoring mixin: alerts, recording rules and the fleet
// dashboard for the metrics zun3-doctor-textfile writes and
// zun3-doctor-exporter answers, and for the exporter itself, from one
// configuration (config.libsonnet).
//
//   jsonnet -J packaging/mixin -e '(import "mixin.libsonnet") + {_config+:: {writerSelector: "job=\"nodes\""}}'
//
// prints prometheusAlerts, prometheusRules and grafanaDashboards; `rulesFile`
// is the one rule group Prometheus loads, the recording rules first.
(import 'config.libsonnet') +
(import 'rules.libsonnet') +
(import 'alerts.libsonnet') +
(import 'dashboards/dashboards.libsonnet') +
{
  local groups(name) =
    std.flattenArrays([
      g.rules
      for g in $.prometheusRules.groups + $.prometheusAlerts.groups
      if g.name == name
    ]),
  local names = std.uniq(std.sort([g.name for g in $.prometheusRules.groups + $.prometheusAlerts.groups])),

  rulesFile:: { groups: [{ name: n, rules: groups(n) } for n in names] },

  // Printed by `jsonnet mixin.libsonnet`, hidden in the parts.
  prometheusAlerts::: super.prometheusAlerts,
  prometheusRules::: super.prometheusRules,
  grafanaDashboards::: super.grafanaDashboards,
}

// The Grafana dashboards of the mixin, by file name.
{
  grafanaDashboards+:: {
    'zun3-doctor-fleet.json': (import 'fleet.libsonnet')($._config),
  },
}

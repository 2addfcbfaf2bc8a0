// What the alerts, the recording rules and the dashboard share. Override any
// field with `(import "mixin.libsonnet") + {_config+:: {...}}`.
{
  _config+:: {
    // Label matchers of the zun3_doctor_* series the shared rules, alerts
    // and dashboard read, whether node_exporter serves them from the
    // writer's files or the exporter answers them on /probe. Empty: any job.
    doctorSelector: '',
    // node_exporter's scrape job, which serves the writer's files: the
    // alerts of a writer that stopped or never ran read it alone.
    writerSelector: 'job="node"',
    // The exporter's /probe scrapes, one a target (`instance` is the
    // target), and its own /metrics: the same job on another path needs
    // matchers that tell them apart, the exporter's address say.
    exporterSelector: 'job="zun3-doctor-exporter"',
    exporterSelfSelector: 'job="zun3-doctor-exporter-self"',

    // How often the writer runs (the example timer: every minute). The
    // windows below are counted in runs of it.
    writerIntervalSeconds: 60,
    // Every run of this many intervals failed: pages at once.
    steadyRuns: 2,
    // At least half of the runs of this many intervals failed, and at least
    // minimumRuns of them were scraped: pages too.
    halfWindowRuns: 10,
    minimumRuns: 5,
    // Half, as the window's samples count it: ten minutes of runs once a
    // minute are 11 samples, of which 5 are half of the runs.
    halfShare: 0.45,
    // ... as long as one of the runs of this many intervals still failed, so
    // that a repair resolves within them.
    recentRuns: 3,
    // The certificate alert reads this many runs: every one of them saw a
    // certificate that ends within the warning days.
    certificateRuns: 5,
    // How long each alert's condition holds before it fires.
    alertFor: '1m',

    certificateWarningDays: 14,
    probeSlowSeconds: 2,
    probeSlowFor: '5m',
    // A writer whose last run is older than this is stale.
    staleAfterSeconds: 600,
    absentFor: '10m',

    // The exporter: its own scrape or a target's probe scrape failing this
    // long; runners saturated when scrapes were refused as busy in more than
    // one scrape of this window, for as long again.
    exporterDownFor: '2m',
    exporterBusyWindow: '5m',

    severityPage: 'critical',
    severityWarning: 'warning',
    // Each alert's runbook_url is this followed by the alert's name.
    runbookUrlBase: 'man:zun3-doctor-textfile(1)#',
    // The exporter's external URL, e.g. 'https://exporter.internal:9196'.
    // When set, each alert of a daemon watched through the exporter (its
    // instance is the target, a base URL) links to a fresh run of that
    // target with its report: URL/probe?target=INSTANCE&debug=true.
    exporterExternalUrl: '',

    dashboardUid: 'zun3-doctor-fleet',
    dashboardTitle: 'ZUN-3 fleet',
    dashboardRefresh: '1m',
    dashboardTags: ['zun3'],
  },
}

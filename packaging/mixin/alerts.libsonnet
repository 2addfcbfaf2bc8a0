// The alerts. Each reads the recording rules of rules.libsonnet for its
// windows and states its own condition once; one incident pages once: the
// endpoint checks that fail because the daemon is down, or because its
// certificate is refused, do not fire ZUN3CheckFailing as well, and a
// refused certificate does not also fire ZUN3CertificateExpiresSoon; the
// targets of an exporter that cannot be scraped do not each fire
// ZUN3DoctorProbeScrapeFailing.
local promql = import 'lib/promql.libsonnet';

{
  prometheusAlerts+:: {
    local c = $._config,
    local steady = promql.runs(c, c.steadyRuns),
    local half = promql.runs(c, c.halfWindowRuns),
    local windows = 'every run of the last %s or in at least half of those of the last %s' % [steady, half],
    // The daemons' alerts: those of a target watched through the exporter
    // (an instance that is a base URL) link to a fresh run of it.
    local daemonAlerts = [
      'ZUN3DaemonDown',
      'ZUN3CheckFailing',
      'ZUN3VersionMismatch',
      'ZUN3CertificateExpiresSoon',
      'ZUN3CertificateInvalid',
      'ZUN3ProbeSlow',
    ],
    local debugUrl = '{{ if match "^https?://" $labels.instance }}%s/probe?target={{ $labels.instance | urlquery }}&debug=true{{ end }}' % c.exporterExternalUrl,
    local alert(name, severity, expr, summary, description, extra={}) = {
      alert: name,
      expr: expr,
      labels: { severity: severity },
      annotations: {
        summary: summary,
        description: description,
        runbook_url: c.runbookUrlBase + name,
      } + (if c.exporterExternalUrl != '' && std.member(daemonAlerts, name)
           then { debug_url: debugUrl } else {}),
    } + extra,

    // What the last run found: the status a failing endpoint last read, or
    // that the check passed. The description is expanded at each evaluation,
    // the last one before the alert resolves included, when the repair has
    // already run: it must not then report the failure as current.
    local lastRun = |||
      {{ with printf "zun3_doctor_check_state{job=%q,instance=%q,base_url=%q,check=%q,state=\"FAIL\"}" $labels.job $labels.instance $labels.base_url $labels.check | query }}{{ if eq (. | first | value) 0.0 }} Its last run passed; the alert ends once the failed runs leave its windows.{{ else if $labels.endpoint }}{{ with printf "zun3_doctor_probe_http_status_code{job=%q,instance=%q,base_url=%q,endpoint=%q}" $labels.job $labels.instance $labels.base_url $labels.endpoint | query }}{{ with . | first | value }} The last HTTP status was {{ . }}.{{ end }}{{ end }}{{ end }}{{ end }}
    |||,

    groups+: [
      {
        name: 'zun3-doctor',
        rules: [
          alert(
            'ZUN3DaemonDown',
            c.severityPage,
            'zun3_doctor:daemon_down:share_of_runs',
            'ZUN-3 daemon {{ $labels.base_url }} does not answer on {{ $labels.instance }}',
            'zun3-doctor on {{ $labels.instance }} could not connect to {{ $labels.base_url }} in %s: the daemon is stopped, not listening on that address, or a firewall is in the way. Its endpoint checks fail for that reason alone and do not page on their own.' % windows,
            { 'for': c.alertFor },
          ),
          alert(
            'ZUN3CheckFailing',
            c.severityPage,
            // The cause most of the endpoint's failed probes had, as
            // `reason`; without it when the writer names none.
            |||
              (
                zun3_doctor:endpoint_failing:share_of_runs
                  + on (job, instance, base_url, endpoint) group_left (reason)
                    (0 * zun3_doctor:probe_failure_reason:top_share_of_runs)
              )
              or on (job, instance, base_url, endpoint)
              zun3_doctor:endpoint_failing:share_of_runs
              or
              zun3_doctor:check_failing:share_of_runs{check!~"/.*|version_consistency"}
            |||,
            'ZUN-3 check {{ $labels.check }} fails on {{ $labels.instance }}',
            std.rstripChars('zun3-doctor on {{ $labels.instance }} has found check {{ $labels.check }} failing for {{ $labels.base_url }} in %s{{ with $labels.reason }}, cause: {{ . }}{{ end }}.%s' % [windows, lastRun], '\n'),
            { 'for': c.alertFor },
          ),
          alert(
            'ZUN3VersionMismatch',
            c.severityPage,
            'zun3_doctor:check_failing:share_of_runs{check="version_consistency"}',
            'ZUN-3 daemon versions disagree on {{ $labels.instance }}',
            'The versions that {{ $labels.base_url }} reports in /status and /contract differ from the labels of its zun3_build_info metric (see zun3_doctor_daemon_info).',
            { 'for': c.alertFor },
          ),
          alert(
            'ZUN3DoctorTextfileStale',
            c.severityWarning,
            'time() - %s > %d' % [promql.series(c, 'zun3_doctor_last_run_timestamp_seconds', job=c.writerSelector), c.staleAfterSeconds],
            'zun3-doctor has not run on {{ $labels.instance }} for over %s' % promql.runs(c, c.staleAfterSeconds / c.writerIntervalSeconds),
            'The last run of zun3-doctor-textfile for {{ $labels.base_url }} started {{ $value | humanizeDuration }} ago: its timer or service is not working, and the checks above show an old verdict.',
          ),
          alert(
            'ZUN3DoctorTextfileAbsent',
            c.severityWarning,
            // Only where node_exporter's job is scraped at all: a fleet the
            // exporter alone watches has no writer to miss.
            'absent(%s) and on () count(%s) > 0' % [promql.series(c, 'zun3_doctor_last_run_timestamp_seconds', job=c.writerSelector), promql.series(c, 'up', job=c.writerSelector)],
            'No zun3-doctor textfile metrics at all',
            'No node_exporter of {{ $labels.job }} serves zun3_doctor_last_run_timestamp_seconds: the writer has never run, its file is gone, or the textfile collector does not read its folder.',
            { 'for': c.absentFor },
          ),
          // A certificate that has ended is refused, and
          // ZUN3CertificateInvalid says so instead.
          alert(
            'ZUN3CertificateExpiresSoon',
            c.severityWarning,
            |||
              (zun3_doctor:certificate_chain_earliest_not_after:max_of_runs - time() < %d * 86400)
              unless on (instance, base_url) zun3_doctor:certificate_refused:share_of_runs
            ||| % c.certificateWarningDays,
            '{{ if lt $value 0.0 }}The certificate of {{ $labels.base_url }} has expired{{ else }}The certificate of {{ $labels.base_url }} expires within %d days{{ end }}' % c.certificateWarningDays,
            'A certificate that {{ $labels.base_url }} presents (the leaf or one of its chain) {{ if lt $value 0.0 }}has ended, though zun3-doctor still accepts the chain it builds{{ else }}ends in {{ $value | humanizeDuration }}{{ end }}: every run of the last %s met it.' % promql.runs(c, c.certificateRuns),
            { 'for': c.alertFor },
          ),
          alert(
            'ZUN3CertificateInvalid',
            c.severityPage,
            'zun3_doctor:certificate_refused:share_of_runs',
            'The certificate of {{ $labels.base_url }} {{ if eq $labels.result "expired" }}has expired{{ else }}is {{ $labels.result }}{{ end }}',
            'zun3-doctor on {{ $labels.instance }} reaches {{ $labels.base_url }} but does not accept its certificate ({{ $labels.result }}) in %s: the daemon is up, its clients refuse it, and every endpoint check fails for that reason alone.' % windows,
            { 'for': c.alertFor },
          ),
          alert(
            'ZUN3ProbeSlow',
            c.severityWarning,
            'zun3_doctor:probe_total_duration_seconds:median_of_runs > %s' % c.probeSlowSeconds,
            'Probes of {{ $labels.endpoint }} on {{ $labels.base_url }} take over %s s' % c.probeSlowSeconds,
            'Most probes of {{ $labels.endpoint }} in the last %s took over %s seconds; zun3_doctor_probe_duration_seconds shows the phase where the time goes.' % [half, c.probeSlowSeconds],
            { 'for': c.probeSlowFor },
          ),
          alert(
            'ZUN3DoctorExporterDown',
            c.severityPage,
            '%s == 0' % promql.series(c, 'up', job=c.exporterSelfSelector),
            'zun3-doctor-exporter on {{ $labels.instance }} cannot be scraped',
            'Prometheus has failed to scrape the metrics of zun3-doctor-exporter on {{ $labels.instance }} (job {{ $labels.job }}) for %s: the exporter is stopped or cannot be reached, and the daemons it probes are not checked. Their probe scrapes fail with it and do not alert on their own.' % c.exporterDownFor,
            { 'for': c.exporterDownFor },
          ),
          alert(
            'ZUN3DoctorProbeScrapeFailing',
            c.severityWarning,
            '%s == 0\nunless on () (%s == 0)' % [promql.series(c, 'up', job=c.exporterSelector), promql.series(c, 'up', job=c.exporterSelfSelector)],
            'The probe scrapes of {{ $labels.instance }} fail',
            "Prometheus has failed to scrape zun3-doctor-exporter's /probe for {{ $labels.instance }} (job {{ $labels.job }}) for %s, so nothing checks that daemon: the exporter refused the target (403: none of its targets; 400: a password in it), had no free runner (503), or did not answer within the scrape timeout. A daemon that is down or slow does not fail the scrape." % c.exporterDownFor,
            { 'for': c.exporterDownFor },
          ),
          alert(
            'ZUN3DoctorExporterSaturated',
            c.severityWarning,
            'increase(%s[%s]) > 0' % [promql.series(c, 'zun3_doctor_exporter_requests_refused_total', ['reason="busy"'], job=c.exporterSelfSelector), c.exporterBusyWindow],
            'zun3-doctor-exporter on {{ $labels.instance }} refuses scrapes as busy',
            "Every runner of zun3-doctor-exporter on {{ $labels.instance }} was taken when probe scrapes came, {{ $value | humanize }} of them refused with 503 in the last %s, each a gap in its target's series: give it more runners (--probe.concurrency), shard the targets across more exporters, or scrape them less often." % c.exporterBusyWindow,
            { 'for': c.exporterBusyWindow },
          ),
        ],
      },
    ],
  },
}

// Recording rules: each window condition the alerts and the dashboard read,
// held once. They go first in the alerts' own group (see mixin.libsonnet),
// so that every evaluation of an alert reads them as just computed.
local promql = import 'lib/promql.libsonnet';

{
  prometheusRules+:: {
    local c = $._config,
    local steady = promql.runs(c, c.steadyRuns),
    local half = promql.runs(c, c.halfWindowRuns),
    local recent = promql.runs(c, c.recentRuns),

    // The share of the half window's runs in which a 0-or-1 series had the
    // value `bad`, present while it counts: every run of the steady window,
    // or at least half of the half window's runs with one of the recent
    // ones (a repair resolves within the recent runs). One bad run among
    // good ones counts as neither.
    local badRuns(selector, bad) =
      local share = if bad == 1 then 'avg_over_time(%s[%s])' % [selector, half]
      else '1 - avg_over_time(%s[%s])' % [selector, half];
      local every = if bad == 1 then 'min_over_time' else 'max_over_time';
      local some = if bad == 1 then 'max_over_time' else 'min_over_time';
      |||
        (%(share)s)
        and
        (
          (
            %(every)s(%(selector)s[%(steady)s]) == %(bad)d
            and count_over_time(%(selector)s[%(steady)s]) >= %(steadyRuns)d
          )
          or
          (
            avg_over_time(%(selector)s[%(half)s]) %(halfCompare)s %(halfShare)s
            and count_over_time(%(selector)s[%(half)s]) >= %(minimumRuns)d
            and %(some)s(%(selector)s[%(recent)s]) == %(bad)d
          )
        )
      ||| % {
        share: share,
        every: every,
        some: some,
        selector: selector,
        bad: bad,
        steady: steady,
        half: half,
        recent: recent,
        steadyRuns: c.steadyRuns,
        minimumRuns: c.minimumRuns,
        halfCompare: if bad == 1 then '>=' else '<=',
        halfShare: '%g' % (if bad == 1 then c.halfShare else 1 - c.halfShare),
      },

    groups+: [
      {
        name: 'zun3-doctor',
        rules: [
          {
            record: 'zun3_doctor:daemon_down:share_of_runs',
            expr: badRuns(promql.series(c, 'zun3_doctor_daemon_up'), 0),
          },
          {
            record: 'zun3_doctor:check_failing:share_of_runs',
            expr: badRuns(promql.series(c, 'zun3_doctor_check_state', ['state="FAIL"']), 1),
          },
          {
            record: 'zun3_doctor:certificate_refused:share_of_runs',
            expr: badRuns(promql.series(c, 'zun3_doctor_certificate_verify_result', ['result!="ok"']), 1),
          },
          // The endpoint checks failing for a reason of their own, not
          // because the daemon is down or its certificate refused; the
          // endpoint as a label of its own.
          {
            record: 'zun3_doctor:endpoint_failing:share_of_runs',
            expr: |||
              label_replace(zun3_doctor:check_failing:share_of_runs{check=~"/.*"}, "endpoint", "$1", "check", "(.*)")
              unless on (instance, base_url) zun3_doctor:daemon_down:share_of_runs
              unless on (instance, base_url) zun3_doctor:certificate_refused:share_of_runs
            |||,
          },
          // The cause most of an endpoint's failed probes of the half
          // window had, with the share of the runs it had it in.
          {
            record: 'zun3_doctor:probe_failure_reason:top_share_of_runs',
            expr: |||
              topk by (job, instance, base_url, endpoint) (
                1,
                avg_over_time(%s[%s]) > 0
              )
            ||| % [promql.series(c, 'zun3_doctor_probe_failure_reason', ['reason!="none"']), half],
          },
          // The latest end of the chain's earliest certificate that every
          // recent run saw: under the warning days only when each of them
          // met a certificate that ends that soon, so a good certificate
          // deployed over a bad one ends the warning at its first run.
          {
            record: 'zun3_doctor:certificate_chain_earliest_not_after:max_of_runs',
            local selector = promql.series(c, 'zun3_doctor_certificate_chain_earliest_not_after_timestamp_seconds'),
            local window = promql.runs(c, c.certificateRuns),
            expr: |||
              max_over_time(%(selector)s[%(window)s])
              and count_over_time(%(selector)s[%(window)s]) >= %(runs)d
            ||| % { selector: selector, window: window, runs: std.ceil(c.certificateRuns / 2) },
          },
          // Most probes of the half window, not one slow run nor the first
          // runs of a new series; gone within the recent runs once the
          // series is.
          {
            record: 'zun3_doctor:probe_total_duration_seconds:median_of_runs',
            local selector = promql.series(c, 'zun3_doctor_probe_total_duration_seconds'),
            expr: |||
              quantile_over_time(0.5, %(selector)s[%(half)s])
              and count_over_time(%(selector)s[%(half)s]) >= %(minimumRuns)d
              and last_over_time(%(selector)s[%(recent)s])
            ||| % { selector: selector, half: half, recent: recent, minimumRuns: c.minimumRuns },
          },
        ],
      },
    ],
  },
}

// The fleet dashboard: which hosts fail which check and why, which
// certificates end first, which daemon versions run where, how long runs and
// probes take, which writers went stale, how busy the exporter is. Every
// panel and query reads the `datasource` variable; `job` and `instance`
// narrow every query.
local promql = import '../lib/promql.libsonnet';

function(c)
  local datasource = { type: 'prometheus', uid: '${datasource}' };
  local filters = ['job=~"$job"', 'instance=~"$instance"'];
  local s(metric, matchers=[]) = promql.series(c, metric, filters + matchers);
  local writer(metric) = promql.series(c, metric, filters, job=c.writerSelector);
  local exporter(metric, matchers=[]) = promql.series(c, metric, filters + matchers, job=c.exporterSelfSelector);
  // The jobs and instances of either way of watching, and of the exporter
  // itself.
  local watched = '{__name__=~"zun3_doctor_last_run_timestamp_seconds|zun3_doctor_exporter_build_info"}';
  local warningSeconds = c.certificateWarningDays * 86400;

  // The probe's causes as the writer names them, each shown as its index.
  local reasons = ['none', 'connect', 'timeout', 'deadline', 'tls', 'redirect', 'protocol', 'http_status', 'invalid_json', 'other'];
  local reasonColors = ['green', 'red', 'orange', 'purple', 'dark-red', 'yellow', 'blue', 'semi-dark-orange', 'light-blue', 'text'];
  // The last status line's code: none read, a success, anything else.
  local statusMappings = [
    { type: 'value', options: { '0': { text: 'no answer', color: 'transparent', index: 0 } } },
    { type: 'range', options: { from: 200, to: 299, result: { color: 'green', index: 1 } } },
    { type: 'range', options: { from: 300, to: 599, result: { color: 'red', index: 2 } } },
  ];

  local target(ref, expr, legend='', instant=false, table=false) = {
    refId: ref,
    datasource: datasource,
    expr: expr,
    legendFormat: legend,
    instant: instant,
    range: !instant,
    format: if table then 'table' else 'time_series',
  };
  local steps(list) = { mode: 'absolute', steps: [{ color: x[0], value: x[1] } for x in list] };
  local panel(id, type, title, description, grid, targets, unit, thresholds, options={}, custom={}, mappings=[], transformations=[]) = {
    id: id,
    type: type,
    title: title,
    description: description,
    datasource: datasource,
    gridPos: { x: grid[0], y: grid[1], w: grid[2], h: grid[3] },
    targets: targets,
    fieldConfig: {
      defaults: {
        unit: unit,
        thresholds: thresholds,
        mappings: mappings,
        custom: custom,
      },
      overrides: [],
    },
    options: options,
    transformations: transformations,
  };
  local row(id, title, y) = {
    id: id,
    type: 'row',
    title: title,
    datasource: datasource,
    collapsed: false,
    gridPos: { x: 0, y: y, w: 24, h: 1 },
    panels: [],
  };
  local stat(id, x, title, description, expr, thresholds, unit='none') =
    panel(id,
          'stat',
          title,
          description,
          [x, 1, 4, 4],
          [target('A', expr, instant=true)],
          unit,
          thresholds,
          options={ reduceOptions: { calcs: ['lastNotNull'], fields: '', values: false }, colorMode: 'background', graphMode: 'none', textMode: 'value' });
  local zeroGood = steps([['green', null], ['red', 1]]);
  local graph(id, grid, title, description, targets, unit) =
    panel(id,
          'timeseries',
          title,
          description,
          grid,
          targets,
          unit,
          steps([['green', null]]),
          options={ legend: { showLegend: true, displayMode: 'list', placement: 'bottom' }, tooltip: { mode: 'multi', sort: 'desc' } },
          custom={ drawStyle: 'line', lineWidth: 1, fillOpacity: 0, showPoints: 'never' });
  local quantiles = [['0.5', 'p50'], ['0.9', 'p90'], ['0.99', 'p99']];
  local checkCode = |||
    label_join(
      max by (instance, base_url, check) (
        (%s == 1) * 2 or (%s == 1) or (%s == 1) * 0
      ),
      "daemon", " ", "instance", "base_url"
    )
  ||| % [s('zun3_doctor_check_state', ['state="FAIL"']), s('zun3_doctor_check_state', ['state="WARN"']), s('zun3_doctor_check_state', ['state="PASS"'])];
  local causeCode = 'max by (instance, base_url, endpoint) (\n  %s\n)' % std.join('\n  or ', [
    '(%s == 1) * %d' % [s('zun3_doctor_probe_failure_reason', ['reason="%s"' % reasons[i]]), i]
    for i in std.range(0, std.length(reasons) - 1)
  ]);
  local daysLeft = '(min by (instance, base_url) (%s) - time()) / 86400' % s('zun3_doctor_certificate_chain_earliest_not_after_timestamp_seconds');
  local certificateInfo = 'max by (instance, base_url, subject, issuer, serial, fingerprint_sha256) (%s)' % s('zun3_doctor_certificate_info');

  {
    uid: c.dashboardUid,
    title: c.dashboardTitle,
    description: 'The ZUN-3 daemons that zun3-doctor-textfile checks, as node_exporter serves its files, and those zun3-doctor-exporter probes, with the exporter itself.',
    tags: c.dashboardTags,
    editable: true,
    graphTooltip: 1,
    schemaVersion: 42,
    refresh: c.dashboardRefresh,
    time: { from: 'now-6h', to: 'now' },
    timezone: 'browser',
    annotations: { list: [] },
    links: [],
    templating: {
      list: [
        {
          name: 'datasource',
          label: 'Data source',
          type: 'datasource',
          query: 'prometheus',
          hide: 0,
          refresh: 1,
          regex: '',
        },
        {
          name: 'job',
          label: 'Job',
          type: 'query',
          datasource: datasource,
          query: { query: 'label_values(%s, job)' % watched, refId: 'job' },
          multi: true,
          includeAll: true,
          // All matches an absent label too: the absent writers' alert has
          // no instance.
          allValue: '.*',
          refresh: 2,
          sort: 1,
          hide: 0,
          regex: '',
        },
        {
          name: 'instance',
          label: 'Host or target',
          type: 'query',
          datasource: datasource,
          query: { query: 'label_values(%s, instance)' % (std.rstripChars(watched, '}') + ', job=~"$job"}'), refId: 'instance' },
          multi: true,
          includeAll: true,
          // All matches an absent label too: the absent writers' alert has
          // no instance.
          allValue: '.*',
          refresh: 2,
          sort: 1,
          hide: 0,
          regex: '',
        },
      ],
    },
    panels: [
      row(1, 'Summary', 0),
      stat(2, 0, 'Hosts and targets checked', "Hosts whose node_exporter serves a writer's file, and the exporter's targets.", 'count(count by (job, instance) (%s))' % s('zun3_doctor_last_run_timestamp_seconds'), steps([['blue', null]])),
      stat(3, 4, 'Daemons down', 'Daemons to which no probe of the last run connected.', 'count(%s == 0) or vector(0)' % s('zun3_doctor_daemon_up'), zeroGood),
      stat(4, 8, 'Hosts with a failing check', 'Hosts where a check failed in the last run.', 'count(count by (instance) (%s == 1)) or vector(0)' % s('zun3_doctor_check_state', ['state="FAIL"']), zeroGood),
      stat(5, 12, 'Certificates under %d days' % c.certificateWarningDays, 'Daemons whose chain has a certificate ending within the warning days of the alerts.', 'count(%s < %d) or vector(0)' % [daysLeft, c.certificateWarningDays], zeroGood),
      stat(6, 16, 'Stale writers', 'Writers whose last run is older than the stale alert allows.', 'count(time() - %s > %d) or vector(0)' % [writer('zun3_doctor_last_run_timestamp_seconds'), c.staleAfterSeconds], zeroGood),
      stat(7, 20, 'Firing ZUN3 alerts', 'Alerts of the zun3-doctor rules firing now for the jobs and instances chosen.', 'count(%s) or vector(0)' % promql.series(c, 'ALERTS', ['alertname=~"ZUN3.*"', 'alertstate="firing"'] + filters, job=''), zeroGood),

      row(8, 'Checks and causes', 5),
      panel(9,
            'table',
            'Checks by host',
            'Each daemon by host and the state of its nine checks in the last run.',
            [0, 6, 24, 8],
            [target('A', checkCode, instant=true, table=true)],
            'none',
            steps([['green', null], ['yellow', 1], ['red', 2]]),
            options={ showHeader: true, cellHeight: 'sm', footer: { show: false, reducer: ['sum'], fields: '' } },
            custom={ align: 'center', cellOptions: { type: 'color-background' }, inspect: false },
            mappings=[{ type: 'value', options: { '0': { text: 'PASS', color: 'green', index: 0 }, '1': { text: 'WARN', color: 'yellow', index: 1 }, '2': { text: 'FAIL', color: 'red', index: 2 } } }],
            transformations=[{ id: 'groupingToMatrix', options: { columnField: 'check', rowField: 'daemon', valueField: 'Value' } }]),
      panel(10,
            'state-timeline',
            'Probe causes by host and endpoint',
            "Each probe's cause over time, and the status of the last status line it read (no answer: none read).",
            [0, 14, 24, 10],
            [target('A', causeCode, '{{instance}} {{base_url}} {{endpoint}}'), target('B', 'max by (instance, base_url, endpoint) (%s)' % s('zun3_doctor_probe_http_status_code'), '{{instance}} {{base_url}} {{endpoint}} HTTP status')],
            'none',
            steps([['green', null]]),
            options={ showValue: 'auto', mergeValues: true, rowHeight: 0.9, alignValue: 'left', legend: { showLegend: false, displayMode: 'list', placement: 'bottom' }, tooltip: { mode: 'single', sort: 'none' } },
            custom={ fillOpacity: 70, lineWidth: 0 },
            mappings=[{ type: 'value', options: { [std.toString(i)]: { text: reasons[i], color: reasonColors[i], index: i } for i in std.range(0, std.length(reasons) - 1) } }]) + {
        // The status codes are not causes: a mapping of their own.
        fieldConfig+: { overrides: [{ matcher: { id: 'byFrameRefID', options: 'B' }, properties: [{ id: 'mappings', value: statusMappings }] }] },
      },

      row(11, 'Certificates', 24),
      panel(12,
            'table',
            'Certificates that end first',
            "The first end in each daemon's chain, soonest first, with the leaf's issuer, serial and fingerprint.",
            [0, 25, 24, 8],
            [target('A', 'sort(\n  (%s) * on (instance, base_url) group_left (subject, issuer, serial, fingerprint_sha256) %s\n  or on (instance, base_url)\n  %s\n)' % [daysLeft, certificateInfo, daysLeft], instant=true, table=true)],
            'd',
            steps([['red', null], ['yellow', 0], ['green', c.certificateWarningDays]]),
            options={ showHeader: true, cellHeight: 'sm', sortBy: [{ displayName: 'Days left', desc: false }], footer: { show: false, reducer: ['sum'], fields: '' } },
            custom={ align: 'auto', cellOptions: { type: 'auto' }, inspect: false },
            transformations=[{ id: 'organize', options: { excludeByName: { Time: true, job: true }, renameByName: { Value: 'Days left' }, indexByName: {} } }]) + {
        fieldConfig+: { overrides: [{ matcher: { id: 'byName', options: 'Days left' }, properties: [{ id: 'custom.cellOptions', value: { type: 'color-background' } }] }] },
      },

      row(13, 'Daemon versions', 33),
      panel(14,
            'timeseries',
            'Daemons by version',
            'How many daemons report each /status version: a rollout as it goes. A daemon that did not answer, or whose /status failed, reports none and is not counted.',
            [0, 34, 12, 8],
            [target('A', 'count by (status_version) (\n  %s\n  and on (job, instance, base_url) %s == 0\n)' % [s('zun3_doctor_daemon_info', ['status_version!=""']), s('zun3_doctor_check_state', ['check="/status"', 'state="FAIL"'])], '{{status_version}}')],
            'none',
            steps([['green', null]]),
            options={ legend: { showLegend: true, displayMode: 'table', placement: 'right', calcs: ['lastNotNull'] }, tooltip: { mode: 'multi', sort: 'desc' } },
            custom={ drawStyle: 'line', lineWidth: 1, fillOpacity: 30, stacking: { mode: 'normal', group: 'A' }, showPoints: 'never' }),
      panel(15,
            'table',
            'Daemon versions by host',
            'The versions each daemon reports in /status, /contract and its build info.',
            [12, 34, 12, 8],
            [target('A', 'max by (instance, base_url, status_version, contract_version, mode, metrics_daemon_version, metrics_contract_version) (%s)' % s('zun3_doctor_daemon_info'), instant=true, table=true)],
            'none',
            steps([['green', null]]),
            options={ showHeader: true, cellHeight: 'sm', footer: { show: false, reducer: ['sum'], fields: '' } },
            custom={ align: 'auto', cellOptions: { type: 'auto' }, inspect: false },
            transformations=[{ id: 'organize', options: { excludeByName: { Time: true, Value: true }, renameByName: {}, indexByName: {} } }]),

      row(16, 'Durations', 42),
      panel(17,
            'timeseries',
            'Run duration by host',
            'How long each run of the writer took.',
            [0, 43, 8, 8],
            [target('A', s('zun3_doctor_run_duration_seconds'), '{{instance}} {{base_url}}')],
            's',
            steps([['green', null]]),
            options={ legend: { showLegend: true, displayMode: 'list', placement: 'bottom' }, tooltip: { mode: 'multi', sort: 'desc' } },
            custom={ drawStyle: 'line', lineWidth: 1, fillOpacity: 0, showPoints: 'never' }),
      panel(18,
            'timeseries',
            'Probe duration by host',
            'Each probe in all; the slow-probe alert fires above the red line.',
            [8, 43, 8, 8],
            [target('A', s('zun3_doctor_probe_total_duration_seconds'), '{{instance}} {{base_url}} {{endpoint}}')],
            's',
            steps([['green', null], ['red', c.probeSlowSeconds]]),
            options={ legend: { showLegend: true, displayMode: 'list', placement: 'bottom' }, tooltip: { mode: 'multi', sort: 'desc' } },
            custom={ drawStyle: 'line', lineWidth: 1, fillOpacity: 0, showPoints: 'never', thresholdsStyle: { mode: 'line' } }),
      panel(19,
            'timeseries',
            'Probe phases, 95th percentile of the fleet',
            'Where the probes spend their time: lookup, connect, tls, first_byte, transfer.',
            [16, 43, 8, 8],
            [target('A', 'quantile by (endpoint, phase) (0.95, %s)' % s('zun3_doctor_probe_duration_seconds'), '{{endpoint}} {{phase}}')],
            's',
            steps([['green', null]]),
            options={ legend: { showLegend: true, displayMode: 'list', placement: 'bottom' }, tooltip: { mode: 'multi', sort: 'desc' } },
            custom={ drawStyle: 'line', lineWidth: 1, fillOpacity: 10, stacking: { mode: 'normal', group: 'A' }, showPoints: 'never' }),

      row(20, 'Writers', 51),
      panel(21,
            'bargauge',
            'Writer freshness',
            "Time since each writer's last run, the stalest first; stale past the red threshold.",
            [0, 52, 24, 8],
            [target('A', 'sort_desc(time() - %s)' % writer('zun3_doctor_last_run_timestamp_seconds'), '{{instance}} {{base_url}}', instant=true)],
            's',
            steps([['green', null], ['yellow', 2 * c.writerIntervalSeconds], ['red', c.staleAfterSeconds]]),
            options={ orientation: 'horizontal', displayMode: 'basic', showUnfilled: true, valueMode: 'color', namePlacement: 'auto', sizing: 'auto', minVizHeight: 10, minVizWidth: 0, maxVizHeight: 300, reduceOptions: { calcs: ['lastNotNull'], fields: '', values: false } }),

      row(22, 'Exporter', 60),
      graph(23,
            [0, 61, 6, 8],
            'Probes per second',
            'The runs each exporter made, by outcome (the worst check of each run).',
            [target('A', 'sum by (instance, outcome) (rate(%s[$__rate_interval]))' % exporter('zun3_doctor_exporter_probes_total'), '{{instance}} {{outcome}}')],
            'reqps'),
      graph(24,
            [6, 61, 6, 8],
            'Runs in flight',
            'The runs each exporter had going when scraped; at --probe.concurrency, the next scrape waits for a runner or is refused as busy.',
            [target('A', exporter('zun3_doctor_exporter_runs_in_flight'), '{{instance}}')],
            'none'),
      graph(25,
            [12, 61, 6, 8],
            'Requests refused by reason',
            'Requests each exporter refused: busy (no free runner before the deadline), forbidden (a target its configuration does not allow), bad_request, ...',
            [target('A', 'sum by (instance, reason) (rate(%s[$__rate_interval])) > 0' % exporter('zun3_doctor_exporter_requests_refused_total'), '{{instance}} {{reason}}')],
            'reqps'),
      graph(26,
            [18, 61, 6, 8],
            'Probe duration quantiles',
            "How long each exporter's runs took: the median, 90th and 99th percentiles.",
            [
              target(std.char(std.codepoint('A') + i), 'histogram_quantile(%s, sum by (instance, le) (rate(%s[$__rate_interval])))' % [quantiles[i][0], exporter('zun3_doctor_exporter_probe_duration_seconds_bucket')], '{{instance}} ' + quantiles[i][1])
              for i in std.range(0, std.length(quantiles) - 1)
            ],
            's'),
    ],
  }

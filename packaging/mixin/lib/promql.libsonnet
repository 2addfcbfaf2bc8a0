// PromQL pieces made from the configuration: selectors and windows.
{
  // A selector of the metric with the given job's matchers (by default the
  // shared doctorSelector) and the given ones:
  // series(c, 'zun3_doctor_check_state', ['state="FAIL"']).
  series(c, metric, matchers=[], job=c.doctorSelector)::
    local all = std.filter(function(m) m != '', [job] + matchers);
    metric + (if std.length(all) == 0 then '' else '{' + std.join(', ', all) + '}'),

  // A duration of this many of the writer's runs, as PromQL writes it.
  runs(c, count)::
    local seconds = count * c.writerIntervalSeconds;
    if seconds % 3600 == 0 then '%dh' % (seconds / 3600)
    else if seconds % 60 == 0 then '%dm' % (seconds / 60)
    else '%ds' % seconds,
}

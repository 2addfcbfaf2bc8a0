#!/usr/bin/env python3
"""Every rule of the generated rules and every query of the fleet dashboard
on Debian's Prometheus, over a history made of the writer's own files.

A rehearsal fleet of fake daemons on loopback, over http and https: healthy
with a certificate of 60 days, healthy with one of 3 days, endpoint errors,
down (nothing listening), a version mismatch, an expired certificate, a
daemon that never answers, a writer that stopped 20 minutes ago, and a host
running two daemons, a writer for each. The
writer runs once against each; its file, as node_exporter would serve it
(the instance and job labels a scrape adds), becomes 30 minutes of samples
15 s apart, backfilled with `promtool tsdb create-blocks-from openmetrics`.
Beside it an exporter's fleet: three of those daemons as zun3-doctor-exporter
answers them on /probe (the instance is the target, each scrape a run), a
target whose probe scrapes fail, and the exporter's own metrics, which
refuse scrapes as busy.
Prometheus then serves that history on a loopback port with the generated
rules loaded: every rule is healthy, each recording rule, alert and panel
query returns the series it is for, and ZUN3DaemonDown fires for the daemon
that is down. Every process started stops by itself within its bound.

usage: fleet_history_test.py PROMETHEUS PROMTOOL WRITER FAKE_DAEMON RULES DASHBOARD
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import yaml

prometheus, promtool, writer, fake_daemon, rules_path, dashboard_path = sys.argv[1:7]
for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"):
    os.environ.pop(name, None)

tmp = tempfile.mkdtemp(prefix="zun3-fleet-")
children = []
problems = []
WRITER_JOB, EXPORTER_JOB, EXPORTER_SELF_JOB = "node", "zun3-doctor-exporter", "zun3-doctor-exporter-self"
EXPORTER = "127.0.0.1:9109"
REASONS = ["none", "connect", "timeout", "deadline", "tls", "redirect", "protocol", "http_status", "invalid_json", "other"]


def fail(message):
    problems.append(message)
    print("FAIL:", message, file=sys.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=60, **kwargs)


def certificates():
    """A CA and three leaves for 127.0.0.1: 60 days, 3 days, ended a day ago."""
    ca = os.path.join(tmp, "ca")
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-days", "30", "-subj", "/CN=ZUN-3 rehearsal CA", "-keyout", ca + ".key", "-out", ca + ".pem")
    key = os.path.join(tmp, "daemon.key")
    csr = os.path.join(tmp, "daemon.csr")
    ext = os.path.join(tmp, "daemon.ext")
    run("openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    leaves = {}
    for name, days in (("60days", "60"), ("3days", "3"), ("expired", "-1")):
        leaves[name] = os.path.join(tmp, name + ".pem")
        run("openssl", "x509", "-req", "-in", csr, "-CA", ca + ".pem", "-CAkey", ca + ".key",
            "-CAcreateserial", "-extfile", ext, "-days", days, "-out", leaves[name])
    return ca + ".pem", key, leaves


def start_daemon(scenario, tls=None):
    args = [fake_daemon, "--scenario", scenario, "--port", "0", "--lifetime", "120"]
    if tls:
        args += ["--tls-cert", tls[0], "--tls-key", tls[1]]
    child = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    children.append(child)
    line = child.stdout.readline()
    match = re.match(r"listening on (\S+)", line)
    if not match:
        raise SystemExit(f"the fake daemon did not start with {scenario}: {line!r}")
    url = match.group(1)
    return url.replace("http://", "https://") if tls else url


def write_textfile(url, out, ca):
    env = dict(os.environ, SSL_CERT_FILE=ca)
    status = subprocess.run([writer, "--base-url", url, "--timeout", "1", "--deadline", "10", "--output", out],
                            env=env, capture_output=True, text=True, timeout=60).returncode
    if status not in (0, 2):
        raise SystemExit(f"the writer exited {status} for {url}")


SAMPLE = re.compile(r"^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{.*\})? (\S+)$")


def read_textfile(path):
    """The families of a writer's file: {name: (type, [(labels, value)])}."""
    families = {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("# TYPE "):
            _, _, name, kind = line.split(" ", 3)
            families.setdefault(name, (kind, []))
        elif line and not line.startswith("#"):
            match = SAMPLE.match(line)
            name, labels, value = match.group(1), (match.group(2) or "{}")[1:-1], match.group(3)
            families[name][1].append((labels, value))
    return families


def scraped(instances, job):
    """The series of each instance's families as a scrape of job adds its
    labels: {name: (type, [(labels, value or function of the sample's time)])}."""
    merged = {}
    for instance, families in instances.items():
        for name, (kind, samples) in families.items():
            merged.setdefault(name, (kind, []))
            for labels, value in samples:
                own = f'instance="{instance}",job="{job}"' + ("," + labels if labels else "")
                merged[name][1].append((own, value))
    return merged


def exporter_self(times):
    """The exporter's own families over the history: runs by outcome, a
    duration histogram, two runs in flight, one refusal as busy and one as
    forbidden (the target it does not allow) each scrape."""
    start = times[0]

    def counter(per_scrape):
        return lambda t: repr(per_scrape * (t - start) / 15)

    buckets = [("0.05", 3), ("0.1", 8), ("0.25", 11), ("+Inf", 12)]
    families = {
        "up": ("gauge", [("", "1")]),
        "zun3_doctor_exporter_build_info": ("gauge", [('version="0.3.0"', "1")]),
        "zun3_doctor_exporter_runs_in_flight": ("gauge", [("", "2")]),
        "zun3_doctor_exporter_config_last_reload_successful": ("gauge", [("", "1")]),
        "zun3_doctor_exporter_probes_total": ("gauge", [('outcome="pass"', counter(4)), ('outcome="warn"', counter(1)),
                                                        ('outcome="fail"', counter(7))]),
        "zun3_doctor_exporter_requests_refused_total": ("gauge", [(f'reason="{r}"', counter(1 if r in ("busy", "forbidden") else 0))
                                                                  for r in ("busy", "bad_request", "forbidden", "not_found")]),
        "zun3_doctor_exporter_probe_duration_seconds_bucket": ("gauge", [(f'le="{le}"', counter(n)) for le, n in buckets]),
        "zun3_doctor_exporter_probe_duration_seconds_count": ("gauge", [("", counter(12))]),
        "zun3_doctor_exporter_probe_duration_seconds_sum": ("gauge", [("", counter(1.2))]),
    }
    return scraped({EXPORTER: families}, EXPORTER_SELF_JOB)


def backfill(sources, now):
    """30 minutes of each source's series, 15 s apart, as OpenMetrics; then
    blocks. A value may be a function of the sample's time."""
    times = [now - 1800 + 15 * i for i in range(120)]
    merged = {}
    for source in sources + [exporter_self(times)]:
        for name, (kind, samples) in source.items():
            merged.setdefault(name, (kind, []))
            merged[name][1].extend(samples)
    path = os.path.join(tmp, "history.om")
    with open(path, "w", encoding="utf-8") as out:
        for name, (kind, samples) in merged.items():
            out.write(f"# TYPE {name} {kind}\n")
            for labels, value in samples:
                for t in times:
                    out.write(f"{name}{{{labels}}} {value(t) if callable(value) else value} {t}\n")
        out.write("# EOF\n")
    data = os.path.join(tmp, "data")
    run(promtool, "tsdb", "create-blocks-from", "openmetrics", path, data)
    return data


def query(base, expr, **extra):
    params = urllib.parse.urlencode(dict(query=expr, **extra))
    kind = "query_range" if "start" in extra else "query"
    with urllib.request.urlopen(f"{base}/api/v1/{kind}?{params}", timeout=30) as answer:
        body = json.load(answer)
    if body["status"] != "success":
        raise RuntimeError(f"{expr}: {body}")
    return body["data"]["result"]


def api(base, path):
    with urllib.request.urlopen(f"{base}/api/v1/{path}", timeout=30) as answer:
        return json.load(answer)["data"]


def value(series):
    return float(series["value"][1] if "value" in series else series["values"][-1][1])


def main():
    ca, key, leaves = certificates()
    fleet = {
        "h1:9100": start_daemon("healthy", (leaves["60days"], key)),
        "h2:9100": start_daemon("healthy", (leaves["3days"], key)),
        "h3:9100": start_daemon("endpoint-errors"),
        "h4:9100": f"http://127.0.0.1:{free_port()}",
        "h5:9100": start_daemon("version-mismatch"),
        "h6:9100": start_daemon("healthy", (leaves["expired"], key)),
        "h7:9100": start_daemon("hang"),
        "h8:9100": start_daemon("healthy"),
        "h9:9100": start_daemon("healthy"),
    }
    # h9 runs a second daemon, and node_exporter serves both writers' files.
    beside = {"h9:9100": start_daemon("healthy")}
    hosts = {}
    for instance, url in list(fleet.items()) + list(beside.items()):
        out = os.path.join(tmp, instance.split(":")[0] + f"-{len(hosts.get(instance, {}))}.prom")
        write_textfile(url, out, ca)
        for name, (kind, samples) in read_textfile(out).items():
            hosts.setdefault(instance, {}).setdefault(name, (kind, []))[1].extend(samples)
    # h8's writer stopped 20 minutes ago: node_exporter still serves the file
    # that run wrote.
    kind, samples = hosts["h8:9100"]["zun3_doctor_last_run_timestamp_seconds"]
    hosts["h8:9100"]["zun3_doctor_last_run_timestamp_seconds"] = (kind, [(l, repr(float(v) - 1200)) for l, v in samples])
    for instance, family in [("h3:9100", "zun3_doctor_probe_failure_reason"), ("h3:9100", "zun3_doctor_probe_http_status_code"),
                             ("h1:9100", "zun3_doctor_certificate_info"), ("h1:9100", "zun3_doctor_tls_info")]:
        if family not in hosts[instance]:
            raise SystemExit(f"the writer wrote no {family} for {instance}")

    # The exporter's fleet: h1's, h3's and h4's daemons as /probe answers them,
    # a run at each scrape, and a target it refuses (its probe scrapes fail).
    targets = {fleet[h]: {name: family for name, family in hosts[h].items() if name != "zun3_doctor_textfile_build_info"}
               for h in ("h1:9100", "h3:9100", "h4:9100")}
    for families in targets.values():
        kind, samples = families["zun3_doctor_last_run_timestamp_seconds"]
        families["zun3_doctor_last_run_timestamp_seconds"] = (kind, [(l, lambda t: repr(float(t))) for l, _ in samples])
        families["up"] = ("gauge", [("", "1")])
    refused = "http://127.0.0.2:9095"
    probe_up = {refused: {"up": ("gauge", [("", "0")])}}
    node_up = {instance: {"up": ("gauge", [("", "1")])} for instance in fleet}

    now = int(time.time())
    data = backfill([scraped(hosts, WRITER_JOB), scraped(node_up, WRITER_JOB), scraped(targets, EXPORTER_JOB),
                     scraped(probe_up, EXPORTER_JOB)], now)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    config = os.path.join(tmp, "prometheus.yml")
    with open(config, "w") as f:
        yaml.safe_dump({"global": {"evaluation_interval": "5s"}, "rule_files": [os.path.abspath(rules_path)]}, f)
    server = subprocess.Popen(["timeout", "150", prometheus, f"--config.file={config}", f"--storage.tsdb.path={data}",
                               f"--web.listen-address=127.0.0.1:{port}", "--storage.tsdb.retention.time=30d"],
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "prometheus.log"), "w"))
    children.append(server)
    for _ in range(200):
        try:
            urllib.request.urlopen(f"{base}/-/ready", timeout=1).read()
            break
        except OSError:
            time.sleep(0.1)
    else:
        raise SystemExit("Prometheus did not start: " + open(os.path.join(tmp, "prometheus.log")).read()[-2000:])

    def instances(expr):
        return sorted({s["metric"].get("instance", "") for s in query(base, expr)})

    # The history is there.
    got = instances(f'zun3_doctor_last_run_timestamp_seconds{{job="{WRITER_JOB}"}}')
    if got != sorted(fleet):
        fail(f"the history holds the hosts {got}")
    got = instances(f'zun3_doctor_last_run_timestamp_seconds{{job="{EXPORTER_JOB}"}}')
    if got != sorted(targets):
        fail(f"the history holds the targets {got}")
    h1, h3, h4 = fleet["h1:9100"], fleet["h3:9100"], fleet["h4:9100"]

    # Each recording rule's own expression, as the rules file has it.
    rules = {r.get("record") or r.get("alert"): r for g in yaml.safe_load(open(rules_path))["groups"] for r in g["rules"]}
    expect_records = {
        "zun3_doctor:daemon_down:share_of_runs": sorted(["h4:9100", h4]),
        "zun3_doctor:certificate_refused:share_of_runs": ["h6:9100"],
        "zun3_doctor:certificate_chain_earliest_not_after:max_of_runs": sorted(["h1:9100", "h2:9100", "h6:9100", h1]),
    }
    for record, want in expect_records.items():
        got = instances(rules[record]["expr"])
        if got != want:
            fail(f"{record} is for {got}, not {want}")
    failing = {(s["metric"]["instance"], s["metric"]["check"]) for s in query(base, rules["zun3_doctor:check_failing:share_of_runs"]["expr"])}
    for want in [("h3:9100", "/health"), ("h3:9100", "/metrics"), ("h4:9100", "/status"), ("h5:9100", "version_consistency"),
                 ("h6:9100", "/status"), ("h7:9100", "/status"), (h3, "/health"), (h3, "/metrics"), (h4, "/status")]:
        if want not in failing:
            fail(f"zun3_doctor:check_failing:share_of_runs lacks {want}: {sorted(failing)}")
    if any(i in ("h1:9100", "h2:9100", "h8:9100", h1) for i, _ in failing):
        fail(f"zun3_doctor:check_failing:share_of_runs has a healthy host: {sorted(failing)}")
    if not any(s["metric"]["instance"] == "h7:9100" for s in query(base, rules["zun3_doctor:probe_total_duration_seconds:median_of_runs"]["expr"])):
        fail("zun3_doctor:probe_total_duration_seconds:median_of_runs has nothing of h7")
    top = {(s["metric"]["instance"], s["metric"]["endpoint"]): s["metric"]["reason"]
           for s in query(base, rules["zun3_doctor:probe_failure_reason:top_share_of_runs"]["expr"])}
    for want, reason in [(("h3:9100", "/health"), "http_status"), (("h4:9100", "/status"), "connect"),
                         (("h6:9100", "/status"), "tls"), (("h7:9100", "/status"), "timeout"), ((h3, "/health"), "http_status"),
                         ((h4, "/status"), "connect")]:
        if top.get(want) != reason:
            fail(f"the cause of {want} is {top.get(want)}, not {reason}")

    # Every rule loads and evaluates without an error; then the alerts: each
    # failing host's and target's, the endpoint's with its cause, none for
    # h1 and h8, and the exporter's, pending for their longer bounds.
    deadline = time.time() + 100
    while True:
        groups = api(base, "rules")["groups"]
        evaluated = [r for g in groups for r in g["rules"]]
        alerts = [a for r in evaluated if r["type"] == "alerting" for a in r["alerts"]]
        down_firing = any(a["labels"]["alertname"] == "ZUN3DaemonDown" and a["state"] == "firing" for a in alerts)
        if down_firing or time.time() > deadline:
            break
        time.sleep(2)
    if len(evaluated) != len(rules):
        fail(f"Prometheus loaded {len(evaluated)} rules of {len(rules)}")
    for r in evaluated:
        if r.get("health") != "ok" or r.get("lastError"):
            fail(f"rule {r['name']}: health {r.get('health')}, {r.get('lastError')}")
    if not down_firing:
        fail("ZUN3DaemonDown did not fire for h4 within 100 s")
    seen = {(a["labels"]["alertname"], a["labels"].get("instance"), a["labels"].get("check", a["labels"].get("result", ""))): a for a in alerts}
    for want in [("ZUN3DaemonDown", "h4:9100", ""), ("ZUN3CheckFailing", "h3:9100", "/health"), ("ZUN3CheckFailing", "h3:9100", "/metrics"),
                 ("ZUN3CheckFailing", "h7:9100", "/status"), ("ZUN3VersionMismatch", "h5:9100", "version_consistency"),
                 ("ZUN3CertificateExpiresSoon", "h2:9100", ""), ("ZUN3CertificateInvalid", "h6:9100", "expired"),
                 ("ZUN3DoctorTextfileStale", "h8:9100", ""), ("ZUN3DaemonDown", h4, ""), ("ZUN3CheckFailing", h3, "/health"),
                 ("ZUN3DoctorProbeScrapeFailing", refused, ""), ("ZUN3DoctorExporterSaturated", EXPORTER, "")]:
        if want not in seen:
            fail(f"no alert {want}; Prometheus has {sorted(seen)}")
    for (name, instance, what), a in seen.items():
        if instance in ("h1:9100", h1, "h9:9100") or (instance == "h8:9100" and name != "ZUN3DoctorTextfileStale"):
            fail(f"{name} for the healthy {instance}")
        if name in ("ZUN3DoctorTextfileStale", "ZUN3DoctorTextfileAbsent") and a["labels"].get("job") != WRITER_JOB:
            fail(f"{name} for the exporter's {instance}")
        if name in ("ZUN3DoctorExporterDown",) or (name == "ZUN3DoctorProbeScrapeFailing" and instance != refused):
            fail(f"{name} for {instance}, which answers")
        if name == "ZUN3CheckFailing" and instance in ("h4:9100", "h6:9100"):
            fail(f"{name} {what} pages beside {instance}'s own alert")
    health = seen.get(("ZUN3CheckFailing", "h3:9100", "/health"))
    if health and (health["labels"].get("reason") != "http_status" or "The last HTTP status was 404." not in health["annotations"]["description"]):
        fail(f"h3's /health alert does not say why: {health['labels']} {health['annotations']['description']}")

    # Each panel's queries, with All for job and instance.
    dashboard = json.load(open(dashboard_path))
    panels = {p["title"]: p for p in dashboard["panels"] if p["type"] != "row"}

    # A variable's value as Grafana puts it in a query: All as its allValue.
    every = {v["name"]: v.get("allValue", ".*") for v in dashboard["templating"]["list"] if v["type"] == "query"}

    def panel_query(title, ref="A", instance=None, job=None, range_query=False):
        target = next(t for t in panels[title]["targets"] if t["refId"] == ref)
        expr = (target["expr"].replace("$job", job or every["job"]).replace("$instance", instance or every["instance"])
                .replace("$__rate_interval", "1m"))
        if range_query or not target.get("instant"):
            return query(base, expr, start=now - 1500, end=now, step=60)
        return query(base, expr)

    def single(title, **narrowed):
        result = panel_query(title, **narrowed)
        return value(result[0]) if len(result) == 1 else None

    for title, want in [("Hosts and targets checked", 12), ("Daemons down", 2), ("Hosts with a failing check", 7),
                        ("Certificates under 14 days", 2), ("Stale writers", 1)]:
        if single(title) != want:
            fail(f"panel {title!r} shows {single(title)}, not {want}")
    for title, narrowed, want in [("Hosts and targets checked", {"instance": "h3:9100"}, 1),
                                  ("Hosts and targets checked", {"job": EXPORTER_JOB}, 3),
                                  ("Daemons down", {"job": WRITER_JOB}, 1)]:
        if single(title, **narrowed) != want:
            fail(f"panel {title!r} narrowed to {narrowed} shows {single(title, **narrowed)}, not {want}")
    if not single("Firing ZUN3 alerts") or single("Firing ZUN3 alerts") < 2:
        fail(f"panel 'Firing ZUN3 alerts' shows {single('Firing ZUN3 alerts')}")
    # h4's daemon down, for the host and for the exporter's target alike.
    for narrowed in [{"instance": "h4:9100"}, {"instance": h4}]:
        if single("Firing ZUN3 alerts", **narrowed) != 1:
            fail(f"panel 'Firing ZUN3 alerts' narrowed to {narrowed} shows {single('Firing ZUN3 alerts', **narrowed)}, not h4's one alert")
    # Every query takes the variables.
    for title, p in panels.items():
        for t in p["targets"]:
            if "$job" not in t["expr"] or "$instance" not in t["expr"]:
                fail(f"a query of {title!r} does not take $job and $instance: {t['expr']}")
    # The down host among the daemons down: the stat's own selector.
    down_expr = panels["Daemons down"]["targets"][0]["expr"]
    inner = re.match(r"count\((.*)\) or vector\(0\)$", down_expr).group(1).replace("$job", ".+").replace("$instance", ".+")
    if instances(inner) != sorted(["h4:9100", h4]):
        fail(f"the daemons down are {instances(inner)}")

    states = {(s["metric"]["instance"], s["metric"]["check"]): value(s) for s in panel_query("Checks by host")}
    if len([k for k in states if k[0] == "h1:9100"]) != 9 or any(v != 0 for k, v in states.items() if k[0] == "h1:9100"):
        fail(f"'Checks by host' does not show h1's nine checks passing: {states}")
    for key, want in [(("h3:9100", "/health"), 2), (("h3:9100", "/metrics"), 2), (("h3:9100", "version_consistency"), 1),
                      (("h5:9100", "version_consistency"), 2), (("h4:9100", "/status"), 2)]:
        if states.get(key) != want:
            fail(f"'Checks by host' has {states.get(key)} for {key}, not {want}")
    if not all(s["metric"].get("daemon", "").startswith(s["metric"]["instance"] + " ") for s in panel_query("Checks by host")):
        fail("'Checks by host' rows are not named by host and daemon")

    statuses = {(s["metric"]["instance"], s["metric"]["endpoint"]): value(s) for s in panel_query("Probe causes by host and endpoint", "B")}
    for key, want in [(("h3:9100", "/health"), 404), (("h3:9100", "/metrics"), 500), (("h1:9100", "/status"), 200), (("h4:9100", "/status"), 0)]:
        if statuses.get(key) != want:
            fail(f"the last HTTP status of {key} is {statuses.get(key)}, not {want}")
    codes = {(s["metric"]["instance"], s["metric"]["endpoint"]): value(s) for s in panel_query("Probe causes by host and endpoint", "A")}
    for key, reason in [(("h3:9100", "/health"), "http_status"), (("h3:9100", "/status"), "none"), (("h4:9100", "/status"), "connect"),
                        (("h6:9100", "/status"), "tls"), (("h7:9100", "/status"), "timeout")]:
        if codes.get(key) != REASONS.index(reason):
            fail(f"the cause of {key} is shown as {codes.get(key)}, not {reason} ({REASONS.index(reason)})")

    certs = panel_query("Certificates that end first", job=WRITER_JOB)
    order = [s["metric"]["instance"] for s in certs]
    if order != ["h6:9100", "h2:9100", "h1:9100"]:
        fail(f"the certificates that end first are {order}, not h6 (ended), h2 (3 days), h1 (60 days)")
    elif not (-1.1 < value(certs[0]) < -0.9 and 2.9 < value(certs[1]) < 3.1 and 59.9 < value(certs[2]) < 60.1):
        fail(f"the days left are {[value(s) for s in certs]}")
    if not all(s["metric"].get("issuer", "").startswith("CN=ZUN-3 rehearsal CA") and len(s["metric"].get("fingerprint_sha256", "")) == 64
                                for s in certs):
        fail(f"the certificates carry no issuer and fingerprint: {[s['metric'] for s in certs]}")

    # Not h4, h6, h7 or h4's target, whose /status failed: no blank version.
    versions = {s["metric"].get("status_version"): value(s) for s in panel_query("Daemons by version")}
    if versions != {"1.4.2": 8, "1.5.0": 1}:
        fail(f"'Daemons by version' shows {versions}, not 8 daemons of 1.4.2 and h5's of 1.5.0")
    by_host = {s["metric"]["instance"]: s["metric"].get("status_version") for s in panel_query("Daemon versions by host")}
    if by_host.get("h5:9100") != "1.5.0" or by_host.get("h1:9100") != "1.4.2":
        fail(f"'Daemon versions by host' shows {by_host}")

    for title, label, want in [("Run duration by host", "instance", sorted(list(fleet) + list(targets))),
                               ("Probe duration by host", "instance", sorted(list(fleet) + list(targets)))]:
        got = sorted({s["metric"][label] for s in panel_query(title)})
        if got != want:
            fail(f"{title!r} is for {got}")
    slowest = max(panel_query("Probe duration by host"), key=value)
    if slowest["metric"]["instance"] != "h7:9100":
        fail(f"the slowest probes are {slowest['metric']}, not h7's, which never answers")
    phases = {(s["metric"]["endpoint"], s["metric"]["phase"]) for s in panel_query("Probe phases, 95th percentile of the fleet")}
    if len(phases) != 20:
        fail(f"'Probe phases' has {sorted(phases)}")
    freshness = panel_query("Writer freshness")
    if not freshness or freshness[0]["metric"]["instance"] != "h8:9100" or value(freshness[0]) < 1200:
        fail(f"'Writer freshness' does not put h8 first: {[(s['metric']['instance'], value(s)) for s in freshness]}")
    if sorted({s["metric"]["instance"] for s in freshness}) != sorted(fleet):
        fail(f"'Writer freshness' is for {sorted({s['metric']['instance'] for s in freshness})}, not the writers")

    # The status codes read as status codes: none read is no answer, not the
    # colour of a cause; the causes keep theirs.
    causes = panels["Probe causes by host and endpoint"]["fieldConfig"]
    status_mappings = [p["value"] for o in causes["overrides"] if o["matcher"] == {"id": "byFrameRefID", "options": "B"}
                       for p in o["properties"] if p["id"] == "mappings"]
    cause_colours = {m["color"] for m in causes["defaults"]["mappings"][0]["options"].values()}
    zero = [m["options"]["0"] for m in (status_mappings or [[]])[0] if m["type"] == "value" and "0" in m["options"]]
    if len(status_mappings) != 1 or not zero or zero[0]["text"] != "no answer" or zero[0]["color"] in cause_colours:
        fail(f"the HTTP status 0 does not read as no answer in a mapping of its own: {status_mappings}")
    if causes["defaults"]["mappings"][0]["options"]["0"]["text"] != "none":
        fail("the cause 0 does not read as none")

    # No two series of a panel share a legend, h9's two daemons included.
    for title, p in panels.items():
        if p["type"] == "table":
            continue
        legends = []
        for t in p["targets"]:
            for series in panel_query(title, t["refId"]):
                legends.append(re.sub(r"\{\{\s*(\w+)\s*\}\}", lambda m: series["metric"].get(m.group(1), ""), t["legendFormat"])
                               if t["legendFormat"] else json.dumps(series["metric"], sort_keys=True))
        shared = sorted({l for l in legends if legends.count(l) > 1})
        if shared:
            fail(f"series of {title!r} share the legends {shared}")

    # The exporter's row, from its own metrics.
    outcomes = {s["metric"]["outcome"]: value(s) for s in panel_query("Probes per second") if s["metric"]["instance"] == EXPORTER}
    if set(outcomes) != {"pass", "warn", "fail"} or abs(outcomes["fail"] - 7 / 15) > 0.01:
        fail(f"'Probes per second' shows {outcomes}, not pass, warn and fail with 7 failed runs in 15 s")
    if [(s["metric"]["instance"], value(s)) for s in panel_query("Runs in flight")] != [(EXPORTER, 2)]:
        fail(f"'Runs in flight' shows {panel_query('Runs in flight')}")
    refusals = sorted(s["metric"]["reason"] for s in panel_query("Requests refused by reason"))
    if refusals != ["busy", "forbidden"]:
        fail(f"'Requests refused by reason' shows {refusals}, not busy and forbidden")
    quantiles = {t["legendFormat"]: [value(s) for s in query(base, t["expr"].replace("$job", ".*").replace("$instance", ".*")
                                                             .replace("$__rate_interval", "1m"), time=now)]
                 for t in panels["Probe duration quantiles"]["targets"]}
    # 3 of 12 runs under 0.05 s, 8 under 0.1, 11 under 0.25, all 12 at most
    # the +Inf bucket's lower bound.
    for legend, low, high in [("{{instance}} p50", 0.05, 0.1), ("{{instance}} p90", 0.1, 0.25), ("{{instance}} p99", 0.25, 0.25)]:
        got = quantiles.get(legend, [])
        if len(got) != 1 or not low <= got[0] <= high:
            fail(f"'Probe duration quantiles' {legend} is {got}, not between {low} and {high}")

    print(f"{len(rules)} rules and {sum(len(p['targets']) for p in panels.values())} panel queries on Prometheus, "
          f"over the history of {len(fleet)} hosts and {len(targets) + 1} targets of an exporter")


try:
    main()
finally:
    for child in children:
        child.terminate()
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
    shutil.rmtree(tmp, ignore_errors=True)
if problems:
    print(f"{len(problems)} problem(s)", file=sys.stderr)
    sys.exit(1)

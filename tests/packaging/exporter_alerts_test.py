#!/usr/bin/env python3
"""Debian's Prometheus scraping zun3-doctor-exporter live, with the shipped
scrape job (once a minute, a 10 s timeout), the shipped targets file's
shape (the https daemons' module given by __zun3_module) and the generated
rules: a rehearsal fleet over http and https, the https daemons trusted
through the module's ca_file, the rules evaluated every 15 s as in the
documents' example.

Once every daemon has been scraped healthy twice, one over http and one over
https are stopped: ZUN3DaemonDown fires for each of them, and no other alert
goes pending for any daemon, the stopped ones included (their endpoint
checks stay quiet). Every /probe and /metrics answer passes promtool check
metrics. How long after the stop each alert went pending and fired is
printed, not asserted.

usage: exporter_alerts_test.py PROMETHEUS EXPORTER FAKE_DAEMON SCRAPE_EXAMPLE RULES
"""
import os
import subprocess
import sys
import time
import urllib.parse

from exporter_fleet import PROBE_JOB, SELF_JOB, Fleet, api, http_get, query, shipped_jobs, wait_for

prometheus, exporter, fake_daemon, example, rules = sys.argv[1:6]
SHIPPED = "127.0.0.1:9196"


def promtool_check(fleet, what, text):
    done = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True, timeout=60)
    if done.returncode != 0 or done.stdout.strip() or done.stderr.strip():
        fleet.fail(f"promtool check metrics on {what}: {done.stdout}{done.stderr}")


def main(fleet):
    ca, leaf, key = fleet.certificates()
    address = fleet.start_exporter("exporter", {
        "modules": {"default": {"timeout": 2}, "private": {"timeout": 2, "ca_file": ca}},
        "targets": {"networks": ["127.0.0.0/8", "::1/128"]},
    })
    healthy = [fleet.start_daemon("healthy")[1], fleet.start_daemon("unsafe-contract")[1],
               fleet.start_daemon("healthy", (leaf, key))[1]]
    stopped_http, stopped_https = fleet.start_daemon("healthy"), fleet.start_daemon("healthy", (leaf, key))
    to_stop = {stopped_http[1]: stopped_http[0], stopped_https[1]: stopped_https[0]}
    urls = healthy + list(to_stop)
    https = [u for u in urls if u.startswith("https://")]
    folder = fleet.write_targets("fleet", [
        {"targets": [u for u in urls if u not in https], "labels": {"fleet": "rehearsal"}},
        {"targets": https, "labels": {"fleet": "rehearsal", "__zun3_module": "private"}},
    ])
    jobs = shipped_jobs(example, folder, {SHIPPED: address})
    base = fleet.start_prometheus({"global": {"evaluation_interval": "15s"},
                                   "rule_files": [os.path.abspath(rules)], "scrape_configs": jobs})

    def healthy_twice():
        got = query(base, f'count_over_time(zun3_doctor_daemon_up{{job="{PROBE_JOB}"}}[10m]) >= 2 '
                          f'and on (instance) zun3_doctor_daemon_up == 1')
        return len(got) == len(urls)

    wait_for("two healthy scrapes of every daemon", healthy_twice, 200, step=1)
    for url in urls:
        exit_status = query(base, f'zun3_doctor_exit_status{{instance="{url}"}}')
        if [s["value"][1] for s in exit_status] != ["0"]:
            fail(f"{url} is not passing before the stop: {exit_status}")

    # The answers as the exporter gives them, healthy and with nothing listening.
    for url in urls:
        module = "private" if url in https else "default"
        status, text = http_get(f"http://{address}/probe?" + urllib.parse.urlencode({"target": url, "module": module}))
        if status != 200:
            fail(f"/probe of {url}: status {status}")
        promtool_check(fleet, f"/probe of {url}", text)

    stopped_at = time.time()
    for child in to_stop.values():
        fleet.stop(child)
    for url in to_stop:
        module = "private" if url in https else "default"
        status, text = http_get(f"http://{address}/probe?" + urllib.parse.urlencode({"target": url, "module": module}))
        promtool_check(fleet, f"/probe of the stopped {url}", text)
    promtool_check(fleet, "/metrics", http_get(f"http://{address}/metrics")[1])

    pending, firing, others = {}, {}, set()
    end = stopped_at + 360
    while time.time() < end and len(firing) < len(to_stop):
        now = time.time()
        for a in api(base, "alerts")["alerts"]:
            labels = a["labels"]
            instance = labels.get("instance")
            if labels["alertname"] == "ZUN3DaemonDown" and instance in to_stop:
                pending.setdefault(instance, now)
                if a["state"] == "firing":
                    firing.setdefault(instance, now)
            else:
                others.add((labels["alertname"], instance, a["state"]))
        time.sleep(1)
    # A little longer: nothing else must follow.
    time.sleep(30)
    for a in api(base, "alerts")["alerts"]:
        if not (a["labels"]["alertname"] == "ZUN3DaemonDown" and a["labels"].get("instance") in to_stop):
            others.add((a["labels"]["alertname"], a["labels"].get("instance"), a["state"]))

    for url in to_stop:
        if url not in firing:
            fail(f"ZUN3DaemonDown did not fire for the stopped {url} within 6 minutes")
    if others:
        fail(f"alerts other than ZUN3DaemonDown for the stopped daemons: {sorted(others, key=str)}")
    for a in api(base, "alerts")["alerts"]:
        labels = a["labels"]
        if labels["alertname"] == "ZUN3DaemonDown" and (labels.get("job") != PROBE_JOB or labels.get("base_url") != labels.get("instance")):
            fail(f"ZUN3DaemonDown is not labelled with the exporter's job and the daemon's base URL: {labels}")
    up_self = [s["value"][1] for s in query(base, f'up{{job="{SELF_JOB}"}}')]
    if up_self != ["1"]:
        fail(f"the exporter's own job is {up_self}")
    for url in to_stop:
        if url in pending:
            kind = "https" if url in https else "http"
            fired = f"fired after {firing[url] - stopped_at:.0f} s" if url in firing else "did not fire"
            print(f"ZUN3DaemonDown for the {kind} daemon: pending after {pending[url] - stopped_at:.0f} s, {fired}")
    print(f"{len(urls)} daemons scraped through the exporter, {len(to_stop)} stopped; "
          f"alerts: {len(firing)} ZUN3DaemonDown firing, {len(others)} others")


def fail(message):
    FLEET.fail(message)


with Fleet(fake_daemon, exporter, prometheus, lifetime=720) as FLEET:
    main(FLEET)
    problems = FLEET.problems
if problems:
    print(f"{len(problems)} problem(s)")
    sys.exit(1)

#!/usr/bin/env python3
"""The shipped sharding example on Debian's Prometheus: two
zun3-doctor-exporter processes, one Prometheus whose job is the example's
(its hashmod relabelling as shipped, scraped every 2 s here), and a file_sd
list of fake daemons, enough that each exporter has at least three.

Every daemon is one target, its instance its base URL, scraped through the
exporter its hash picks and no other; each exporter's runs are the scrapes
Prometheus recorded for its own targets (give or take one a target, in
flight when the list was emptied); every daemon's families are in
Prometheus once, labelled with its base URL; both exporters' own jobs are
up.

usage: exporter_sharding_test.py PROMETHEUS EXPORTER FAKE_DAEMON SHARDS_EXAMPLE
"""
import sys
import time
import urllib.parse

from exporter_fleet import (PROBE_JOB, SELF_JOB, Fleet, api, hashmod, http_get, metric_value, query,
                            shipped_jobs, value, wait_for)

prometheus, exporter, fake_daemon, example = sys.argv[1:5]
SHIPPED = ["exporter-a.zun3.internal:9196", "exporter-b.zun3.internal:9196"]
SCENARIOS = ["healthy", "version-mismatch", "endpoint-errors", "unsafe-contract"]
SCRAPES = 6


def probed_runs(address):
    text = http_get(f"http://{address}/metrics")[1]
    return sum(metric_value(text, "zun3_doctor_exporter_probes_total", f'{{outcome="{o}"}}') or 0
               for o in ("pass", "warn", "fail"))


def main(fleet):
    config = {"targets": {"networks": ["127.0.0.0/8"]}}
    exporters = [fleet.start_exporter(name, config) for name in ("a", "b")]
    # Daemons until each shard has three: the ports, and so the hashes, are
    # the system's choice.
    urls = []
    while min(sum(hashmod(u, 2) == s for u in urls) for s in (0, 1)) < 3:
        if len(urls) >= 30:
            raise SystemExit(f"30 daemons and still a shard with fewer than three: {urls}")
        urls.append(fleet.start_daemon(SCENARIOS[len(urls) % len(SCENARIOS)])[1])
    shard_of = {u: hashmod(u, 2) for u in urls}
    folder = fleet.write_targets("fleet", [{"targets": urls, "labels": {"fleet": "rehearsal"}}])
    jobs = shipped_jobs(example, folder, dict(zip(SHIPPED, exporters)), scrape=("2s", "1s"))
    base = fleet.start_prometheus({"global": {"scrape_interval": "2s", "evaluation_interval": "2s"},
                                   "scrape_configs": jobs})

    def targets():
        return [t for t in api(base, "targets")["activeTargets"] if t["labels"]["job"] == PROBE_JOB]

    def scraped_enough():
        counts = query(base, f'count_over_time(up{{job="{PROBE_JOB}"}}[1h]) >= {SCRAPES}')
        return len(counts) == len(urls) and counts

    wait_for(f"{SCRAPES} scrapes of every target", scraped_enough, 90)

    # Each daemon one target through the exporter of its shard.
    seen = {}
    for t in targets():
        instance = t["labels"]["instance"]
        seen[instance] = seen.get(instance, 0) + 1
        scrape = urllib.parse.urlsplit(t["scrapeUrl"])
        query_of = urllib.parse.parse_qs(scrape.query)
        want = exporters[shard_of.get(instance, 0)]
        if scrape.netloc != want or scrape.path != "/probe" or query_of.get("target") != [instance] \
                or query_of.get("module") != ["default"]:
            fail(f"{instance} is scraped at {t['scrapeUrl']}, not {want}'s /probe with its module and target")
        if t["health"] != "up":
            fail(f"{instance}'s scrape is {t['health']}: {t['lastError']}")
    if seen != {u: 1 for u in urls}:
        fail(f"the targets are {seen}, not each daemon once: {urls}")

    # Every daemon's families once, with its base URL.
    for url in urls:
        states = query(base, f'zun3_doctor_check_state{{job="{PROBE_JOB}",instance="{url}"}}')
        if len(states) != 27 or any(s["metric"].get("base_url") != url for s in states):
            fail(f"{url} has {len(states)} zun3_doctor_check_state series, not the nine checks' 27 with its base_url")
        for name in ("zun3_doctor_daemon_up", "zun3_doctor_exit_status", "zun3_doctor_daemon_info"):
            got = query(base, f'{name}{{job="{PROBE_JOB}",instance="{url}"}}')
            if len(got) != 1:
                fail(f"{url} has {len(got)} series of {name}, not one")
        if [value(s) for s in query(base, f'min_over_time(zun3_doctor_daemon_up{{instance="{url}"}}[1h])')] != [1]:
            fail(f"{url} was not reached in every run")
    textfile_only = query(base, "zun3_doctor_textfile_build_info")
    if textfile_only:
        fail(f"/probe answered the writer's own build-info family: {textfile_only}")
    up_self = {s["metric"]["instance"]: value(s) for s in query(base, f'up{{job="{SELF_JOB}"}}')}
    if up_self != {e: 1 for e in exporters}:
        fail(f"the exporters' own jobs are {up_self}")

    # Withdraw the targets; then each exporter's runs against what Prometheus
    # recorded for its shard.
    fleet.write_targets("fleet", [])
    wait_for("the targets withdrawn", lambda: not targets(), 30)
    time.sleep(1)
    recorded = {s["metric"]["instance"]: value(s) for s in query(base, f'count_over_time(up{{job="{PROBE_JOB}"}}[1h])')}
    for shard, address in enumerate(exporters):
        mine = [u for u in urls if shard_of[u] == shard]
        want = sum(recorded.get(u, 0) for u in mine)
        runs = probed_runs(address)
        if not want <= runs <= want + len(mine):
            fail(f"exporter {address} made {runs} runs; Prometheus recorded {want} scrapes of its {len(mine)} targets")
        print(f"exporter {address}: {len(mine)} targets, {runs:.0f} runs, {want:.0f} scrapes recorded")
    print(f"{len(urls)} daemons sharded over two exporters, each probed by its own")


def fail(message):
    FLEET.fail(message)


with Fleet(fake_daemon, exporter, prometheus, lifetime=150) as FLEET:
    main(FLEET)
    problems = FLEET.problems
if problems:
    print(f"{len(problems)} problem(s)")
    sys.exit(1)

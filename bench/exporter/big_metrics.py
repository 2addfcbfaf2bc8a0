#!/usr/bin/env python3
"""The exporter's resident memory with 500 scrapes in flight against daemons
whose /metrics is 100 MB: a run streams /metrics through the build-info
filter and keeps none of it, so the peak follows the runs in flight (the
runners), not the size of what the daemons send.

Starts BIG_DAEMONS (4) rehearsal daemons of the big-metrics scenario
(--metrics-bytes BIG_BYTES, 100000000) and the exporter on loopback, then
wrk with BIG_CONCURRENCY (500) connections for BIG_SECONDS (20) asking
/probe of them in turn; samples the exporter's VmRSS every 20 ms and reads
its VmHWM. The same with the healthy scenario gives the baseline. Prints a
Markdown table. Not a test: it asserts nothing about the figures.

Environment: BUILD_DIR (build) and EXPORTER as run.py reads them, BIG_DAEMONS, BIG_BYTES, BIG_CONCURRENCY,
BIG_SECONDS.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as bench  # noqa: E402  the benchmark's process and load helpers

DAEMONS = int(os.environ.get("BIG_DAEMONS", "4"))
BYTES = int(os.environ.get("BIG_BYTES", "100000000"))
CONCURRENCY = int(os.environ.get("BIG_CONCURRENCY", "500"))
SECONDS = int(os.environ.get("BIG_SECONDS", "20"))


def measure(tmp, scenario):
    daemons, ports = [], []
    for _ in range(DAEMONS):
        port = bench.free_port()
        extra = ["--metrics-bytes", str(BYTES)] if scenario == "big-metrics" else []
        proc = bench.start([bench.DAEMON, "--scenario", scenario,
                            "--port", str(port), "--lifetime", str(SECONDS * 4 + 60)] + extra,
                           stdout=subprocess.DEVNULL)
        bench.wait_listening(port, proc, "the fake daemon", 60)
        daemons.append(proc)
        ports.append(port)
    config = os.path.join(tmp, "exporter.yml")
    with open(config, "w") as f:
        f.write('targets:\n  networks: ["127.0.0.0/8"]\n')
    port = bench.free_port()
    exporter = bench.start([bench.EXPORTER, "--config.file", config,
                            "--web.listen-address", f"127.0.0.1:{port}", "--history.limit", "0"],
                           stderr=subprocess.DEVNULL)
    try:
        bench.wait_listening(port, exporter, "the exporter")
        paths = os.path.join(tmp, f"{scenario}.paths")
        with open(paths, "w") as f:
            for p in ports:
                f.write(f"/probe?target=http://127.0.0.1:{p}\n")
        sampler = bench.RssSampler(exporter.pid)
        w = bench.wrk(port, paths, "exporter", CONCURRENCY, SECONDS)
        peak = sampler.stop()
        hwm = bench.status_kib(exporter.pid, "VmHWM")
        return {"scenario": scenario, "requests": w["requests"], "bad": w["bad"],
                "rss_mib": peak / 1024, "hwm_mib": hwm / 1024}
    finally:
        bench.stop(exporter)
        for d in daemons:
            bench.stop(d)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        rows = [measure(tmp, "healthy"), measure(tmp, "big-metrics")]
    print(f"| daemons' /metrics | probes answered | bad | peak VmRSS | VmHWM |")
    print("|---|---|---|---|---|")
    for r in rows:
        size = "healthy (about 100 bytes)" if r["scenario"] == "healthy" else f"{BYTES / 1e6:.0f} MB"
        print(f"| {size} | {r['requests']} | {r['bad']} | {r['rss_mib']:.0f} MiB | "
              f"{r['hwm_mib']:.0f} MiB |")


if __name__ == "__main__":
    main()

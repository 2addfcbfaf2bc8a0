#!/usr/bin/env python3
"""Benchmarks zun3-doctor-exporter against Debian's prometheus-blackbox-exporter.

Starts rehearsal daemons (zun3-fake-daemon, over http and over https with a
throwaway CA), the blackbox exporter (an http_2xx module, and one trusting
the CA for https) and zun3-doctor-exporter (a module per scheme), all on
loopback, then drives both exporters with the same load from wrk: N
concurrent scrapes, each connection asking for the next target of a list.
Checking one daemon is one /probe of the exporter and four scrapes of the
blackbox exporter (/status, /health, /contract, /metrics). In every round
and for each scheme and number of scrapes in flight, both exporters run in
turn (the order alternating), and each figure is paired within its round:

  - CPU seconds per daemon checked, from /proc/PID/stat of each exporter
    before and after (and of the daemons, beside it);
  - scrape latency p50 and p99 at 1, 50 and 500 scrapes in flight;
  - resident memory with 500 in flight (VmRSS sampled, and VmHWM);
  - the exporter's /probe (on a kept connection) against one run of
    zun3-doctor-textfile for the same daemon, wall time each.

The same CPU pairing runs against daemons that keep their connections open
(bench/keepalive_server.py), as production servers do: the rehearsal daemon
closes each connection after one answer.

Prints a Markdown table of medians over the rounds. Not a test: it asserts
nothing about the figures, and stops when a probe does not succeed.

Environment: BUILD_DIR, EXPORTER (the exporter binary), BLACKBOX,
BENCH_ROUNDS (5), BENCH_SECONDS (5, each load run), BENCH_DAEMONS (20 of
each scheme), BENCH_CONCURRENCY ("1,50,500"), BENCH_WRITER_RUNS (30),
BENCH_JSON (a file for every raw figure).
"""
import ctypes
import http.client
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
EXPORTER = os.environ.get("EXPORTER",
                          os.path.join(BUILD, "src", "exporter", "zun3-doctor-exporter"))
TEXTFILE = os.path.join(BUILD, "src", "textfile", "zun3-doctor-textfile")
DAEMON = os.path.join(BUILD, "fake_daemon", "zun3-fake-daemon")
BLACKBOX = os.environ.get("BLACKBOX", "/usr/bin/prometheus-blackbox-exporter")
KEEPALIVE = os.path.join(os.path.dirname(HERE), "keepalive_server.py")
LUA = os.path.join(HERE, "rotate.lua")
SYSTEM_CAS = "/etc/ssl/certs/ca-certificates.crt"

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
SECONDS = int(os.environ.get("BENCH_SECONDS", "5"))
DAEMONS = int(os.environ.get("BENCH_DAEMONS", "20"))
CONCURRENCY = [int(c) for c in os.environ.get("BENCH_CONCURRENCY", "1,50,500").split(",")]
WRITER_RUNS = int(os.environ.get("BENCH_WRITER_RUNS", "30"))
ENDPOINTS = ("/status", "/health", "/contract", "/metrics")
TICK = os.sysconf("SC_CLK_TCK")
# How long any server started here may live: each also ends with this script.
LIFETIME = 3 * 3600

# What a good answer holds: every check passed, the daemon reached.
EXPORTER_GOOD = ("zun3_doctor_exit_status", 'state="FAIL"} 1')
BLACKBOX_GOOD = ("\nprobe_success 1\n", None)


def end_with_parent():
    """In the child before exec: SIGTERM when this script ends, however."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start(cmd, **kw):
    return subprocess.Popen(cmd, preexec_fn=end_with_parent, **kw)


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, proc, what, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise RuntimeError(f"{what} ended at start, status {proc.returncode}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"{what} did not listen on {port}")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class RssSampler(threading.Thread):
    """The largest VmRSS of a process, sampled every 20 ms until stopped."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.done = pid, 0, threading.Event()
        self.start()

    def run(self):
        while not self.done.is_set():
            self.peak = max(self.peak, status_kib(self.pid, "VmRSS"))
            self.done.wait(0.02)

    def stop(self):
        self.done.set()
        self.join()
        return self.peak


class Daemon:
    """A zun3-fake-daemon on loopback, its request log drained."""

    def __init__(self, *extra, env=None):
        self.proc = start([DAEMON, "--port", "0", "--lifetime", str(LIFETIME), *extra],
                          stdout=subprocess.PIPE, text=True, env=env)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on "):
            raise RuntimeError("the fake daemon did not start")
        self.url = line.split()[-1]
        self.drain = start(["cat"], stdin=self.proc.stdout, stdout=subprocess.DEVNULL)
        self.proc.stdout.close()

    def stop(self):
        stop(self.proc)
        stop(self.drain)


class KeepAlive:
    """bench/keepalive_server.py: a daemon that keeps its connections open."""

    def __init__(self, *extra, env=None):
        self.proc = start([sys.executable, KEEPALIVE, "--lifetime", str(LIFETIME), *extra],
                          stdout=subprocess.PIPE, text=True, env=env)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on "):
            raise RuntimeError("keepalive_server.py did not start")
        self.url = line.split()[-1]

    def stop(self):
        stop(self.proc)


def make_ca(tmp):
    """A throwaway CA and a leaf for 127.0.0.1 it signs; returns (ca, cert, key)."""
    ca, ca_key = os.path.join(tmp, "ca.pem"), os.path.join(tmp, "ca.key")
    cert, key = os.path.join(tmp, "daemon.pem"), os.path.join(tmp, "daemon.key")
    csr, ext = os.path.join(tmp, "daemon.csr"), os.path.join(tmp, "daemon.ext")

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-days", "2", "-subj", "/CN=zun3 bench CA", "-addext",
            "basicConstraints=critical,CA:true", "-addext", "keyUsage=critical,keyCertSign",
            "-keyout", ca_key, "-out", ca)
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-subj", "/CN=zun3 bench daemon", "-keyout", key, "-out", csr)
    with open(ext, "w") as f:
        f.write("basicConstraints=critical,CA:false\nextendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
            "-days", "2", "-extfile", ext, "-out", cert)
    return ca, cert, key


class Servers:
    """The exporters under test, started on loopback ports of their own: the
    blackbox exporter, zun3-doctor-exporter, and a second zun3-doctor-exporter
    with OpenSSL's built-in settings in place of the system's."""

    def __init__(self, tmp, ca, env, stock_env):
        bb_config = os.path.join(tmp, "blackbox.yml")
        with open(bb_config, "w") as f:
            f.write("modules:\n"
                    "  http_2xx:\n    prober: http\n    timeout: 9.5s\n"
                    "    http:\n      preferred_ip_protocol: ip4\n"
                    "  https_2xx:\n    prober: http\n    timeout: 9.5s\n"
                    "    http:\n      preferred_ip_protocol: ip4\n"
                    f"      tls_config:\n        ca_file: {ca}\n")
        ex_config = os.path.join(tmp, "exporter.yml")
        with open(ex_config, "w") as f:
            f.write("modules:\n"
                    "  default:\n    timeout: 5\n    deadline: 9.5\n"
                    f"  https:\n    timeout: 5\n    deadline: 9.5\n    ca_file: {ca}\n"
                    "  system:\n    timeout: 5\n    deadline: 9.5\n"
                    "targets:\n  networks: [127.0.0.0/8]\n")
        self.procs, self.ports = {}, {}
        for name, cmd, its_env in (
                ("blackbox", [BLACKBOX, f"--config.file={bb_config}"], env),
                ("exporter", [EXPORTER, "--config.file", ex_config], env),
                ("exporter-stock", [EXPORTER, "--config.file", ex_config], stock_env)):
            port = free_port()
            flag = ["--web.listen-address", f"127.0.0.1:{port}"]
            log = open(os.path.join(tmp, name + ".log"), "w")
            self.procs[name] = start(cmd + flag, stdout=subprocess.DEVNULL, stderr=log,
                                     env=its_env)
            log.close()
            self.ports[name] = port
        for name, proc in self.procs.items():
            wait_listening(self.ports[name], proc, name)

    def instance(self, kind, fleet):
        """The process and port of `kind` probing `fleet`."""
        stock = fleet.startswith("stock")
        name = "exporter-stock" if kind == "exporter" and stock else kind
        return self.procs[name].pid, self.ports[name]

    def stop(self):
        for proc in self.procs.values():
            stop(proc)


def probe_paths(kind, urls, scheme):
    """The scrapes that check every daemon once, in order."""
    if kind == "exporter":
        module = "" if scheme == "http" else "&module=https"
        return [f"/probe?target={u}{module}" for u in urls]
    module = "http_2xx" if scheme == "http" else "https_2xx"
    return [f"/probe?module={module}&target={u}{e}" for u in urls for e in ENDPOINTS]


def fetch(port, path):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.request("GET", path, headers={"X-Prometheus-Scrape-Timeout-Seconds": "10"})
    r = conn.getresponse()
    body = r.read().decode()
    conn.close()
    return r.status, body


def good(kind, status, body):
    must, must_not = EXPORTER_GOOD if kind == "exporter" else BLACKBOX_GOOD
    return status == 200 and must in body and (must_not is None or must_not not in body)


def check_probes(servers, paths_by):
    """Every scrape of the lists once, each succeeding, before any load."""
    for (kind, fleet, _), paths in paths_by.items():
        _, port = servers.instance(kind, fleet)
        for path in paths:
            status, body = fetch(port, path)
            if not good(kind, status, body):
                sys.exit(f"a {kind} scrape did not succeed: {path}: {status}\n{body[:2000]}")


def wrk(port, paths_file, kind, concurrency, seconds):
    must, must_not = EXPORTER_GOOD if kind == "exporter" else BLACKBOX_GOOD
    threads = min(concurrency, 8)
    cmd = ["wrk", "-t", str(threads), "-c", str(concurrency), "-d", f"{seconds}s",
           "--timeout", "15s", "-s", LUA, f"http://127.0.0.1:{port}", "--", paths_file, must]
    if must_not:
        cmd.append(must_not)
    r = subprocess.run(cmd, capture_output=True, text=True)
    lines = [l for l in r.stdout.splitlines() if l.startswith("{")]
    if r.returncode != 0 or not lines:
        raise RuntimeError(f"wrk failed: {r.stdout}\n{r.stderr}")
    return json.loads(lines[-1])


def load_run(kind, pid, port, paths_file, concurrency, daemon_pids, sample_rss):
    """One wrk run against one exporter: its figures and the CPU it took."""
    before = cpu_seconds(pid)
    daemons_before = sum(cpu_seconds(p) for p in daemon_pids)
    sampler = RssSampler(pid) if sample_rss else None
    w = wrk(port, paths_file, kind, concurrency, SECONDS)
    peak = sampler.stop() if sampler else 0
    cpu = cpu_seconds(pid) - before
    daemons_cpu = sum(cpu_seconds(p) for p in daemon_pids) - daemons_before
    checked = w["requests"] / (1 if kind == "exporter" else len(ENDPOINTS))
    return {"requests": w["requests"], "bad": w["bad"], "errors": w["errors"],
            "checked": checked, "cpu": cpu, "daemons_cpu": daemons_cpu,
            "cpu_per_check": cpu / checked if checked else float("nan"),
            "daemons_cpu_per_check": daemons_cpu / checked if checked else float("nan"),
            "p50_ms": w["p50_us"] / 1000, "p99_ms": w["p99_us"] / 1000,
            "checked_per_s": checked / w["seconds"], "rss_kib": peak}


def timed_probe(conn, path):
    start_at = time.perf_counter()
    conn.request("GET", path)
    r = conn.getresponse()
    body = r.read().decode()
    took = time.perf_counter() - start_at
    if not good("exporter", r.status, body):
        sys.exit(f"a /probe did not succeed: {path}: {r.status}\n{body[:2000]}")
    return took


def timed_writer(url, output, env):
    start_at = time.perf_counter()
    r = subprocess.run([TEXTFILE, "--base-url", url, "--output", output],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    took = time.perf_counter() - start_at
    if r.returncode != 0:
        sys.exit(f"zun3-doctor-textfile failed for {url}: {r.stderr.decode()}")
    return took


def med(values):
    return statistics.median(values)


def main():
    for tool in (EXPORTER, TEXTFILE, DAEMON, BLACKBOX):
        if not os.path.exists(tool):
            sys.exit(f"{tool} is missing: run bash tools/setup.sh --for bench first")
    if not shutil_which("wrk"):
        sys.exit("wrk is missing: run bash tools/setup.sh --for bench first")
    load_at_start = os.getloadavg()
    results = []  # one dict per measurement, with round, scheme, kind, ...
    with tempfile.TemporaryDirectory() as tmp:
        ca, cert, key = make_ca(tmp)
        # The system's bundle with the CA in it: the trust of an operator who
        # added the CA to the system's store, as the writer uses it.
        bundle = os.path.join(tmp, "bundle.pem")
        with open(bundle, "wb") as out:
            for part in (SYSTEM_CAS, ca):
                if os.path.exists(part):
                    with open(part, "rb") as f:
                        out.write(f.read())
        env = dict(os.environ, SSL_CERT_FILE=bundle)
        env.pop("SSL_CERT_DIR", None)
        # OpenSSL's built-in defaults, without the system's configuration
        # (its groups, ciphers and signature algorithms).
        stock_env = dict(env, OPENSSL_CONF=os.devnull)
        tls = ("--tls-cert", cert, "--tls-key", key)
        fleets = {
            ("fake", "http"): [Daemon() for _ in range(DAEMONS)],
            ("fake", "https"): [Daemon(*tls) for _ in range(DAEMONS)],
            ("keepalive", "http"): [KeepAlive() for _ in range(4)],
            ("keepalive", "https"): [KeepAlive("--cert", cert, "--key", key) for _ in range(4)],
            ("stock", "https"): [Daemon(*tls, env=stock_env) for _ in range(DAEMONS)],
            ("stock-keepalive", "https"): [KeepAlive("--cert", cert, "--key", key, env=stock_env)
                                           for _ in range(4)],
        }
        servers = Servers(tmp, ca, env, stock_env)
        try:
            run_all(tmp, servers, fleets, env, stock_env, results)
        finally:
            servers.stop()
            for group in fleets.values():
                for d in group:
                    d.stop()
    load_at_end = os.getloadavg()
    if os.environ.get("BENCH_JSON"):
        with open(os.environ["BENCH_JSON"], "w") as f:
            json.dump(results, f, indent=1)
    report(results, load_at_start, load_at_end)


def shutil_which(name):
    import shutil
    return shutil.which(name)


def run_all(tmp, servers, fleets, env, stock_env, results):
    files, paths_by = {}, {}
    for (fleet, scheme), members in fleets.items():
        for kind in ("exporter", "blackbox"):
            paths = probe_paths(kind, [d.url for d in members], scheme)
            paths_by[(kind, fleet, scheme)] = paths
            name = os.path.join(tmp, f"{kind}-{fleet}-{scheme}.txt")
            with open(name, "w") as f:
                f.write("\n".join(paths) + "\n")
            files[(kind, fleet, scheme)] = name
    check_probes(servers, paths_by)
    daemon_pids = {key: [d.proc.pid for d in members] for key, members in fleets.items()}
    # A short warm-up of each: threads started, heaps grown, caches filled.
    for fleet, scheme in fleets:
        for kind in ("exporter", "blackbox"):
            wrk(servers.instance(kind, fleet)[1], files[(kind, fleet, scheme)], kind, 50, 1)
    most = max(CONCURRENCY)
    for rnd in range(ROUNDS):
        step = 0
        for scheme in ("http", "https"):
            plan = [("fake", c) for c in CONCURRENCY] + [("keepalive", 50)]
            if scheme == "https":
                plan += [("stock", 50), ("stock-keepalive", 50)]
            for fleet, concurrency in plan:
                kinds = ("exporter", "blackbox") if (rnd + step) % 2 == 0 else (
                    "blackbox", "exporter")
                step += 1
                for kind in kinds:
                    pid, port = servers.instance(kind, fleet)
                    r = load_run(kind, pid, port, files[(kind, fleet, scheme)], concurrency,
                                 daemon_pids[(fleet, scheme)],
                                 sample_rss=concurrency == most and fleet == "fake")
                    r.update(round=rnd, scheme=scheme, fleet=fleet, concurrency=concurrency,
                             kind=kind)
                    results.append(r)
                    print(f"  round {rnd + 1}/{ROUNDS} {scheme} {fleet} c={concurrency} "
                          f"{kind}: {r['checked_per_s']:.0f} daemons/s, "
                          f"{r['cpu_per_check'] * 1e3:.3f} ms CPU/daemon, "
                          f"p50 {r['p50_ms']:.2f} ms p99 {r['p99_ms']:.2f} ms, "
                          f"bad {r['bad']} errors {r['errors']}"
                          + (f", RSS {r['rss_kib'] / 1024:.1f} MiB" if r["rss_kib"] else ""),
                          file=sys.stderr)
        # The exporter's /probe on a kept connection against one writer run,
        # interleaved, for one daemon of each scheme.
        for fleet, scheme, module in (("fake", "http", ""), ("fake", "https", "&module=system"),
                                      ("fake", "https", "&module=https"),
                                      ("stock", "https", "&module=system"),
                                      ("stock", "https", "&module=https")):
            _, port = servers.instance("exporter", fleet)
            url = fleets[(fleet, scheme)][0].url
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            path = f"/probe?target={url}{module}"
            timed_probe(conn, path)
            output = os.path.join(tmp, "zun3.prom")
            probe_times, writer_times = [], []
            for _ in range(WRITER_RUNS):
                writer_times.append(
                    timed_writer(url, output, stock_env if fleet == "stock" else env))
                probe_times.append(timed_probe(conn, path))
            conn.close()
            results.append({"round": rnd, "scheme": scheme, "kind": "writer-pair", "fleet": fleet,
                            "module": module.split("=")[-1] or "default",
                            "probe_s": med(probe_times), "writer_s": med(writer_times),
                            "ratio": med(p / w for p, w in zip(probe_times, writer_times))})
    for kind in ("exporter", "blackbox"):
        pid, _ = servers.instance(kind, "fake")
        results.append({"kind": kind, "vmhwm_kib": status_kib(pid, "VmHWM"),
                        "threads": status_kib(pid, "Threads")})


def report(results, load_at_start, load_at_end):
    def runs(**match):
        return [r for r in results if all(r.get(k) == v for k, v in match.items())]

    def paired(metric, **match):
        """Per-round exporter / blackbox ratios of `metric` and the medians."""
        ex = {r["round"]: r[metric] for r in runs(kind="exporter", **match)}
        bb = {r["round"]: r[metric] for r in runs(kind="blackbox", **match)}
        common = sorted(set(ex) & set(bb))
        ratios = [ex[i] / bb[i] for i in common if bb[i]]
        return med(ex[i] for i in common), med(bb[i] for i in common), med(ratios)

    rows = []
    bad = sum(r.get("bad", 0) + r.get("errors", 0) for r in results)
    mid = sorted(CONCURRENCY)[len(CONCURRENCY) // 2]
    most = max(CONCURRENCY)
    for scheme, goal in (("http", "<= 0.5x"), ("https", "<= 0.35x")):
        ex, bb, ratio = paired("cpu_per_check", fleet="fake", scheme=scheme, concurrency=mid)
        rows.append((f"{scheme}: CPU per daemon checked, {mid} in flight: exporter / blackbox",
                     f"{ex * 1e3:.3f} ms / {bb * 1e3:.3f} ms = {ratio:.2f}x", goal))
        others = []
        for c in CONCURRENCY:
            if c != mid:
                e, b, q = paired("cpu_per_check", fleet="fake", scheme=scheme, concurrency=c)
                others.append(f"{c}: {e * 1e3:.3f} / {b * 1e3:.3f} ms = {q:.2f}x")
        rows.append((f"{scheme}: CPU per daemon checked at other loads", "; ".join(others), ""))
        e, b, q = paired("daemons_cpu_per_check", fleet="fake", scheme=scheme, concurrency=mid)
        rows.append((f"{scheme}: the daemons' CPU per daemon checked, {mid} in flight",
                     f"{e * 1e3:.3f} ms / {b * 1e3:.3f} ms = {q:.2f}x", ""))
        e, b, q = paired("cpu_per_check", fleet="keepalive", scheme=scheme, concurrency=50)
        rows.append((f"{scheme}: CPU per daemon checked, 50 in flight, daemons keeping "
                     "connections open", f"{e * 1e3:.3f} ms / {b * 1e3:.3f} ms = {q:.2f}x", goal))
        if scheme == "https":
            for fleet, what in (("stock", ""), ("stock-keepalive", ", daemons keeping "
                                                "connections open")):
                e, b, q = paired("cpu_per_check", fleet=fleet, scheme=scheme, concurrency=50)
                rows.append(("https: CPU per daemon checked, 50 in flight, OpenSSL's built-in "
                             f"settings for the exporter and the daemons{what}",
                             f"{e * 1e3:.3f} ms / {b * 1e3:.3f} ms = {q:.2f}x", goal))
        least = min(CONCURRENCY)
        e, b, q = paired("checked_per_s", fleet="fake", scheme=scheme, concurrency=least)
        rows.append((f"{scheme}: time to check one daemon, {least} in flight (mean): one /probe "
                     "/ four scrapes in turn", f"{1e3 / e:.2f} ms / {1e3 / b:.2f} ms = "
                     f"{1 / q:.2f}x", ""))
        for c in CONCURRENCY:
            for p in ("p50", "p99"):
                e, b, q = paired(f"{p}_ms", fleet="fake", scheme=scheme, concurrency=c)
                rows.append((f"{scheme}: scrape latency {p}, {c} in flight: exporter / blackbox",
                             f"{e:.2f} ms / {b:.2f} ms = {q:.2f}x", "<= 1.0x"))
            e, b, q = paired("checked_per_s", fleet="fake", scheme=scheme, concurrency=c)
            rows.append((f"{scheme}: daemons checked per second, {c} in flight",
                         f"{e:.0f} / {b:.0f} = {q:.2f}x", ""))
        e, b, q = paired("rss_kib", fleet="fake", scheme=scheme, concurrency=most)
        rows.append((f"{scheme}: peak RSS, {most} in flight: exporter / blackbox",
                     f"{e / 1024:.1f} MiB / {b / 1024:.1f} MiB = {q:.2f}x", "<= 1.0x"))
    hwm = {r["kind"]: r for r in results if "vmhwm_kib" in r}
    rows.append(("VmHWM at the end: exporter / blackbox",
                 f"{hwm['exporter']['vmhwm_kib'] / 1024:.1f} MiB / "
                 f"{hwm['blackbox']['vmhwm_kib'] / 1024:.1f} MiB "
                 f"({hwm['exporter']['threads']} / {hwm['blackbox']['threads']} threads)", ""))
    for fleet, scheme, module, what in (
            ("fake", "http", "default", "http"),
            ("fake", "https", "system", "https, system trust"),
            ("fake", "https", "https", "https, the module's ca_file"),
            ("stock", "https", "system", "https, system trust, OpenSSL's built-in settings"),
            ("stock", "https", "https", "https, the module's ca_file, OpenSSL's built-in settings")):
        pairs = runs(kind="writer-pair", fleet=fleet, scheme=scheme, module=module)
        rows.append((f"{what}: /probe / one zun3-doctor-textfile run, wall",
                     f"{med(p['probe_s'] for p in pairs) * 1e3:.1f} ms / "
                     f"{med(p['writer_s'] for p in pairs) * 1e3:.1f} ms = "
                     f"{med(p['ratio'] for p in pairs):.2f}x", "<= 0.3x"))
    print(f"\nzun3-doctor-exporter against prometheus-blackbox-exporter: {os.cpu_count()} "
          f"cores, {DAEMONS} daemons a scheme, medians of {ROUNDS} rounds of {SECONDS:g} s "
          f"runs; load average {load_at_start[0]:.1f} at the start, {load_at_end[0]:.1f} at "
          f"the end; {bad} bad answers or socket errors\n")
    print("| measure | figure | goal |")
    print("|---|---|---|")
    for what, figure, goal in rows:
        print(f"| {what} | {figure} | {goal} |")


if __name__ == "__main__":
    main()

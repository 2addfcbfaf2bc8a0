#!/usr/bin/env python3
"""Benchmarks zun3-doctor against what a shell script would use instead.

Starts the fake daemon on loopback (its bodies are built before the first
request), then measures, side by side in one run: a healthy run against curl
fetching the same four URLs, peak memory, the same over https (the daemon's
certificate trusted from one bundle, then from a hashed certificate
directory) and through a link with a 20 ms round trip (both against a daemon
that keeps its connections open, as production servers do), a 100 MB
metrics body, a 20 MB /status body against Python's json module, linear
growth with body size, each program's peak memory against one 400 MiB
build-info line, and start-up cost. Prints a Markdown table of
medians. Not a test: it asserts nothing and only reports.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
DOCTOR = os.path.join(BUILD, "src", "zun3-doctor")
TEXTFILE = os.path.join(BUILD, "src", "textfile", "zun3-doctor-textfile")
PLUGIN = os.path.join(BUILD, "src", "plugin", "check_zun3")
DAEMON = os.path.join(BUILD, "fake_daemon", "zun3-fake-daemon")
HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_CAS = "/etc/ssl/certs/ca-certificates.crt"
MB = 1_000_000
RUNS = int(os.environ.get("BENCH_RUNS", "15"))


class Daemon:
    def __init__(self, scenario, *extra):
        self.proc = subprocess.Popen(
            [DAEMON, "--scenario", scenario, "--port", "0", "--lifetime", "600", *extra],
            stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on "):
            raise RuntimeError("the fake daemon did not start")
        self.url = line.split()[-1]
        # Drain the request log so the daemon never blocks on a full pipe.
        self.drain = subprocess.Popen(["cat"], stdin=self.proc.stdout, stdout=subprocess.DEVNULL)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.drain.wait(timeout=30)


class Helper:
    """A bench/ script that prints "listening on X" and serves until stopped."""

    def __init__(self, script, *args):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, script), *args],
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on "):
            raise RuntimeError(f"{script} did not start")
        self.address = line.split()[-1]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)


def wall_times(cmd, runs=RUNS, stdin_file=None, env=None):
    """Median-ready list of wall-clock seconds for `cmd`."""
    times = []
    for _ in range(runs):
        stdin = open(stdin_file, "rb") if stdin_file else subprocess.DEVNULL
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=stdin,
                       env=env)
        times.append(time.perf_counter() - start)
        if stdin_file:
            stdin.close()
    return times


def peak_kb(cmd, runs=5, stdin_file=None):
    peaks = []
    for _ in range(runs):
        stdin = open(stdin_file, "rb") if stdin_file else subprocess.DEVNULL
        r = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, stdin=stdin)
        peaks.append(int(r.stderr.strip().splitlines()[-1]))
        if stdin_file:
            stdin.close()
    return statistics.median(peaks)


def curl_all(url, *options):
    cmd = ["curl", "-s", *options]
    for path in ("/status", "/health", "/contract", "/metrics"):
        cmd += ["-o", "/dev/null", url + path]
    return cmd


def med(values):
    return statistics.median(values)


def interleaved(cmds, runs=RUNS):
    """Runs the commands in turn, `runs` rounds, so drift hits all alike.
    Each is (command, stdin file) or (command, stdin file, environment)."""
    results = [[] for _ in cmds]
    for _ in range(runs):
        for i, (cmd, stdin_file, *env) in enumerate(cmds):
            results[i] += wall_times(cmd, 1, stdin_file, *env)
    return [med(r) for r in results]


def paired_ratio(doctor, curl, label, target, row, runs=RUNS):
    """Median times of two interleaved commands and the median of their
    run-by-run ratios."""
    ratios, a_times, b_times = [], [], []
    for _ in range(runs):
        a = wall_times(*doctor[:1], 1, *doctor[1:])[0]
        b = wall_times(*curl[:1], 1, *curl[1:])[0]
        a_times.append(a)
        b_times.append(b)
        ratios.append(a / b)
    row(label, f"{med(a_times)*1000:.1f} ms / {med(b_times)*1000:.1f} ms = {med(ratios):.2f}x "
        f"(paired)", target)


def small_objects_status(path, count=330_000):
    """A /status of `count` small objects, about 20 MB, as a raw HTTP answer."""
    samples = ", ".join(
        f'{{"id": {i}, "name": "s{i:06d}", "ok": {"true" if i % 3 == 0 else "false"}, '
        f'"value": {i * 0.25}}}' for i in range(count))
    body = ('{"version": "1.4.2", "config_present": true, "api_key_present": true, '
            f'"samples": [{samples}]}}').encode()
    with open(path, "wb") as f:
        f.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                b"Content-Length: %d\r\n\r\n" % len(body) + body)
    return len(body)


def bench_json_answers(row):
    """Peak RSS and the time a large /status adds, next to Python's json.load.

    Each body is served whole by the fake daemon; the doctor's extra time over
    a healthy run is set against json.load's extra time on the same bytes over
    a tiny file (both include reading the bytes). Runs are interleaved."""
    with tempfile.TemporaryDirectory() as tmp:
        answer = os.path.join(tmp, "objects.http")
        small_objects_status(answer)
        bodies = [("330,000 small objects", Daemon("healthy", "--route", "/status=" + answer)),
                  ("2,000,000 scalars", Daemon("big-status", "--status-bytes", str(20 * MB)))]
        small = Daemon("healthy")
        tiny = os.path.join(tmp, "tiny.json")
        subprocess.run(["curl", "-s", "-o", tiny, small.url + "/status"], check=True)
        for what, big in bodies:
            body = os.path.join(tmp, "status.json")
            subprocess.run(["curl", "-s", "-o", body, big.url + "/status"], check=True)
            size = os.path.getsize(body)
            py = ["python3", "-c", "import json,sys; json.load(sys.stdin)"]
            doc_big, doc_small, py_big, py_small = interleaved(
                [([DOCTOR, "--base-url", big.url], None), ([DOCTOR, "--base-url", small.url], None),
                 (py, body), (py, tiny)], runs=max(5, RUNS // 2))
            doc_rate = size / max(doc_big - doc_small, 1e-6) / MB
            py_rate = size / max(py_big - py_small, 1e-6) / MB
            row(f"{size/MB:.0f} MB /status of {what}: throughput doctor / python json.load",
                f"{doc_rate:.0f} MB/s / {py_rate:.0f} MB/s = {doc_rate/py_rate:.1f}x", ">= 10x")
            doc_kb = peak_kb([DOCTOR, "--base-url", big.url], runs=3)
            py_kb = peak_kb(py, runs=3, stdin_file=body)
            row(f"{size/MB:.0f} MB /status of {what}: peak RSS doctor / body (python)",
                f"{doc_kb/1024:.0f} MiB = {doc_kb*1024/size:.2f}x ({py_kb/1024:.0f} MiB)",
                "<= 2x")
            big.stop()
        small.stop()


def bench_metric_filter(row):
    """MetricLineFilter alone, fed 256 KB pieces of a generated metrics text
    (build-info line last), next to curl downloading 100 MB of metrics."""
    tool = os.path.join(BUILD, "bench", "zun3-bench-metric-filter")
    d = Daemon("big-metrics", "--metrics-bytes", str(100 * MB))
    curl = ["curl", "-s", "-o", "/dev/null", d.url + "/metrics"]
    curl_s = med(wall_times(curl, runs=5))
    curl_kb = peak_kb(curl, runs=3)
    d.stop()
    row("100 MB metrics: curl download wall / peak RSS",
        f"{curl_s:.3f} s = {100 / curl_s:.0f} MB/s / {curl_kb/1024:.1f} MiB", "")
    for size, runs in ((100 * MB, 5), (1000 * MB, 3)):
        results = []
        for _ in range(runs):
            out = subprocess.run([tool, str(size)], capture_output=True, text=True, check=True).stdout
            results.append(dict(kv.split("=") for kv in out.split()))
        seconds = med(float(r["filter_seconds"]) for r in results)
        # Measured from outside: a child's own getrusage counts its parent's
        # memory from before the exec.
        kib = peak_kb([tool, str(size)], runs=runs)
        row(f"{size // MB} MB metrics in 256 KB pieces: filter time / peak RSS",
            f"{seconds:.3f} s = {size / seconds / MB:.0f} MB/s / {kib/1024:.1f} MiB",
            "fast next to curl; RSS flat")


def bench_long_build_info(row):
    """One /metrics line of 400 MiB, a zun3_build_info whose daemon_version
    is the whole line: peak RSS of each program next to the line. The line
    the filter keeps is held once; the doctor reports the label whole, the
    writer and the plugin bound it."""
    size = 400 * 1024 * 1024
    with tempfile.TemporaryDirectory() as tmp:
        answer = os.path.join(tmp, "metrics.http")
        head, tail = b'zun3_build_info{daemon_version="', b'",contract_version="2026.1"} 1\n'
        with open(answer, "wb") as f:
            f.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n"
                    % (len(head) + size + len(tail)))
            f.write(head)
            chunk = b"A" * (1 << 20)
            for _ in range(size >> 20):
                f.write(chunk)
            f.write(tail)
        d = Daemon("healthy", "--route", "/metrics=" + answer)
        prom = os.path.join(tmp, "zun3.prom")
        programs = [("doctor", [DOCTOR, "--base-url", d.url]),
                    ("doctor --json", [DOCTOR, "--base-url", d.url, "--json"]),
                    ("textfile writer", [TEXTFILE, "--base-url", d.url, "--output", prom]),
                    ("plugin", [PLUGIN, "-u", d.url])]
        for name, cmd in programs:
            kb = peak_kb(cmd, runs=3)
            target = "<= 2x" if name.startswith("doctor") else "about 1x"
            row(f"400 MiB build-info line: {name} peak RSS",
                f"{kb/1024:.0f} MiB = {kb/1024/400:.2f}x the line", target)
        d.stop()


def main():
    for tool in (DOCTOR, DAEMON):
        if not os.path.exists(tool):
            sys.exit(f"{tool} is missing: run bash tools/setup.sh first")
    rows = []

    def row(what, figure, target=""):
        rows.append((what, figure, target))
        print(f"  {what}: {figure}", file=sys.stderr)

    # 1-2. A healthy run, text and JSON, against curl on the same four URLs.
    d = Daemon("healthy")
    doctor_text, doctor_json, curl4 = interleaved(
        [([DOCTOR, "--base-url", d.url], None), ([DOCTOR, "--base-url", d.url, "--json"], None),
         (curl_all(d.url), None)])
    row("healthy run, text: doctor / curl (4 URLs)",
        f"{doctor_text*1000:.1f} ms / {curl4*1000:.1f} ms = {doctor_text/curl4:.2f}x", "<= 1.0x")
    row("healthy run, --json: doctor / curl", f"{doctor_json*1000:.1f} ms = {doctor_json/curl4:.2f}x",
        "<= 1.2x")
    doc_kb, curl_kb = peak_kb([DOCTOR, "--base-url", d.url]), peak_kb(curl_all(d.url))
    row("healthy run, peak RSS: doctor / curl", f"{doc_kb/1024:.1f} MiB / {curl_kb/1024:.1f} MiB",
        "doctor <= curl")
    d.stop()

    # https against a daemon that keeps its connections open: one trust
    # bundle for both tools, the system CAs and the daemon's own certificate.
    with tempfile.TemporaryDirectory() as tmp:
        cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                        "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                        "-out", cert], check=True, capture_output=True)
        bundle = os.path.join(tmp, "bundle.pem")
        with open(bundle, "wb") as out:
            for part in (SYSTEM_CAS, cert):
                if os.path.exists(part):
                    with open(part, "rb") as f:
                        out.write(f.read())
        tls = Helper("keepalive_server.py", "--cert", cert, "--key", key)
        env = dict(os.environ, SSL_CERT_FILE=bundle)
        env.pop("SSL_CERT_DIR", None)
        paired_ratio(([DOCTOR, "--base-url", tls.address], None, env),
                     (curl_all(tls.address, "--cacert", bundle), None),
                     "https healthy run: doctor / curl (4 URLs, one bundle)", "<= 1.0x", row)
        # The daemon's certificate in a hashed directory, the default bundle
        # left to each tool: curl parses it for its default CA file, the
        # doctor only when the directory does not verify the chain.
        certs = os.path.join(tmp, "certs")
        os.mkdir(certs)
        shutil.copy(cert, certs)
        subprocess.run(["openssl", "rehash", certs], check=True, capture_output=True)
        env = dict(os.environ, SSL_CERT_DIR=certs)
        env.pop("SSL_CERT_FILE", None)
        paired_ratio(([DOCTOR, "--base-url", tls.address], None, env),
                     (curl_all(tls.address, "--capath", certs), None),
                     "https healthy run: doctor / curl (4 URLs, trust from a certificate directory)",
                     "<= 0.65x", row)
        tls.stop()

    # Plain http through a link with a 20 ms round trip.
    plain = Helper("keepalive_server.py")
    proxy = Helper("delay_proxy.py", "--to", plain.address.rsplit(":", 1)[1], "--delay-ms", "10")
    far = f"http://127.0.0.1:{proxy.address}"
    paired_ratio(([DOCTOR, "--base-url", far], None), (curl_all(far), None),
                 "20 ms round trip: doctor / curl (4 URLs)", "<= 1.05x", row,
                 runs=max(5, RUNS // 2))
    proxy.stop()
    plain.stop()

    # 3 and linearity: metrics bodies of 10, 100 and 1000 MB, build-info line
    # last, read as a stream: time and peak memory next to curl's download.
    sizes = (10, 100, 1000)
    per_size = {}
    for size in sizes:
        d = Daemon("big-metrics", "--metrics-bytes", str(size * MB))
        download = ["curl", "-s", "-o", "/dev/null", d.url + "/metrics"]
        doc, curl = interleaved([([DOCTOR, "--base-url", d.url], None), (download, None)],
                                runs=max(5, RUNS // 2))
        kb, curl_kb = peak_kb([DOCTOR, "--base-url", d.url], runs=3), peak_kb(download, runs=3)
        per_size[size] = (doc, curl, kb, curl_kb)
        d.stop()
    for size in (100, 1000):
        doc, curl, kb, curl_kb = per_size[size]
        row(f"{size} MB metrics: doctor / curl download",
            f"{doc:.3f} s / {curl:.3f} s = {doc/curl:.2f}x", "<= 1.2x")
        row(f"{size} MB metrics: peak RSS doctor / curl",
            f"{kb/1024:.1f} MiB / {curl_kb/1024:.1f} MiB = {kb/curl_kb:.2f}x", "<= 1.1x")
    row("metrics " + " / ".join(f"{s}" for s in sizes) + " MB: doctor time",
        " / ".join(f"{per_size[s][0]:.3f} s" for s in sizes), "linear")
    row("metrics " + " / ".join(f"{s}" for s in sizes) + " MB: doctor peak RSS",
        " / ".join(f"{per_size[s][2]/1024:.1f} MiB" for s in sizes), "flat")

    # 4. Large JSON answers and the streaming metrics filter.
    bench_json_answers(row)
    bench_metric_filter(row)
    bench_long_build_info(row)

    # 5. Start-up: --help wall time and instruction count.
    help_ms = med(wall_times([DOCTOR, "--help"])) * 1000
    row("start-up: zun3-doctor --help", f"{help_ms:.1f} ms", "")
    if shutil.which("valgrind"):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "cg.out")
            r = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                                DOCTOR, "--help"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
            refs = [l for l in r.stderr.splitlines() if "Collected" in l]
            if refs:
                row("start-up: --help instructions (callgrind)",
                    f"{int(refs[-1].split()[-1]):,}", "")

    print(f"\nzun3-doctor benchmark, {os.cpu_count()} cores, medians of {RUNS} runs\n")
    print("| measure | figure | target |")
    print("|---|---|---|")
    for what, figure, target in rows:
        print(f"| {what} | {figure} | {target} |")


if __name__ == "__main__":
    main()

"""A rehearsal fleet on loopback for the tests that run Debian's Prometheus
against zun3-doctor-exporter: fake daemons, exporters and one Prometheus,
each started with a bound on its life (the fake daemon's --lifetime, the
others under timeout(1)) and stopped, by its own id, when the test ends.
"""
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

import yaml

for _name in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"):
    os.environ.pop(_name, None)

PROBE_JOB, SELF_JOB = "zun3-doctor-exporter", "zun3-doctor-exporter-self"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http_get(url, timeout=30):
    """(status, body) of a GET, an error status included."""
    try:
        with urllib.request.urlopen(url, timeout=timeout) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def hashmod(value, modulus):
    """The shard Prometheus' hashmod relabelling gives a label value."""
    return int.from_bytes(hashlib.md5(value.encode()).digest()[8:], "big") % modulus


class Fleet:
    """The processes of one test and their folder; a context manager that
    stops every process it started and removes the folder."""

    def __init__(self, fake_daemon, exporter, prometheus, lifetime):
        self.fake_daemon, self.exporter, self.prometheus = fake_daemon, exporter, prometheus
        self.lifetime = lifetime
        self.tmp = tempfile.mkdtemp(prefix="zun3-exporter-fleet-")
        self.children = []
        self.problems = []

    def __enter__(self):
        # A test stopped from outside stops its processes too.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        return self

    def __exit__(self, *_):
        for child in self.children:
            self.stop(child)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def fail(self, message):
        self.problems.append(message)
        print("FAIL:", message, flush=True)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def stop(self, child):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(timeout=15)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()

    def run(self, *args):
        done = subprocess.run(args, capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise SystemExit(f"{' '.join(args)}: exit status {done.returncode}: {done.stdout}{done.stderr}")
        return done

    def certificates(self):
        """A CA of the test's own and a leaf for 127.0.0.1 it signed:
        (ca.pem, leaf.pem, leaf.key)."""
        ca, key, leaf = self.path("ca"), self.path("daemon.key"), self.path("daemon.pem")
        csr, ext = self.path("daemon.csr"), self.path("daemon.ext")
        self.run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-days", "2", "-subj", "/CN=ZUN-3 exporter test CA", "-keyout", ca + ".key", "-out", ca + ".pem")
        self.run("openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr)
        with open(ext, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\n")
        self.run("openssl", "x509", "-req", "-in", csr, "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial",
                 "-extfile", ext, "-days", "60", "-out", leaf)
        return ca + ".pem", leaf, key

    def start_daemon(self, scenario="healthy", tls=None):
        """A fake daemon on a free loopback port: (process, base URL)."""
        args = [self.fake_daemon, "--scenario", scenario, "--port", "0", "--lifetime", str(self.lifetime)]
        if tls:
            args += ["--tls-cert", tls[0], "--tls-key", tls[1]]
        child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.children.append(child)
        match = re.match(r"listening on (\S+)", child.stdout.readline())
        if not match:
            raise SystemExit(f"the fake daemon did not start with {scenario}")
        url = match.group(1)
        return child, url.replace("http://", "https://") if tls else url

    def start_exporter(self, name, config):
        """An exporter on a free loopback port with the configuration
        `config` (a dict, written as YAML): its address, HOST:PORT."""
        path = self.path(f"{name}.yml")
        with open(path, "w") as f:
            yaml.safe_dump(config, f)
        log = self.path(f"{name}.log")
        child = subprocess.Popen(["timeout", str(self.lifetime), self.exporter, "--config.file", path,
                                  "--web.listen-address", "127.0.0.1:0"],
                                 stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        self.children.append(child)
        for _ in range(200):
            match = re.search(r'msg="Listening on" address=(\S+)', open(log).read())
            if match:
                return match.group(1)
            if child.poll() is not None:
                break
            time.sleep(0.05)
        raise SystemExit(f"the exporter {name} did not start: {open(log).read()[-2000:]}")

    def start_prometheus(self, config):
        """Debian's Prometheus on a free loopback port with its own storage
        and the configuration `config` (a dict): its base URL, once ready."""
        port = free_port()
        base = f"http://127.0.0.1:{port}"
        path = self.path("prometheus.yml")
        with open(path, "w") as f:
            yaml.safe_dump(config, f)
        self.run("promtool", "check", "config", path)
        log = self.path("prometheus.log")
        child = subprocess.Popen(["timeout", str(self.lifetime), self.prometheus, f"--config.file={path}",
                                  f"--storage.tsdb.path={self.path('data')}", f"--web.listen-address=127.0.0.1:{port}"],
                                 stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        self.children.append(child)
        for _ in range(300):
            try:
                if http_get(f"{base}/-/ready", timeout=1)[0] == 200:
                    return base
            except OSError:
                pass
            if child.poll() is not None:
                break
            time.sleep(0.1)
        raise SystemExit("Prometheus did not start: " + open(log).read()[-2000:])

    def write_targets(self, name, groups):
        """A file_sd targets file in the test's folder: its folder."""
        folder = self.path("targets")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".yml.new"), "w") as f:
            yaml.safe_dump(groups, f)
        os.rename(os.path.join(folder, name + ".yml.new"), os.path.join(folder, name + ".yml"))
        return folder


def shipped_jobs(path, targets_folder, addresses, scrape=None):
    """The scrape jobs of a shipped example, as Prometheus would load them:
    its file_sd folder the test's, each exporter address in `addresses`
    ({shipped: test's}) replaced; `scrape` (interval, timeout) in place of
    the shipped ones when given. The relabelling stays as shipped."""
    text = open(path).read()
    for shipped, address in addresses.items():
        text = text.replace(shipped, address)
    jobs = yaml.safe_load(text)["scrape_configs"]
    for job in jobs:
        for sd in job.get("file_sd_configs", []):
            sd["files"] = [os.path.join(targets_folder, os.path.basename(f)) for f in sd["files"]]
            sd["refresh_interval"] = "1s"
        if scrape:
            job["scrape_interval"], job["scrape_timeout"] = scrape
    return jobs


def query(base, expr):
    status, body = http_get(f"{base}/api/v1/query?" + urllib.parse.urlencode({"query": expr}))
    answer = json.loads(body)
    if status != 200 or answer["status"] != "success":
        raise RuntimeError(f"{expr}: {body}")
    return answer["data"]["result"]


def api(base, path):
    return json.loads(http_get(f"{base}/api/v1/{path}")[1])["data"]


def value(series):
    return float(series["value"][1])


def metric_value(text, name, labels=""):
    """The value of one sample of an exposition, or None."""
    match = re.search(rf"^{re.escape(name)}{re.escape(labels)} (\S+)$", text, re.M)
    return float(match.group(1)) if match else None


def wait_for(what, predicate, seconds, step=0.5):
    """predicate()'s first true value within `seconds`, else SystemExit."""
    end = time.time() + seconds
    while True:
        got = predicate()
        if got:
            return got
        if time.time() > end:
            raise SystemExit(f"{what}: not within {seconds} s")
        time.sleep(step)

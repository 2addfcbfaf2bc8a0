"""Real --json reports validate against the shipped schema, and broken ones do not.

usage: /usr/bin/python3 report_schema_test.py SCHEMA DOCTOR FAKE_DAEMON [KEEP_DIR]

Reports come from the real doctor talking to the fake daemon on loopback; the
validator is Debian's python3-jsonschema, independent of the doctor's code.
With KEEP_DIR, each report it judges is also written there, as valid-N.json
(the doctor's own text) or broken-N.json, for another validator to judge.
"""

import copy
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

import jsonschema

SCHEMA_FILE, DOCTOR, FAKE_DAEMON = sys.argv[1:4]
KEEP_DIR = sys.argv[4] if len(sys.argv) > 4 else None
KEPT = {"valid": 0, "broken": 0}


def keep(kind, text):
    if KEEP_DIR is None:
        return
    KEPT[kind] += 1
    with open(os.path.join(KEEP_DIR, f"{kind}-{KEPT[kind]}.json"), "w", encoding="utf-8") as f:
        f.write(text)

# A proxy from the caller's environment would take the loopback requests away.
ENV = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}


def load_schema():
    with open(SCHEMA_FILE, encoding="utf-8") as f:
        return json.load(f)


VALIDATOR = jsonschema.Draft202012Validator(load_schema())


class FakeDaemon:
    """The fake daemon on a free loopback port; stops by itself after 60 s."""

    def __init__(self, scenario, *extra):
        self.process = subprocess.Popen(
            [FAKE_DAEMON, "--scenario", scenario, "--port", "0", "--lifetime", "60", *extra],
            stdout=subprocess.PIPE, text=True, env=ENV)
        line = self.process.stdout.readline()
        if not line.startswith("listening on "):
            self.stop()
            raise RuntimeError(f"the fake daemon did not start: {line!r}")
        self.url = line.removeprefix("listening on ").strip()

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def run_doctor(*args, keep_as=None):
    r = subprocess.run([DOCTOR, "--json", *args], capture_output=True, text=True,
                       env=ENV, timeout=60)
    if keep_as:
        keep(keep_as, r.stdout)
    return r.returncode, json.loads(r.stdout)  # NaN and Infinity read as floats


def unused_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def raw_response(directory, name, body):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                b"Connection: close\r\n\r\n%s" % (len(body), body))
    return path


def errors(report):
    return sorted(e.message for e in VALIDATOR.iter_errors(report))


class RealReports(unittest.TestCase):
    def assert_valid(self, code, report):
        self.assertEqual(errors(report), [])
        failed = any(c["status"] == "FAIL" for c in report["checks"])
        self.assertEqual(code, 2 if failed else 0)

    def test_schema_is_a_valid_2020_12_schema(self):
        jsonschema.Draft202012Validator.check_schema(load_schema())

    def test_scenarios(self):
        for scenario in ["healthy", "version-mismatch", "unsafe-contract", "missing-config",
                         "endpoint-errors", "invalid-json", "empty-json", "chunked"]:
            with self.subTest(scenario=scenario), FakeDaemon(scenario) as daemon:
                code, report = run_doctor("--base-url", daemon.url + "/", keep_as="valid")
                self.assert_valid(code, report)
                if scenario == "healthy":
                    self.assertEqual(code, 0)
                    self.assertEqual({c["status"] for c in report["checks"]}, {"PASS"})

    def test_no_daemon_and_no_time(self):
        port = unused_loopback_port()
        for args in [["--base-url", f"http://127.0.0.1:{port}"],
                     ["--base-url", "not a url"],
                     ["--base-url", f"http://127.0.0.1:{port}", "--timeout", "nan"]]:
            with self.subTest(args=args):
                code, report = run_doctor(*args, keep_as="valid")
                self.assertEqual(code, 2)
                self.assert_valid(code, report)
                self.assertEqual(set(report["summary"].values()), {None})

    def test_odd_daemon_values(self):
        status = (b'{"version": 1.0, "config_present": {"b": 1, "a": [1, 1.0, 1e400, null]}, '
                  b'"api_key_present": {"deep": [[[[{"x": NaN}]]]]}}')
        contract = (b'{"version": ["2026.1"], "mode": -1e400, "safe_to_consume": NaN, '
                    b'"reason": "caf\xc3\xa9 \xf0\x9f\x98\x80 \\ud800 \\u0000 \xff"}')
        health = b'{"config_present": true, "api_key_present": "yes"}'
        with tempfile.TemporaryDirectory() as d:
            routes = ["--route", "/status=" + raw_response(d, "status", status),
                      "--route", "/contract=" + raw_response(d, "contract", contract),
                      "--route", "/health=" + raw_response(d, "health", health)]
            with FakeDaemon("healthy", *routes) as daemon:
                code, report = run_doctor("--base-url", daemon.url, keep_as="valid")
        self.assert_valid(code, report)
        summary = report["summary"]
        self.assertEqual(summary["config_present"], {"a": [1, 1.0, float("inf"), None], "b": 1})
        self.assertEqual(summary["contract_version"], ["2026.1"])
        self.assertEqual(summary["mode"], float("-inf"))
        self.assertNotEqual(summary["safe_to_consume"], summary["safe_to_consume"])  # NaN
        self.assertEqual(summary["status_version"], 1.0)
        x = summary["api_key_present"]["deep"][0][0][0][0]["x"]
        self.assertNotEqual(x, x)


def healthy_report():
    with FakeDaemon("healthy") as daemon:
        return run_doctor("--base-url", daemon.url)[1]


class BrokenReports(unittest.TestCase):
    """The schema is strict: each damage to a real report is caught."""

    def test_damaged_reports_are_rejected(self):
        good = healthy_report()
        self.assertEqual(errors(good), [])

        def without(key):
            return lambda r: r.pop(key)

        def set_(path, value):
            def damage(r):
                *parents, last = path
                for p in parents:
                    r = r[p]
                r[last] = value
            return damage

        damages = {
            "no base_url": without("base_url"),
            "no checks": without("checks"),
            "no generated_at_utc": without("generated_at_utc"),
            "no schema": without("schema"),
            "no summary": without("summary"),
            "extra member": set_(["version"], 1),
            "other schema name": set_(["schema"], "zun3-doctor-report-v2"),
            "numeric base_url": set_(["base_url"], 9095),
            "Z instead of +00:00": set_(["generated_at_utc"], "2026-01-02T03:04:05Z"),
            "fractional seconds": set_(["generated_at_utc"], "2026-01-02T03:04:05.5+00:00"),
            "local offset": set_(["generated_at_utc"], "2026-01-02T03:04:05+01:00"),
            "date only": set_(["generated_at_utc"], "2026-01-02"),
            "eight checks": lambda r: r["checks"].pop(),
            "ten checks": lambda r: r["checks"].append(copy.deepcopy(r["checks"][-1])),
            "checks swapped": lambda r: r["checks"].insert(0, r["checks"].pop(1)),
            "renamed check": set_(["checks", 4, "name"], "versions"),
            "status OK": set_(["checks", 0, "status"], "OK"),
            "lower-case status": set_(["checks", 0, "status"], "pass"),
            "null detail": set_(["checks", 2, "detail"], None),
            "check without detail": lambda r: r["checks"][3].pop("detail"),
            "check with extra member": set_(["checks", 8, "secret"], "x"),
            "check is a string": set_(["checks", 1], "/health"),
            "summary member missing": lambda r: r["summary"].pop("reason"),
            "summary member extra": set_(["summary", "api_key"], "s3cr3t"),
            "summary is null": set_(["summary"], None),
            "checks is an object": set_(["checks"], {}),
        }
        for name, damage in damages.items():
            with self.subTest(damage=name):
                report = copy.deepcopy(good)
                damage(report)
                self.assertNotEqual(errors(report), [])
                keep("broken", json.dumps(report))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

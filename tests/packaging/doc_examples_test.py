#!/usr/bin/env python3
"""Runs every check_zun3 example of the documents that names the state it ends in.

An example is a command line in a code block (a fenced block of README.md
or docs/*.md, an .EX/.EE block of a manual page's EXAMPLES) that runs
check_zun3 and ends in a comment naming a state: `# CRITICAL`,
`# WARNING, exit 1`, `# CRITICAL: certificate expired ...`. It runs against
the fake daemon as the last zun3-fake-daemon command line before it in the
same document starts it (on a free port in place of the one it names), in a
folder made by the certificate recipe of docs/rehearsal.md, and must end in
that state. An example that cannot be run so fails, as does a document set
with no example at all.

usage: doc_examples_test.py SOURCE_DIR CHECK_ZUN3 FAKE_DAEMON
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

STATES = {"OK": 0, "WARNING": 1, "CRITICAL": 2, "UNKNOWN": 3}
STATE_COMMENT = re.compile(r"\s#\s*(OK|WARNING|CRITICAL|UNKNOWN)\b(?:,\s*exit\s+(\d+))?[^#]*$")
RECIPE_FOLDER = "/etc/zun3/rehearsal"
LOOPBACK_HOSTS = ("localhost", "127.0.0.1", "[::1]")
# A daemon lives this long at most; a check is given this long to end.
DAEMON_LIFETIME = "60"
CHECK_SECONDS = 30


def markdown_blocks(text):
    """Yields the lines of each fenced code block."""
    block = None
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            if block is None:
                block = []
            else:
                yield block
                block = None
        elif block is not None:
            block.append(line)


def unroff(line):
    line = line.replace("\\(aq", "'").replace("\\(dq", '"').replace("\\-", "-")
    line = line.replace("\\&", "").replace("\\e", "\\")
    return re.sub(r"\\f[BIRP]", "", line)


def man_example_blocks(text):
    """Yields the lines of each .EX/.EE block of the EXAMPLES section."""
    inside_examples = False
    block = None
    for line in text.splitlines():
        if line.startswith(".SH"):
            inside_examples = line.split(None, 1)[1:] == ["EXAMPLES"]
        elif inside_examples and line.startswith(".EX"):
            block = []
        elif block is not None and line.startswith(".EE"):
            yield block
            block = None
        elif block is not None:
            block.append(unroff(line))


def documents(source):
    found = [source / "README.md", *sorted((source / "docs").glob("*.md"))]
    found += sorted((source / "man").glob("*.1"))
    return [path for path in found if path.is_file()]


def blocks_of(path):
    text = path.read_text(encoding="utf-8")
    return man_example_blocks(text) if path.suffix == ".1" else markdown_blocks(text)


def words(command):
    """The words of a command line, without a trailing `&` or `; echo ...`."""
    command = re.sub(r";\s*echo\b.*$", "", command).strip()
    command = re.sub(r"\s*&$", "", command)
    return shlex.split(command)


def program_index(argv, name):
    for index, word in enumerate(argv):
        if os.path.basename(word) == name:
            return index
    return None


class Example:
    def __init__(self, path, line, daemon, state, exit_status):
        self.path, self.line, self.daemon = path, line, daemon
        self.state, self.exit_status = state, exit_status

    def __str__(self):
        return f"{self.path}: {self.line.strip()}"


def examples(source):
    found = []
    for path in documents(source):
        daemon = None
        for block in blocks_of(path):
            for line in block:
                comment = STATE_COMMENT.search(line)
                try:
                    argv = words(line.split(" #", 1)[0])
                except ValueError:
                    argv = None
                if argv and program_index(argv, "zun3-fake-daemon") is not None:
                    daemon = argv
                elif comment and "check_zun3" in line:
                    status = comment.group(2)
                    found.append(Example(path.relative_to(source), line, daemon,
                                         comment.group(1), None if status is None else int(status)))
    return found


def make_certificates(source, folder):
    """Runs the certificate recipe of docs/rehearsal.md in `folder`."""
    for block in markdown_blocks((source / "docs" / "rehearsal.md").read_text(encoding="utf-8")):
        script = "\n".join(block)
        if "openssl req -x509" in script:
            script = script.replace(RECIPE_FOLDER, str(folder)).replace("sudo ", "")
            run = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=folder,
                                 capture_output=True, text=True, timeout=60)
            if run.returncode != 0:
                sys.exit(f"the certificate recipe of docs/rehearsal.md failed: {run.stderr}")
            return
    sys.exit("docs/rehearsal.md has no certificate recipe (a block running `openssl req -x509`)")


def option_value(argv, long_name, short_name=None):
    """The value of an option and where it is in argv, or (None, None)."""
    for index, word in enumerate(argv):
        if word == long_name or (short_name and word == short_name):
            if index + 1 < len(argv):
                return argv[index + 1], index + 1
        if word.startswith(long_name + "="):
            return word[len(long_name) + 1:], index
    return None, None


class Failed(Exception):
    pass


def start_daemon(daemon_argv, fake_daemon, folder):
    """Starts the example's daemon on a free port; returns the process, its URL and its port."""
    argv = [fake_daemon] + daemon_argv[program_index(daemon_argv, "zun3-fake-daemon") + 1:]
    port, index = option_value(argv, "--port")
    if index is None:
        raise Failed("its zun3-fake-daemon line names no --port for the example's URL")
    argv[index] = "0" if argv[index] == port else "--port=0"
    argv += ["--lifetime", DAEMON_LIFETIME]
    process = subprocess.Popen(argv, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    line = process.stdout.readline()
    if not line.startswith("listening on "):
        process.kill()
        raise Failed(f"the fake daemon did not start: {process.communicate()[1].strip()}")
    url = line.split()[-1]
    return process, url, port


def run_example(example, check_zun3, fake_daemon, folder):
    if example.daemon is None:
        raise Failed("no zun3-fake-daemon line before it")
    try:
        argv = words(example.line.split(" #", 1)[0])
    except ValueError as error:
        raise Failed(f"its command line does not parse: {error}")
    at = program_index(argv, "check_zun3")
    if at is None:
        raise Failed("check_zun3 is not the program it runs")
    # Only what the example names is trusted; no proxy takes loopback.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("SSL_CERT_FILE", "SSL_CERT_DIR")}
    environment.update(no_proxy="*", NO_PROXY="*")
    for assignment in argv[:at]:
        name, equals, value = assignment.partition("=")
        if not equals:
            raise Failed(f"'{assignment}' before check_zun3 is no variable assignment")
        environment[name] = value
    arguments = argv[at + 1:]
    process, daemon_url, doc_port = start_daemon(example.daemon, fake_daemon, folder)
    try:
        real_port = daemon_url.rsplit(":", 1)[1]
        url, index = option_value(arguments, "--url", "-u")
        if index is None:
            if doc_port != "9095":
                raise Failed(f"no -u, and the daemon listens on port {doc_port}, not 9095")
            arguments += ["-u", daemon_url]
        else:
            match = re.fullmatch(r"(https?://)([^/]+):" + re.escape(doc_port) + r"(/.*)?", url)
            if not match or match.group(2) not in LOOPBACK_HOSTS:
                raise Failed(f"its URL {url} is not the daemon's loopback port {doc_port}")
            if match.group(1) != daemon_url.split("//")[0] + "//":
                raise Failed(f"its URL {url} is not of the scheme the daemon serves ({daemon_url})")
            rewritten = match.group(1) + match.group(2) + ":" + real_port + (match.group(3) or "")
            arguments[index] = (rewritten if arguments[index] == url
                                else arguments[index].replace(url, rewritten))
        run = subprocess.run([check_zun3] + arguments, cwd=folder, env=environment,
                             capture_output=True, text=True, timeout=CHECK_SECONDS)
    finally:
        process.kill()
        process.wait()
    first_line = run.stdout.split("\n", 1)[0]
    expected = STATES[example.state]
    if example.exit_status is not None and example.exit_status != expected:
        raise Failed(f"its comment says {example.state} and exit {example.exit_status}")
    if run.returncode != expected or not first_line.startswith(f"ZUN3 {example.state} "):
        raise Failed(f"ended with exit {run.returncode}: {first_line}")
    return first_line


def main():
    source = Path(sys.argv[1])
    check_zun3, fake_daemon = (os.path.abspath(program) for program in sys.argv[2:4])
    found = examples(source)
    if not found:
        sys.exit("no check_zun3 example with a state comment in the documents")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        make_certificates(source, Path(folder))
        for example in found:
            try:
                line = run_example(example, check_zun3, fake_daemon, folder)
                print(f"ok   {example}\n       {line[:120]}")
            except (Failed, subprocess.TimeoutExpired) as failure:
                failures += 1
                print(f"FAIL {example}\n       {failure}")
    if failures:
        sys.exit(f"{failures} of {len(found)} examples failed")
    print(f"{len(found)} examples end in the state their comment names")


if __name__ == "__main__":
    main()

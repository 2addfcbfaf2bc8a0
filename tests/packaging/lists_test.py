#!/usr/bin/python3
"""The lists and counts outside the code, against what the writer writes.

The writer's file, written by the built writer against the fake daemon on
loopback, names every probe cause, endpoint and check, in the order of the
tables in the code. Against it:
  - the mixin's cause list and the generated dashboard's cause mapping and
    cause query;
  - the causes listed in zun3-doctor-textfile(1) and in the documents;
  - every count in words of the checks ("nine checks", "9/9 checks"), the
    endpoints ("four endpoints", "four probes") and the causes ("ten
    causes", "ten series for each endpoint") in the manual pages, the
    documents and the programs' --help;
and the fake daemon's scenarios in the bash, zsh and fish completions
against zun3-fake-daemon --help.

usage: lists_test.py SOURCE_DIR DOCTOR TEXTFILE PLUGIN FAKE_DAEMON
"""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile

NUMBERS = {
    "zero": 0, "one": 1, "two": 2, "three": 3, "four": 4, "five": 5, "six": 6,
    "seven": 7, "eight": 8, "nine": 9, "ten": 10, "eleven": 11, "twelve": 12,
    "thirteen": 13, "fourteen": 14, "fifteen": 15, "sixteen": 16,
    "seventeen": 17, "eighteen": 18, "nineteen": 19, "twenty": 20,
}
# A count in words, capitalised at a sentence's start, or in digits (not the
# end of a version such as 1.2.0).
NUMBER = r"(%s|(?<![.\d])\d+)" % "|".join(list(NUMBERS) + [w.capitalize() for w in NUMBERS])

# (name, the phrase, which list's size its count must be). A phrase that
# counts a part of a list ("their three checks", "the five answer checks")
# is not one of these.
COUNT_PHRASES = [
    ("NChecks", r"(?<!their )\b%s checks\b" % NUMBER, "checks"),
    ("NOutOfAllChecks", r"\b\d+/(\d+) checks\b", "checks"),
    ("NEndpoints", r"\b%s endpoints\b" % NUMBER, "endpoints"),
    ("NEndpointChecks", r"\b%s endpoint checks\b" % NUMBER, "endpoints"),
    ("NProbes", r"\b%s probes\b" % NUMBER, "endpoints"),
    ("NCauses", r"\b%s causes\b" % NUMBER, "causes"),
    ("NReasons", r"\b%s reasons\b" % NUMBER, "causes"),
    ("NSeriesForEachEndpointOneForEachReason",
     r"\b%s series for each endpoint[^.]{0,40}?one for each reason\b" % NUMBER, "causes"),
]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def count_of(word):
    word = word.lower()
    return NUMBERS[word] if word in NUMBERS else int(word)


def writer_file(textfile, fake_daemon):
    """The writer's file for a healthy fake daemon on a free loopback port."""
    daemon = subprocess.Popen(
        [fake_daemon, "--scenario", "healthy", "--port", "0", "--lifetime", "60"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        line = daemon.stdout.readline()
        match = re.match(r"listening on (\S+)", line)
        if not match:
            raise SystemExit("the fake daemon did not start: %r" % line)
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "zun3_doctor.prom")
            subprocess.run([textfile, "--base-url", match.group(1), "--deadline", "20",
                            "--output", output], check=True, timeout=30)
            with open(output, encoding="utf-8") as f:
                return f.read()
    finally:
        daemon.kill()
        daemon.wait(timeout=10)


def in_order(values):
    seen = []
    for value in values:
        if value not in seen:
            seen.append(value)
    return seen


def lists_of(prom):
    checks = in_order(re.findall(r'^zun3_doctor_check_state\{[^}]*check="([^"]+)"', prom, re.M))
    endpoints = in_order(
        re.findall(r'^zun3_doctor_probe_failure_reason\{[^}]*endpoint="([^"]+)"', prom, re.M))
    causes = in_order(
        re.findall(r'^zun3_doctor_probe_failure_reason\{[^}]*reason="([^"]+)"', prom, re.M))
    return {"checks": checks, "endpoints": endpoints, "causes": causes}


def expect_list(what, found, expected, source="the writer writes"):
    if found != expected:
        fail("%s: %s, where %s %s" % (what, found, source, expected))


def check_mixin(source, causes):
    fleet = os.path.join(source, "packaging/mixin/dashboards/fleet.libsonnet")
    with open(fleet, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"local reasons = \[([^\]]*)\];", text)
    if not match:
        fail("%s: no list of causes (local reasons = [...])" % fleet)
    else:
        expect_list(fleet + ": its causes", re.findall(r"'([^']*)'", match.group(1)), causes)

    for dashboard in sorted(glob.glob(os.path.join(source, "packaging/grafana/*.json"))):
        with open(dashboard, encoding="utf-8") as f:
            panels = json.load(f)["panels"]
        mapped = []
        queried = []
        for panel in panels:
            for mapping in panel.get("fieldConfig", {}).get("defaults", {}).get("mappings", []):
                options = mapping.get("options", {})
                texts = {int(k): v.get("text") for k, v in options.items()
                         if k.isdigit() and isinstance(v, dict)}
                if "connect" in texts.values():
                    mapped.append(sorted(texts.items()))
            for target in panel.get("targets", []):
                pairs = re.findall(
                    r'zun3_doctor_probe_failure_reason\{[^}]*reason="([^"]+)"\} == 1\) \* (\d+)',
                    target.get("expr", ""))
                if pairs:
                    queried.append(sorted(((int(i), name) for name, i in pairs)))
        if not mapped or not queried:
            fail("%s: no cause mapping or no cause query" % dashboard)
        for found in mapped:
            expect_list(dashboard + ": its cause mapping, each cause at its index", found,
                        list(enumerate(causes)))
        for found in queried:
            expect_list(dashboard + ": its cause query, each cause at its index", found,
                        list(enumerate(causes)))


def roff_text(path):
    """A manual page's words, its macros and escapes left out, on one line."""
    words = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith('.\\"'):
                continue
            if line.startswith("."):
                line = line.split(None, 1)[1] if " " in line.strip() else ""
            line = re.sub(r"\\f[BIRP]|\\\(..|\\&|\\", " ", line)
            words.append(line)
    return " ".join(" ".join(words).split())


def check_man_causes(source, causes):
    page = os.path.join(source, "man/zun3-doctor-textfile.1")
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(".B zun3_doctor_probe_failure_reason")
    listed = []
    for line in lines[start + 1:]:
        if line.startswith(".TP"):
            break
        match = re.fullmatch(r"\.B ([a-z_]+)", line)
        if match:
            listed.append(match.group(1))
    expect_list(page + ": zun3_doctor_probe_failure_reason's causes", listed, causes)


def check_doc_causes(documents, causes):
    found_one = False
    for document in documents:
        with open(document, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if "zun3_doctor_probe_failure_reason" not in line:
                    continue
                for run in re.findall(r"`[a-z_]+`(?:(?:, | or | and )`[a-z_]+`)+", line):
                    names = re.findall(r"`([a-z_]+)`", run)
                    if "connect" in names:
                        found_one = True
                        expect_list("%s:%d: its causes" % (document, number), names, causes)
    if not found_one:
        fail("no document lists the causes of zun3_doctor_probe_failure_reason")


def check_counts(texts, sizes):
    read = {name: 0 for name, _, _ in COUNT_PHRASES}
    for where, text in texts:
        for name, phrase, which in COUNT_PHRASES:
            for match in re.finditer(phrase, text):
                read[name] += 1
                if count_of(match.group(1)) != sizes[which]:
                    fail("%s: \"%s\" (%s), where the writer writes %d %s"
                         % (where, match.group(0), name, sizes[which], which))
    print("counts read: " + ", ".join("%s %d" % item for item in read.items()))


def scenarios_of_help(fake_daemon):
    help_text = subprocess.run([fake_daemon, "--help"], check=True, capture_output=True,
                               text=True).stdout
    section = help_text.split("\nscenarios:\n", 1)[1]
    return re.findall(r"^  ([a-z0-9-]+)  ", section, re.M)


def check_completion_scenarios(source, scenarios):
    patterns = {
        "zun3-fake-daemon.bash": r"compgen -W '([^']*)'",
        "_zun3-fake-daemon": r"--scenario=\[[^\]]*\]:scenario:\(([^)]*)\)",
        "zun3-fake-daemon.fish": r"-l scenario .*-a '([^']*)'",
    }
    for name, pattern in patterns.items():
        path = os.path.join(source, "completion", name)
        with open(path, encoding="utf-8") as f:
            match = re.search(pattern, f.read())
        if not match:
            fail("%s: no list of scenarios" % path)
            continue
        expect_list(path + ": its scenarios", match.group(1).split(), scenarios,
                    "zun3-fake-daemon --help lists")


def main():
    source, doctor, textfile, plugin, fake_daemon = sys.argv[1:6]
    lists = lists_of(writer_file(textfile, fake_daemon))
    for which, found in lists.items():
        if len(found) < 2:
            raise SystemExit("the writer's file names no %s: %s" % (which, found))
        print("the writer writes %d %s: %s" % (len(found), which, " ".join(found)))
    sizes = {which: len(found) for which, found in lists.items()}

    check_mixin(source, lists["causes"])
    check_man_causes(source, lists["causes"])
    documents = sorted(glob.glob(os.path.join(source, "docs/*.md"))) + [
        os.path.join(source, "README.md")]
    check_doc_causes(documents, lists["causes"])

    texts = [(page, roff_text(page)) for page in sorted(glob.glob(os.path.join(source, "man/*.1")))]
    for document in documents:
        with open(document, encoding="utf-8") as f:
            texts.append((document, " ".join(f.read().split())))
    for program in (doctor, textfile, plugin, fake_daemon):
        shown = subprocess.run([program, "--help"], check=True, capture_output=True,
                               text=True).stdout
        texts.append((os.path.basename(program) + " --help", " ".join(shown.split())))
    check_counts(texts, sizes)

    check_completion_scenarios(source, scenarios_of_help(fake_daemon))

    if failures:
        print("%d disagreement(s)" % len(failures))
        return 1
    print("every list and count agrees with the writer")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The exporter's shipped configuration and scrape examples hold together:
each Prometheus example, with the shipped targets file, passes promtool
check config (which relabels every target and refuses one left without the
exporter's address); their job names are the ones the mixin's selectors
read; the sharded job relabels as the single one does, every shard the
hashmod gives going to one exporter and each exporter's own job listed; the
Operator's ScrapeConfig says what the Prometheus job says; and
/etc/zun3-doctor/exporter.yml allows loopback alone.

usage: exporter_examples_test.py SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import yaml

source = sys.argv[1]
packaging = os.path.join(source, "packaging")
problems = []


def fail(message):
    problems.append(message)
    print("FAIL:", message)


def load(name):
    return list(yaml.safe_load_all(open(os.path.join(packaging, name))))


def snake(name):
    return re.sub(r"[A-Z]", lambda m: "_" + m.group(0).lower(), name)


def snake_keys(rule):
    return {snake(k): v for k, v in rule.items()}


config = open(os.path.join(packaging, "mixin", "config.libsonnet")).read()
selectors = {name: re.search(name + r""":\s*'job="([^"]+)"'""", config).group(1)
             for name in ("exporterSelector", "exporterSelfSelector")}
probe_job, self_job = selectors["exporterSelector"], selectors["exporterSelfSelector"]

tmp = tempfile.mkdtemp(prefix="zun3-exporter-examples-")
try:
    targets = os.path.join(tmp, "zun3-targets")
    os.makedirs(targets)
    shutil.copy(os.path.join(packaging, "zun3-doctor-exporter.targets.yml"), os.path.join(targets, "fleet.yml"))
    jobs = {}
    for name in ("zun3-doctor-exporter.prometheus.yml", "zun3-doctor-exporter.shards.prometheus.yml"):
        text = open(os.path.join(packaging, name)).read().replace("/etc/prometheus/zun3-targets", targets)
        path = os.path.join(tmp, name)
        with open(path, "w") as f:
            f.write(text)
        done = subprocess.run(["promtool", "check", "config", path], capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            fail(f"promtool check config {name}: {done.stdout}{done.stderr}")
        jobs[name] = {j["job_name"]: j for j in yaml.safe_load(text)["scrape_configs"]}
        if sorted(jobs[name]) != sorted([probe_job, self_job]):
            fail(f"{name} has the jobs {sorted(jobs[name])}, not the mixin's {probe_job} and {self_job}")

    single = jobs["zun3-doctor-exporter.prometheus.yml"][probe_job]
    address = single["relabel_configs"][-1]
    if address.get("target_label") != "__address__" or "source_labels" in address:
        fail(f"the single job's last rule does not send the scrape to the exporter: {address}")
    if jobs["zun3-doctor-exporter.prometheus.yml"][self_job]["static_configs"] != [{"targets": [address["replacement"]]}]:
        fail("the exporter's own job is not at the address its probes go to")
    for key in ("metrics_path", "params", "scrape_interval", "scrape_timeout"):
        if single.get(key) is None:
            fail(f"the single job has no {key}")

    # The shards: the single job's rules, then the hashmod and a rule a shard.
    sharded = jobs["zun3-doctor-exporter.shards.prometheus.yml"][probe_job]
    rules = sharded["relabel_configs"]
    common = len(single["relabel_configs"]) - 1
    if rules[:common] != single["relabel_configs"][:common]:
        fail("the sharded job does not relabel the target, instance and module as the single job does")
    hashmod = [r for r in rules if r.get("action") == "hashmod"]
    if len(hashmod) != 1 or hashmod[0]["source_labels"] != ["__param_target"]:
        fail(f"the sharded job does not hash the target once: {hashmod}")
    else:
        shard_label, modulus = hashmod[0]["target_label"], hashmod[0]["modulus"]
        shards = {r["regex"]: r["replacement"] for r in rules
                  if r.get("source_labels") == [shard_label] and r.get("target_label") == "__address__"}
        if sorted(shards) != [str(n) for n in range(modulus)] or len(set(shards.values())) != modulus:
            fail(f"the {modulus} shards do not each go to an exporter of their own: {shards}")
        listed = jobs["zun3-doctor-exporter.shards.prometheus.yml"][self_job]["static_configs"][0]["targets"]
        if sorted(listed) != sorted(shards.values()):
            fail(f"the exporters' own job lists {listed}, not the shards' exporters {sorted(shards.values())}")
    for key in ("metrics_path", "params", "scrape_interval", "scrape_timeout", "file_sd_configs"):
        if sharded.get(key) != single.get(key):
            fail(f"the sharded job's {key} is not the single job's")

    # The Operator's resources: the same probe job, the same own job.
    def body_of(resource):
        """A resource's body: its one member besides apiVersion, kind and metadata."""
        return next(v for k, v in resource.items() if k not in ("apiVersion", "kind", "metadata"))

    resources = {r["metadata"]["name"]: r for r in load("zun3-doctor-exporter.scrapeconfig.yml")}
    if sorted(resources) != sorted([probe_job, self_job]) or any(
            r["apiVersion"] != "monitoring.coreos.com/v1alpha1" or r["kind"] != "ScrapeConfig" for r in resources.values()):
        fail(f"the ScrapeConfig example holds {sorted(resources)}")
    else:
        probes = body_of(resources[probe_job])
        for key, plain in (("metricsPath", "metrics_path"), ("params", "params"), ("scrapeInterval", "scrape_interval"),
                           ("scrapeTimeout", "scrape_timeout")):
            if probes.get(key) != single.get(plain):
                fail(f"the ScrapeConfig's {key} is {probes.get(key)}, the job's {plain} {single.get(plain)}")
        relabelings = [snake_keys(r) for r in probes["relabelings"]]
        if relabelings[:common] != single["relabel_configs"][:common]:
            fail(f"the ScrapeConfig relabels otherwise than the job: {relabelings}")
        if relabelings[common].get("target_label") != "__address__" or \
                {"target_label": "job", "replacement": probe_job} not in relabelings:
            fail(f"the ScrapeConfig does not send the scrapes to the exporter as the job {probe_job}: {relabelings}")
        own = [snake_keys(r) for r in body_of(resources[self_job])["relabelings"]]
        if own != [{"target_label": "job", "replacement": self_job}] or \
                body_of(resources[self_job])["staticConfigs"] != [{"targets": [relabelings[common]["replacement"]]}]:
            fail("the exporter's own ScrapeConfig is not its job at the address its probes go to")

    # The configuration as installed: loopback alone, with the default module.
    installed = load("exporter.yml")[0]
    if installed.get("targets") != {"networks": ["127.0.0.0/8", "::1/128"]}:
        fail(f"exporter.yml allows {installed.get('targets')}, not loopback alone")
    if "default" not in installed.get("modules", {}):
        fail("exporter.yml has no default module")
finally:
    shutil.rmtree(tmp, ignore_errors=True)
if problems:
    print(f"{len(problems)} problem(s)")
    sys.exit(1)
print(f"the exporter's examples hold together: jobs {probe_job} and {self_job}")

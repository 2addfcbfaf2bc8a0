#!/usr/bin/env bash
# The Alertmanager example is a configuration Alertmanager accepts, routes
# one group per alert, host and daemon, names only alerts of the shipped
# rules as its sources, and loses nothing: a real Alertmanager on loopback
# mutes only the alerts of one's own that ask for it, and for every shipped
# alert it notified a webhook of, it notifies the webhook of its resolve too,
# through the certificate's and the daemon's sequences of the rules. The
# same sequence through an inhibition that mutes ZUN3CertificateExpiresSoon,
# as the example once did, loses that resolve: the fault this guards against.
# usage: inhibit_rules_test.sh AMTOOL INHIBIT_FILE RULES_FILE ALERTMANAGER
set -uo pipefail
amtool=$1 inhibit=$2 rules=$3 alertmanager=$4
here=$(cd "$(dirname "$0")" && pwd)
problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

out=$("$amtool" check-config "$inhibit" 2>&1) || fail "amtool check-config: $out"
grep -q ' - 2 inhibit rules$' <<<"$out" || fail "amtool found other than 2 inhibit rules: $out"

# The example's route, its sources and the rules' alerts, read as YAML.
facts=$(/usr/bin/python3 - "$inhibit" "$rules" <<'PY'
import sys, yaml
config, rules = (yaml.safe_load(open(p)) for p in sys.argv[1:3])
print("group_by", " ".join(config["route"]["group_by"]))
for rule in config["inhibit_rules"]:
    for m in rule["source_matchers"]:
        print("source", m.replace(" ", ""))
for group in rules["groups"]:
    for rule in group["rules"]:
        if "alert" in rule:
            print("alert", rule["alert"])
PY
) || fail "cannot read $inhibit or $rules as YAML"
[[ $(sed -n 's/^group_by //p' <<<"$facts") == "alertname instance base_url" ]] ||
  fail "the route does not group by alertname, instance and base_url: $facts"
mapfile -t sources < <(sed -n 's/^source alertname=//p' <<<"$facts")
((${#sources[@]} == 2)) || fail "expected two source alerts, found: ${sources[*]}"
for alert in "${sources[@]}"; do
  grep -qx "alert $alert" <<<"$facts" || fail "source alert $alert is not in $rules"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zun3-inhibit-XXXXXX")
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$tmp"' EXIT
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# start_alertmanager CONFIG NAME: Alertmanager on a free loopback port with
# no cluster, exiting by itself within 90 s; sets am (its amtool argument)
# and am_url.
start_alertmanager() {
  local port
  port=$(free_port)
  timeout 90 "$alertmanager" --config.file="$1" --storage.path="$tmp/$2-data" \
    --web.listen-address="127.0.0.1:$port" --cluster.listen-address= >"$tmp/$2.log" 2>&1 &
  pids+=($!)
  am_url=http://127.0.0.1:$port
  am=(--alertmanager.url="$am_url")
  for _ in $(seq 100); do
    "$amtool" "${am[@]}" config show >/dev/null 2>&1 && return
    sleep 0.1
  done
  fail "Alertmanager did not start: $(tail -n 3 "$tmp/$2.log")"
}

# Which alerts the example mutes: "ALERTNAME INSTANCE BASE_URL INHIBIT STATE",
# each alert sent, and whether it is muted (suppressed) or not (active) once
# all are in. None of the shipped alerts is muted; an alert of one's own
# labelled zun3_inhibit="true" is, while its daemon is down or refused.
start_alertmanager "$inhibit" mute
cases=(
  "ZUN3DaemonDown h1:9100 http://a:9095 - active"
  "ZUN3CheckFailing h1:9100 http://a:9095 - active"
  "ZUN3ProbeSlow h1:9100 http://a:9095 - active"
  "ZUN3CertificateExpiresSoon h1:9100 http://a:9095 - active"
  "ZUN3DoctorTextfileStale h1:9100 http://a:9095 - active"
  "ClientsFailing h1:9100 http://a:9095 true suppressed"
  "ClientsFailing h1:9100 http://b:9095 true active"
  "ClientsFailing h2:9100 http://a:9095 true active"
  "BacklogHigh h1:9100 http://a:9095 - active"
  "ZUN3CertificateInvalid h3:9100 https://c:9443 - active"
  "ZUN3CheckFailing h3:9100 https://c:9443 - active"
  "ZUN3CertificateExpiresSoon h3:9100 https://c:9443 - active"
  "ClientsFailing h3:9100 https://c:9443 true suppressed"
)
for c in "${cases[@]}"; do
  read -r name instance url inhibit_label _ <<<"$c"
  extra=()
  [[ $inhibit_label == - ]] || extra=("zun3_inhibit=$inhibit_label")
  "$amtool" "${am[@]}" alert add "$name" "instance=$instance" "base_url=$url" "${extra[@]}" >/dev/null ||
    fail "amtool alert add $name: Alertmanager did not take it ($(tail -n 3 "$tmp/mute.log"))"
done
states=$("$amtool" "${am[@]}" alert query --active --inhibited -o json | python3 -c '
import json, sys
for a in json.load(sys.stdin):
    l = a["labels"]
    print(l["alertname"], l["instance"], l["base_url"], l.get("zun3_inhibit", "-"), a["status"]["state"])')
for c in "${cases[@]}"; do
  grep -qxF -- "$c" <<<"$states" || fail "expected '$c', Alertmanager has:
$states"
done

# notified_config EXAMPLE OUT: the example with its pager a webhook on
# loopback and the group timings of a second, so that the sequences below
# take seconds.
receiver_log=$tmp/webhook.log
: >"$receiver_log"
python3 "$here/webhook_receiver.py" "$receiver_log" 90 >"$tmp/webhook.port" &
pids+=($!)
for _ in $(seq 100); do
  [[ -s $tmp/webhook.port ]] && break
  sleep 0.05
done
webhook=http://127.0.0.1:$(cat "$tmp/webhook.port")/
notified_config() {
  /usr/bin/python3 - "$1" "$2" "$webhook" <<'PY'
import sys, yaml
config = yaml.safe_load(open(sys.argv[1]))
config["route"].update(group_wait="1s", group_interval="1s")
for receiver in config["receivers"]:
    if receiver["name"] == config["route"]["receiver"]:
        receiver["webhook_configs"] = [{"url": sys.argv[3]}]
yaml.safe_dump(config, open(sys.argv[2], "w"))
PY
}

# send NAME INSTANCE BASE_URL firing|resolved: the alert as Prometheus sends
# it, a resolved one ending now.
send() {
  python3 - "$am_url" "$@" <<'PY' || fail "Alertmanager refused $2 $5"
import datetime, json, sys, urllib.request
url, name, instance, base_url, state = sys.argv[1:6]
now = datetime.datetime.now(datetime.timezone.utc)
ends = now if state == "resolved" else now + datetime.timedelta(hours=1)
alert = {"labels": {"alertname": name, "instance": instance, "base_url": base_url},
         "startsAt": (now - datetime.timedelta(minutes=5)).isoformat(),
         "endsAt": ends.isoformat()}
request = urllib.request.Request(url + "/api/v2/alerts", json.dumps([alert]).encode(),
                                 {"Content-Type": "application/json"})
urllib.request.urlopen(request, timeout=5).read()
PY
}
# notified NAME STATUS SECONDS: whether the webhook got that notification
# within SECONDS.
notified() {
  local tries=$(($3 * 10))
  for _ in $(seq "$tries"); do
    grep -qxF "$1 $2" "$receiver_log" && return 0
    sleep 0.1
  done
  return 1
}
# sequence EXPECT_LOST STEP...: each step "NAME INSTANCE BASE_URL STATE" sent
# in turn and waited for at the webhook (4 s); the step EXPECT_LOST names
# ("NAME STATE") must not arrive, neither in its 4 s nor once the last step
# is in.
sequence() {
  local lost=$1 step name instance url state
  shift
  for step in "$@"; do
    read -r name instance url state <<<"$step"
    send "$name" "$instance" "$url" "$state"
    if [[ "$name $state" == "$lost" ]]; then
      ! notified "$name" "$state" 4 || fail "the webhook got '$lost' through an inhibition that mutes it"
    else
      notified "$name" "$state" 4 || fail "no $state notification of $name at the webhook after '$step'; it has:
$(cat "$receiver_log")"
    fi
  done
  if [[ -n $lost ]] && notified "${lost% *}" "${lost#* }" 4; then
    fail "the webhook got '$lost' once the inhibition had ended"
  fi
}

notified_config "$inhibit" "$tmp/notified.yml"
start_alertmanager "$tmp/notified.yml" notified
# A certificate that warns, then expires, then is replaced by a good one:
# the order most likely to lose a resolve, the refusal firing before the
# warning resolves.
sequence "" \
  "ZUN3CertificateExpiresSoon h1:9100 https://a:9443 firing" \
  "ZUN3CertificateInvalid h1:9100 https://a:9443 firing" \
  "ZUN3CertificateExpiresSoon h1:9100 https://a:9443 resolved" \
  "ZUN3CertificateInvalid h1:9100 https://a:9443 resolved"
# An endpoint failing, then the daemon down: the rules resolve the endpoint's
# alert as the daemon's fires.
sequence "" \
  "ZUN3CheckFailing h2:9100 http://b:9095 firing" \
  "ZUN3DaemonDown h2:9100 http://b:9095 firing" \
  "ZUN3CheckFailing h2:9100 http://b:9095 resolved" \
  "ZUN3DaemonDown h2:9100 http://b:9095 resolved"

# The same certificate sequence through an inhibition that also mutes
# ZUN3CertificateExpiresSoon: its resolve is lost.
/usr/bin/python3 - "$inhibit" "$tmp/muting.yml" <<'PY'
import sys, yaml
config = yaml.safe_load(open(sys.argv[1]))
for rule in config["inhibit_rules"]:
    rule["target_matchers"] = ['alertname =~ "ZUN3Certificate(ExpiresSoon)"']
yaml.safe_dump(config, open(sys.argv[2], "w"))
PY
notified_config "$tmp/muting.yml" "$tmp/muting-notified.yml"
: >"$receiver_log"
start_alertmanager "$tmp/muting-notified.yml" muting
sequence "ZUN3CertificateExpiresSoon resolved" \
  "ZUN3CertificateExpiresSoon h1:9100 https://a:9443 firing" \
  "ZUN3CertificateInvalid h1:9100 https://a:9443 firing" \
  "ZUN3CertificateExpiresSoon h1:9100 https://a:9443 resolved" \
  "ZUN3CertificateInvalid h1:9100 https://a:9443 resolved"

if ((problems)); then
  echo "$problems problem(s)" >&2
  exit 1
fi
echo "the Alertmanager example is valid, mutes what it should of ${#cases[@]} alerts, and every notified alert's resolve reached the webhook"

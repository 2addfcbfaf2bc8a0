#!/usr/bin/env bash
# The shipped monitor configuration through the monitors' own checks:
# Debian's Nagios 4 (`nagios4 -v`) on a configuration that reads the command
# definitions of packaging/zun3.cfg, and Icinga 2 (`icinga2 daemon -C`) on one
# that includes the CheckCommand of packaging/zun3.conf, each with services
# that use every command and variable as the manual page and docs/monitoring.md do.
# Each configuration is also checked without the shipped file, which must
# fail: the services need what it defines. The fleet examples
# (packaging/zun3-fleet.cfg and .conf) give every host of a group, or every
# host that names its URL, the service, with intervals that reach HARD
# within five minutes. nagios4_stock reads the Nagios examples an operator
# copies (the code blocks of docs/monitoring.md, check_zun3(1)'s EXAMPLES,
# the host in packaging/zun3-fleet.cfg's comment) beside Debian's own stock
# objects as the packages ship them: the object files of
# /etc/nagios4/nagios.cfg and the commands of /etc/nagios-plugins/config.
# Exits 77 (skipped) when the monitor, or a stock file as its package ships
# it, is not there.
#
# usage: monitor_config_test.sh nagios4|nagios4_stock|icinga2 SOURCE_DIR
set -uo pipefail
monitor=$1 source_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Run as root, Nagios reads its configuration as the nagios user, who may
# not reach the checkout (cloned in a mode-0700 home, say): what a monitor
# reads is copied into $tmp, made readable to all.
chmod 755 "$tmp"
install -m 644 "$source_dir/packaging/zun3.cfg" "$source_dir/packaging/zun3.conf" \
  "$source_dir/packaging/zun3-fleet.cfg" "$source_dir/packaging/zun3-fleet.conf" "$tmp/"
fail() { echo "FAIL: $*"; exit 1; }

nagios_check() {
  local program
  program=$(command -v nagios4) || { echo "nagios4 is not installed (Debian package nagios4-core): skipped"; exit 77; }
  cat >"$tmp/objects.cfg" <<'CFG'
define timeperiod {
  timeperiod_name  always
  alias            Always
  monday           00:00-24:00
}
define contact {
  contact_name                   operator
  host_notifications_enabled     0
  service_notifications_enabled  0
  host_notification_period       always
  service_notification_period    always
  host_notification_options      n
  service_notification_options   n
  host_notification_commands     check_zun3
  service_notification_commands  check_zun3
}
define host {
  host_name              zun3-host
  address                127.0.0.1
  max_check_attempts     1
  check_period           always
  contacts               operator
  notification_interval  0
  notification_period    always
}
define service {
  name                   zun3-service
  register               0
  host_name              zun3-host
  max_check_attempts     1
  check_interval         1
  retry_interval         1
  check_period           always
  contacts               operator
  notification_interval  0
  notification_period    always
}
define service {
  use                    zun3-service
  service_description    ZUN-3 daemon
  check_command          check_zun3
}
define service {
  use                    zun3-service
  service_description    ZUN-3 daemon over https
  check_command          check_zun3_url!https://zun3.example.internal:9443!-t 5:UNKNOWN -C 14,7 --ca-cert /etc/zun3/ca.pem
}
CFG
  # run_nagios WITH_SHIPPED: nagios4 -v on the configuration, its output in $tmp/out
  run_nagios() {
    {
      echo "cfg_file=$tmp/objects.cfg"
      [[ $1 == yes ]] && echo "cfg_file=$tmp/zun3.cfg"
      echo "illegal_macro_output_chars=\`~\$&|'\"<>"
    } >"$tmp/nagios.cfg"
    "$program" -v "$tmp/nagios.cfg" >"$tmp/out" 2>&1
  }
  run_nagios yes || fail "nagios4 -v refused the shipped commands:
$(cat "$tmp/out")"
  grep -q '^Total Warnings: 0$' "$tmp/out" || fail "nagios4 -v warned:
$(cat "$tmp/out")"
  grep -q 'Checked 2 commands\.' "$tmp/out" || fail "nagios4 -v did not read two commands:
$(cat "$tmp/out")"
  run_nagios no && fail "nagios4 -v accepted the services without the shipped commands"
  grep -q "check_zun3" "$tmp/out" || fail "nagios4 -v failed for another reason:
$(cat "$tmp/out")"
  echo "nagios4 -v: the shipped commands check_zun3 and check_zun3_url are accepted"

  # The fleet example: its service on each host of its group, and only
  # there, with Debian's 24x7 and admins standing in.
  cat >"$tmp/fleet-objects.cfg" <<'CFG'
define timeperiod {
  timeperiod_name  24x7
  alias            24 Hours A Day, 7 Days A Week
  monday           00:00-24:00
}
define contact {
  contact_name                   root
  host_notifications_enabled     0
  service_notifications_enabled  0
  host_notification_period       24x7
  service_notification_period    24x7
  host_notification_options      n
  service_notification_options   n
  host_notification_commands     check_zun3
  service_notification_commands  check_zun3
}
define contactgroup {
  contactgroup_name  admins
  alias              Nagios Administrators
  members            root
}
define host {
  name                   fleet-host
  register               0
  max_check_attempts     1
  check_period           24x7
  contact_groups         admins
  notification_interval  0
  notification_period    24x7
}
define host {
  use         fleet-host
  host_name   zun3-host-1
  address     127.0.0.1
  hostgroups  zun3-daemons
}
define host {
  use         fleet-host
  host_name   zun3-host-2
  address     127.0.0.2
  hostgroups  zun3-daemons
}
define host {
  use         fleet-host
  host_name   other-host
  address     127.0.0.3
}
CFG
  {
    echo "cfg_file=$tmp/fleet-objects.cfg"
    echo "cfg_file=$tmp/zun3.cfg"
    echo "cfg_file=$tmp/zun3-fleet.cfg"
    echo "illegal_macro_output_chars=\`~\$&|'\"<>"
  } >"$tmp/nagios.cfg"
  "$program" -v "$tmp/nagios.cfg" >"$tmp/out" 2>&1 || fail "nagios4 -v refused the fleet example:
$(cat "$tmp/out")"
  grep -q '^Total Warnings: 0$' "$tmp/out" || fail "nagios4 -v warned on the fleet example:
$(cat "$tmp/out")"
  grep -q 'Checked 2 services\.' "$tmp/out" || fail "the fleet example did not give the group's two hosts one service each:
$(cat "$tmp/out")"
  # HARD at the last attempt: the first check, then a retry per attempt left.
  hard=$(awk '$1 == "check_interval" { c = $2 } $1 == "retry_interval" { r = $2 } $1 == "max_check_attempts" { m = $2 }
    END { print c + (m - 1) * r }' "$source_dir/packaging/zun3-fleet.cfg")
  ((hard <= 5)) || fail "the fleet template reaches HARD after $hard minutes"
  echo "nagios4 -v: the fleet example checks each host of its group, HARD within $hard minutes"
}

# The stock object files Debian's nagios.cfg reads, one a line, each as its
# package ships it (the conffile's recorded checksum), and the
# configuration of the plugins' commands; none of /etc/nagios4/conf.d, where
# the examples go.
nagios_stock_files() {
  local line file sums
  [[ -d /etc/nagios-plugins/config ]] ||
    { echo "no /etc/nagios-plugins/config (Debian package monitoring-plugins-basic): skipped" >&2; return 77; }
  sums=$(dpkg-query -W -f='${Conffiles}\n' nagios4-common 2>/dev/null)
  while IFS= read -r line; do
    case $line in
      cfg_file=*) file=${line#cfg_file=} ;;
      cfg_dir=/etc/nagios4/conf.d) continue ;;
      # The package's own commands, if installed, are read from the checkout.
      cfg_dir=*) find "${line#cfg_dir=}" -name '*.cfg' ! -name zun3.cfg | LC_ALL=C sort; continue ;;
      *) continue ;;
    esac
    if [[ $file == /etc/nagios4/* ]]; then
      grep -q "^ $file $(md5sum <"$file" | cut -d' ' -f1)\$" <<<"$sums" ||
        { echo "$file is not as nagios4-common ships it: skipped" >&2; return 77; }
    fi
    echo "$file"
  done < <(grep -E '^cfg_(file|dir)=' /etc/nagios4/nagios.cfg)
}

# The Nagios examples of the documents, each in its own file under $tmp:
# the code blocks of docs/monitoring.md that define objects (one file, as
# the guide builds one configuration), those of check_zun3(1)'s EXAMPLES
# with the host they name, the host of zun3-fleet.cfg's comment.
nagios_examples() {
  awk '/^```/ { if (open) { if (block ~ /define /) printf "%s", block; block = "" } open = !open; next }
    open { block = block $0 "\n" }' "$source_dir/docs/monitoring.md" >"$tmp/example-guide.cfg"
  {
    # The host the manual page's services name.
    printf 'define host {\n  use        linux-server\n  host_name  zun3-host\n  address    127.0.0.1\n}\n'
    sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$source_dir/man/check_zun3.1" |
      awk '/^\.EX/ { open = 1; block = ""; next } /^\.EE/ { if (block ~ /define /) printf "%s", block; open = 0; next }
        open { block = block $0 "\n" }' | sed 's/\\-/-/g'
  } >"$tmp/example-manual.cfg"
  sed -n '/^#   define host {/,/^#   }/ s/^#   //p' "$source_dir/packaging/zun3-fleet.cfg" \
    >"$tmp/example-fleet-comment.cfg"
  chmod 644 "$tmp"/example-*.cfg
}

nagios_stock_check() {
  local program stock example hosts with_hosts defined
  program=$(command -v nagios4) || { echo "nagios4 is not installed (Debian package nagios4-core): skipped"; exit 77; }
  [[ -r /etc/nagios4/nagios.cfg ]] || { echo "no /etc/nagios4/nagios.cfg (Debian package nagios4-common): skipped"; exit 77; }
  stock=$(nagios_stock_files) || exit
  grep -qx /etc/nagios4/objects/templates.cfg <<<"$stock" ||
    fail "Debian's nagios.cfg does not read /etc/nagios4/objects/templates.cfg"
  # run_stock FILE...: nagios4 -v on the stock objects, the shipped
  # commands and fleet example, and FILE..., its output in $tmp/out
  run_stock() {
    {
      sed 's/^/cfg_file=/' <<<"$stock"
      echo "cfg_file=$tmp/zun3.cfg"
      echo "cfg_file=$tmp/zun3-fleet.cfg"
      (($#)) && printf 'cfg_file=%s\n' "$@"
      echo "illegal_macro_output_chars=\`~\$&|'\"<>"
    } >"$tmp/nagios.cfg"
    "$program" -v "$tmp/nagios.cfg" >"$tmp/out" 2>&1
  }
  run_stock || fail "nagios4 -v refused Debian's stock objects with the shipped files:
$(cat "$tmp/out")"
  hosts=$(sed -n 's/^\tChecked \([0-9]*\) hosts\.$/\1/p' "$tmp/out")
  nagios_examples
  for example in "$tmp"/example-*.cfg; do
    defined=$(grep -c '^define host' "$example")
    ((defined > 0)) || fail "no host in $(basename "$example"): the examples were not found"
    run_stock "$example" || fail "nagios4 -v refused $(basename "$example") on Debian's stock objects:
$(cat "$example")
$(cat "$tmp/out")"
    grep -q '^Total Warnings: 0$' "$tmp/out" || fail "nagios4 -v warned on $(basename "$example"):
$(cat "$tmp/out")"
    with_hosts=$(sed -n 's/^\tChecked \([0-9]*\) hosts\.$/\1/p' "$tmp/out")
    ((with_hosts == hosts + defined)) ||
      fail "$(basename "$example"): $with_hosts hosts checked, $hosts of the stock and $defined of the example expected"
  done
  echo "nagios4 -v: the examples of the guide, the manual page and zun3-fleet.cfg pass on Debian's stock objects"
}

icinga_check() {
  local program
  program=$(command -v icinga2) || { echo "icinga2 is not installed (Debian package icinga2-bin): skipped"; exit 77; }
  mkdir -p "$tmp/cache"
  # run_icinga WITH_SHIPPED: icinga2 daemon -C as the current user, with its
  # cache in $tmp, its output in $tmp/out
  run_icinga() {
    {
      echo 'const PluginDir = "/usr/lib/nagios/plugins"'
      [[ $1 == yes ]] && echo "include \"$tmp/zun3.conf\""
      cat <<'CONF'
object Host "zun3-host" {
  address = "127.0.0.1"
  check_command = "zun3"
}
object Service "zun3" {
  host_name = "zun3-host"
  check_command = "zun3"
}
object Service "zun3-https" {
  host_name = "zun3-host"
  check_command = "zun3"
  vars.zun3_url = "https://zun3.example.internal:9443"
  vars.zun3_timeout = "5:UNKNOWN"
  vars.zun3_warning = 1
  vars.zun3_critical = 2
  vars.zun3_certificate = "14,7"
  vars.zun3_ca_cert = "/etc/zun3/ca.pem"
}
CONF
    } >"$tmp/icinga2.conf"
    "$program" daemon -C -c "$tmp/icinga2.conf" -DRunAsUser="$(id -un)" -DRunAsGroup="$(id -gn)" \
      -DCacheDir="$tmp/cache" >"$tmp/out" 2>&1
  }
  run_icinga yes || fail "icinga2 daemon -C refused the shipped CheckCommand:
$(cat "$tmp/out")"
  grep -q "Instantiated 1 CheckCommand" "$tmp/out" || fail "icinga2 read no CheckCommand:
$(cat "$tmp/out")"
  if grep -q "warning/" "$tmp/out"; then fail "icinga2 daemon -C warned:
$(cat "$tmp/out")"; fi
  run_icinga no && fail "icinga2 daemon -C accepted the services without the shipped CheckCommand"
  grep -q "Object 'zun3' of type 'CheckCommand' does not exist" "$tmp/out" ||
    fail "icinga2 daemon -C failed for another reason:
$(cat "$tmp/out")"
  echo "icinga2 daemon -C: the shipped CheckCommand zun3 is accepted"

  # The fleet example: its service on each host that names its URL, and only
  # there.
  {
    echo 'const PluginDir = "/usr/lib/nagios/plugins"'
    echo "include \"$tmp/zun3.conf\""
    echo "include \"$tmp/zun3-fleet.conf\""
    cat <<'CONF'
object Host "zun3-host-1" {
  address = "127.0.0.1"
  check_command = "zun3"
  vars.zun3_url = "https://zun3-host-1.example.internal:9443"
  vars.zun3_certificate = "14,7"
}
object Host "zun3-host-2" {
  address = "127.0.0.2"
  check_command = "zun3"
  vars.zun3_url = "http://127.0.0.2:9095"
}
object Host "other-host" {
  address = "127.0.0.3"
  check_command = "zun3"
}
CONF
  } >"$tmp/icinga2.conf"
  "$program" daemon -C -c "$tmp/icinga2.conf" -DRunAsUser="$(id -un)" -DRunAsGroup="$(id -gn)" \
    -DCacheDir="$tmp/cache" >"$tmp/out" 2>&1 || fail "icinga2 daemon -C refused the fleet example:
$(cat "$tmp/out")"
  grep -q "Instantiated 2 Services" "$tmp/out" || fail "the fleet example did not give the two hosts with a URL one service each:
$(cat "$tmp/out")"
  if grep -q "warning/" "$tmp/out"; then fail "icinga2 daemon -C warned on the fleet example:
$(cat "$tmp/out")"; fi
  hard=$(sed -n 's/^ *check_interval = \([0-9]*\)m$/c \1/p; s/^ *retry_interval = \([0-9]*\)m$/r \1/p; s/^ *max_check_attempts = \([0-9]*\)$/m \1/p' \
    "$source_dir/packaging/zun3-fleet.conf" | awk '{ v[$1] = $2 } END { print v["c"] + (v["m"] - 1) * v["r"] }')
  ((hard <= 5)) || fail "the fleet example reaches HARD after $hard minutes"
  echo "icinga2 daemon -C: the fleet example checks each host with a URL, HARD within $hard minutes"
}

case $monitor in
  nagios4) nagios_check ;;
  nagios4_stock) nagios_stock_check ;;
  icinga2) icinga_check ;;
  *) fail "unknown monitor $monitor" ;;
esac

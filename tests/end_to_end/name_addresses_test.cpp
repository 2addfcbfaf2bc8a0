// The programs against a name with two addresses, each run in a network
// namespace of the test's own: loopback only, its /etc/hosts (mounted over
// the machine's, in a mount namespace of its own too) giving
// daemon.example.lan both, in order, port 9095 on each. An address is
//   - a black hole: a listener whose accept queue a first client has filled,
//     so the kernel drops every later SYN to it, as for a retired host left
//     in DNS or a firewalled address;
//   - refusing: nothing listens, the SYN is answered with a reset;
//   - live: a fake daemon.
// A dead first address costs a probe a share of its bound only: the second
// is reached and every check passes. With every address dead the probes time
// out as for one dead address. The doctor's --timeout, the plugin's -t and
// the writer's --deadline hold in every case.
// Where namespaces cannot be made, the cases are skipped with a message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"
#include "support/text_match.h"

namespace zun3::e2e {
namespace {

// Listens on ADDRESS:9095 with an accept queue of one, fills it with a
// connection of its own and touches READY; never accepts, for 60 s at most.
// Arguments: ADDRESS READY.
constexpr const char* kBlackHole = R"(
import socket, sys, time
family = socket.AF_INET6 if ":" in sys.argv[1] else socket.AF_INET
s = socket.socket(family, socket.SOCK_STREAM)
s.bind((sys.argv[1], 9095))
s.listen(0)
filler = socket.create_connection((sys.argv[1], 9095), timeout=5)
open(sys.argv[2], "w").close()
time.sleep(60)
)";

// Inside the namespaces: loopback up, the hosts file mounted, each address's
// server started and waited for; then the command, its wall time in
// milliseconds written to DIR/elapsed_ms; the servers ended by their ids.
// Exits 98 where the namespace has no IPv6 loopback address and one is
// asked for. Arguments: DIR FAKE_DAEMON PYTHON_CODE ADDRESSES COMMAND...,
// ADDRESSES being words KIND@ADDRESS, KIND one of hole, refuse, live.
constexpr const char* kInNamespace = R"(
set -e
dir=$1; daemon_bin=$2; code=$3; addresses=$4; shift 4
ip link set lo up
case $addresses in
  *:*) ip -6 address show dev lo | grep -q 'inet6 ::1/' || exit 98 ;;
esac
mount --bind "$dir/hosts" /etc/hosts
servers=
n=0
for entry in $addresses; do
  n=$((n + 1)); kind=${entry%%@*}; address=${entry#*@}
  case $kind in
    hole)
      python3 -c "$code" "$address" "$dir/ready$n" </dev/null >/dev/null 2>&1 &
      servers="$servers $!" ;;
    live)
      "$daemon_bin" --host "$address" --port 9095 --lifetime 60 </dev/null >"$dir/daemon$n.out" 2>&1 &
      servers="$servers $!" ;;
  esac
done
i=0
for entry in $addresses; do
  i=$((i + 1)); kind=${entry%%@*}; tries=0
  until [ "$kind" = refuse ] || [ -e "$dir/ready$i" ] ||
        grep -q "^listening on" "$dir/daemon$i.out" 2>/dev/null; do
    tries=$((tries + 1)); [ $tries -lt 200 ] || { echo "servers did not start" >&2; exit 99; }
    sleep 0.05
  done
done
set +e
start=$(date +%s%N)
"$@"
status=$?
end=$(date +%s%N)
echo $(( (end - start) / 1000000 )) >"$dir/elapsed_ms"
kill $servers 2>/dev/null
exit $status
)";

constexpr const char* kUrl = "http://daemon.example.lan:9095";

struct AddressCase {
  const char* name;
  // KIND@ADDRESS words, in the order of /etc/hosts.
  std::vector<std::string> addresses;
  const char* binary;
  std::vector<std::string> args;  // "DIR" stands for the test's folder
  double bound;                   // the seconds the program's bounds allow
  int exit_code;
  std::vector<std::string> lines;  // globs, each matching a line of the output
  const char* written;             // the file the lines are in, in DIR; nullptr: standard output
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<std::string> kBlackHoleThenLive = {"hole@127.0.0.2", "live@127.0.0.3"};
const std::vector<std::string> kBlackHoleV6ThenLiveV4 = {"hole@::1", "live@127.0.0.1"};
const std::vector<std::string> kRefusingThenLive = {"refuse@127.0.0.2", "live@127.0.0.3"};
const std::vector<std::string> kEveryAddressDead = {"hole@127.0.0.2", "hole@127.0.0.3"};

const std::vector<std::string> kDoctorArgs = {"--base-url", kUrl, "--timeout", "2"};
const std::vector<std::string> kPluginPasses = {"ZUN3 OK - 9/9 checks PASS at " +
                                                std::string(kUrl) + "*"};

std::vector<std::string> writer_args(const char* deadline) {
  return {"--base-url", kUrl,     "--timeout", "2",
          "--deadline", deadline, "--output",  "DIR/zun3.prom"};
}

std::string series(const std::string& family, const std::string& labels, const char* value) {
  return family + "{base_url=\"" + kUrl + "\"" + labels + "} " + value;
}

const std::vector<std::string> kWriterPasses = {
    series("zun3_doctor_daemon_up", "", "1"),
    series("zun3_doctor_exit_status", "", "0"),
    series("zun3_doctor_run_deadline_exceeded", "", "0"),
};

const AddressCase kAddressCases[] = {
    // Each probe connects afresh: the first address has half of its 2 s.
    {"DoctorBlackHoleThenLive", kBlackHoleThenLive, DOCTOR_BIN, kDoctorArgs, 4 * 2, 0,
     kHealthyChecks, nullptr},
    // Each probe has half of what is left of the deadline for the first
    // address, the last of them 12 / 16 s.
    {"PluginBlackHoleThenLive",
     kBlackHoleThenLive,
     PLUGIN_BIN,
     {"-u", kUrl, "-t", "12"},
     12,
     0,
     kPluginPasses,
     nullptr},
    {"WriterBlackHoleThenLive", kBlackHoleThenLive, TEXTFILE_BIN, writer_args("8"), 8, 0,
     kWriterPasses, "zun3.prom"},
    // The IPv4 address is tried 200 ms after the IPv6 one.
    {"DoctorBlackHoleV6ThenLiveV4", kBlackHoleV6ThenLiveV4, DOCTOR_BIN, kDoctorArgs, 4 * 2, 0,
     kHealthyChecks, nullptr},
    {"PluginBlackHoleV6ThenLiveV4",
     kBlackHoleV6ThenLiveV4,
     PLUGIN_BIN,
     {"-u", kUrl, "-t", "4"},
     4,
     0,
     kPluginPasses,
     nullptr},
    {"WriterBlackHoleV6ThenLiveV4", kBlackHoleV6ThenLiveV4, TEXTFILE_BIN, writer_args("4"), 4, 0,
     kWriterPasses, "zun3.prom"},
    {"DoctorRefusingThenLive", kRefusingThenLive, DOCTOR_BIN, kDoctorArgs, 4 * 2, 0, kHealthyChecks,
     nullptr},
    {"PluginRefusingThenLive",
     kRefusingThenLive,
     PLUGIN_BIN,
     {"-u", kUrl, "-t", "4"},
     4,
     0,
     kPluginPasses,
     nullptr},
    {"WriterRefusingThenLive", kRefusingThenLive, TEXTFILE_BIN, writer_args("4"), 4, 0,
     kWriterPasses, "zun3.prom"},
    {"DoctorEveryAddressDead", kEveryAddressDead, DOCTOR_BIN, kDoctorArgs, 4 * 2, 2,
     per_endpoint("  [FAIL] {endpoint}: HTTP None Timed out: no data for 2 seconds"), nullptr},
    // The timeout and the deadline are the same: the deadline cuts the first
    // probe.
    {"PluginEveryAddressDead",
     kEveryAddressDead,
     PLUGIN_BIN,
     {"-u", kUrl, "-t", "3"},
     3,
     2,
     {"ZUN3 CRITICAL - *",
      "[FAIL] /status: HTTP None Deadline reached: the run's time ran out "
      "before the answer was complete"},
     nullptr},
    // Two probes time out, the third is cut by the deadline.
    {"WriterEveryAddressDead",
     kEveryAddressDead,
     TEXTFILE_BIN,
     writer_args("5"),
     5,
     2,
     {series("zun3_doctor_daemon_up", "", "0"),
      series("zun3_doctor_run_deadline_exceeded", "", "1"),
      series("zun3_doctor_probe_failure_reason", ",endpoint=\"/status\",reason=\"timeout\"", "1"),
      series("zun3_doctor_probe_failure_reason", ",endpoint=\"/health\",reason=\"timeout\"", "1"),
      series("zun3_doctor_probe_failure_reason", ",endpoint=\"/contract\",reason=\"deadline\"",
             "1")},
     "zun3.prom"},
};

class NameAddresses : public testing::TestWithParam<AddressCase> {
 protected:
  void SetUp() override {
    RunResult probe = run_program("/usr/bin/unshare", "unshare",
                                  {"-rnm", "sh", "-c", "command -v ip && command -v python3"}, 30);
    if (probe.exit_code != 0) {
      GTEST_SKIP() << "no network and mount namespace of the test's own here (unshare -rnm, ip, "
                      "python3): "
                   << probe.err;
    }
  }
};

TEST_P(NameAddresses, EachIsTriedWithinTheBound) {
  const AddressCase& c = GetParam();
  TempDir dir;
  std::string hosts;
  std::string addresses;
  for (const std::string& entry : c.addresses) {
    hosts += entry.substr(entry.find('@') + 1) + " daemon.example.lan\n";
    addresses += (addresses.empty() ? "" : " ") + entry;
  }
  dir.write("hosts", hosts);
  std::vector<std::string> args = {
      "-rnm",          "sh",       "-c",      kInNamespace, "sh", dir.path().string(),
      FAKE_DAEMON_BIN, kBlackHole, addresses, c.binary};
  for (std::string arg : c.args) {
    if (arg.starts_with("DIR")) {
      arg.replace(0, 3, dir.path().string());
    }
    args.push_back(arg);
  }
  RunResult r = run_program("/usr/bin/unshare", "unshare", args, 60);
  if (r.exit_code == 98) {
    GTEST_SKIP() << "no IPv6 loopback address in the test's network namespace";
  }
  ASSERT_NE(r.exit_code, 99) << r.err;
  std::string elapsed = read_file(dir.path() / "elapsed_ms");
  ASSERT_FALSE(elapsed.empty()) << r.err;
  EXPECT_LT(std::stod(elapsed) / 1000, c.bound + 1) << r.out << r.err;
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  std::string text = c.written ? read_file(dir.path() / c.written) : r.out;
  for (const std::string& line : c.lines) {
    EXPECT_TRUE(has_matching_line(text, line)) << line << "\n" << head(text) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, NameAddresses, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e

// The programs against a name no DNS server answers, each run in a network
// namespace of the test's own: loopback only, its /etc/resolv.conf (mounted
// over the machine's, in a mount namespace of its own too) naming
// 127.0.0.53, where a UDP socket reads every query and answers none, so a
// lookup waits the 20 s "options timeout:20 attempts:1" gives it. A fake
// daemon listens on 127.0.0.1:9095 there.
//   - the plugin's -t 2 and the writer's --deadline 2 end the run on time,
//     the first probe cut by the deadline
//   - the doctor's --timeout 1 ends each probe's lookup after 1 s
//   - "localhost." and a name under it, written with the trailing dot, reach
//     the daemon without asking DNS, as their dotless forms do
// Where namespaces cannot be made, the cases are skipped with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

// Reads every query on 127.0.0.53:53 and answers none, for 30 s at most;
// touches its first argument once it listens.
constexpr const char* kSilentResolver = R"(
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.53", 53))
open(sys.argv[1], "w").close()
s.settimeout(0.5)
end = time.monotonic() + 30
while time.monotonic() < end:
    try:
        s.recv(4096)
    except socket.timeout:
        pass
)";

// Inside the namespaces: loopback up, the resolver file mounted, the silent
// resolver and the fake daemon started and waited for; then the command,
// its wall time in milliseconds written to DIR/elapsed_ms; the two servers
// ended by their ids. Arguments: DIR FAKE_DAEMON PYTHON_CODE COMMAND...
constexpr const char* kInNamespace = R"(
set -e
dir=$1; daemon_bin=$2; code=$3; shift 3
ip link set lo up
mount --bind "$dir/resolv.conf" /etc/resolv.conf
python3 -c "$code" "$dir/ready" </dev/null >/dev/null 2>&1 &
silent=$!
"$daemon_bin" --port 9095 --lifetime 30 </dev/null >"$dir/daemon.out" 2>&1 &
daemon=$!
i=0
until [ -e "$dir/ready" ] && grep -q "^listening on" "$dir/daemon.out"; do
  i=$((i + 1)); [ $i -lt 200 ] || { echo "servers did not start" >&2; exit 99; }
  sleep 0.05
done
set +e
start=$(date +%s%N)
"$@"
status=$?
end=$(date +%s%N)
echo $(( (end - start) / 1000000 )) >"$dir/elapsed_ms"
kill "$silent" "$daemon" 2>/dev/null
exit $status
)";

struct ResolverCase {
  const char* name;
  const char* binary;
  std::vector<std::string> args;  // "DIR" stands for the test's folder
  double bound;                   // seconds the run may take, generously
  int exit_code;
  const char* line;     // a line of standard output, or of the file written
  const char* written;  // the file the line is in, in DIR; nullptr: standard output
};

void PrintTo(const ResolverCase& c, std::ostream* os) {
  *os << c.name;
}

const ResolverCase kResolverCases[] = {
    {"PluginDeadlineCoversTheLookup",
     PLUGIN_BIN,
     {"-u", "http://daemon.example.lan:9095", "-t", "2"},
     2 + 3,
     2,
     "[FAIL] /status: HTTP None Deadline reached: the run's time ran out before the answer was "
     "complete",
     nullptr},
    {"WriterDeadlineCoversTheLookup",
     TEXTFILE_BIN,
     {"--base-url", "http://daemon.example.lan:9095", "--deadline", "2", "--output",
      "DIR/zun3.prom"},
     2 + 3,
     2,
     "zun3_doctor_run_deadline_exceeded{base_url=\"http://daemon.example.lan:9095\"} 1",
     "zun3.prom"},
    // Four probes, each looking the name up afresh for a second.
    {"DoctorTimeoutBoundsEachLookup",
     DOCTOR_BIN,
     {"--base-url", "http://daemon.example.lan:9095", "--timeout", "1"},
     4 * 1 + 3,
     2,
     "  [FAIL] /metrics: HTTP None Timed out: no data for 1 seconds",
     nullptr},
    {"LocalhostWithTheRootDot",
     DOCTOR_BIN,
     {"--base-url", "http://localhost.:9095"},
     3,
     0,
     "  [PASS] /metrics: HTTP 200",
     nullptr},
    {"NameUnderLocalhostWithTheRootDot",
     PLUGIN_BIN,
     {"-u", "http://Daemon.LocalHost.:9095", "-t", "10"},
     3,
     0,
     "[PASS] /metrics: HTTP 200",
     nullptr},
};

bool has_line(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    if (l == line) {
      return true;
    }
  }
  return false;
}

class SilentResolver : public testing::TestWithParam<ResolverCase> {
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

TEST_P(SilentResolver, TheBoundHoldsWhateverTheResolverDoes) {
  const ResolverCase& c = GetParam();
  TempDir dir;
  dir.write("resolv.conf", "nameserver 127.0.0.53\noptions timeout:20 attempts:1\n");
  std::vector<std::string> args = {
      "-rnm",          "sh",    "-c", kInNamespace, "sh", dir.path().string(), FAKE_DAEMON_BIN,
      kSilentResolver, c.binary};
  for (std::string arg : c.args) {
    if (arg.starts_with("DIR")) {
      arg.replace(0, 3, dir.path().string());
    }
    args.push_back(arg);
  }
  RunResult r = run_program("/usr/bin/unshare", "unshare", args, 60);
  ASSERT_NE(r.exit_code, 99) << r.err;
  std::string elapsed = read_file((dir.path() / "elapsed_ms").string());
  ASSERT_FALSE(elapsed.empty()) << r.err;
  EXPECT_LT(std::stod(elapsed) / 1000, c.bound) << r.out << r.err;
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  std::string text = c.written ? read_file((dir.path() / c.written).string()) : r.out;
  EXPECT_TRUE(has_line(text, c.line)) << text << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, SilentResolver, testing::ValuesIn(kResolverCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e

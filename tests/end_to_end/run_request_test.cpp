// What only a RunRequest asks of a run, the run sequence called in-process
// against real servers on loopback: an address guard refusing a connection
// before it is made (the daemon's, a redirect's), the HTTP client moving on
// to the name's next address; the daemon's credentials sent as basic
// authentication, never after a redirect to another port, and shown in no
// output; the environment's proxies used, or not.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "families/run_families.h"
#include "plugin/plugin_line.h"
#include "plugin/plugin_state.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/text_report.h"
#include "run/diagnose.h"
#include "support/fake_daemon_child.h"
#include "support/in_child.h"
#include "support/loopback.h"
#include "support/raw_server.h"
#include "support/request_recorder.h"
#include "textfile/textfile_report.h"

namespace zun3::e2e {
namespace {

const sockaddr_in* ipv4(const sockaddr* address, socklen_t length) {
  return address->sa_family == AF_INET && length >= sizeof(sockaddr_in)
             ? reinterpret_cast<const sockaddr_in*>(address)
             : nullptr;
}

bool in_127_8(const sockaddr* address, socklen_t length) {
  const sockaddr_in* v4 = ipv4(address, length);
  return v4 && (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
}

bool is_127_0_0_1(const sockaddr* address, socklen_t length) {
  const sockaddr_in* v4 = ipv4(address, length);
  return v4 && ntohl(v4->sin_addr.s_addr) == INADDR_LOOPBACK;
}

std::string refused(const std::string& address, int port) {
  return "Failed to connect: " + address + " port " + std::to_string(port) +
         " is outside the allowed networks";
}

// ---------------------------------------------------------------------------
// The address guard

struct GuardCase {
  std::string name;
  AddressGuard guard;
  bool refused;  // every connection to the daemon
};

void PrintTo(const GuardCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<GuardCase> kGuards = {
    {"NoGuard", nullptr, false},
    {"AllowsLoopback", in_127_8, false},
    {"RefusesLoopback", [](const sockaddr* a, socklen_t n) { return !in_127_8(a, n); }, true},
    // The port is part of the address the guard sees.
    {"AllowsAnotherPortOnly",
     [](const sockaddr* a, socklen_t n) { return is_127_0_0_1(a, n) && ipv4(a, n)->sin_port == 1; },
     true},
};

class RunAddressGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(RunAddressGuard, DecidesEveryConnectionBeforeItIsMade) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  Diagnosis d;
  diagnose(d, {.base_url = daemon.url(), .address_guard = GetParam().guard});

  for (const Probe& probe : d.probes) {
    SCOPED_TRACE(probe.endpoint);
    if (GetParam().refused) {
      ASSERT_TRUE(probe.result.error);
      EXPECT_EQ(*probe.result.error, refused("127.0.0.1", daemon.port()));
      EXPECT_EQ(probe.facts.cause, ProbeCause::connect);
      EXPECT_FALSE(probe.facts.connected);
    } else {
      EXPECT_TRUE(probe.result.ok()) << *probe.result.error;
      EXPECT_EQ(probe.facts.cause, ProbeCause::none);
    }
  }
  EXPECT_EQ(daemon_reached(d), !GetParam().refused);
  EXPECT_EQ(daemon.requests().size(), GetParam().refused ? 0u : 4u);
}

INSTANTIATE_TEST_SUITE_P(Guards, RunAddressGuard, testing::ValuesIn(kGuards),
                         [](const auto& info) { return info.param.name; });

TEST(RunAddressGuard, ARedirectToARefusedAddressFailsAsConnect) {
  // Nothing need listen there: the guard refuses it before any socket opens.
  const RefusingPort refusing;
  const int elsewhere = refusing.port();
  std::map<std::string, RawReply> replies;
  for (const char* endpoint : {"/status", "/health", "/contract", "/metrics"}) {
    replies[endpoint] = {
        {{0, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:" + std::to_string(elsewhere) +
                 endpoint + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}}};
  }
  RawServer daemon(replies);
  ASSERT_TRUE(daemon.ok());
  std::vector<std::string> asked;
  AddressGuard guard = [&](const sockaddr* address, socklen_t length) {
    const sockaddr_in* v4 = ipv4(address, length);
    char text[INET_ADDRSTRLEN] = "?";
    if (v4) {
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    }
    asked.push_back(text);
    return is_127_0_0_1(address, length);
  };
  Diagnosis d;
  diagnose(d, {.base_url = daemon.url(), .address_guard = guard});

  for (const Probe& probe : d.probes) {
    SCOPED_TRACE(probe.endpoint);
    ASSERT_TRUE(probe.result.error);
    EXPECT_EQ(*probe.result.error, refused("127.0.0.2", elsewhere));
    EXPECT_EQ(probe.facts.cause, ProbeCause::connect);
    EXPECT_EQ(probe.facts.http_status, 302);
  }
  EXPECT_EQ(daemon.requests().size(), 4u);
  EXPECT_EQ(asked, (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.2",
                                             "127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.2"}));
}

// Whether this host can listen on IPv6 loopback.
bool ipv6_loopback_works() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  bool works = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return works;
}

TEST(RunAddressGuard, AnAddressRefusedLeavesTheNamesNextOne) {
  if (!ipv6_loopback_works()) {
    GTEST_SKIP() << "no IPv6 loopback on this host";
  }
  // localhost is 127.0.0.1 and ::1; the daemon listens on ::1 only.
  FakeDaemon daemon("healthy", {"--host", "::1"});
  ASSERT_TRUE(daemon.ok());
  int ipv4_refused = 0;
  int ipv6_allowed = 0;
  AddressGuard guard = [&](const sockaddr* address, socklen_t) {
    if (address->sa_family == AF_INET) {
      ++ipv4_refused;
      return false;
    }
    ipv6_allowed += address->sa_family == AF_INET6;
    return true;
  };
  Diagnosis d;
  diagnose(
      d, {.base_url = "http://localhost:" + std::to_string(daemon.port()), .address_guard = guard});

  for (const Probe& probe : d.probes) {
    SCOPED_TRACE(probe.endpoint);
    EXPECT_TRUE(probe.result.ok()) << *probe.result.error;
  }
  EXPECT_GE(ipv4_refused, 1);
  EXPECT_GE(ipv6_allowed, 1);
  EXPECT_EQ(daemon.requests().size(), 4u);
}

// ---------------------------------------------------------------------------
// The daemon's credentials

const std::string kOkAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
    "Connection: close\r\n\r\n{}";
const Credentials kCredentials = {"zun3-monitor", "pa55:w0rd-s3cret"};
// base64 of "zun3-monitor:pa55:w0rd-s3cret"
const std::string kBasic = "enVuMy1tb25pdG9yOnBhNTU6dzByZC1zM2NyZXQ=";

// Every output a program makes of the run.
std::map<std::string, std::string> outputs(const Diagnosis& d) {
  Report report = build_report(d);
  PluginThresholds thresholds;
  return {
      {"text report", text_report(report, TextDestination::file)},
      {"terminal report", text_report(report, TextDestination::terminal)},
      {"JSON report", json_report(report)},
      {"textfile", textfile_report(d)},
      {"families", run_families(d)},
      {"plugin line", plugin_output(plugin_state(d, thresholds), d, thresholds)},
  };
}

TEST(RunCredentials, ReachTheDaemonAsBasicAuthenticationAndNoOutput) {
  RequestRecorder daemon(kOkAnswer, 4);
  ASSERT_TRUE(daemon.ok());
  Diagnosis d;
  diagnose(d, {.base_url = "http://127.0.0.1:" + std::to_string(daemon.port()),
               .credentials = kCredentials});

  const std::vector<std::string>& heads = daemon.heads();
  ASSERT_EQ(heads.size(), 4u);
  for (const std::string& head : heads) {
    EXPECT_NE(head.find("\r\nAuthorization: Basic " + kBasic + "\r\n"), std::string::npos) << head;
  }
  for (const auto& [name, text] : outputs(d)) {
    SCOPED_TRACE(name);
    EXPECT_NE(text, "");
    for (const std::string& secret : {std::string("w0rd-s3cret"), kBasic}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

TEST(RunCredentials, AreNotSentAfterARedirectToAnotherPort) {
  RequestRecorder elsewhere(kOkAnswer, 4);
  ASSERT_TRUE(elsewhere.ok());
  RequestRecorder daemon(
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(elsewhere.port()) +
          "/moved\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
      4);
  ASSERT_TRUE(daemon.ok());
  Diagnosis d;
  diagnose(d, {.base_url = "http://127.0.0.1:" + std::to_string(daemon.port()),
               .credentials = kCredentials});

  ASSERT_EQ(daemon.heads().size(), 4u);
  for (const std::string& head : daemon.heads()) {
    EXPECT_NE(head.find("\r\nAuthorization: Basic " + kBasic + "\r\n"), std::string::npos) << head;
  }
  ASSERT_EQ(elsewhere.heads().size(), 4u);
  for (const std::string& head : elsewhere.heads()) {
    EXPECT_TRUE(head.starts_with("GET /moved HTTP/1.1\r\n")) << head;
    EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
  }
}

// ---------------------------------------------------------------------------
// The environment's proxies

struct ProxyCase {
  const char* name;
  bool use_environment_proxies;
};

void PrintTo(const ProxyCase& c, std::ostream* os) {
  *os << c.name;
}

const ProxyCase kProxyCases[] = {
    {"Used", true},
    {"NotUsed", false},
};

class RunProxies : public testing::TestWithParam<ProxyCase> {};

TEST_P(RunProxies, FromTheEnvironmentOnlyWhenAsked) {
  const bool used = GetParam().use_environment_proxies;
  // The one not asked waits a few seconds, then stops by itself.
  RequestRecorder proxy(kOkAnswer, 4, used ? 30 : 3);
  RequestRecorder daemon(kOkAnswer, 4, used ? 3 : 30);
  ASSERT_TRUE(proxy.ok() && daemon.ok());
  const std::string daemon_url = "http://127.0.0.1:" + std::to_string(daemon.port());
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());

  // The environment is the child's own to change.
  ChildEnd end = run_in_child([&] {
    setenv("http_proxy", proxy_url.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    Diagnosis d;
    diagnose(d, {.base_url = daemon_url, .use_environment_proxies = used});
    for (const Probe& probe : d.probes) {
      if (!probe.result.ok()) {
        return 1;
      }
    }
    return 0;
  });

  EXPECT_EQ(end.status, 0) << end.err;
  const std::vector<std::string>& through = used ? proxy.heads() : daemon.heads();
  ASSERT_EQ(through.size(), 4u);
  EXPECT_TRUE(through[0].starts_with(used ? "GET " + daemon_url + "/status HTTP/1.1\r\n"
                                          : "GET /status HTTP/1.1\r\n"))
      << through[0];
  EXPECT_EQ((used ? daemon.heads() : proxy.heads()).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunProxies, testing::ValuesIn(kProxyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e

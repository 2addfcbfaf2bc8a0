// A password in the base URL reaches the daemon and no output of the doctor.
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_daemon_child.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/report_lines.h"
#include "support/request_recorder.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

namespace zun3::e2e {
namespace {

// {daemon} is the fake daemon's host and port, {tls} an https server's with a
// certificate nobody trusts, {refused} a loopback host and port nothing
// listens on. Under /bounce the daemon answers with redirects.
struct SecretCase {
  const char* name;
  std::vector<std::string> args;
  const char* shown;  // the base URL both reports show; "" for a usage error
  int exit_code;
  const char* message;                // in the /status check's line, or on stderr for a usage error
  std::vector<std::string> env = {};  // NAME=value settings for the doctor's environment
};

// A proxy setting the HTTP client cannot use, which it quotes in its message.
std::vector<std::string> proxy(const std::string& url) {
  return {"http_proxy=" + url, "https_proxy=" + url, "all_proxy=", "no_proxy=", "NO_PROXY="};
}

// The message of a base URL whose password a '/', '?' or '#' cut short.
constexpr const char* kCutShort =
    "[FAIL] /status: HTTP None The base URL has an '@' after its host and port: a password's "
    "'/', '?' and '#' must be percent-encoded (%2F, %3F, %23)";

const SecretCase kSecretCases[] = {
    {"Healthy",
     {"--base-url", "http://admin:s3cret@{daemon}/"},
     "http://admin:***@{daemon}",
     0,
     "[PASS] /status: HTTP 200"},
    {"PercentEncoded",
     {"--base-url", "http://admin:s%33cr%65t@{daemon}"},
     "http://admin:***@{daemon}",
     0,
     "[PASS] /status: HTTP 200"},
    {"EmptyPassword",
     {"--base-url", "http://admin:@{daemon}"},
     "http://admin:***@{daemon}",
     0,
     "[PASS] /status: HTTP 200"},
    {"UserOnly",
     {"--base-url", "http://admin@{daemon}//"},
     "http://admin@{daemon}",
     0,
     "[PASS] /status: HTTP 200"},
    {"NoUserinfo",
     {"--base-url", "http://{daemon}///"},
     "http://{daemon}",
     0,
     "[PASS] /status: HTTP 200"},
    {"Refused",
     {"--base-url", "http://admin:s3cret@{refused}"},
     "http://admin:***@{refused}",
     2,
     "[FAIL] /status: HTTP None Failed to connect"},
    {"Unparsable",
     {"--base-url", "http://admin:s3cret@[::1"},
     "http://admin:***@[::1",
     2,
     "[FAIL] /status: HTTP None Invalid URL 'http://admin:***@[::1/status'"},
    {"NoScheme",
     {"--base-url", "admin:s3cret@{daemon}"},
     "admin:***@{daemon}",
     2,
     "[FAIL] /status: HTTP None Invalid URL 'admin:***@{daemon}/status'"},
    // No authority: the HTTP client would take the userinfo and host from
    // the path.
    {"ThreeSlashes",
     {"--base-url", "http:///admin:s3cret@{daemon}"},
     "http:///admin:***@{daemon}",
     2,
     "[FAIL] /status: HTTP None Invalid URL 'http:///admin:***@{daemon}/status': No host part "
     "in the URL"},
    {"HttpsUntrustedCertificate",
     {"--base-url", "https://admin:s3cret@{tls}"},
     "https://admin:***@{tls}",
     2,
     "[FAIL] /status: HTTP None SSL certificate problem"},
    {"Redirects",
     {"--base-url", "http://admin:s3cret@{daemon}/bounce"},
     "http://admin:***@{daemon}/bounce",
     2,
     "[FAIL] /status: HTTP None Failed to connect"},
    // A password holding an unencoded '/', '?' or '#': the authority ends
    // inside it, and the client would read "admin" as the host; refused.
    {"SlashInPassword",
     {"--base-url", "http://admin:s3cret/x@{daemon}"},
     "http://admin:***@{daemon}",
     2,
     kCutShort},
    {"QuestionMarkInPassword",
     {"--base-url", "http://admin:s3cret?x@{daemon}/"},
     "http://admin:***@{daemon}",
     2,
     kCutShort},
    {"HashInPassword",
     {"--base-url", "https://admin:s3cret#x@{daemon}"},
     "https://admin:***@{daemon}",
     2,
     kCutShort},
    {"SlashInPasswordUsageError",
     {"http://admin:s3cret/x@{daemon}"},
     "",
     2,
     "unrecognized arguments: http://admin:***@{daemon}"},
    {"HashInPasswordMisspeltOption",
     {"--base-ur1=http://admin:s3cret#x@{daemon}"},
     "",
     2,
     "option: --base-ur1=http://admin:***@{daemon}"},
    // Proxy settings the HTTP client cannot use, each carrying a password
    // that the client's own message quotes.
    {"ProxyPortOutOfRange",
     {"--base-url", "http://{daemon}"},
     "http://{daemon}",
     2,
     "[FAIL] /status: HTTP None Unsupported proxy syntax in 'http://bob:***@127.0.0.1:70000'",
     proxy("http://bob:s3cret@127.0.0.1:70000")},
    {"ProxySchemeUnsupported",
     {"--base-url", "http://{daemon}"},
     "http://{daemon}",
     2,
     "[FAIL] /status: HTTP None Unsupported proxy scheme for 'socks9://bob:***@127.0.0.1:1080'",
     proxy("socks9://bob:s3cret@127.0.0.1:1080")},
    {"ProxyHostMalformed",
     {"--base-url", "http://{daemon}"},
     "http://{daemon}",
     2,
     "[FAIL] /status: HTTP None Unsupported proxy syntax in 'http://bob:***@[::1:1080'",
     proxy("http://bob:s3cret@[::1:1080")},
    {"ProxyWithoutScheme",
     {"--base-url", "http://{daemon}"},
     "http://{daemon}",
     2,
     "[FAIL] /status: HTTP None Unsupported proxy syntax in 'bob:***@127.0.0.1:70000'",
     proxy("bob:s3cret@127.0.0.1:70000")},
    {"ProxyPasswordPercentEncoded",
     {"--base-url", "http://{daemon}"},
     "http://{daemon}",
     2,
     "[FAIL] /status: HTTP None Unsupported proxy syntax in 'https://bob:***@127.0.0.1:70000'",
     proxy("https://bob:s%33cr%65t@127.0.0.1:70000")},
    {"StrayArgument",
     {"http://admin:s3cret@{daemon}"},
     "",
     2,
     "unrecognized arguments: http://admin:***@{daemon}"},
    {"MisspeltOption",
     {"--bas-url=http://admin:s3cret@{daemon}", "--json"},
     "",
     2,
     "option: --bas-url=http://admin:***@{daemon}"},
};

// The password in every spelling the cases use.
const char* const kPasswordForms[] = {"s3cret", "s%33cr%65t", "%33cr"};

using Hosts = std::map<std::string, std::string>;

std::string fill(std::string text, const Hosts& hosts) {
  for (const auto& [key, value] : hosts) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

std::string redirect_to(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

void PrintTo(const SecretCase& c, std::ostream* os) {
  *os << c.name;
}

class PasswordInBaseUrl : public testing::TestWithParam<SecretCase> {};

TEST_P(PasswordInBaseUrl, NeverReachesOutput) {
  const SecretCase& c = GetParam();
  const RefusingPort refusing;
  const std::string refused = "127.0.0.1:" + std::to_string(refusing.port());
  TempDir dir;
  FakeDaemon daemon(
      "healthy",
      {"--route", "/bounce/status=" + dir.write("status", redirect_to("http://" + refused + "/")),
       "--route", "/bounce/health=" + dir.write("health", redirect_to("http://[::1")), "--route",
       "/bounce/contract=" + dir.write("contract", redirect_to("/contract")), "--route",
       "/bounce/metrics=" + dir.write("metrics", redirect_to("ftp://x/"))});
  ASSERT_TRUE(daemon.ok());
  Hosts hosts{{"{daemon}", "127.0.0.1:" + std::to_string(daemon.port())}, {"{refused}", refused}};
  std::optional<TlsServer> tls;
  if (std::string(c.shown).find("{tls}") != std::string::npos) {
    tls.emplace(std::map<std::string, std::string>{{"status", "{}"}}, "IP:127.0.0.1");
    ASSERT_TRUE(tls->ok());
    hosts["{tls}"] = tls->url().substr(std::string_view("https://").size());
  }
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(fill(arg, hosts));
  }
  const std::string shown = fill(c.shown, hosts);
  const std::string message = fill(c.message, hosts);

  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    std::vector<std::string> run_args = args;
    if (json) {
      run_args.push_back("--json");
    }
    RunResult run;
    if (c.env.empty()) {
      run = run_doctor(run_args);
    } else {
      std::vector<std::string> env_args = c.env;
      env_args.push_back(DOCTOR_BIN);
      env_args.insert(env_args.end(), run_args.begin(), run_args.end());
      run = run_program("/usr/bin/env", "env", env_args, 60);
    }
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    for (const char* password : kPasswordForms) {
      EXPECT_EQ(run.out.find(password), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
    }
    if (shown.empty()) {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
      continue;
    }
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    if (json) {
      ASSERT_GE(lines.size(), 2u) << run.out;
      EXPECT_EQ(lines[1], "  \"base_url\": \"" + shown + "\",");
    } else {
      ASSERT_GE(lines.size(), 16u) << run.out;
      EXPECT_EQ(lines[3], "Base URL: " + shown);
      EXPECT_EQ(lines[15].find("  " + message), 0u) << lines[15];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordInBaseUrl, testing::ValuesIn(kSecretCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A userinfo the doctor shows masked is still sent, as the HTTP client reads
// it: it decodes the userinfo before it splits it at its first ':'.
struct SentCase {
  const char* name;
  const char* userinfo;
  const char* shown;
  const char* basic;  // the Authorization header's credentials, base64
};

void PrintTo(const SentCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const SentCase kSent[] = {
    // "admin:s3cret"
    {"PercentEncodedPassword", "admin:s%33cret",            "admin:***",    "YWRtaW46czNjcmV0"},
    // "admin:s3cretPW:": a user with an encoded ':' and no password
    {"EncodedColon",           "admin%3As3cretPW",          "admin%3A***",  "YWRtaW46czNjcmV0UFc6"},
    // "admin:s3cret:Tr0ub4dor"
    {"EncodedColonThenColon",  "admin%3as3cret:Tr0ub4dor",  "admin%3a***",  "YWRtaW46czNjcmV0OlRyMHViNGRvcg=="},
};
// clang-format on

class PasswordSent : public testing::TestWithParam<SentCase> {};

TEST_P(PasswordSent, StillSentToTheDaemon) {
  const SentCase& c = GetParam();
  RequestRecorder daemon("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}", 4);
  ASSERT_TRUE(daemon.ok());
  const std::string host = "127.0.0.1:" + std::to_string(daemon.port());
  RunResult run = run_doctor({"--base-url", "http://" + std::string(c.userinfo) + "@" + host});

  EXPECT_NE(run.out.find("Base URL: http://" + std::string(c.shown) + "@" + host + "\n"),
            std::string::npos)
      << run.out;
  const std::vector<std::string>& heads = daemon.heads();
  ASSERT_EQ(heads.size(), 4u);
  for (const std::string& head : heads) {
    EXPECT_NE(head.find("\r\nAuthorization: Basic " + std::string(c.basic) + "\r\n"),
              std::string::npos)
        << head;
  }
}

INSTANTIATE_TEST_SUITE_P(Userinfo, PasswordSent, testing::ValuesIn(kSent),
                         [](const auto& info) { return std::string(info.param.name); });

// A password after a percent-encoded ':' of a userinfo, in the base URL, a
// proxy setting or a redirect's Location, given to each program. {daemon} is
// the fake daemon's host and port, {refused} a loopback host and port nothing
// listens on; with a `location`, the daemon's /bounce/status redirects there.
struct EncodedColonCase {
  const char* name;
  const char* base_url;
  const char* shown;   // the base URL as every program shows it
  const char* status;  // the start of the doctor's /status line
  const char* plugin;  // in the plugin's line
  const char* proxy = "";
  const char* location = "";
};

void PrintTo(const EncodedColonCase& c, std::ostream* os) {
  *os << c.name;
}

const EncodedColonCase kEncodedColons[] = {
    {"EncodedColon", "http://admin%3As3cretPW@{daemon}", "http://admin%3A***@{daemon}",
     "[PASS] /status: HTTP 200", "ZUN3 OK - 9/9 checks PASS at http://admin%3A***@{daemon}: "},
    {"LowerCase", "http://admin%3as3cretPW@{daemon}/", "http://admin%3a***@{daemon}",
     "[PASS] /status: HTTP 200", "ZUN3 OK - 9/9 checks PASS at http://admin%3a***@{daemon}: "},
    {"ThenColon", "http://admin%3As3cret:Tr0ub4dor@{daemon}", "http://admin%3A***@{daemon}",
     "[PASS] /status: HTTP 200", "ZUN3 OK - 9/9 checks PASS at http://admin%3A***@{daemon}: "},
    {"LowerCaseThenColon", "https://admin%3as3cret:Tr0ub4dor@[::1", "https://admin%3a***@[::1",
     "[FAIL] /status: HTTP None Invalid URL 'https://admin%3a***@[::1/status'",
     "ZUN3 CRITICAL - daemon unreachable: Invalid URL 'https://admin%3a***@[::1/status'"},
    {"Refused", "http://admin%3As3cretPW@{refused}", "http://admin%3A***@{refused}",
     "[FAIL] /status: HTTP None Failed to connect",
     "ZUN3 CRITICAL - daemon unreachable: Failed to connect"},
    // A '/' in the password ends the authority: the host would be "admin:s3cret".
    {"CutShort", "http://admin%3As3cret/PW@{daemon}", "http://admin%3A***@{daemon}", kCutShort,
     "ZUN3 CRITICAL - daemon unreachable: The base URL has an '@' after its host and port"},
    {"Proxy", "http://{daemon}", "http://{daemon}",
     "[FAIL] /status: HTTP None Unsupported proxy syntax in 'http://bob%3A***@127.0.0.1:70000'",
     "daemon unreachable: Unsupported proxy syntax in 'http://bob%3A***@127.0.0.1:70000'",
     "http://bob%3As3cretPW@127.0.0.1:70000"},
    {"ProxyWithoutSchemeThenColon", "http://{daemon}", "http://{daemon}",
     "[FAIL] /status: HTTP None Unsupported proxy syntax in 'bob%3a***@127.0.0.1:70000'",
     "daemon unreachable: Unsupported proxy syntax in 'bob%3a***@127.0.0.1:70000'",
     "bob%3as3cret:Tr0ub4dor@127.0.0.1:70000"},
    {"Location", "http://{daemon}/bounce", "http://{daemon}/bounce",
     "[FAIL] /status: HTTP None Failed to connect", "/status (Failed to connect", "",
     "http://bob%3As3cretPW@{refused}/"},
    {"LocationThenColon", "http://{daemon}/bounce", "http://{daemon}/bounce",
     "[FAIL] /status: HTTP None The redirect target URL could not be parsed",
     "/status (The redirect target URL could not be parsed", "",
     "http://bob%3as3cret:Tr0ub4dor@[::1/"},
    {"LocationCutShort", "http://{daemon}/bounce", "http://{daemon}/bounce",
     "[FAIL] /status: HTTP None The redirect target URL could not be parsed",
     "/status (The redirect target URL could not be parsed", "",
     "http://bob%3As3cret/PW@{refused}/"},
};

const char* const kEncodedColonSecrets[] = {"s3cret", "PW", "Tr0ub4dor"};

void expect_no_encoded_colon_secret(const RunResult& run, const std::string& written = "") {
  for (const char* secret : kEncodedColonSecrets) {
    EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    EXPECT_EQ(written.find(secret), std::string::npos) << written;
  }
}

class PasswordAfterEncodedColon : public testing::TestWithParam<EncodedColonCase> {};

TEST_P(PasswordAfterEncodedColon, HiddenByEveryProgram) {
  const EncodedColonCase& c = GetParam();
  const RefusingPort refusing;
  const std::string refused = "127.0.0.1:" + std::to_string(refusing.port());
  TempDir dir;
  std::vector<std::string> routes;
  if (*c.location != '\0') {
    routes = {"--route",
              "/bounce/status=" +
                  dir.write("status", redirect_to(fill(c.location, {{"{refused}", refused}})))};
  }
  FakeDaemon daemon("healthy", routes);
  ASSERT_TRUE(daemon.ok());
  const Hosts hosts{{"{daemon}", "127.0.0.1:" + std::to_string(daemon.port())},
                    {"{refused}", refused}};
  const std::string url = fill(c.base_url, hosts);
  const std::string shown = fill(c.shown, hosts);
  const std::string prom = (dir.path() / "zun3_doctor.prom").string();
  std::vector<std::string> env = {"no_proxy=", "NO_PROXY="};
  if (*c.proxy != '\0') {
    env = proxy(c.proxy);
  }
  auto run_with_env = [&env](std::vector<std::string> command) {
    command.insert(command.begin(), env.begin(), env.end());
    return run_program("/usr/bin/env", "env", command, 60);
  };
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "zun3-doctor --json" : "zun3-doctor");
    std::vector<std::string> command = {DOCTOR_BIN, "--base-url", url};
    if (json) {
      command.push_back("--json");
    }
    RunResult run = run_with_env(command);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    if (json) {
      ASSERT_GE(lines.size(), 2u) << run.out;
      EXPECT_EQ(lines[1], "  \"base_url\": \"" + shown + "\",");
    } else {
      ASSERT_GE(lines.size(), 16u) << run.out;
      EXPECT_EQ(lines[3], "Base URL: " + shown);
      EXPECT_EQ(lines[15].find("  " + std::string(c.status)), 0u) << lines[15];
    }
    expect_no_encoded_colon_secret(run);
  }
  {
    SCOPED_TRACE("check_zun3");
    RunResult run = run_with_env({PLUGIN_BIN, "-u", url, "-t", "5"});
    EXPECT_NE(run.out.find(fill(c.plugin, hosts)), std::string::npos) << run.out;
    expect_no_encoded_colon_secret(run);
  }
  {
    SCOPED_TRACE("zun3-doctor-textfile");
    RunResult run = run_with_env({TEXTFILE_BIN, "--base-url", url, "--output", prom});
    EXPECT_EQ(run.err, "");
    std::string written = read_file(prom);
    EXPECT_NE(written.find("base_url=\"" + shown + "\""), std::string::npos) << written;
    expect_no_encoded_colon_secret(run, written);
  }
  // Usage errors quote the argument as the reports show it.
  const std::vector<std::pair<std::string, std::vector<std::string>>> usage_errors = {
      {"option: --bas-url=" + shown, {DOCTOR_BIN, "--bas-url=" + url}},
      {"unrecognized arguments: " + shown, {PLUGIN_BIN, "-u", "http://h", url}},
      {"--bas-url=" + shown, {TEXTFILE_BIN, "--bas-url=" + url, "--output", prom}},
  };
  for (const auto& [message, command] : usage_errors) {
    SCOPED_TRACE(command.front());
    RunResult run = run_with_env(command);
    EXPECT_TRUE(run.out.find(message) != std::string::npos ||
                run.err.find(message) != std::string::npos)
        << run.out << run.err;
    expect_no_encoded_colon_secret(run);
  }
}

INSTANTIATE_TEST_SUITE_P(Spellings, PasswordAfterEncodedColon, testing::ValuesIn(kEncodedColons),
                         [](const auto& info) { return std::string(info.param.name); });

// A password a '/', '?' or '#' cut short, in each of its spellings, given to
// each program: the base URL is refused before any name is looked up (the
// fake daemon, set as every proxy, sees no request) and shown with
// everything from the ':' to the last '@' hidden, as usage errors quote it.
struct SpellingCase {
  const char* name;
  const char* url;
  const char* shown;
};

// clang-format off
const SpellingCase kSpellings[] = {
    {"SlashFirst",        "http://admin:/s3cret@daemon.invalid:9095",  "http://admin:***@daemon.invalid:9095"},
    {"HashFirst",         "http://admin:#s3cret@daemon.invalid:9095",  "http://admin:***@daemon.invalid:9095"},
    {"QuestionMarkFirst", "http://admin:?s3cret@daemon.invalid:9095",  "http://admin:***@daemon.invalid:9095"},
    {"DigitsThenSlash",   "http://admin:2024/Spring@daemon.invalid",   "http://admin:***@daemon.invalid"},
    {"DigitsThenHash",    "https://admin:2024#Spring@daemon.invalid",  "https://admin:***@daemon.invalid"},
    {"DigitsThenQuestion", "http://admin:2024?Spring@127.0.0.1:9",     "http://admin:***@127.0.0.1:9"},
    {"AtInPathAfterPort", "http://127.0.0.1:9095/s3cret@daemon",       "http://127.0.0.1:***@daemon"},
};
// clang-format on

const char* const kSpelledSecrets[] = {"s3cret", "Spring"};

// Runs `command` with every proxy set to `proxy`.
RunResult run_through_proxy(const std::string& proxy, const std::vector<std::string>& command) {
  std::vector<std::string> args = {"http_proxy=" + proxy,
                                   "https_proxy=" + proxy,
                                   "HTTPS_PROXY=" + proxy,
                                   "all_proxy=" + proxy,
                                   "no_proxy=",
                                   "NO_PROXY="};
  args.insert(args.end(), command.begin(), command.end());
  return run_program("/usr/bin/env", "env", args, 60);
}

void expect_no_secret(const RunResult& run, const std::string& written = "") {
  for (const char* secret : kSpelledSecrets) {
    EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    EXPECT_EQ(written.find(secret), std::string::npos) << written;
  }
}

void PrintTo(const SpellingCase& c, std::ostream* os) {
  *os << c.name;
}

class PasswordSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(PasswordSpelling, RefusedUnsentAndHiddenByEveryProgram) {
  const SpellingCase& c = GetParam();
  FakeDaemon proxy;
  ASSERT_TRUE(proxy.ok());
  const std::string shown = c.shown;
  TempDir dir;
  const std::string prom = (dir.path() / "zun3_doctor.prom").string();
  {
    SCOPED_TRACE("zun3-doctor");
    RunResult run = run_through_proxy(proxy.url(), {DOCTOR_BIN, "--base-url", c.url});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.out.find("Base URL: " + shown + "\n"), std::string::npos) << run.out;
    for (const std::string& endpoint : kEndpoints) {
      std::string line = kCutShort;
      line.replace(line.find("/status"), 7, endpoint);
      EXPECT_NE(run.out.find("  " + line + "\n"), std::string::npos) << run.out;
    }
    expect_no_secret(run);
  }
  {
    SCOPED_TRACE("zun3-doctor --json");
    RunResult run = run_through_proxy(proxy.url(), {DOCTOR_BIN, "--base-url", c.url, "--json"});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.out.find("\"base_url\": \"" + shown + "\""), std::string::npos) << run.out;
    expect_no_secret(run);
  }
  {
    SCOPED_TRACE("check_zun3");
    RunResult run = run_through_proxy(proxy.url(), {PLUGIN_BIN, "-u", c.url});
    EXPECT_EQ(run.exit_code, 2) << run.out;
    // Refused before any lookup, no probe reached the daemon.
    EXPECT_EQ(run.out.find("ZUN3 CRITICAL - daemon unreachable: The base URL has an '@' after "
                           "its host and port"),
              0u)
        << run.out;
    expect_no_secret(run);
  }
  {
    SCOPED_TRACE("zun3-doctor-textfile");
    RunResult run =
        run_through_proxy(proxy.url(), {TEXTFILE_BIN, "--base-url", c.url, "--output", prom});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    std::string written = read_file(prom);
    EXPECT_NE(written.find("base_url=\"" + shown + "\""), std::string::npos) << written;
    expect_no_secret(run, written);
  }
  // Usage errors quote the argument the same way.
  const std::vector<std::pair<std::string, std::vector<std::string>>> usage_errors = {
      {"option: --bas-url=" + shown, {DOCTOR_BIN, std::string("--bas-url=") + c.url}},
      {"unrecognized arguments: " + shown, {PLUGIN_BIN, "-u", "http://h", c.url}},
      {"--bas-url=" + shown, {TEXTFILE_BIN, std::string("--bas-url=") + c.url, "--output", prom}},
  };
  for (const auto& [message, command] : usage_errors) {
    SCOPED_TRACE(command.front());
    RunResult run = run_through_proxy(proxy.url(), command);
    EXPECT_TRUE(run.out.find(message) != std::string::npos ||
                run.err.find(message) != std::string::npos)
        << run.out << run.err;
    expect_no_secret(run);
  }
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Spellings, PasswordSpelling, testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

// Base URLs the HTTP client cannot parse, or that have no scheme, each with a
// password: every program shows them with the password hidden, in its
// outputs and in its usage errors. {daemon} is the fake daemon's host and
// port; the plugin is given the URL attached to -u, so "=//..." is the
// spelling "-u=//...".
// clang-format off
const SpellingCase kUnparsable[] = {
    {"SchemeWithoutColon",  "http//admin:s3cret@{daemon}",   "http//admin:***@{daemon}"},
    {"EqualsBeforeSlashes", "=//admin:s3cret@{daemon}",      "=//admin:***@{daemon}"},
    {"SpaceBeforeSlashes",  " //admin:s3cret@{daemon}",      " //admin:***@{daemon}"},
    {"LetterBeforeSlashes", "x//admin:s3cret@{daemon}",      "x//admin:***@{daemon}"},
    {"ThreeSlashesNoColon", "https///admin:s3cret@{daemon}", "https///admin:***@{daemon}"},
    {"Backslashes",         "http:\\\\admin:s3cret@{daemon}",  "http:***@{daemon}"},
    {"NoScheme",            "admin:s3cret@{daemon}",         "admin:***@{daemon}"},
    {"SchemeWithoutColonSlashInPassword", "http//admin:s3/cret@{daemon}", "http//admin:***@{daemon}"},
};
// clang-format on

class PasswordInUnparsableUrl : public testing::TestWithParam<SpellingCase> {};

TEST_P(PasswordInUnparsableUrl, HiddenByEveryProgram) {
  const SpellingCase& c = GetParam();
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  const Hosts hosts{{"{daemon}", "127.0.0.1:" + std::to_string(daemon.port())}};
  const std::string url = fill(c.url, hosts);
  const std::string shown = fill(c.shown, hosts);
  TempDir dir;
  const std::string prom = (dir.path() / "zun3_doctor.prom").string();
  {
    SCOPED_TRACE("zun3-doctor");
    RunResult run = run_doctor({"--base-url", url});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 16u) << run.out;
    EXPECT_EQ(lines[3], "Base URL: " + shown);
    EXPECT_EQ(lines[15].find("  [FAIL] /status: HTTP None "), 0u) << lines[15];
    expect_no_secret(run);
  }
  {
    SCOPED_TRACE("zun3-doctor --json");
    RunResult run = run_doctor({"--base-url", url, "--json"});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.out.find("\"base_url\": \"" + shown + "\""), std::string::npos) << run.out;
    expect_no_secret(run);
  }
  {
    SCOPED_TRACE("check_zun3");
    RunResult run = run_program(PLUGIN_BIN, "check_zun3", {"-u" + url, "-t", "5"}, 60);
    EXPECT_EQ(run.exit_code, 2) << run.out;
    EXPECT_EQ(run.out.find("ZUN3 CRITICAL - daemon unreachable: "), 0u) << run.out;
    expect_no_secret(run);
  }
  {
    SCOPED_TRACE("zun3-doctor-textfile");
    RunResult run = run_program(TEXTFILE_BIN, "zun3-doctor-textfile",
                                {"--base-url", url, "--output", prom}, 60);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    std::string written = read_file(prom);
    EXPECT_NE(written.find("base_url=\"" + shown + "\""), std::string::npos) << written;
    expect_no_secret(run, written);
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> usage_errors = {
      {"option: --bas-url=" + shown, {DOCTOR_BIN, "--bas-url=" + url}},
      {"unrecognized arguments: " + shown, {DOCTOR_BIN, url}},
      {"unrecognized arguments: " + shown, {PLUGIN_BIN, "-u", "http://h", url}},
      {"--bas-url=" + shown, {TEXTFILE_BIN, "--bas-url=" + url, "--output", prom}},
  };
  for (const auto& [message, command] : usage_errors) {
    SCOPED_TRACE(command.front() + " " + command.at(1));
    RunResult run = run_program("/usr/bin/env", "env", command, 60);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_TRUE(run.out.find(message) != std::string::npos ||
                run.err.find(message) != std::string::npos)
        << run.out << run.err;
    expect_no_secret(run);
  }
}

INSTANTIATE_TEST_SUITE_P(Spellings, PasswordInUnparsableUrl, testing::ValuesIn(kUnparsable),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e

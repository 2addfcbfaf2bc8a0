// The --json report of the real binary, against the fake daemon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/daemon_answers.h"
#include "support/fake_daemon_child.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

namespace fs = std::filesystem;

// Whether Python's json module reads `text` (NaN and Infinity included).
bool python_reads(const std::string& text, const fs::path& dir) {
  fs::path file = dir / "report.json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(file, std::ios::binary) << text;
  // With `-c`, Python's sys.argv[0] is "-c" itself, so the path is sys.argv[1]. A parse error
  // exits nonzero, and so does env when it finds no python3: both come back as false.
  RunResult r = run_program(
      "/usr/bin/env", "env",
      {"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", file.string()}, 30);
  return r.exit_code == 0;
}

// Head and tail are compared byte for byte. The time between them changes from run to run, so only
// its key is looked for.
TEST(JsonReport, HealthyDaemonLayout) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  // The slash added here is absent from the base_url expected below, so this also pins that the
  // report drops it.
  RunResult run = run_doctor({"--base-url", daemon.url() + "/", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string expected_start = "{\n  \"base_url\": \"" + daemon.url() +
                               "\",\n  \"checks\": [\n    {\n      \"detail\": \"HTTP 200\",\n"
                               "      \"name\": \"/status\",\n      \"status\": \"PASS\"\n    },\n";
  EXPECT_EQ(run.out.substr(0, expected_start.size()), expected_start);
  std::string expected_end =
      "  \"schema\": \"zun3-doctor-report-v1\",\n"
      "  \"summary\": {\n"
      "    \"api_key_present\": true,\n"
      "    \"config_present\": true,\n"
      "    \"contract_version\": \"2026.1\",\n"
      "    \"mode\": \"strict\",\n"
      "    \"reason\": \"all clocks agree\",\n"
      "    \"safe_to_consume\": true,\n"
      "    \"status_version\": \"1.4.2\"\n"
      "  }\n"
      "}\n";
  // Without this stop, a shorter output would make the unsigned subtraction below wrap, and substr
  // would throw. The head comparison needs no such guard, as substr from 0 just returns less.
  ASSERT_GE(run.out.size(), expected_end.size());
  EXPECT_EQ(run.out.substr(run.out.size() - expected_end.size()), expected_end);
  EXPECT_NE(run.out.find("\n  \"generated_at_utc\": \""), std::string::npos);
  TempDir dir;
  EXPECT_TRUE(python_reads(run.out, dir.path()));
}

TEST(JsonReport, FailedRunStillWritesTheReport) {
  const RefusingPort refusing;
  RunResult run = run_doctor({"--json", "--base-url", refusing.url()});
  EXPECT_EQ(run.exit_code, 2);
  // Every summary key must be there as null, not left out. The closing braces in the pattern also
  // pin summary as the last member of the report.
  EXPECT_NE(run.out.find("  \"summary\": {\n"
                         "    \"api_key_present\": null,\n"
                         "    \"config_present\": null,\n"
                         "    \"contract_version\": null,\n"
                         "    \"mode\": null,\n"
                         "    \"reason\": null,\n"
                         "    \"safe_to_consume\": null,\n"
                         "    \"status_version\": null\n"
                         "  }\n}\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"status\": \"FAIL\""), std::string::npos);
  TempDir dir;
  EXPECT_TRUE(python_reads(run.out, dir.path()));
}

TEST(JsonReport, DaemonValuesKeepTheirKindsSortedAndEscaped) {
  TempDir dir;
  // 1e400 is beyond the largest double, about 1.8e308, hence the Infinity expected below. "b" is
  // sent before "a" so that sorting shows.
  std::string status = dir.write(
      "status",
      http_response(R"({"version": 1.0, "config_present": {"b": 1, "a": [1, 1.0, 1e400]}, )"
                    R"("api_key_present": 1})"));
  std::string contract = dir.write(
      "contract",
      http_response("{\"version\": \"2026.1\", \"mode\": -1e400, \"safe_to_consume\": NaN, "
                    "\"reason\": \"caf\xC3\xA9 \xF0\x9F\x98\x80 \\ud800\"}"));
  FakeDaemon daemon("healthy",
                    {"--route", "/status=" + status, "--route", "/contract=" + contract});
  ASSERT_TRUE(daemon.ok());
  RunResult run = run_doctor({"--base-url", daemon.url(), "--json"});
  EXPECT_EQ(run.exit_code, 2) << run.out;  // version 1.0 is no string: a mismatch
  // The emoji is U+1F600, written as a pair: less 0x10000 it is 0xF600, whose upper bits 0x3D give
  // d83d and lower ten bits 0x200 give de00.
  EXPECT_NE(run.out.find("    \"api_key_present\": 1,\n"
                         "    \"config_present\": {\n"
                         "      \"a\": [\n"
                         "        1,\n"
                         "        1.0,\n"
                         "        Infinity\n"
                         "      ],\n"
                         "      \"b\": 1\n"
                         "    },\n"
                         "    \"contract_version\": \"2026.1\",\n"
                         "    \"mode\": -Infinity,\n"
                         "    \"reason\": \"caf\\u00e9 \\ud83d\\ude00 \\ud800\",\n"
                         "    \"safe_to_consume\": NaN,\n"
                         "    \"status_version\": 1.0\n"),
            std::string::npos)
      << run.out;
  // Unsigned, so that a byte such as 0xC3 is reported as 195 and not as a negative number.
  for (unsigned char c : run.out) {
    ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "not pure ASCII: " << int(c);
  }
  EXPECT_TRUE(python_reads(run.out, dir.path()));

  // The text report shows the same values, with U+FFFD for the lone surrogate.
  RunResult text = run_doctor({"--base-url", daemon.url()});
  EXPECT_NE(text.out.find("  reason: caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD\n"),
            std::string::npos)
      << text.out;
  // Unlike the JSON report, the text keeps the order in which the daemon sent the keys, and writes
  // the overflowed number as inf.
  EXPECT_NE(text.out.find("  config_present: {'b': 1, 'a': [1, 1.0, inf]}\n"), std::string::npos);
}

}  // namespace
}  // namespace zun3::e2e

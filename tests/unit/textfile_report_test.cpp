// Cases:
//   textfile_report: the run's families, with the writer's own build-info
//     family, its version and the base URL as labels, between
//     zun3_doctor_daemon_info and the probes' families; over http and over
//     https, passing and failing
#include "textfile/textfile_report.h"

#include <gtest/gtest.h>

#include <string>

#include "families/run_families.h"

namespace zun3 {
namespace {

struct WriterCase {
  const char* name;
  bool https;
  CheckStatus status;
};

const WriterCase kWriterCases[] = {
    {"HttpPassing", false, CheckStatus::pass},
    {"HttpFailing", false, CheckStatus::fail},
    {"HttpsPassing", true, CheckStatus::pass},
};

class TextfileReport : public testing::TestWithParam<WriterCase> {};

TEST_P(TextfileReport, IsTheRunsFamiliesWithTheWritersBuildInfo) {
  Diagnosis run;
  run.shown_url = "http://admin:***@h:9095/\"q\"";
  add_check(run.checks, "/status", GetParam().status, "HTTP 200");
  for (auto [probe, endpoint] : {std::pair{&run.probes[0], "/status"},
                                 {&run.probes[1], "/health"},
                                 {&run.probes[2], "/contract"},
                                 {&run.probes[3], "/metrics"}}) {
    probe->endpoint = endpoint;
  }
  if (GetParam().https) {
    run.certificate = CertificateFacts{};
    run.certificate->subject = "CN=h";
  }
  const std::string build_info =
      "# HELP zun3_doctor_textfile_build_info The version of zun3-doctor-textfile that wrote "
      "this file, as a label; always 1.\n"
      "# TYPE zun3_doctor_textfile_build_info gauge\n"
      "zun3_doctor_textfile_build_info{base_url=\"http://admin:***@h:9095/\\\"q\\\"\","
      "version=\"" ZUN3_VERSION "\"} 1\n";
  const std::string shared = run_families(run);
  const size_t probes = shared.find("# HELP zun3_doctor_probe_duration_seconds ");
  ASSERT_NE(probes, std::string::npos) << shared;

  EXPECT_EQ(textfile_report(run), shared.substr(0, probes) + build_info + shared.substr(probes));
}

INSTANTIATE_TEST_SUITE_P(Runs, TextfileReport, testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3

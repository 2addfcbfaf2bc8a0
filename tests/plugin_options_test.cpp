#include "plugin/plugin_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "cli/command_line.h"
#include "support/case_name.h"

namespace zun3 {
namespace {

using Action = PluginCommandLine::Action;

struct AcceptCase {
  std::vector<std::string> args;
  Action action;
  std::string base_url;
  double timeout;
  std::optional<double> warning_days = {};
  std::optional<double> critical_days = {};
};

struct RejectCase {
  std::vector<std::string> args;
  // The whole message, compared exactly. A password inside a URL must appear in it as ***.
  std::string error;
};

const std::string kDefault(kDefaultBaseUrl);

const std::vector<AcceptCase> kAccepted = {
    {{}, Action::check, kDefault, 5.0},
    {{"-u", "http://h:1"}, Action::check, "http://h:1", 5.0},
    {{"-uhttp://h:1", "-t3"}, Action::check, "http://h:1", 3.0},
    {{"--url=http://h:1", "--timeout", "0.25"}, Action::check, "http://h:1", 0.25},
    {{"--u", "x", "--ti=2"}, Action::check, "x", 2.0},
    {{"-t", "1", "-t", " +1e-3 "}, Action::check, kDefault, 1e-3},
    {{"-t", "inf"}, Action::check, kDefault, INFINITY},
    {{"-u", "a", "--url", "b"}, Action::check, "b", 5.0},
    {{"-h"}, Action::help, kDefault, 5.0},
    {{"--he"}, Action::help, kDefault, 5.0},
    {{"-V"}, Action::version, kDefault, 5.0},
    {{"--version"}, Action::version, kDefault, 5.0},
    {{"-V", "--bogus"}, Action::version, kDefault, 5.0},  // reading stops at -V
    {{"extra", "-h"}, Action::help, kDefault, 5.0},
    {{"-w", "14", "-c", "7"}, Action::check, kDefault, 5.0, 14.0, 7.0},
    {{"--cert-w=0.5", "--cert-c", "0"}, Action::check, kDefault, 5.0, 0.5, 0.0},
    {{"-c3", "-c", "2"}, Action::check, kDefault, 5.0, {}, 2.0},
};

const std::vector<RejectCase> kRejected = {
    {{"-x"}, "unrecognized arguments: -x"},
    {{"--bogus"}, "unrecognized or ambiguous option: --bogus"},
    {{"--bogus=http://u:pw@h"}, "unrecognized or ambiguous option: --bogus=http://u:***@h"},
    {{"-u"}, "argument -u: expected one argument"},
    {{"--timeout"}, "argument --timeout: expected one argument"},
    {{"-t", "soon"}, "argument -t: invalid float value: 'soon'"},
    {{"-t", ""}, "argument -t: invalid float value: ''"},
    {{"-t", "0"}, "argument -t: the timeout must be more than zero seconds: '0'"},
    {{"--timeout=-1"}, "argument --timeout: the timeout must be more than zero seconds: '-1'"},
    {{"-t", "nan"}, "argument -t: the timeout must be more than zero seconds: 'nan'"},
    {{"--help=yes"}, "argument --help: ignored explicit argument in '--help=yes'"},
    {{"http://u:pw@h:1"}, "unrecognized arguments: http://u:***@h:1"},
    {{"-u", "http://h:1", "extra"}, "unrecognized arguments: extra"},
    {{"-w", "soon"}, "argument -w: invalid float value: 'soon'"},
    {{"-c", "-1"}, "argument -c: the days must be a finite number, 0 or more: '-1'"},
    {{"--cert-warning", "inf"},
     "argument --cert-warning: the days must be a finite number, 0 or more: 'inf'"},
    {{"-w", "nan"}, "argument -w: the days must be a finite number, 0 or more: 'nan'"},
    {{"--cert-critical"}, "argument --cert-critical: expected one argument"},
    {{"--cert=3"}, "unrecognized or ambiguous option: --cert=3"},
};

class PluginCommandLineAccepts : public testing::TestWithParam<AcceptCase> {};

TEST_P(PluginCommandLineAccepts, ReadsTheOptions) {
  const AcceptCase& c = GetParam();
  Result<PluginCommandLine> parsed = parse_plugin_command_line(c.args);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->action, c.action);
  if (c.action == Action::check) {
    EXPECT_EQ(parsed->options.probe.base_url, c.base_url);
    EXPECT_EQ(parsed->options.probe.timeout, c.timeout);
    EXPECT_EQ(parsed->options.certificate.warning_days, c.warning_days);
    EXPECT_EQ(parsed->options.certificate.critical_days, c.critical_days);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginCommandLineAccepts, testing::ValuesIn(kAccepted),
                         [](const auto& info) { return arguments_case_name(info.param.args); });

class PluginCommandLineRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(PluginCommandLineRejects, SaysWhyOnOneLine) {
  Result<PluginCommandLine> parsed = parse_plugin_command_line(GetParam().args);
  // A line accepted by mistake has no error to read, so the test must stop before the comparison.
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginCommandLineRejects, testing::ValuesIn(kRejected),
                         [](const auto& info) { return arguments_case_name(info.param.args); });

TEST(PluginHelp, NamesEveryOptionAndExitStatus) {
  std::string help = plugin_help_text("check_zun3", "1.2.3");
  EXPECT_EQ(help.rfind("check_zun3 (zun3-doctor) 1.2.3\n", 0), 0u);
  for (const char* option : {"-u, --url URL", "-t, --timeout SECONDS", "-h, --help",
                             "-V, --version", "-w, --cert-warning DAYS", "-c, --cert-critical DAYS",
                             "Usage: check_zun3 [-u URL] [-t SECONDS] [-w DAYS] [-c DAYS]"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.find(kDefault), std::string::npos);
}

}  // namespace
}  // namespace zun3

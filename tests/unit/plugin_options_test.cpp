/*
 * Runs parse_plugin_command_line over two tables of argument lists, one that must parse and one
 * that must fail, then checks the generated help text and usage line. Each table row becomes a
 * test of its own through a value-parameterized suite, and the row's name becomes part of the
 * test's name. An accepted row is compared with the parsed action and, for a check, with the
 * options read; a rejected row is compared with the whole error message. The help tests work on
 * plain text: they search it for the option spellings and measure where its descriptions start.
 */
#include "plugin/plugin_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "cli/command_line.h"
#include "support/case_name.h"
#include "support/plugin_thresholds.h"

namespace zun3 {
namespace {

using Action = PluginCommandLine::Action;

// A command line and what it must yield. The last two members have defaults, so a row that stops
// after the seconds still asserts default thresholds and no CA file.
struct AcceptCase {
  std::string name;
  std::vector<std::string> args;
  Action action;
  // From here down the members count only when the action is check; help and version rows fill
  // them just to complete the row.
  std::string base_url;
  double seconds;
  PluginThresholds thresholds = {};
  std::optional<std::string> ca_cert = {};
};

// The error is compared whole, so it fixes the option's spelling too: -t in the arguments is -t in
// the message, --timeout stays --timeout.
struct RejectCase {
  std::string name;
  std::vector<std::string> args;
  std::string error;
};

// googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. A failing case then prints its name instead of the struct's bytes.
void PrintTo(const AcceptCase& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(const RejectCase& c, std::ostream* os) {
  *os << c.name;
}

// Stands above the tables because they copy it: objects at namespace scope in one file are
// initialized in the order they are written.
const std::string kDefault(kDefaultBaseUrl);

// A repeated option replaces the earlier one as a whole: "-t 3:OK -t 4" gives 4 seconds and the
// critical state, not OK, and "-C 14,7 -C 30" leaves no critical days. Numbers may carry spaces, a
// plus sign and an exponent, so " +1e-3 " is 0.001. Help and version end the reading: --bogus
// after -V is not reported, and an operand before -h does not prevent the help.
const std::vector<AcceptCase> kAccepted = {
    {"Defaults", {}, Action::check, kDefault, 10.0},
    {"Url", {"-u", "http://h:1"}, Action::check, "http://h:1", 10.0},
    {"AttachedValues", {"-uhttp://h:1", "-t3"}, Action::check, "http://h:1", 3.0},
    {"LongForms", {"--url=http://h:1", "--timeout", "0.25"}, Action::check, "http://h:1", 0.25},
    {"Abbreviated", {"--u", "x", "--ti=2"}, Action::check, "x", 2.0},
    {"LastTimeoutWins", {"-t", "1", "-t", " +1e-3 "}, Action::check, kDefault, 1e-3},
    {"InfiniteTimeout", {"-t", "inf"}, Action::check, kDefault, INFINITY},
    {"LastUrlWins", {"-u", "a", "--url", "b"}, Action::check, "b", 10.0},
    {"TimeoutState",
     {"-t", "3:UNKNOWN"},
     Action::check,
     kDefault,
     3.0,
     timeout_state(PluginState::unknown)},
    {"TimeoutStateInAnyCase",
     {"-t", "3:warning"},
     Action::check,
     kDefault,
     3.0,
     timeout_state(PluginState::warning)},
    {"TimeoutStateByNumber",
     {"-t", "0.5:0"},
     Action::check,
     kDefault,
     0.5,
     timeout_state(PluginState::ok)},
    {"LaterTimeoutWithoutStateIsCritical",
     {"-t", "3:OK", "-t", "4"},
     Action::check,
     kDefault,
     4.0,
     timeout_state(PluginState::critical)},
    {"ResponseTimeSeconds",
     {"-w", "1", "-c", "2.5"},
     Action::check,
     kDefault,
     10.0,
     seconds(1.0, 2.5)},
    {"ResponseTimeLongForms",
     {"--warning=0", "--crit", "3"},
     Action::check,
     kDefault,
     10.0,
     seconds(0.0, 3.0)},
    {"CertificateWarningOnly", {"-C", "30"}, Action::check, kDefault, 10.0, days(30.0, {})},
    {"CertificateBoth", {"-C14,7"}, Action::check, kDefault, 10.0, days(14.0, 7.0)},
    {"CertificateFractions",
     {"--certificate=0.5,0.25"},
     Action::check,
     kDefault,
     10.0,
     days(0.5, 0.25)},
    {"LastCertificateWins",
     {"-C", "14,7", "-C", "30"},
     Action::check,
     kDefault,
     10.0,
     days(30.0, {})},
    {"CaCert",
     {"--ca-cert", "/etc/zun3/ca.pem"},
     Action::check,
     kDefault,
     10.0,
     {},
     "/etc/zun3/ca.pem"},
    {"CaCertAbbreviated", {"--ca=x.pem"}, Action::check, kDefault, 10.0, {}, "x.pem"},
    {"ShortHelp", {"-h"}, Action::help, kDefault, 10.0},
    {"AbbreviatedHelp", {"--he"}, Action::help, kDefault, 10.0},
    {"ShortVersion", {"-V"}, Action::version, kDefault, 10.0},
    {"LongVersion", {"--version"}, Action::version, kDefault, 10.0},
    {"ReadingStopsAtVersion", {"-V", "--bogus"}, Action::version, kDefault, 10.0},
    {"HelpAfterAnOperand", {"extra", "-h"}, Action::help, kDefault, 10.0},
};

// The limits differ by option: -t refuses 0 and nan but takes inf, while -w takes 0 and refuses
// inf. A message quotes the full value, so "14," appears whole although only its second half is
// empty. "--c=3" is ambiguous because --critical, --certificate and --ca-cert share that prefix. A
// password inside a URL is shown as ***.
const std::vector<RejectCase> kRejected = {
    {"UnknownShort", {"-x"}, "unrecognized arguments: -x"},
    {"UnknownLong", {"--bogus"}, "unrecognized or ambiguous option: --bogus"},
    {"UnknownLongPasswordHidden",
     {"--bogus=http://u:pw@h"},
     "unrecognized or ambiguous option: --bogus=http://u:***@h"},
    {"UrlWithoutValue", {"-u"}, "argument -u: expected one argument"},
    {"TimeoutWithoutValue", {"--timeout"}, "argument --timeout: expected one argument"},
    {"TimeoutNotANumber", {"-t", "soon"}, "argument -t: invalid float value: 'soon'"},
    {"TimeoutEmpty", {"-t", ""}, "argument -t: invalid float value: ''"},
    {"TimeoutZero", {"-t", "0"}, "argument -t: the timeout must be more than zero seconds: '0'"},
    {"TimeoutNegative",
     {"--timeout=-1"},
     "argument --timeout: the timeout must be more than zero seconds: '-1'"},
    {"TimeoutNan", {"-t", "nan"}, "argument -t: the timeout must be more than zero seconds: 'nan'"},
    {"TimeoutSecondsMissingBeforeState",
     {"-t", ":UNKNOWN"},
     "argument -t: invalid float value: ':UNKNOWN'"},
    {"TimeoutStateUnknownWord",
     {"-t", "3:SOON"},
     "argument -t: the state after ':' must be OK, WARNING, CRITICAL or UNKNOWN: '3:SOON'"},
    {"TimeoutStateEmpty",
     {"-t", "3:"},
     "argument -t: the state after ':' must be OK, WARNING, CRITICAL or UNKNOWN: '3:'"},
    {"TimeoutStateNumberOutOfRange",
     {"-t", "3:4"},
     "argument -t: the state after ':' must be OK, WARNING, CRITICAL or UNKNOWN: '3:4'"},
    {"HelpWithValue", {"--help=yes"}, "argument --help: ignored explicit argument in '--help=yes'"},
    {"OperandPasswordHidden", {"http://u:pw@h:1"}, "unrecognized arguments: http://u:***@h:1"},
    {"OperandAfterOptions", {"-u", "http://h:1", "extra"}, "unrecognized arguments: extra"},
    {"WarningNotANumber", {"-w", "soon"}, "argument -w: invalid float value: 'soon'"},
    {"CriticalNegative",
     {"-c", "-1"},
     "argument -c: the seconds must be a finite number, 0 or more: '-1'"},
    {"WarningInfinite",
     {"--warning", "inf"},
     "argument --warning: the seconds must be a finite number, 0 or more: 'inf'"},
    {"CriticalWithoutValue", {"--critical"}, "argument --critical: expected one argument"},
    {"CertificateNotANumber", {"-C", "soon"}, "argument -C: invalid float value: 'soon'"},
    {"CertificateCriticalEmpty", {"-C", "14,"}, "argument -C: invalid float value: '14,'"},
    {"CertificateThreeValues", {"-C", "14,7,1"}, "argument -C: invalid float value: '14,7,1'"},
    {"CertificateNegative",
     {"-C", "14,-1"},
     "argument -C: the days must be finite numbers, 0 or more: '14,-1'"},
    {"CertificateNan",
     {"--certificate", "nan"},
     "argument --certificate: the days must be finite numbers, 0 or more: 'nan'"},
    {"CaCertEmpty", {"--ca-cert="}, "argument --ca-cert: the file name is empty: ''"},
    {"AmbiguousPrefix", {"--c=3"}, "unrecognized or ambiguous option: --c=3"},
    // The options of 0.1.0, whose days are now -C.
    {"OldCertificateWarning",
     {"--cert-warning", "14"},
     "unrecognized or ambiguous option: --cert-warning"},
};

class PluginCommandLineAccepts : public testing::TestWithParam<AcceptCase> {};

TEST_P(PluginCommandLineAccepts, ReadsTheOptions) {
  const AcceptCase& c = GetParam();
  Result<PluginCommandLine> parsed = parse_plugin_command_line(c.args);
  // Stops the test here on a failed parse, before the result is dereferenced, and prints the
  // parser's message.
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->action, c.action);
  if (c.action == Action::check) {
    const PluginOptions& options = parsed->options;
    EXPECT_EQ(options.base_url, c.base_url);
    // Compared exactly, without a tolerance: the row's literal has to be the very double the
    // parser read. INFINITY equals itself, so the "inf" row works too.
    EXPECT_EQ(options.seconds, c.seconds);
    EXPECT_EQ(options.thresholds.timeout_state, c.thresholds.timeout_state);
    EXPECT_EQ(options.thresholds.response_time.warning_seconds,
              c.thresholds.response_time.warning_seconds);
    EXPECT_EQ(options.thresholds.response_time.critical_seconds,
              c.thresholds.response_time.critical_seconds);
    EXPECT_EQ(options.thresholds.certificate.warning_days, c.thresholds.certificate.warning_days);
    EXPECT_EQ(options.thresholds.certificate.critical_days, c.thresholds.certificate.critical_days);
    // An empty optional equals only another empty one, so rows without a file also prove that none
    // was set.
    EXPECT_EQ(options.ca_cert, c.ca_cert);
  }
}

// The generator returns the row's name, which must be unique in its table and made of letters,
// digits or underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Cases, PluginCommandLineAccepts, testing::ValuesIn(kAccepted),
                         [](const auto& info) { return info.param.name; });

class PluginCommandLineRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(PluginCommandLineRejects, SaysWhyOnOneLine) {
  Result<PluginCommandLine> parsed = parse_plugin_command_line(GetParam().args);
  // Must stop the test on success, since the next line reads an error that only a failed parse
  // has.
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginCommandLineRejects, testing::ValuesIn(kRejected),
                         [](const auto& info) { return info.param.name; });

// Used twice, as a part of the help text and as the whole usage line, so the two cannot drift
// apart.
const char* const kUsage =
    "Usage: check_zun3 [-u URL] [-t SECONDS[:STATE]] [-w SECONDS] [-c SECONDS] [-C WARN[,CRIT]] "
    "[--ca-cert FILE]";

TEST(PluginHelp, NamesEveryOptionAndExitStatus) {
  std::string help = plugin_help_text("check_zun3", "1.2.3");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(help.rfind("check_zun3 (zun3-doctor) 1.2.3\n", 0), 0u);
  for (const char* option : {"-u, --url URL", "-t, --timeout SECONDS[:STATE]", "-h, --help",
                             "-V, --version", "-w, --warning SECONDS", "-c, --critical SECONDS",
                             "-C, --certificate WARN[,CRIT]", "--ca-cert FILE", kUsage}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.find(kDefault), std::string::npos);
  EXPECT_EQ(plugin_usage_line("check_zun3"), kUsage);
}

// Every description starts in one column, on the option's line or, when the
// option reaches it, on the next; no line runs past 80 columns.
TEST(PluginHelp, DescriptionsShareOneColumn) {
  std::string help = plugin_help_text("check_zun3", "1.2.3");
  // 9 is the length of "Options:\n", so reading begins at the first option's line.
  std::istringstream lines(help.substr(help.find("Options:\n") + 9));
  const size_t column = 32;
  size_t options = 0;
  // An empty line ends the list; text after it is not measured.
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line.starts_with("  -")) {
      ++options;
      // The search starts behind the two-space indent. Single spaces, as in "-u, --url URL", do
      // not match, so the first double space is the gap before the description.
      size_t gap = line.find("  ", 2);
      if (gap == std::string::npos) {
        continue;  // the description follows on the next line
      }
      EXPECT_EQ(line.find_first_not_of(' ', gap), column) << line;
    } else {
      ASSERT_GT(line.size(), column) << line;
      EXPECT_EQ(line.find_first_not_of(' '), column) << line;
    }
  }
  // Guards the loop itself: with a list that is empty or ends early, the checks above would pass
  // without having seen every option.
  EXPECT_EQ(options, 8u);
}

}  // namespace
}  // namespace zun3

// Cases:
//   read: the defaults; each option, by "=", as the next argument and
//     abbreviated; help and version end reading
//   the history's limit: 100 by default, 0 (none kept) to 10000
//   refused: an empty --config.file, a listen address without a port, a
//     negative or infinite offset, a concurrency of 0, a fraction, too many,
//     not a number; a history limit below 0, a fraction, too many, not a
//     number; an operand; a password in a refused value hidden
//   the web options: --web.config.file, --web.max-connections (a whole
//     number from 1), --web.read-header-timeout (more than 0 s) read, their
//     defaults; each refused out of its range
//   the help: the paths, each option, its default and this machine's default
//     concurrency
#include "exporter/exporter_options.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace zun3 {
namespace {

TEST(ExporterCommandLine, Defaults) {
  Result<ExporterCommandLine> c = parse_exporter_command_line({});
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->action, ExporterCommandLine::Action::serve);
  EXPECT_EQ(c->options.config_file, "/etc/zun3-doctor/exporter.yml");
  EXPECT_EQ(c->options.listen.host, "");
  EXPECT_EQ(c->options.listen.port, 9196);
  EXPECT_DOUBLE_EQ(c->options.timeout_offset, 0.5);
  EXPECT_EQ(c->options.concurrency, 0u);
  EXPECT_EQ(c->options.history_limit, 100u);
  EXPECT_FALSE(c->options.allow_any_target);
}

TEST(ExporterCommandLine, EachOptionRead) {
  Result<ExporterCommandLine> c = parse_exporter_command_line(
      {"--config.file=/tmp/e.yml", "--web.listen-address", "[::1]:0", "--timeout-off", "0",
       "--probe.concurrency", "3", "--target.allow-any"});
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->options.config_file, "/tmp/e.yml");
  EXPECT_EQ(c->options.listen.host, "::1");
  EXPECT_EQ(c->options.listen.port, 0);
  EXPECT_DOUBLE_EQ(c->options.timeout_offset, 0);
  EXPECT_EQ(c->options.concurrency, 3u);
  EXPECT_TRUE(c->options.allow_any_target);
}

TEST(ExporterCommandLine, WebOptionsRead) {
  Result<ExporterCommandLine> defaults = parse_exporter_command_line({});
  ASSERT_TRUE(defaults) << defaults.error();
  EXPECT_EQ(defaults->options.web_config_file, "");
  EXPECT_EQ(defaults->options.max_connections, 512u);
  EXPECT_DOUBLE_EQ(defaults->options.header_timeout, 10);
  Result<ExporterCommandLine> c =
      parse_exporter_command_line({"--web.config.file", "/etc/web.yml", "--web.max-conn=3",
                                   "--web.read-header-timeout", "0.25", "--web.listen", ":0"});
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->options.web_config_file, "/etc/web.yml");
  EXPECT_EQ(c->options.max_connections, 3u);
  EXPECT_DOUBLE_EQ(c->options.header_timeout, 0.25);
  EXPECT_EQ(c->options.listen.port, 0);
}

TEST(ExporterCommandLine, HistoryLimitFromNoneToTheMost) {
  for (auto [args, limit] : {std::pair{std::vector<std::string>{"--history.limit", "0"}, 0u},
                             {{"--history.limit=10000"}, 10000u},
                             {{"--history.lim", "7"}, 7u}}) {
    Result<ExporterCommandLine> c = parse_exporter_command_line(args);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->options.history_limit, limit) << args[0];
  }
}

TEST(ExporterCommandLine, HelpAndVersionEndReading) {
  Result<ExporterCommandLine> help = parse_exporter_command_line({"-h", "--probe.concurrency=0"});
  ASSERT_TRUE(help) << help.error();
  EXPECT_EQ(help->action, ExporterCommandLine::Action::help);
  Result<ExporterCommandLine> version = parse_exporter_command_line({"--vers", "stray"});
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->action, ExporterCommandLine::Action::version);
}

struct RefusedCase {
  std::vector<std::string> args;
  std::string error;
};

const RefusedCase kRefusedCases[] = {
    {{"--config.file="}, "argument --config.file: expected a file name"},
    {{"--web.listen-address", "localhost"},
     "argument --web.listen-address: expected [host]:port: 'localhost'"},
    {{"--timeout-offset", "-1"},
     "argument --timeout-offset: the offset must be zero or more seconds: '-1'"},
    {{"--timeout-offset", "inf"},
     "argument --timeout-offset: the offset must be zero or more seconds: 'inf'"},
    {{"--timeout-offset", "x"}, "argument --timeout-offset: invalid float value: 'x'"},
    {{"--probe.concurrency", "0"},
     "argument --probe.concurrency: expected a whole number from 1 to 10000: '0'"},
    {{"--probe.concurrency", "2.5"},
     "argument --probe.concurrency: expected a whole number from 1 to 10000: '2.5'"},
    {{"--probe.concurrency", "10001"},
     "argument --probe.concurrency: expected a whole number from 1 to 10000: '10001'"},
    {{"--probe.concurrency", "many"},
     "argument --probe.concurrency: expected a whole number from 1 to 10000: 'many'"},
    {{"--history.limit", "-1"},
     "argument --history.limit: expected a whole number from 0 to 10000: '-1'"},
    {{"--history.limit", "0.5"},
     "argument --history.limit: expected a whole number from 0 to 10000: '0.5'"},
    {{"--history.limit", "10001"},
     "argument --history.limit: expected a whole number from 0 to 10000: '10001'"},
    {{"--history.limit", "all"},
     "argument --history.limit: expected a whole number from 0 to 10000: 'all'"},
    {{"--history.limit", "nan"},
     "argument --history.limit: expected a whole number from 0 to 10000: 'nan'"},
    {{"--web.listen-address", "http://u:secret@h"},
     "argument --web.listen-address: an IPv6 address goes in brackets: [host]:port: "
     "'http://u:***@h'"},
    {{"--target.allow-any=yes"},
     "argument --target.allow-any: ignored explicit argument in '--target.allow-any=yes'"},
    {{"stray"}, "unrecognized arguments: stray"},
    {{"--web.config.file="}, "argument --web.config.file: expected a file name"},
    {{"--web.max-connections", "0"},
     "argument --web.max-connections: expected a whole number from 1 to 65536: '0'"},
    {{"--web.max-connections", "1.5"},
     "argument --web.max-connections: expected a whole number from 1 to 65536: '1.5'"},
    {{"--web.max-connections", "65537"},
     "argument --web.max-connections: expected a whole number from 1 to 65536: '65537'"},
    {{"--web.read-header-timeout", "0"},
     "argument --web.read-header-timeout: expected more than 0 seconds, at most 3600: '0'"},
    {{"--web.read-header-timeout", "nan"},
     "argument --web.read-header-timeout: expected more than 0 seconds, at most 3600: 'nan'"},
    {{"--web.read-header-timeout", "3601"},
     "argument --web.read-header-timeout: expected more than 0 seconds, at most 3600: '3601'"},
    {{"--web.read-header-timeout", "soon"},
     "argument --web.read-header-timeout: invalid float value: 'soon'"},
    {{"--web", "x"}, "unrecognized or ambiguous option: --web"},
};

class ExporterCommandLineRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(ExporterCommandLineRefused, OneLineNamingTheOption) {
  Result<ExporterCommandLine> c = parse_exporter_command_line(GetParam().args);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExporterCommandLineRefused, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return arguments_case_name(info.param.args); });

TEST(ExporterHelp, NamesThePathsOptionsAndDefaults) {
  std::string help = exporter_help_text("zun3-doctor-exporter", 48);
  EXPECT_TRUE(help.starts_with(exporter_usage_line("zun3-doctor-exporter") + "\n\n"));
  for (const std::string text :
       {"/probe?target=BASE_URL[&module=NAME]", "--config.file FILE",
        "/etc/zun3-doctor/exporter.yml", "--web.listen-address [HOST]:PORT", "(default: :9196)",
        "--timeout-offset SECONDS", "(default: 0.5)", "--probe.concurrency N", "48 here",
        "--history.limit N", "0 keeps none (default: 100)", "--target.allow-any", "-h, --help",
        "--version", "--web.config.file FILE", "--web.max-connections N", "(default: 512)",
        "--web.read-header-timeout SECONDS", "(default: 10)"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1) {
    if (start > 0) {
      EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    }
  }
}

}  // namespace
}  // namespace zun3

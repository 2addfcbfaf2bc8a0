// Cases:
//   accepted: defaults; --output as next argument, after "=", abbreviated,
//     repeated; --base-url and --timeout read as the doctor reads them
//   help: -h and --help win over the rest, an empty --output included
//   rejected: the doctor's --json, an empty --output, --output without a
//     value, a value given to --help, an operand, a --timeout that is no
//     number; a password in a quoted argument stays hidden
//   the usage line and help: the program's name, the node_exporter textfile,
//     the shared option lines and the default file
#include "run/textfile_options.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/case_name.h"

namespace zun3 {
namespace {

struct ArgsCase {
  std::vector<std::string> args;
  std::string base_url;
  double timeout;
  std::string output;
};

class TextfileCommandLineAccepts : public testing::TestWithParam<ArgsCase> {};

TEST_P(TextfileCommandLineAccepts, ParsesTheOptions) {
  Result<TextfileCommandLine> c = parse_textfile_command_line(GetParam().args);
  ASSERT_TRUE(c) << c.error();
  EXPECT_FALSE(c->help);
  EXPECT_EQ(c->options.base_url, GetParam().base_url);
  EXPECT_EQ(c->options.timeout, GetParam().timeout);
  EXPECT_EQ(c->options.output, GetParam().output);
}

const std::string kUrl(kDefaultBaseUrl);
const std::string kFile(kDefaultTextfile);

INSTANTIATE_TEST_SUITE_P(
    Cases, TextfileCommandLineAccepts,
    testing::Values(
        ArgsCase{{}, kUrl, 5.0, kFile},
        ArgsCase{{"--output", "/tmp/z.prom"}, kUrl, 5.0, "/tmp/z.prom"},
        ArgsCase{{"--output=z.prom"}, kUrl, 5.0, "z.prom"},
        ArgsCase{{"--o", "a", "--out=b"}, kUrl, 5.0, "b"},
        ArgsCase{{"--base", "http://h:1/", "--t=0.5", "--output", "-"}, "http://h:1/", 0.5, "-"},
        ArgsCase{{"--timeout", "inf"}, kUrl, INFINITY, kFile}),
    [](const auto& info) { return arguments_case_name(info.param.args); });

TEST(TextfileCommandLine, HelpWins) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"--output", "", "--he"}, {"--help", "extra"}}) {
    Result<TextfileCommandLine> c = parse_textfile_command_line(args);
    ASSERT_TRUE(c) << c.error();
    EXPECT_TRUE(c->help);
  }
}

struct ErrorCase {
  std::vector<std::string> args;
  std::string message;
};

class TextfileCommandLineRejects : public testing::TestWithParam<ErrorCase> {};

TEST_P(TextfileCommandLineRejects, NamesTheProblem) {
  Result<TextfileCommandLine> c = parse_textfile_command_line(GetParam().args);
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().find(GetParam().message), std::string::npos) << c.error();
  EXPECT_EQ(c.error().find("s3cret"), std::string::npos) << c.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextfileCommandLineRejects,
    testing::Values(
        ErrorCase{{"--json"}, "unrecognized or ambiguous option: --json"},
        ErrorCase{{"--output", ""}, "argument --output: expected a file name"},
        ErrorCase{{"--output"}, "argument --output: expected one argument"},
        ErrorCase{{"--help=x"}, "argument --help: ignored explicit argument in '--help=x'"},
        ErrorCase{{"file.prom"}, "unrecognized arguments: file.prom"},
        ErrorCase{{"--timeout", "soon"}, "argument --timeout: invalid float value: 'soon'"},
        ErrorCase{{"--output", "a", "http://admin:s3cret@h"},
                  "unrecognized arguments: http://admin:***@h"}),
    [](const auto& info) { return arguments_case_name(info.param.args); });

TEST(TextfileCommandLine, UsageAndHelp) {
  EXPECT_EQ(textfile_usage_line("w"),
            "usage: w [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--output FILE]");
  std::string help = textfile_help_text("w");
  EXPECT_EQ(help.rfind(textfile_usage_line("w") + "\n", 0), 0u);
  EXPECT_NE(help.find("node_exporter textfile"), std::string::npos) << help;
  EXPECT_NE(help.find(probe_options_help()), std::string::npos) << help;
  EXPECT_NE(help.find("  --output FILE "), std::string::npos) << help;
  EXPECT_NE(help.find(kFile), std::string::npos) << help;
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace zun3

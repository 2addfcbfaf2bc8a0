/*
 * Runs parse_command_line on accepted and rejected argument lists, given without the program name,
 * and checks the text of help_text and usage_line. A successful parse yields the options and a
 * help flag; a failed one yields a message. The accepted rows show that options may be shortened,
 * that the last of a repeated option counts and that a base URL is kept as typed. The rejected
 * rows also check that passwords quoted from the arguments are masked.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/case_name.h"

namespace zun3 {
namespace {

struct ArgsCase {
  std::vector<std::string> args;
  std::string base_url;
  // Compared with ==, which works for the infinities but not for NaN; that value has a test of its
  // own.
  double timeout;
  bool json;
};

class CommandLineAccepts : public testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineAccepts, ParsesTheOptions) {
  Result<CommandLine> c = parse_command_line(GetParam().args);
  ASSERT_TRUE(c) << c.error();
  EXPECT_FALSE(c->help);
  EXPECT_EQ(c->options.base_url, GetParam().base_url);
  EXPECT_EQ(c->options.timeout, GetParam().timeout);
  EXPECT_EQ(c->options.json, GetParam().json);
}

// Expected by the rows that give no --base-url.
const std::string kDefault(kDefaultBaseUrl);

// Test names are made from the arguments, so no two rows may share a list. After --timeout, "-1"
// and "-inf" are read as values although they begin with a dash. Spaces around a number are
// ignored, and 1e999, beyond the range of a double, becomes infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineAccepts,
    testing::Values(ArgsCase{{}, kDefault, 5.0, false},
                    ArgsCase{{"--base-url", "http://h:1/"}, "http://h:1/", 5.0, false},
                    ArgsCase{{"--base-url=http://h:1"}, "http://h:1", 5.0, false},
                    ArgsCase{{"--base", "x", "--js"}, "x", 5.0, true},
                    ArgsCase{{"--b=x", "--t", "2"}, "x", 2.0, false},
                    ArgsCase{{"--timeout", "1", "--timeout=0.25"}, kDefault, 0.25, false},
                    ArgsCase{{"--base-url", "a", "--base-url", "b"}, "b", 5.0, false},
                    ArgsCase{{"--timeout", "-1"}, kDefault, -1.0, false},
                    ArgsCase{{"--timeout", "1e-3"}, kDefault, 1e-3, false},
                    ArgsCase{{"--timeout", " +2.5 "}, kDefault, 2.5, false},
                    ArgsCase{{"--timeout", "1e999"}, kDefault, INFINITY, false},
                    ArgsCase{{"--timeout", "-inf"}, kDefault, -INFINITY, false},
                    ArgsCase{{"--timeout=Infinity", "--json"}, kDefault, INFINITY, true}),
    [](const auto& info) { return arguments_case_name(info.param.args); });

TEST(CommandLine, TimeoutNanIsAccepted) {
  Result<CommandLine> c = parse_command_line({"--timeout", "nan"});
  ASSERT_TRUE(c) << c.error();
  // EXPECT_EQ can't be used here, as NaN is unequal even to itself.
  EXPECT_TRUE(std::isnan(c->options.timeout));
}

// Help takes effect when shortened to --he and even beside a stray argument, which without it
// would be an error.
TEST(CommandLine, HelpWins) {
  // The first element spells out its type so that the element type of the list can be deduced; the
  // bare braces after it convert to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"--json", "--he"}, {"--help", "extra"}}) {
    Result<CommandLine> c = parse_command_line(args);
    ASSERT_TRUE(c) << c.error();
    EXPECT_TRUE(c->help);
  }
}

struct ErrorCase {
  std::vector<std::string> args;
  // A part that the message must contain, not the entire message.
  std::string message;
};

class CommandLineRejects : public testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineRejects, NamesTheProblem) {
  Result<CommandLine> c = parse_command_line(GetParam().args);
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().find(GetParam().message), std::string::npos) << c.error();
  // Checked for each row, so a message that quotes a URL can't pass by holding the masked form in
  // one place and the plain password in another.
  EXPECT_EQ(c.error().find("s3cret"), std::string::npos) << c.error();
}

// Masking replaces the password alone and keeps the user, the host and what follows, so the
// message still shows which argument was meant. After a bare "--", even --json counts as a stray
// argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRejects,
    testing::Values(
        ErrorCase{{"--timeout", "abc"}, "invalid float value: 'abc'"},
        ErrorCase{{"--timeout", ""}, "invalid float value"},
        ErrorCase{{"--timeout", "1,5"}, "invalid float value"},
        ErrorCase{{"--timeout", "0x10"}, "invalid float value"},
        ErrorCase{{"--timeout"}, "--timeout: expected one argument"},
        ErrorCase{{"--base-url"}, "--base-url: expected one argument"},
        ErrorCase{{"--json=yes"}, "--json"}, ErrorCase{{"--verbose"}, "--verbose"},
        // --output belongs to the textfile writer only.
        ErrorCase{{"--output", "f"}, "unrecognized or ambiguous option: --output"},
        ErrorCase{{"-x"}, "-x"}, ErrorCase{{"stray"}, "unrecognized arguments: stray"},
        ErrorCase{{"--json", "a", "b"}, "unrecognized arguments: a b"},
        ErrorCase{{"--", "--json"}, "unrecognized arguments: --json"},
        // Arguments quoted in the message keep a password hidden.
        ErrorCase{{"http://admin:s3cret@h"}, "arguments: http://admin:***@h"},
        ErrorCase{{"--bas-url=http://admin:s3cret@h"}, "option: --bas-url=http://admin:***@h"},
        ErrorCase{{"--json=http://admin:s3cret@h"}, "'--json=http://admin:***@h'"},
        ErrorCase{{"--timeout", "http://admin:s3cret@h"},
                  "invalid float value: 'http://admin:***@h'"},
        // A password with an unencoded '/', '?' or '#' in it.
        ErrorCase{{"http://admin:s3cret/x@h:9095"}, "arguments: http://admin:***@h:9095"},
        ErrorCase{{"--bas-url=http://admin:s3cret?x@h"}, "option: --bas-url=http://admin:***@h"},
        ErrorCase{{"--timeout", "http://admin:s3cret#x@h/p"},
                  "invalid float value: 'http://admin:***@h/p'"}),
    [](const auto& info) { return arguments_case_name(info.param.args); });

// The doctor's help, word for word: the option lines it shares with the
// programs beside it must not change it.
TEST(CommandLine, HelpTextIsTheDoctors) {
  // An exact comparison, so column alignment, line breaks and the printed defaults count too. Any
  // change to the wording of the help has to be repeated here.
  EXPECT_EQ(help_text("zun3-doctor"),
            "usage: zun3-doctor [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]\n"
            "\n"
            "ZUN-3 Time Contract diagnostic tool\n"
            "\n"
            "options:\n"
            "  -h, --help           show this help message and exit\n"
            "  --base-url BASE_URL  base URL of the daemon (default: http://127.0.0.1:9095)\n"
            "  --timeout TIMEOUT    seconds to wait for the connection and for each piece of\n"
            "                       data from the daemon (default: 5.0)\n"
            "  --json               write the report as JSON instead of text\n");
}

TEST(CommandLine, UsageLineNamesTheProgram) {
  // The program name comes from the caller and must appear as given.
  EXPECT_EQ(usage_line("doc"),
            "usage: doc [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]");
  std::string help = help_text("doc");
  // Searching backwards from position 0 can match at the very start alone, so this tests for a
  // prefix. The added line feed makes the usage line the whole first line of the help.
  EXPECT_EQ(help.rfind(usage_line("doc") + "\n", 0), 0u);
  EXPECT_NE(help.find("ZUN-3 Time Contract diagnostic tool"), std::string::npos);
}

}  // namespace
}  // namespace zun3

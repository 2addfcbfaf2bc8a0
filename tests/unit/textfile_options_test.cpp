// Cases (the options shared with the doctor are in command_line_test):
//   --output: defaults to node_exporter's folder; as next argument, after
//     "=", abbreviated, repeated; help and the version win over an empty one
//   --deadline: 30 seconds unless given; any positive real, infinity for none
//   refused: the doctor's --json, an empty --output, --output without a
//     value, an --output node_exporter would not read (not *.prom), a
//     deadline that is no positive number
//   the usage line and help: the program's name, the node_exporter textfile,
//     the shared option lines and the default file
#include "textfile/textfile_options.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zun3 {
namespace {

struct OutputCase {
  std::string name;
  std::vector<std::string> args;
  std::string output;
};

const std::string kFile(kDefaultTextfile);

// clang-format off
const OutputCase kOutputCases[] = {
    {"Default", {}, kFile},
    {"NextArgument", {"--output", "/tmp/z.prom"}, "/tmp/z.prom"},
    {"AfterEquals", {"--output=z.prom"}, "z.prom"},
    {"AbbreviatedAndRepeated", {"--o", "a.prom", "--out=b.prom"}, "b.prom"},
    {"BesideTheSharedOptions", {"--base", "http://h:1/", "--t=0.5", "--output", "-.prom"}, "-.prom"},
    {"InAFolderWithADot", {"--output", "/var/lib/node.d/zun3.prom"}, "/var/lib/node.d/zun3.prom"},
};
// clang-format on

class TextfileOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(TextfileOutput, IsTheLastGiven) {
  Result<TextfileCommandLine> c = parse_textfile_command_line(GetParam().args);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->action, TextfileCommandLine::Action::write);
  EXPECT_EQ(c->options.output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextfileOutput, testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return info.param.name; });

TEST(TextfileCommandLine, HelpAndVersionWinOverAnEmptyOutput) {
  Result<TextfileCommandLine> help = parse_textfile_command_line({"--output", "", "--he"});
  ASSERT_TRUE(help) << help.error();
  EXPECT_EQ(help->action, TextfileCommandLine::Action::help);
  Result<TextfileCommandLine> version = parse_textfile_command_line({"--output=x", "--vers"});
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->action, TextfileCommandLine::Action::version);
}

TEST(TextfileCommandLine, DeadlineBoundsTheRun) {
  for (const auto& [args, seconds] : std::vector<std::pair<std::vector<std::string>, double>>{
           {{}, 30.0},
           {{"--deadline", "10"}, 10.0},
           {{"--dead=0.5"}, 0.5},
           {{"--deadline", "inf"}, INFINITY},
       }) {
    Result<TextfileCommandLine> c = parse_textfile_command_line(args);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->options.deadline, seconds);
  }
}

TEST(TextfileCommandLine, RefusesWhatIsNotTheWriters) {
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--json"}, "unrecognized or ambiguous option: --json"},
           {{"--output", ""}, "argument --output: expected a file name"},
           {{"--output"}, "argument --output: expected one argument"},
           {{"--output", "/tmp/zun3.txt"},
            "argument --output: node_exporter reads only files named *.prom: '/tmp/zun3.txt'"},
           {{"--output", "/tmp/.prom"},
            "argument --output: node_exporter reads only files named *.prom: '/tmp/.prom'"},
           {{"--output", "/tmp/x.prom/"},
            "argument --output: node_exporter reads only files named *.prom: '/tmp/x.prom/'"},
           {{"--deadline", "soon"}, "argument --deadline: invalid float value: 'soon'"},
           {{"--deadline", "0"},
            "argument --deadline: the deadline must be more than zero seconds: '0'"},
           {{"--deadline", "nan"},
            "argument --deadline: the deadline must be more than zero seconds: 'nan'"},
       }) {
    Result<TextfileCommandLine> c = parse_textfile_command_line(args);
    ASSERT_FALSE(c) << message;
    EXPECT_EQ(c.error(), message);
  }
}

TEST(TextfileCommandLine, UsageAndHelp) {
  EXPECT_EQ(textfile_usage_line("w"),
            "usage: w [-h] [--version] [--base-url BASE_URL] [--timeout TIMEOUT] "
            "[--deadline SECONDS] [--output FILE]");
  EXPECT_EQ(textfile_version_text("w"), "w (zun3-doctor) " ZUN3_VERSION "\n");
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

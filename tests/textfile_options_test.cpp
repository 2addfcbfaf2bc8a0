// Cases (the options shared with the doctor are in command_line_test):
//   --output: defaults to node_exporter's folder; as next argument, after
//     "=", abbreviated, repeated; help wins over an empty one
//   refused: the doctor's --json, an empty --output, --output without a value
//   the usage line and help: the program's name, the node_exporter textfile,
//     the shared option lines and the default file
#include "textfile/textfile_options.h"

#include <gtest/gtest.h>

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
    {"AbbreviatedAndRepeated", {"--o", "a", "--out=b"}, "b"},
    {"BesideTheSharedOptions", {"--base", "http://h:1/", "--t=0.5", "--output", "-"}, "-"},
};
// clang-format on

class TextfileOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(TextfileOutput, IsTheLastGiven) {
  Result<TextfileCommandLine> c = parse_textfile_command_line(GetParam().args);
  ASSERT_TRUE(c) << c.error();
  EXPECT_FALSE(c->help);
  EXPECT_EQ(c->options.output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextfileOutput, testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return info.param.name; });

TEST(TextfileCommandLine, HelpWinsOverAnEmptyOutput) {
  Result<TextfileCommandLine> c = parse_textfile_command_line({"--output", "", "--he"});
  ASSERT_TRUE(c) << c.error();
  EXPECT_TRUE(c->help);
}

TEST(TextfileCommandLine, RefusesWhatIsNotTheWriters) {
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--json"}, "unrecognized or ambiguous option: --json"},
           {{"--output", ""}, "argument --output: expected a file name"},
           {{"--output"}, "argument --output: expected one argument"},
       }) {
    Result<TextfileCommandLine> c = parse_textfile_command_line(args);
    ASSERT_FALSE(c) << message;
    EXPECT_EQ(c.error(), message);
  }
}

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

// Cases (the options shared with the textfile writer are in command_line_test):
//   --json: given, abbreviated, beside the shared options; a value for it
//     and the writer's --output refused
//   the help text word for word, and the usage line naming the program
#include "run/options.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

TEST(DoctorOptions, JsonIsASwitch) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json"}, {"--js"}, {"--base", "x", "--json", "--timeout=2"}}) {
    Result<CommandLine> c = parse_command_line(args);
    ASSERT_TRUE(c) << c.error();
    EXPECT_TRUE(c->options.json);
  }
  Result<CommandLine> plain = parse_command_line({});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain->options.json);
}

TEST(DoctorOptions, RefusesWhatIsNotTheDoctors) {
  Result<CommandLine> valued = parse_command_line({"--json=yes"});
  ASSERT_FALSE(valued);
  EXPECT_EQ(valued.error(), "argument --json: ignored explicit argument in '--json=yes'");
  // --output belongs to the textfile writer only.
  Result<CommandLine> output = parse_command_line({"--output", "f"});
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error(), "unrecognized or ambiguous option: --output");
  Result<CommandLine> password = parse_command_line({"--json=http://admin:s3cret@h"});
  ASSERT_FALSE(password);
  EXPECT_EQ(password.error(),
            "argument --json: ignored explicit argument in '--json=http://admin:***@h'");
}

// The doctor's help, word for word: the option lines it shares with the
// programs beside it must not change it.
TEST(DoctorOptions, HelpTextIsTheDoctors) {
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

TEST(DoctorOptions, UsageLineNamesTheProgram) {
  EXPECT_EQ(usage_line("doc"),
            "usage: doc [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]");
  std::string help = help_text("doc");
  EXPECT_EQ(help.rfind(usage_line("doc") + "\n", 0), 0u);
  EXPECT_NE(help.find("ZUN-3 Time Contract diagnostic tool"), std::string::npos);
}

}  // namespace
}  // namespace zun3

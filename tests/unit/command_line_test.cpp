// Cases:
//   the options the doctor and the textfile writer share (--base-url,
//   --timeout, -h/--help), one table run over each program's parser:
//     accepted: defaults, a value as the next argument or after '=',
//       abbreviations, the last repeat winning, every real number
//     help: -h and --help win over what follows, operands included
//     rejected: a timeout that is no number, a missing value, an unknown
//       option, an operand, a value given to --help; an argument quoted in
//       the message shows no password, whatever its spelling
//   read_options: short options with their value attached or apart, reading
//     stopping at an option that ends it, the name as given in messages
//   read_probe_option: --base-url and --timeout read by their definition, in
//     a list that has them elsewhere and in the other order
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "run/options.h"
#include "textfile/textfile_options.h"

namespace zun3 {
namespace {

// What a program's parser made of the shared options.
struct Shared {
  std::string base_url;
  double timeout = 0;
  bool help = false;
};

struct Program {
  const char* name;
  Result<Shared> (*parse)(const std::vector<std::string>& args);
};

const Program kPrograms[] = {
    {"Doctor",
     [](const std::vector<std::string>& args) -> Result<Shared> {
       Result<CommandLine> c = parse_command_line(args);
       if (!c) {
         return Failure{c.error()};
       }
       return Shared{c->options.probe.base_url, c->options.probe.timeout, c->help};
     }},
    {"TextfileWriter",
     [](const std::vector<std::string>& args) -> Result<Shared> {
       Result<TextfileCommandLine> c = parse_textfile_command_line(args);
       if (!c) {
         return Failure{c.error()};
       }
       return Shared{c->options.probe.base_url, c->options.probe.timeout,
                     c->action == TextfileCommandLine::Action::help};
     }},
};

const std::string kUrl(kDefaultBaseUrl);

struct SharedCase {
  std::string name;
  std::vector<std::string> args;
  Shared expected = {};    // when accepted
  std::string error = {};  // when refused: a part of the message
};

// clang-format off
const SharedCase kSharedCases[] = {
    {"Defaults", {}, {kUrl, 5.0}},
    {"UrlAsNextArgument", {"--base-url", "http://h:1/"}, {"http://h:1/", 5.0}},
    {"UrlAfterEquals", {"--base-url=http://h:1"}, {"http://h:1", 5.0}},
    {"Abbreviated", {"--base", "x", "--t", "2"}, {"x", 2.0}},
    {"AbbreviatedAfterEquals", {"--b=x", "--t=0.5"}, {"x", 0.5}},
    {"LastTimeoutWins", {"--timeout", "1", "--timeout=0.25"}, {kUrl, 0.25}},
    {"LastUrlWins", {"--base-url", "a", "--base-url", "b"}, {"b", 5.0}},
    {"NegativeTimeout", {"--timeout", "-1"}, {kUrl, -1.0}},
    {"ExponentTimeout", {"--timeout", "1e-3"}, {kUrl, 1e-3}},
    {"BlanksAndSign", {"--timeout", " +2.5 "}, {kUrl, 2.5}},
    {"HugeIsInfinite", {"--timeout", "1e999"}, {kUrl, INFINITY}},
    {"MinusInfinity", {"--timeout", "-inf"}, {kUrl, -INFINITY}},
    {"InfinityWord", {"--timeout=Infinity"}, {kUrl, INFINITY}},
    {"ShortHelp", {"-h"}, {kUrl, 5.0, true}},
    {"AbbreviatedHelp", {"--timeout", "2", "--he"}, {kUrl, 2.0, true}},
    {"HelpBeforeAnOperand", {"--help", "extra"}, {kUrl, 5.0, true}},
    {"TimeoutNotANumber", {"--timeout", "abc"}, {}, "argument --timeout: invalid float value: 'abc'"},
    {"TimeoutEmpty", {"--timeout", ""}, {}, "argument --timeout: invalid float value: ''"},
    {"TimeoutWithComma", {"--timeout", "1,5"}, {}, "invalid float value: '1,5'"},
    {"TimeoutInHex", {"--timeout", "0x10"}, {}, "invalid float value: '0x10'"},
    {"AbbreviatedTimeoutNamedInFull", {"--t=soon"}, {}, "argument --timeout: invalid float value: 'soon'"},
    {"TimeoutWithoutValue", {"--timeout"}, {}, "argument --timeout: expected one argument"},
    {"UrlWithoutValue", {"--base-url"}, {}, "argument --base-url: expected one argument"},
    {"UnknownOption", {"--verbose"}, {}, "unrecognized or ambiguous option: --verbose"},
    {"UnknownShortOption", {"-x"}, {}, "unrecognized arguments: -x"},
    {"Operand", {"stray"}, {}, "unrecognized arguments: stray"},
    {"OperandsAfterOptions", {"--timeout", "1", "a", "b"}, {}, "unrecognized arguments: a b"},
    {"OptionAfterDoubleDash", {"--", "--timeout"}, {}, "unrecognized arguments: --timeout"},
    {"ValueForHelp", {"--help=x"}, {}, "argument --help: ignored explicit argument in '--help=x'"},
    // Arguments quoted in a message keep a password hidden.
    {"PasswordInOperand", {"http://admin:s3cret@h"}, {}, "unrecognized arguments: http://admin:***@h"},
    {"PasswordInUnknownOption", {"--bas-url=http://admin:s3cret@h"}, {}, "option: --bas-url=http://admin:***@h"},
    {"PasswordInHelpValue", {"--help=http://admin:s3cret@h"}, {}, "'--help=http://admin:***@h'"},
    {"PasswordInTimeout", {"--timeout", "http://admin:s3cret@h"}, {}, "invalid float value: 'http://admin:***@h'"},
    // A password with an unencoded '/', '?' or '#' in it.
    {"PasswordWithSlash", {"http://admin:s3cret/x@h:9095"}, {}, "arguments: http://admin:***@h:9095"},
    {"PasswordWithQuestionMark", {"--bas-url=http://admin:s3cret?x@h"}, {}, "option: --bas-url=http://admin:***@h"},
    {"PasswordWithHash", {"--timeout", "http://admin:s3cret#x@h/p"}, {}, "invalid float value: 'http://admin:***@h/p'"},
};
// clang-format on

class SharedOptions : public testing::TestWithParam<std::tuple<Program, SharedCase>> {};

TEST_P(SharedOptions, ReadAlikeByEveryProgram) {
  const auto& [program, c] = GetParam();
  Result<Shared> parsed = program.parse(c.args);
  if (!c.error.empty()) {
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
    EXPECT_EQ(parsed.error().find("s3cret"), std::string::npos) << parsed.error();
    return;
  }
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->base_url, c.expected.base_url);
  EXPECT_EQ(parsed->timeout, c.expected.timeout);
  EXPECT_EQ(parsed->help, c.expected.help);
}

INSTANTIATE_TEST_SUITE_P(Programs, SharedOptions,
                         testing::Combine(testing::ValuesIn(kPrograms),
                                          testing::ValuesIn(kSharedCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

TEST(SharedOptions, NanTimeoutIsAccepted) {
  for (const Program& program : kPrograms) {
    Result<Shared> parsed = program.parse({"--timeout", "nan"});
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(std::isnan(parsed->timeout)) << program.name;
  }
}

const OptionDef kDefs[] = {
    {"url", 'u', true},
    {"verbose", 'v'},
    {"version", 'V', false, true},
};

TEST(ReadOptions, ShortOptionsTakeTheirValueAttachedOrApart) {
  Result<std::vector<GivenOption>> given = read_options({"-uhttp://a", "-v", "-u", "b"}, kDefs);
  ASSERT_TRUE(given) << given.error();
  ASSERT_EQ(given->size(), 3u);
  EXPECT_EQ((*given)[0].value, "http://a");
  EXPECT_EQ((*given)[0].name, "-u");
  EXPECT_EQ((*given)[1].def, 1u);
  EXPECT_EQ((*given)[2].value, "b");
}

TEST(ReadOptions, ReadingStopsAtAnOptionThatEndsIt) {
  Result<std::vector<GivenOption>> given = read_options({"--vers", "--bogus", "stray"}, kDefs);
  ASSERT_TRUE(given) << given.error();
  ASSERT_EQ(given->size(), 1u);
  EXPECT_EQ((*given)[0].def, 2u);
  EXPECT_EQ((*given)[0].name, "--version");
}

TEST(ReadOptions, MessagesNameTheOptionAsGiven) {
  Result<std::vector<GivenOption>> short_form = read_options({"-u"}, kDefs);
  ASSERT_FALSE(short_form);
  EXPECT_EQ(short_form.error(), "argument -u: expected one argument");
  Result<std::vector<GivenOption>> long_form = read_options({"--ur"}, kDefs);
  ASSERT_FALSE(long_form);
  EXPECT_EQ(long_form.error(), "argument --url: expected one argument");
  Result<std::vector<GivenOption>> ambiguous = read_options({"--ver"}, kDefs);
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error(), "unrecognized or ambiguous option: --ver");
  Result<double> number = real_value({0, "soon", "-t"});
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error(), "argument -t: invalid float value: 'soon'");
}

// One program's rows with their ids, in two orders: each option given comes
// back with its row's id, whatever the row's place.
enum TestOption { kUrlId = 7, kVerboseId = 3, kVersionId = 11 };

const OptionDef kWithIds[] = {
    {.long_name = "url", .short_name = 'u', .takes_value = true, .id = kUrlId},
    {.long_name = "verbose", .short_name = 'v', .id = kVerboseId},
    {.long_name = "version", .short_name = 'V', .ends_reading = true, .id = kVersionId},
};

const OptionDef kWithIdsReordered[] = {
    {.long_name = "version", .short_name = 'V', .ends_reading = true, .id = kVersionId},
    kTimeoutOption,
    {.long_name = "verbose", .short_name = 'v', .id = kVerboseId},
    {.long_name = "url", .short_name = 'u', .takes_value = true, .id = kUrlId},
};

struct IdCase {
  const char* name;
  std::span<const OptionDef> defs;
};

const IdCase kIdLists[] = {
    {"InTheirOrder", kWithIds},
    {"Reordered", kWithIdsReordered},
};

class OptionIds : public testing::TestWithParam<IdCase> {};

TEST_P(OptionIds, EachOptionGivenCarriesItsRowsId) {
  Result<std::vector<GivenOption>> given = read_options(
      {"-v", "--url", "http://a", "-uhttp://b", "--verb", "-V", "-v"}, GetParam().defs);
  ASSERT_TRUE(given) << given.error();
  std::vector<int> ids;
  for (const GivenOption& option : *given) {
    ids.push_back(option.id);
    EXPECT_EQ(GetParam().defs[option.def].id, option.id) << option.name;
  }
  EXPECT_EQ(ids, (std::vector<int>{kVerboseId, kUrlId, kUrlId, kVerboseId, kVersionId}));
}

TEST(SharedOptionIds, CarryNoIdOfTheProgramsOwn) {
  Result<std::vector<GivenOption>> given = read_options({"--timeout", "3"}, kWithIdsReordered);
  ASSERT_TRUE(given) << given.error();
  ASSERT_EQ(given->size(), 1u);
  EXPECT_EQ(given->front().id, kSharedOptionId);
  EXPECT_EQ(given->front().sets, ProbeSetting::timeout);
}

INSTANTIATE_TEST_SUITE_P(Lists, OptionIds, testing::ValuesIn(kIdLists),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that lists the shared options after its own, in the other order.
const OptionDef kReordered[] = {
    {"json"},
    kTimeoutOption,
    {"deadline", 0, true},
    kBaseUrlOption,
};

TEST(ReadProbeOption, ReadsTheSharedOptionsWhereverTheProgramListsThem) {
  Result<std::vector<GivenOption>> given = read_options(
      {"--json", "--base-url", "http://h:1", "--deadline", "9", "--timeout", "2.5"}, kReordered);
  ASSERT_TRUE(given) << given.error();
  ProbeOptions probe;
  for (const GivenOption& option : *given) {
    Result<void> read = read_probe_option(option, probe);
    ASSERT_TRUE(read) << read.error();
  }
  EXPECT_EQ(probe.base_url, "http://h:1");
  EXPECT_EQ(probe.timeout, 2.5);

  Result<std::vector<GivenOption>> bad = read_options({"--timeout", "soon"}, kReordered);
  ASSERT_TRUE(bad) << bad.error();
  Result<void> read = read_probe_option(bad->front(), probe);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "argument --timeout: invalid float value: 'soon'");
}

}  // namespace
}  // namespace zun3

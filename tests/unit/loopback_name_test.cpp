/*
 * Checks dotless_loopback_name, which gives localhost and names under it without their trailing
 * dot, and nothing for other hosts. The table covers letter case, deeper names, and near misses
 * such as notlocalhost. and .localhost. with its empty first label.
 */
#include "probe/loopback_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zun3 {
namespace {

struct LoopbackCase {
  const char* name;
  const char* host;
  // The name keeps its letter case: LocalHost. gives LocalHost, though the match ignores case.
  const char* dotless;  // nullptr: not a loopback name with a trailing dot
};

// clang-format off
const LoopbackCase kLoopbackCases[] = {
    {"Localhost",           "localhost.",            "localhost"},
    {"UpperCase",           "LocalHost.",            "LocalHost"},
    {"NameUnderLocalhost",  "daemon.localhost.",     "daemon.localhost"},
    {"DeepName",            "a.b.localhost.",        "a.b.localhost"},
    {"DotlessIsLeftAlone",  "localhost",             nullptr},
    {"DotlessUnder",        "daemon.localhost",      nullptr},
    {"SuffixOfALabel",      "notlocalhost.",         nullptr},
    {"EmptyLabelBefore",    ".localhost.",           nullptr},
    {"LocalhostNotLast",    "localhost.example.",    nullptr},
    {"OtherName",           "daemon.example.lan.",   nullptr},
    {"RootAlone",           ".",                     nullptr},
    {"Empty",               "",                      nullptr},
};
// clang-format on

void PrintTo(const LoopbackCase& c, std::ostream* os) {
  *os << c.name;
}

class DotlessLoopbackName : public testing::TestWithParam<LoopbackCase> {};

TEST_P(DotlessLoopbackName, DropsTheDotOfLocalhostNamesOnly) {
  const LoopbackCase& c = GetParam();
  std::optional<std::string> dotless = dotless_loopback_name(c.host);
  // A name that already lacks the dot gives no result either, so a result means that the host was
  // changed.
  if (c.dotless == nullptr) {
    EXPECT_FALSE(dotless) << *dotless;
  } else {
    // Comparing two optionals makes a missing result an ordinary failure, with nothing
    // dereferenced, and compares the text and not the pointer.
    EXPECT_EQ(dotless, std::optional<std::string>(c.dotless));
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, DotlessLoopbackName, testing::ValuesIn(kLoopbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3

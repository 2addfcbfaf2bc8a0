#include "checks/summary.h"

#include <gtest/gtest.h>

#include "checks/display_text.h"
#include "json/reader.h"

namespace zun3 {
namespace {

JsonValue parse(std::string_view text) {
  Result<JsonValue> r = parse_json(text);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r.has_value() ? std::move(*r) : JsonValue();
}

struct TruthCase {
  const char* name;
  const char* json;
  bool truthy;
};

// clang-format off
const TruthCase kTruthCases[] = {
    {"Null", "null", false},
    {"False", "false", false},
    {"Zero", "0", false},
    {"MinusZero", "-0", false},
    {"ZeroReal", "0.0", false},
    {"MinusZeroReal", "-0.0", false},
    {"UnderflowToZero", "1e-400", false},
    {"EmptyString", "\"\"", false},
    {"EmptyArray", "[]", false},
    {"EmptyObject", "{}", false},
    {"True", "true", true},
    {"One", "1", true},
    {"MinusOne", "-1", true},
    {"BigInteger", "100000000000000000000", true},
    {"Half", "0.5", true},
    {"Nan", "NaN", true},
    {"MinusInfinity", "-Infinity", true},
    {"StringZero", "\"0\"", true},
    {"StringFalse", "\"false\"", true},
    {"ArrayOfZero", "[0]", true},
    {"ObjectWithANull", "{\"a\": null}", true},
};
// clang-format on

class IsTruthy : public testing::TestWithParam<TruthCase> {};

TEST_P(IsTruthy, MatchesThePresenceRule) {
  JsonValue v = parse(GetParam().json);
  EXPECT_EQ(is_truthy(&v), GetParam().truthy);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsTruthy, testing::ValuesIn(kTruthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsTruthy, AbsentIsFalse) {
  EXPECT_FALSE(is_truthy(nullptr));
}

FetchResult answered(std::string_view json) {
  FetchResult r;
  r.status = 200;
  r.json = JsonDocument::parse(std::string(json)).value();
  return r;
}

FetchResult failed() {
  FetchResult r;
  r.error = "Connection refused";
  return r;
}

// /status and /health answers, and the config_present summary value shown.
struct FallbackCase {
  const char* name;
  std::optional<std::string> status;  // nullopt: the probe failed
  std::optional<std::string> health;
  const char* shown;
};

// clang-format off
const FallbackCase kFallbackCases[] = {
    {"StatusFailed", std::nullopt, R"({"config_present": true})", "True"},
    {"StatusNull", R"({"config_present": null})", R"({"config_present": true})", "None"},
    {"StatusFalse", R"({"config_present": false})", R"({"config_present": true})", "False"},
    {"StatusLacksIt", R"({"other": 1})", R"({"config_present": "yes"})", "yes"},
    {"StatusEmptyArray", "[]", R"({"config_present": 1})", "1"},
    {"StatusZero", "0", R"({"config_present": 2})", "2"},
    // A truthy answer that is no object has no members either.
    {"StatusArrayOfObject", R"([{"config_present": false}])", R"({"config_present": 3})", "3"},
    {"StatusString", R"("config_present")", R"({"config_present": 4})", "4"},
    {"HealthFailed", R"({"config_present": true})", std::nullopt, "True"},
    {"BothFailed", std::nullopt, std::nullopt, "None"},
    {"StatusArrayValue", R"({"config_present": [1, "a"]})", std::nullopt, "[1, 'a']"},
};
// clang-format on

class SummaryFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(SummaryFallback, PresenceComesFromStatusThenHealth) {
  const FallbackCase& c = GetParam();
  FetchResult status = c.status ? answered(*c.status) : failed();
  FetchResult health = c.health ? answered(*c.health) : failed();
  FetchResult none = failed();
  Summary s = take_summary(documents_of(status, health, none, none));
  EXPECT_EQ(display_text(s.config_present), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, SummaryFallback, testing::ValuesIn(kFallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Summary, ContractValuesComeFromTheContract) {
  FetchResult status = answered(R"({"version": "1.4.2", "api_key_present": true})");
  FetchResult contract = answered(
      R"({"version": 7, "mode": null, "safe_to_consume": false, "reason": {"b": 1, "a": 2}})");
  FetchResult none = failed();
  Summary s = take_summary(documents_of(status, none, contract, none));
  EXPECT_EQ(display_text(s.status_version), "1.4.2");
  EXPECT_EQ(display_text(s.contract_version), "7");
  EXPECT_EQ(s.mode, nullptr);
  EXPECT_EQ(display_text(s.safe_to_consume), "False");
  EXPECT_EQ(display_text(s.reason), "{'b': 1, 'a': 2}");
  EXPECT_EQ(display_text(s.api_key_present), "True");

  FetchResult empty = answered("{}");
  Summary e = take_summary(documents_of(status, none, empty, none));
  EXPECT_EQ(e.contract_version, nullptr);
  EXPECT_EQ(e.mode, nullptr);
  EXPECT_EQ(e.safe_to_consume, nullptr);
  EXPECT_EQ(e.reason, nullptr);
}

}  // namespace
}  // namespace zun3

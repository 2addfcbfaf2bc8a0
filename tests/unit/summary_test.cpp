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
    {"null", "null", false},
    {"false", "false", false},
    {"zero", "0", false},
    {"minus_zero", "-0", false},
    {"zero_real", "0.0", false},
    {"minus_zero_real", "-0.0", false},
    {"underflow_to_zero", "1e-400", false},
    {"empty_string", "\"\"", false},
    {"empty_array", "[]", false},
    {"empty_object", "{}", false},
    {"true", "true", true},
    {"one", "1", true},
    {"minus_one", "-1", true},
    {"big_integer", "100000000000000000000", true},
    {"half", "0.5", true},
    {"nan", "NaN", true},
    {"minus_infinity", "-Infinity", true},
    {"string_zero", "\"0\"", true},
    {"string_false", "\"false\"", true},
    {"array_of_zero", "[0]", true},
    {"object_with_a_null", "{\"a\": null}", true},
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
    {"status_failed", std::nullopt, R"({"config_present": true})", "True"},
    {"status_null", R"({"config_present": null})", R"({"config_present": true})", "None"},
    {"status_false", R"({"config_present": false})", R"({"config_present": true})", "False"},
    {"status_lacks_it", R"({"other": 1})", R"({"config_present": "yes"})", "yes"},
    {"status_empty_array", "[]", R"({"config_present": 1})", "1"},
    {"status_zero", "0", R"({"config_present": 2})", "2"},
    // A truthy answer that is no object has no members either.
    {"status_array_of_object", R"([{"config_present": false}])", R"({"config_present": 3})", "3"},
    {"status_string", R"("config_present")", R"({"config_present": 4})", "4"},
    {"health_failed", R"({"config_present": true})", std::nullopt, "True"},
    {"both_failed", std::nullopt, std::nullopt, "None"},
    {"status_array_value", R"({"config_present": [1, "a"]})", std::nullopt, "[1, 'a']"},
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

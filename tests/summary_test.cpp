#include "checks/summary.h"

#include <gtest/gtest.h>

#include "checks/display_text.h"
#include "json/reader.h"

namespace zun3 {
namespace {

JsonValue parse(std::string_view text) {
  Result<JsonValue> r = parse_json(text);
  // The text after << is evaluated only when the check fails, so r.error() is read only if there
  // is an error. The test then goes on with a default JsonValue.
  EXPECT_TRUE(r.has_value()) << r.error();
  return r.has_value() ? std::move(*r) : JsonValue();
}

struct TruthCase {
  const char* json;
  bool truthy;
};

class IsTruthy : public testing::TestWithParam<TruthCase> {};

TEST_P(IsTruthy, MatchesThePresenceRule) {
  JsonValue v = parse(GetParam().json);
  EXPECT_EQ(is_truthy(&v), GetParam().truthy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsTruthy,
    testing::Values(TruthCase{"null", false}, TruthCase{"false", false}, TruthCase{"0", false},
                    TruthCase{"-0", false}, TruthCase{"0.0", false}, TruthCase{"-0.0", false},
                    TruthCase{"1e-400", false}, TruthCase{"\"\"", false}, TruthCase{"[]", false},
                    TruthCase{"{}", false}, TruthCase{"true", true}, TruthCase{"1", true},
                    TruthCase{"-1", true}, TruthCase{"100000000000000000000", true},
                    TruthCase{"0.5", true}, TruthCase{"NaN", true}, TruthCase{"-Infinity", true},
                    TruthCase{"\"0\"", true}, TruthCase{"\"false\"", true}, TruthCase{"[0]", true},
                    TruthCase{"{\"a\": null}", true}));

// Registered as plain IsTruthy, while the table's tests are Cases/IsTruthy, so the two do not
// clash over their fixture class.
TEST(IsTruthy, AbsentIsFalse) {
  EXPECT_FALSE(is_truthy(nullptr));
}

FetchResult answered(std::string_view json) {
  FetchResult r;
  // Parsed without a check of its own, so callers must pass valid JSON.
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
  // The text "null" would be an answer holding JSON null, unlike nullopt, which is no answer.
  std::optional<std::string> status;  // nullopt: the probe failed
  std::optional<std::string> health;
  const char* shown;
};

class SummaryFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(SummaryFallback, PresenceComesFromStatusThenHealth) {
  const FallbackCase& c = GetParam();
  FetchResult status = c.status ? answered(*c.status) : failed();
  FetchResult health = c.health ? answered(*c.health) : failed();
  FetchResult none = failed();
  // Health is used when the status document is falsy or lacks the member, not when the member
  // itself is falsy. {"config_present": null} therefore shows "None" although health says true,
  // while {"other": 1} gives way to health's "yes".
  Summary s = take_summary(documents_of(status, health, none, none));
  EXPECT_EQ(display_text(s.config_present), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryFallback,
    testing::Values(
        FallbackCase{std::nullopt, R"({"config_present": true})", "True"},
        FallbackCase{R"({"config_present": null})", R"({"config_present": true})", "None"},
        FallbackCase{R"({"config_present": false})", R"({"config_present": true})", "False"},
        FallbackCase{R"({"other": 1})", R"({"config_present": "yes"})", "yes"},
        FallbackCase{"[]", R"({"config_present": 1})", "1"},
        FallbackCase{"0", R"({"config_present": 2})", "2"},
        // A truthy answer that is no object has no members either.
        FallbackCase{R"([{"config_present": false}])", R"({"config_present": 3})", "3"},
        FallbackCase{R"("config_present")", R"({"config_present": 4})", "4"},
        FallbackCase{R"({"config_present": true})", std::nullopt, "True"},
        FallbackCase{std::nullopt, std::nullopt, "None"},
        FallbackCase{R"({"config_present": [1, "a"]})", std::nullopt, "[1, 'a']"}));

TEST(Summary, ContractValuesComeFromTheContract) {
  FetchResult status = answered(R"({"version": "1.4.2", "api_key_present": true})");
  FetchResult contract = answered(
      R"({"version": 7, "mode": null, "safe_to_consume": false, "reason": {"b": 1, "a": 2}})");
  FetchResult none = failed();
  // Both documents carry a version, 1.4.2 and 7, so mixing up the sources would show. A null mode
  // is expected as nullptr, just like an absent one.
  Summary s = take_summary(documents_of(status, none, contract, none));
  EXPECT_EQ(display_text(s.status_version), "1.4.2");
  EXPECT_EQ(display_text(s.contract_version), "7");
  EXPECT_EQ(s.mode, nullptr);
  EXPECT_EQ(display_text(s.safe_to_consume), "False");
  // Members keep the order of the JSON text, b before a.
  EXPECT_EQ(display_text(s.reason), "{'b': 1, 'a': 2}");
  EXPECT_EQ(display_text(s.api_key_present), "True");

  FetchResult empty = answered("{}");
  Summary e = take_summary(documents_of(status, none, empty, none));
  // The contract answered but is empty: its version stays nullptr and does not fall back to the
  // status document's 1.4.2.
  EXPECT_EQ(e.contract_version, nullptr);
  EXPECT_EQ(e.mode, nullptr);
  EXPECT_EQ(e.safe_to_consume, nullptr);
  EXPECT_EQ(e.reason, nullptr);
}

}  // namespace
}  // namespace zun3

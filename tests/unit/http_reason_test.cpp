// Cases: the reason phrase stands in for the one HTTP/2 and HTTP/3 do not
// carry, so it must be the current registry's wording, and a code without a
// registered phrase must get none (never a neighbour's or a made-up one):
//   common codes; the phrases renamed by the current HTTP semantics (413,
//   422); codes the registry leaves unassigned or reserved (306, 418), codes
//   outside any class (0, 99, 600) and negative ones
#include "probe/http_reason.h"

#include <gtest/gtest.h>

#include <string>

namespace zun3 {
namespace {

struct ReasonCase {
  const char* name;
  long code;
  std::string phrase;
};

// clang-format off
const ReasonCase kReasonCases[] = {
    {"Ok", 200, "OK"},
    {"NoContent", 204, "No Content"},
    {"Found", 302, "Found"},
    {"PermanentRedirect", 308, "Permanent Redirect"},
    {"NotFound", 404, "Not Found"},
    {"ContentTooLarge", 413, "Content Too Large"},
    {"UnprocessableContent", 422, "Unprocessable Content"},
    {"InternalServerError", 500, "Internal Server Error"},
    {"ServiceUnavailable", 503, "Service Unavailable"},
    {"NetworkAuthenticationRequired", 511, "Network Authentication Required"},
    {"UnusedRedirectHasNone", 306, ""},
    {"TeapotHasNone", 418, ""},
    {"UnassignedServerErrorHasNone", 599, ""},
    {"ZeroHasNone", 0, ""},
    {"BelowTheClassesHasNone", 99, ""},
    {"AboveTheClassesHasNone", 600, ""},
    {"NegativeHasNone", -404, ""},
};
// clang-format on

class StandardReasonPhrase : public testing::TestWithParam<ReasonCase> {};

TEST_P(StandardReasonPhrase, IsTheRegisteredPhraseOrNone) {
  EXPECT_EQ(standard_reason_phrase(GetParam().code), GetParam().phrase);
}

INSTANTIATE_TEST_SUITE_P(Codes, StandardReasonPhrase, testing::ValuesIn(kReasonCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3

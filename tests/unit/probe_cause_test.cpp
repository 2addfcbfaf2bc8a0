#include "probe/probe_cause.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zun3 {
namespace {

// How a transfer the HTTP client ended with an error may look, and the
// cause it is.
struct CauseCase {
  const char* name;
  TransferFailure failure;
  ProbeCause cause;
};

TransferFailure ended(CURLcode result) {
  TransferFailure failure;
  failure.result = result;
  failure.request_sent = true;
  return failure;
}

TransferFailure with_status(TransferFailure failure, int last_status) {
  failure.last_status = last_status;
  return failure;
}

TransferFailure redirect_refused(TransferFailure failure, bool to_http) {
  failure.redirect_refused = true;
  failure.https_led_to_http = to_http;
  return failure;
}

TransferFailure header_complete(TransferFailure failure) {
  failure.header_complete = true;
  return failure;
}

TransferFailure unsent(TransferFailure failure) {
  failure.request_sent = false;
  return failure;
}

const CauseCase kCauses[] = {
    {"RefusedConnection", ended(CURLE_COULDNT_CONNECT), ProbeCause::connect},
    {"NameThatDoesNotResolve", ended(CURLE_COULDNT_RESOLVE_HOST), ProbeCause::connect},
    {"ProxyThatDoesNotResolve", ended(CURLE_COULDNT_RESOLVE_PROXY), ProbeCause::connect},
    // A redirect whose target refuses is the refusal, not the redirect.
    {"RedirectTargetRefuses", header_complete(with_status(ended(CURLE_COULDNT_CONNECT), 302)),
     ProbeCause::connect},
    {"ClientsOwnTimeout", ended(CURLE_OPERATION_TIMEDOUT), ProbeCause::timeout},
    {"HandshakeFailed", ended(CURLE_SSL_CONNECT_ERROR), ProbeCause::tls},
    {"CertificateRefused", ended(CURLE_PEER_FAILED_VERIFICATION), ProbeCause::tls},
    {"BundleUnusable", unsent(ended(CURLE_SSL_CACERT_BADFILE)), ProbeCause::tls},
    {"RedirectTargetsCertificateRefused", with_status(ended(CURLE_PEER_FAILED_VERIFICATION), 301),
     ProbeCause::tls},
    {"TooManyRedirects", with_status(ended(CURLE_TOO_MANY_REDIRECTS), 302), ProbeCause::redirect},
    {"HttpsRedirectedToHttp",
     redirect_refused(with_status(ended(CURLE_UNSUPPORTED_PROTOCOL), 302), true),
     ProbeCause::redirect},
    {"RedirectToAnotherScheme",
     redirect_refused(with_status(ended(CURLE_UNSUPPORTED_PROTOCOL), 301), false),
     ProbeCause::redirect},
    {"RedirectTargetUnparsable", with_status(ended(CURLE_URL_MALFORMAT), 307),
     ProbeCause::redirect},
    {"MalformedUrlWithoutRedirect", ended(CURLE_URL_MALFORMAT), ProbeCause::other},
    // The client's word for an answer without a status line.
    {"AnswerNotHttp", ended(CURLE_UNSUPPORTED_PROTOCOL), ProbeCause::protocol},
    {"AnswerNotHttpAfterARedirect", with_status(ended(CURLE_UNSUPPORTED_PROTOCOL), 302),
     ProbeCause::protocol},
    {"ClosedWithoutAnswer", ended(CURLE_GOT_NOTHING), ProbeCause::protocol},
    {"ResetMidAnswer", ended(CURLE_RECV_ERROR), ProbeCause::protocol},
    {"ResetBeforeTheRequestWentOut", ended(CURLE_SEND_ERROR), ProbeCause::protocol},
    {"BodyCutShort", header_complete(with_status(ended(CURLE_PARTIAL_FILE), 200)),
     ProbeCause::protocol},
    {"FramingBroken", ended(CURLE_WEIRD_SERVER_REPLY), ProbeCause::protocol},
    {"EncodingBroken", header_complete(ended(CURLE_BAD_CONTENT_ENCODING)), ProbeCause::protocol},
    {"HeaderLineOverTheLimit", ended(CURLE_OUT_OF_MEMORY), ProbeCause::protocol},
    {"OutOfMemoryBeforeTheRequest", unsent(ended(CURLE_OUT_OF_MEMORY)), ProbeCause::other},
    {"OutOfMemoryInTheBody", header_complete(ended(CURLE_OUT_OF_MEMORY)), ProbeCause::other},
    // A refusing status stays the cause whatever breaks off after it.
    {"NotFoundCutShort", header_complete(with_status(ended(CURLE_PARTIAL_FILE), 404)),
     ProbeCause::http_status},
    {"ServerErrorThenReset", header_complete(with_status(ended(CURLE_RECV_ERROR), 503)),
     ProbeCause::http_status},
    {"ServerErrorHeaderCutOff", with_status(ended(CURLE_GOT_NOTHING), 500),
     ProbeCause::http_status},
    {"CallbackAborted", ended(CURLE_WRITE_ERROR), ProbeCause::other},
    {"FailedInit", unsent(ended(CURLE_FAILED_INIT)), ProbeCause::other},
};

class TransferCause : public testing::TestWithParam<CauseCase> {};

TEST_P(TransferCause, IsDecidedByHowTheTransferEnded) {
  EXPECT_EQ(probe_cause_name(transfer_cause(GetParam().failure)),
            probe_cause_name(GetParam().cause));
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferCause, testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.name); });

// The writer's label values and the alert rules read these names.
TEST(ProbeCauseName, EveryCauseHasItsOwnName) {
  std::set<std::string> names;
  for (const ProbeCauseRow& row : kProbeCauseTable) {
    names.insert(std::string(probe_cause_name(row.cause)));
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"none", "connect", "timeout", "deadline", "tls", "redirect",
                                   "protocol", "http_status", "invalid_json", "other"}));
}

}  // namespace
}  // namespace zun3

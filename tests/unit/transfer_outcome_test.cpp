// Cases: what a finished transfer comes to, the first rule that holds
// deciding its cause: a trust bundle whose reading was cut; a stop of the
// transfer loop, outranked by a passed deadline and then by a refused status
// line; the HTTP client's connection bound cut by the deadline; what the
// callbacks refused; a complete answer outside 200-299; an address the guard
// refused; the HTTP client's own error; a header block cut off; a complete
// 2xx answer. Then the facts: the daemon's certificate, whose verdict
// becomes hostname_mismatch only where the HTTP client refused the leaf the
// daemon presented last.
#include "probe/transfer_outcome.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

using std::chrono::steady_clock;

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

const TransferEnd kEnded{};
const TransferEnd kIdle{
    TransferEnd::Stop::idle, CURLE_OK, {ProbeCause::timeout, "Timed out: no data for 1 seconds"}};
const TransferEnd kFault{TransferEnd::Stop::fault, CURLE_OK, {ProbeCause::other, "Out of memory"}};

TransferEnd ended(CURLcode result) {
  return {TransferEnd::Stop::none, result, {}};
}

const std::vector<std::string> kComplete200 = {"HTTP/1.1 200 OK\r\n", "\r\n"};
const std::vector<std::string> kComplete503 = {"HTTP/1.1 503 Busy\r\n", "\r\n"};
const std::vector<std::string> kCut200 = {"HTTP/1.1 200 OK\r\n", "Server: x\r\n"};
const std::vector<std::string> kCut404 = {"HTTP/1.1 404 Not Found\r\n", "Server: x\r\n"};
const std::vector<std::string> kRedirected = {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "\r\n"};

enum class Deadline { none, ahead, past };

struct OutcomeCase {
  const char* name;
  std::vector<std::string> lines;  // the header lines the exchange took
  TransferEnd end;
  long code;
  Deadline deadline;
  bool guard_refused;   // the address guard refused an address
  bool trust_cut;       // the trust bundle's reading was cut by the deadline
  ProbeCause cause;     // none: the transfer did not fail
  std::string message;  // how the failure's message starts
};

const OutcomeCase kOutcomeCases[] = {
    {"CompleteAnswer", kComplete200, kEnded, 200, Deadline::ahead, false, false, ProbeCause::none,
     ""},
    {"TrustBundleCutOutranksAll", kComplete200, kEnded, 200, Deadline::past, false, true,
     ProbeCause::deadline,
     "Deadline reached: the run's time ran out while reading the trust "
     "bundle"},
    {"StallIsTimeout", kComplete200, kIdle, 200, Deadline::ahead, false, false, ProbeCause::timeout,
     "Timed out: no data for 1 seconds"},
    // The deadline, once past, is the cause, whatever stopped the transfer;
    // the stop keeps its words.
    {"StallPastTheDeadline", kCut404, kIdle, 404, Deadline::past, false, false,
     ProbeCause::deadline, "Timed out: no data for 1 seconds"},
    {"StallAfterARefusedStatus", kCut404, kIdle, 404, Deadline::ahead, false, false,
     ProbeCause::http_status, "Timed out: no data for 1 seconds"},
    {"LoopFault", {}, kFault, 0, Deadline::none, false, false, ProbeCause::other, "Out of memory"},
    {"ConnectBoundAtTheDeadline",
     {},
     ended(CURLE_OPERATION_TIMEDOUT),
     0,
     Deadline::past,
     false,
     false,
     ProbeCause::deadline,
     kDeadlineMessage},
    {"ConnectBoundBeforeTheDeadline",
     {},
     ended(CURLE_OPERATION_TIMEDOUT),
     0,
     Deadline::ahead,
     false,
     false,
     ProbeCause::timeout,
     ""},
    {"MalformedStatusLine",
     {"HTTP/1.1 2000 OK\r\n"},
     ended(CURLE_WRITE_ERROR),
     0,
     Deadline::ahead,
     false,
     false,
     ProbeCause::protocol,
     "Malformed status line"},
    {"CompleteRefusedAnswer", kComplete503, kEnded, 503, Deadline::none, false, false,
     ProbeCause::http_status, "HTTP Error 503: Busy"},
    {"AddressRefusedByTheGuard",
     {},
     ended(CURLE_COULDNT_CONNECT),
     0,
     Deadline::none,
     true,
     false,
     ProbeCause::connect,
     "Refused by the guard"},
    {"ConnectionRefused",
     {},
     ended(CURLE_COULDNT_CONNECT),
     0,
     Deadline::none,
     false,
     false,
     ProbeCause::connect,
     ""},
    // The guard's refusal stands only for a connection that was not made.
    {"GuardRefusedThenReset", kCut200, ended(CURLE_RECV_ERROR), 200, Deadline::none, true, false,
     ProbeCause::protocol, ""},
    {"TooManyRedirects", kRedirected, ended(CURLE_TOO_MANY_REDIRECTS), 302, Deadline::none, false,
     false, ProbeCause::redirect, ""},
    {"HeaderCutOff", kCut200, kEnded, 200, Deadline::ahead, false, false, ProbeCause::protocol,
     "Response header cut off: the connection closed before its end"},
    {"HeaderCutOffAfterARefusedStatus", kCut404, kEnded, 404, Deadline::ahead, false, false,
     ProbeCause::http_status, "Response header cut off: the connection closed before its end"},
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

class TransferOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(TransferOutcome, FirstRuleThatHoldsDecides) {
  const OutcomeCase& c = GetParam();
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  ASSERT_TRUE(easy);
  HttpRequest request;
  request.url = "http://127.0.0.1:1/status";
  request.host = "127.0.0.1";
  request.timeout = 1;
  Exchange ex;
  for (const std::string& line : c.lines) {
    if (!ex.take_header_line(line)) {
      break;
    }
  }
  std::optional<steady_clock::time_point> deadline;
  if (c.deadline != Deadline::none) {
    deadline = steady_clock::now() +
               (c.deadline == Deadline::past ? -std::chrono::seconds(1) : std::chrono::hours(1));
  }
  e2e::TempDir dir;
  std::string bundle = (dir.path() / "bundle.pem").string();
  std::ofstream(bundle) << "\n";
  TrustStore trust(bundle);
  if (c.trust_cut) {
    trust.bound_reading(steady_clock::now() - std::chrono::seconds(1), std::nullopt);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    EXPECT_FALSE(trust.install(ctx, nullptr, true));
    SSL_CTX_free(ctx);
    ASSERT_EQ(trust.reading().stop(), ReadLimit::Stop::deadline);
  }
  std::optional<ProbeFailure> refused;
  if (c.guard_refused) {
    refused = ProbeFailure{ProbeCause::connect, "Refused by the guard: 10.0.0.1"};
  }
  FinishedTransfer finished{.easy = easy.get(),
                            .request = request,
                            .end = c.end,
                            .code = c.code,
                            .exchange = ex,
                            .trust = trust,
                            .refused_address = refused,
                            .deadline = deadline};
  std::optional<ProbeFailure> failure = transfer_failure(finished);
  if (c.cause == ProbeCause::none) {
    EXPECT_FALSE(failure.has_value()) << failure->message;
    return;
  }
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(probe_cause_name(failure->cause), probe_cause_name(c.cause));
  EXPECT_EQ(failure->message.substr(0, c.message.size()), c.message);
  EXPECT_EQ(failure->message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Transfers, TransferOutcome, testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The certificate facts of an https transfer whose handshake with the
// daemon verified a chain.
struct CertificateCase {
  const char* name;
  TransferEnd end;
  bool last_was_daemons;  // no other handshake came after the daemon's
  VerifyResult verify;    // OpenSSL's verdict on the chain
  VerifyResult recorded;
};

const CertificateCase kCertificateCases[] = {
    {"VerifiedAndAnswered", kEnded, true, VerifyResult::ok, VerifyResult::ok},
    // A leaf OpenSSL verified and the HTTP client then refused is for
    // another name (no leaf here is for the host).
    {"LeafRefusedByTheClient", ended(CURLE_PEER_FAILED_VERIFICATION), true, VerifyResult::ok,
     VerifyResult::hostname_mismatch},
    // The refusal came at a later handshake, with another host.
    {"RefusedAtALaterHandshake", ended(CURLE_PEER_FAILED_VERIFICATION), false, VerifyResult::ok,
     VerifyResult::ok},
    {"ChainAlreadyRefused", ended(CURLE_PEER_FAILED_VERIFICATION), true, VerifyResult::expired,
     VerifyResult::expired},
    {"StoppedTransfer", kIdle, true, VerifyResult::ok, VerifyResult::ok},
};

void PrintTo(const CertificateCase& c, std::ostream* os) {
  *os << c.name;
}

class TransferFacts : public testing::TestWithParam<CertificateCase> {};

TEST_P(TransferFacts, DaemonsCertificateRecorded) {
  const CertificateCase& c = GetParam();
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  ASSERT_TRUE(easy);
  HttpRequest request;
  request.url = "https://daemon.test:8443/status";
  request.host = "daemon.test";
  request.https = true;
  Exchange ex;
  ASSERT_TRUE(ex.take_header_line("HTTP/1.1 200 OK\r\n"));
  TrustStore trust;
  std::optional<ProbeFailure> refused;
  FinishedTransfer finished{.easy = easy.get(),
                            .request = request,
                            .end = c.end,
                            .exchange = ex,
                            .trust = trust,
                            .refused_address = refused,
                            .deadline = std::nullopt};
  TrustStore::Presented presented;
  presented.daemons.emplace();
  presented.daemons->verify = c.verify;
  presented.daemons->subject = "CN=daemon.test";
  presented.chains = c.last_was_daemons ? 1 : 2;
  presented.last_was_daemons = c.last_was_daemons;
  std::optional<CertificateFacts> handshake;
  ProbeFacts facts = transfer_facts(finished, std::move(presented), handshake);
  ASSERT_TRUE(facts.certificate.has_value());
  EXPECT_EQ(verify_result_name(facts.certificate->verify), verify_result_name(c.recorded));
  EXPECT_EQ(facts.certificate->subject, "CN=daemon.test");
  EXPECT_TRUE(facts.connected);
  EXPECT_EQ(facts.http_status, 200);
  // A later probe over the same connection presents it again.
  ASSERT_TRUE(handshake.has_value());
  EXPECT_EQ(verify_result_name(handshake->verify), verify_result_name(c.recorded));
}

INSTANTIATE_TEST_SUITE_P(Handshakes, TransferFacts, testing::ValuesIn(kCertificateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransferFacts, PlainHttpHasNoCertificate) {
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  ASSERT_TRUE(easy);
  HttpRequest request;
  request.url = "http://127.0.0.1:1/status";
  request.host = "127.0.0.1";
  Exchange ex;
  TrustStore trust;
  std::optional<ProbeFailure> refused;
  FinishedTransfer finished{.easy = easy.get(),
                            .request = request,
                            .end = kEnded,
                            .exchange = ex,
                            .trust = trust,
                            .refused_address = refused,
                            .deadline = std::nullopt};
  TrustStore::Presented presented;
  presented.daemons.emplace();
  presented.daemons->subject = "CN=elsewhere";
  std::optional<CertificateFacts> handshake;
  ProbeFacts facts = transfer_facts(finished, std::move(presented), handshake);
  EXPECT_FALSE(facts.certificate.has_value());
  EXPECT_FALSE(handshake.has_value());
  EXPECT_EQ(facts.http_status, 0);
}

}  // namespace
}  // namespace zun3

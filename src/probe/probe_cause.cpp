#include "probe/probe_cause.h"

namespace zun3 {

bool refused_by_status(int last_status) {
  return last_status >= 400;
}

ProbeCause transfer_cause(const TransferFailure& failure) {
  if (failure.result != CURLE_OK && refused_by_status(failure.last_status)) {
    return ProbeCause::http_status;
  }
  switch (failure.result) {
    case CURLE_OK: return ProbeCause::none;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return ProbeCause::connect;
    case CURLE_OPERATION_TIMEDOUT: return ProbeCause::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return ProbeCause::tls;
    case CURLE_TOO_MANY_REDIRECTS: return ProbeCause::redirect;
    // Also what the client says of an answer with no status line at all
    // ("HTTP/0.9").
    case CURLE_UNSUPPORTED_PROTOCOL:
      return failure.redirect_refused ? ProbeCause::redirect : ProbeCause::protocol;
    // The base URL was checked before the request: a URL the client cannot
    // parse afterwards is a redirect's target.
    case CURLE_URL_MALFORMAT:
      return failure.last_status >= 300 && failure.last_status <= 399 ? ProbeCause::redirect
                                                                      : ProbeCause::other;
    // The client's verdict on a header line longer than it accepts.
    case CURLE_OUT_OF_MEMORY:
      return failure.request_sent && !failure.header_complete ? ProbeCause::protocol
                                                              : ProbeCause::other;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return ProbeCause::protocol;
    default: return ProbeCause::other;
  }
}

}  // namespace zun3

#pragma once

#include <string_view>

#include "probe/fetch_result.h"
#include "probe/metric_label.h"
#include "probe/probe.h"
#include "probe/probe_session.h"

namespace zun3 {

// GET of base_url (trailing slashes removed) + path over http or https,
// through the run's `session`. `timeout` seconds bound the connection attempt
// and each wait for data, not the whole exchange; +infinity means no limit,
// and a timeout that is not a positive number fails the probe at once. A base
// URL with a query or a fragment, with no host, or with an '@' after a ':' of
// an authority that has none (a password cut short by its '/', '?' or '#',
// see password_range) fails the probe before anything is looked up or sent. A failure's message
// shows the password of every URL in it as "***". Never throws. The body is read by `lines` as it
// arrives and `body` holds only the lines it kept, so memory does not grow with the answer.
FetchResult fetch_text(ProbeSession& session, std::string_view base_url, std::string_view path,
                       double timeout, MetricLineFilter& lines);

// GET as fetch_text, keeping the whole body and parsing it as JSON; a body
// that is not JSON fails the probe.
FetchResult fetch_json(ProbeSession& session, std::string_view base_url, std::string_view path,
                       double timeout);

// fetch_json and fetch_text of `endpoint`, with the facts of that probe.
Probe probe_json(ProbeSession& session, std::string_view base_url, std::string_view endpoint,
                 double timeout);
Probe probe_text(ProbeSession& session, std::string_view base_url, std::string_view endpoint,
                 double timeout, MetricLineFilter& lines);

// base_url without any trailing slash.
std::string_view strip_trailing_slashes(std::string_view base_url);

}  // namespace zun3

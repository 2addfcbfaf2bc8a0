#pragma once

#include <memory>
#include <optional>
#include <string>

#include "probe/tls/trust_index.h"

namespace zun3 {

// The trust a ProbeSession would read for itself, read once for many
// sessions to share (the ProbeSession's `trust_index`): `own_bundle` alone,
// or OpenSSL's default bundle and directories with libcurl's certificate
// directory beside them. May throw std::bad_alloc.
std::shared_ptr<const TrustIndex> build_trust_index(
    std::optional<std::string> own_bundle = std::nullopt);

}  // namespace zun3

#pragma once
// Shared by the legacy document tests: instants written as their RFC 3339 text.

#include <string_view>

#include "core/util/time.h"

namespace qm::test {

// The instant `rfc3339` names; the text is a valid one.
inline Instant at(std::string_view rfc3339) {
    return *parse_rfc3339(rfc3339);
}

}  // namespace qm::test

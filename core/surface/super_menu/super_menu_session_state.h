#pragma once
// The super-menu session that a superMenuState object (build_super_menu_state) shows, as the
// windows read it. Pure JSON reading.

#include <cstdint>
#include <optional>
#include <string>

#include "core/util/json.h"

namespace qm {

// The visible session: its id and the menu generation it was shown at.
struct SuperMenuSessionKey {
    std::string session_id;
    std::uint32_t generation = 0;

    bool operator==(const SuperMenuSessionKey&) const = default;
};

// The session when "visible" is true and "sessionId" is a non-empty text; the generation is
// "generation" when it is an integer from 0 to 2^32 - 1, else 0. None otherwise (also for a
// value that is not an object).
std::optional<SuperMenuSessionKey> parse_super_menu_session_state(const Json& state);

}  // namespace qm

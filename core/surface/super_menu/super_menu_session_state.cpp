/*
 * Reads the visible session out of a JSON state object, giving none when the session is not shown
 * or has no id, but keeping the session when only its generation is unusable.
 */
#include "core/surface/super_menu/super_menu_session_state.h"

#include <limits>

namespace qm {

std::optional<SuperMenuSessionKey> parse_super_menu_session_state(const Json& state) {
    if (!state.is_object())
        return std::nullopt;
    const auto visible = state.find("visible");
    if (visible == state.end() || !visible->is_boolean() || !visible->get<bool>())
        return std::nullopt;
    const auto id = state.find("sessionId");
    if (id == state.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
        return std::nullopt;
    SuperMenuSessionKey key{id->get<std::string>(), 0};
    if (const auto generation = state.find("generation");
        generation != state.end() && generation->is_number_integer()) {
        if (generation->is_number_unsigned()) {
            const auto value = generation->get<std::uint64_t>();
            // The range is tested in 64 bits before the cast, so 4294967297 leaves the generation
            // at 0 instead of wrapping to 1.
            if (value <= std::numeric_limits<std::uint32_t>::max())
                key.generation = static_cast<std::uint32_t>(value);
        } else if (const auto value = generation->get<std::int64_t>();
                   value >= 0 && value <= std::numeric_limits<std::uint32_t>::max()) {
            key.generation = static_cast<std::uint32_t>(value);
        }
    }
    return key;
}

}  // namespace qm

/*
 * Turns the currency test of a route's snapshot into success or an error text.
 */
#include "core/drop/native_interaction_types.h"

namespace qm {

Expected<void, std::string> check_drop_snapshot_current(const DropRoute& route) {
    if (!is_snapshot_current(route.snapshot)) {
        return std::unexpected(std::string(kRetiredPageText));
    }
    return {};
}

}  // namespace qm

/*
 * Hands out one shared flag per message id under the table's lock, so everyone asking for the same
 * id watches the same flag.
 */
#include "core/lan/outbox/lan_cancel_flags.h"

namespace qm {

LanCancelFlag LanCancelFlags::flag_for(std::string_view message_id) {
    std::lock_guard lock(mutex_);
    auto found = flags_.find(message_id);
    if (found == flags_.end()) {
        found = flags_.emplace(std::string(message_id), std::make_shared<std::atomic<bool>>(false))
                    .first;
    }
    return found->second;
}

LanCancelFlag LanCancelFlags::find(std::string_view message_id) const {
    std::lock_guard lock(mutex_);
    const auto found = flags_.find(message_id);
    // Unlike flag_for, looking here leaves the table unchanged.
    return found != flags_.end() ? found->second : nullptr;
}

}  // namespace qm

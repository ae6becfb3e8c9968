#include "core/menu/sessions/menu_session_registry.h"

#include <utility>

namespace qm {

std::shared_ptr<SuperMenuSession> MenuSessionRegistry::find(std::string_view session_id) const {
    const std::lock_guard lock(mutex_);
    const auto found = sessions_.find(session_id);
    return found == sessions_.end() ? nullptr : found->second;
}

void MenuSessionRegistry::insert(std::string session_id,
                                 std::shared_ptr<SuperMenuSession> session) {
    std::shared_ptr<SuperMenuSession> replaced;
    {
        const std::lock_guard lock(mutex_);
        auto& slot = sessions_[std::move(session_id)];
        replaced = std::exchange(slot, std::move(session));
    }
    // The replaced session (if any) is released here, outside the lock.
}

std::shared_ptr<SuperMenuSession> MenuSessionRegistry::remove(std::string_view session_id) {
    const std::lock_guard lock(mutex_);
    const auto found = sessions_.find(session_id);
    if (found == sessions_.end()) {
        return nullptr;
    }
    std::shared_ptr<SuperMenuSession> session = std::move(found->second);
    sessions_.erase(found);
    return session;
}

std::size_t MenuSessionRegistry::size() const {
    const std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace qm

#include "core/menu/sessions/menu_session_registry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qm {
namespace {

using Sessions = std::vector<std::shared_ptr<SuperMenuSession>>;

// Marks the removed sessions closed and releases them; called with no registry lock held, so
// that the memory of a large session is not freed under it.
void end_sessions(Sessions sessions) {
    for (const std::shared_ptr<SuperMenuSession>& session : sessions) {
        session->mark_closed();
    }
}

}  // namespace

MenuSessionRegistry::MenuSessionRegistry(Clock now) : clock_(std::move(now)) {}

std::chrono::steady_clock::time_point MenuSessionRegistry::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

std::shared_ptr<SuperMenuSession> MenuSessionRegistry::find(std::string_view session_id) const {
    const auto at = now();
    Sessions ended;
    std::shared_ptr<SuperMenuSession> session;
    {
        const std::lock_guard lock(mutex_);
        const auto found = sessions_.find(session_id);
        if (found == sessions_.end()) {
            return nullptr;
        }
        if (at - found->second.last_used >= kMenuSessionIdleTimeout) {
            ended.push_back(std::move(found->second.session));
            sessions_.erase(found);
        } else {
            found->second.last_used = at;
            session = found->second.session;
        }
    }
    end_sessions(std::move(ended));
    return session;
}

void MenuSessionRegistry::insert(std::string session_id,
                                 std::shared_ptr<SuperMenuSession> session) {
    const auto at = now();
    std::shared_ptr<SuperMenuSession> replaced;
    Sessions ended;
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(sessions_, [&](auto& entry) {
            if (entry.first == session_id ||
                at - entry.second.last_used < kMenuSessionIdleTimeout) {
                return false;
            }
            ended.push_back(std::move(entry.second.session));
            return true;
        });
        // At the limit the least recently used sessions make room; a replaced id needs none.
        while (!sessions_.contains(session_id) && sessions_.size() >= kMenuSessionLimit) {
            const auto oldest = std::ranges::min_element(
                sessions_, {}, [](const auto& entry) { return entry.second.last_used; });
            ended.push_back(std::move(oldest->second.session));
            sessions_.erase(oldest);
        }
        Entry& slot = sessions_[std::move(session_id)];
        replaced = std::exchange(slot.session, std::move(session));
        slot.last_used = at;
    }
    end_sessions(std::move(ended));
    // The replaced session (if any) is released here, outside the lock.
}

std::shared_ptr<SuperMenuSession> MenuSessionRegistry::remove(std::string_view session_id) {
    const std::lock_guard lock(mutex_);
    const auto found = sessions_.find(session_id);
    if (found == sessions_.end()) {
        return nullptr;
    }
    std::shared_ptr<SuperMenuSession> session = std::move(found->second.session);
    sessions_.erase(found);
    return session;
}

std::size_t MenuSessionRegistry::size() const {
    const std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace qm

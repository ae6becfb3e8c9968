#pragma once
// The one pattern of every request on a session: take a reference under the registry lock,
// release it, lock the session, refuse a closed session, run the step, and drop its result
// when the session was closed meanwhile. Shared by the accessors and the node loading.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/commands/menu_sessions.h"
#include "core/menu/sessions/menu_session_registry.h"
#include "core/util/expected.h"

namespace qm {

// The session of the id, or "Session not found"; no session lock is taken.
inline Expected<std::shared_ptr<SuperMenuSession>, std::string> lookup_menu_session(
    const MenuSessionRegistry& registry, std::string_view session_id) {
    std::shared_ptr<SuperMenuSession> session = registry.find(session_id);
    if (!session) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return session;
}

// Runs `step(tables)` (returning an Expected<T, std::string>) under the session's lock.
template <typename Step>
auto with_locked_menu_session(SuperMenuSession& session, Step&& step)
    -> std::invoke_result_t<Step&, MenuSessionTables&> {
    auto tables = session.tables().lock();
    if (session.is_closed()) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    auto result = step(*tables);
    if (session.is_closed()) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return result;
}

template <typename Step>
auto with_menu_session(const MenuSessionRegistry& registry, std::string_view session_id,
                       Step&& step) -> std::invoke_result_t<Step&, MenuSessionTables&> {
    auto session = lookup_menu_session(registry, session_id);
    if (!session) {
        return std::unexpected(std::move(session.error()));
    }
    return with_locked_menu_session(**session, step);
}

}  // namespace qm

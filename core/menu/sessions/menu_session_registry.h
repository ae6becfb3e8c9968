#pragma once
// The host's live menu sessions. Every opening of the super menu (or of one of its
// single-category variants) makes a session: a private tree of nodes that the super-menu window
// and the loopback menu routes browse by id, built from the snapshot taken when the menu
// opened. A session lives until its creator closes it, until nobody has asked for it for
// kMenuSessionIdleTimeout, or until kMenuSessionLimit newer sessions were used after it: a client
// that opens sessions and never closes them (a crashed drawing client, a script) cannot grow the
// process without bound. An ended session is marked closed, so a request still holding it
// answers "Session not found" like one that looks it up afterwards.
//
// Locks: the registry's lock is held only for a look-up, an insert or a removal; a session's
// own lock for the whole read or patch of that session. The two are never held together: an
// operation takes a reference to the session under the registry lock, releases it, and only
// then locks the session. The closed flag is atomic; closing sets it without the session lock,
// and every operation reads it after taking the session lock and again before answering, so a
// request that was running when its session closed answers "Session not found".

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_node.h"
#include "core/util/guarded.h"

namespace qm {

// One session's browsing state.
struct MenuSessionState {
    std::string session_id;
    std::string action;
    std::string root_message;             // empty when none
    std::vector<std::string> root_items;  // root node ids in display order
    MenuBuildContext context;             // kept whole for the session's life
    // Every node of the session: the root nodes and all children and context items produced
    // since. None is ever removed, so an id handed to a client stays valid.
    MenuNodeTable nodes;
    WindowHandle source_window = 0;  // 0: unknown
    WindowHandle target_window = 0;  // 0: unknown
};

// Names one slow load: the children or the context items of one node of one session.
struct MenuLoadKey {
    std::string session_id;
    std::string node_id;
    bool context_menu = false;
    auto operator<=>(const MenuLoadKey&) const = default;
};

// What a session's lock guards: its state under its own id (exactly one entry) and the newest
// generation of each slow load (a key enters with 0 at its first slow load and stays).
struct MenuSessionTables {
    std::unordered_map<std::string, MenuSessionState, MenuNodeIdHash, std::equal_to<>> states;
    std::map<MenuLoadKey, std::uint64_t, std::less<>> load_generations;
};

// A session, shared by reference count between the registry and every request using it; its
// memory goes when the last of them lets go.
class SuperMenuSession {
public:
    explicit SuperMenuSession(std::string action) : action_(std::move(action)) {}
    SuperMenuSession(const SuperMenuSession&) = delete;
    SuperMenuSession& operator=(const SuperMenuSession&) = delete;

    const std::string& action() const { return action_; }
    Guarded<MenuSessionTables>& tables() { return tables_; }

    bool is_closed() const { return closed_.load(std::memory_order_acquire); }
    // Set once; never cleared.
    void mark_closed() { closed_.store(true, std::memory_order_release); }

private:
    std::string action_;
    Guarded<MenuSessionTables> tables_;
    std::atomic<bool> closed_{false};
};

// How long a session nobody asks for stays: far longer than a user looks at an open menu, short
// enough that abandoned sessions go in the same sitting.
inline constexpr std::chrono::minutes kMenuSessionIdleTimeout{15};
// The most sessions kept at once, shared by every client of the host (the program's own menu
// window shows one at a time; the loopback API's clients are the user's own processes and name
// themselves in no way that a request proves). Sessions take tens of kilobytes to a few
// megabytes for a long folder.
inline constexpr std::size_t kMenuSessionLimit = 64;

class MenuSessionRegistry {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `now` reads the monotonic clock (the steady clock when empty).
    explicit MenuSessionRegistry(Clock now = {});
    MenuSessionRegistry(const MenuSessionRegistry&) = delete;
    MenuSessionRegistry& operator=(const MenuSessionRegistry&) = delete;

    // A reference to the session, which counts as its use; null when the id is unknown or the
    // session was idle for the timeout (it ends then).
    std::shared_ptr<SuperMenuSession> find(std::string_view session_id) const;
    // Registers the session under its id, after ending the idle sessions and, at the limit, the
    // least recently used ones. An entry of the same id is replaced and released without being
    // marked closed.
    void insert(std::string session_id, std::shared_ptr<SuperMenuSession> session);
    // Removes the entry and hands it over; null when the id is unknown.
    std::shared_ptr<SuperMenuSession> remove(std::string_view session_id);
    std::size_t size() const;

private:
    struct Entry {
        std::shared_ptr<SuperMenuSession> session;
        std::chrono::steady_clock::time_point last_used;
    };
    std::chrono::steady_clock::time_point now() const;

    Clock clock_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, Entry, MenuNodeIdHash, std::equal_to<>> sessions_;
};

}  // namespace qm

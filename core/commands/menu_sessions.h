#pragma once
// What opening and ending a super menu asks of the menu service, which builds a menu's nodes
// and keeps its sessions in a registry of their own. A process without it has
// UnavailableMenuSessions: no menu can be made, so none is ever shown.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// One menu to make: the kind (one of the known kinds), the ";"-separated roots (empty: the
// kind's own), the window that asked for it and the window it acts on (0: none), and whether
// the launcher is asked for the browser's current tab.
struct MenuSessionRequest {
    std::string kind;
    std::string roots;
    std::uint64_t source_window = 0;
    std::uint64_t target_window = 0;
    bool with_browser_tab = false;

    bool operator==(const MenuSessionRequest&) const = default;
};

class MenuSessions {
public:
    virtual ~MenuSessions();

    // Prepares the menu's context (its settings, roots and bookmarks, the two windows and the
    // target's identity, the browser tab when asked), then makes and registers a session; its
    // object holds "sessionId" (a string), "style", "root", "action" and "message". Takes no
    // HostState lock of the caller's: it is called without one.
    virtual Expected<Json, std::string> create_menu_session(
        const HostCore& host, const MenuSessionRequest& request) const = 0;
    // Forgets the session and marks it ended; true when the id was known.
    virtual bool close_menu_session(std::string_view session_id) const = 0;
    // The target window of a live session; 0 when the session is unknown or ended.
    virtual std::uint64_t lookup_menu_node_handle(std::string_view session_id) const = 0;
    // Drops the cached thumbnails of windows that no longer exist.
    virtual void prune_window_thumbnails(const HostCore& host) const = 0;
};

// No menu service: making a session fails with "Building a menu is not available in this
// process."; no session is known, so closing one answers false and looking one up 0.
class UnavailableMenuSessions final : public MenuSessions {
public:
    Expected<Json, std::string> create_menu_session(
        const HostCore& host, const MenuSessionRequest& request) const override;
    bool close_menu_session(std::string_view session_id) const override;
    std::uint64_t lookup_menu_node_handle(std::string_view session_id) const override;
    void prune_window_thumbnails(const HostCore& host) const override;
};

}  // namespace qm

#pragma once
// What opening and ending a super menu, and the actions of its nodes, ask of the menu service,
// which builds a menu's nodes and keeps its sessions in a registry of their own. A process
// without it has UnavailableMenuSessions: no menu can be made, so none is ever shown, no session
// is ever found, and what would act on one says it is not available.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A node of a menu session as the node actions read it.
struct MenuNodeFields {
    std::string title;
    std::string role;
    bool has_children = false;
    Json payload;                 // the node's payload object; null when it has none
    std::optional<double> value;  // the node's current value, for a value node
    std::string kind;
    bool is_enabled = true;
    bool is_checked = false;  // the check state of a check entry (a window toggle)

    bool operator==(const MenuNodeFields&) const = default;
};

// One open folder of a session's menu: its path, its label, and the window that shows it (none
// when no window is known).
struct MenuOpenFolder {
    std::string path;
    std::string label;
    std::optional<std::uint64_t> window;

    bool operator==(const MenuOpenFolder&) const = default;
};

// A session's open folders: the entries with their windows, and further folder paths.
struct MenuOpenFolders {
    std::vector<MenuOpenFolder> entries;
    std::vector<std::string> folder_paths;

    bool operator==(const MenuOpenFolders&) const = default;
};

// Which list of a node a request pages through: its children or its context-menu entries.
enum class MenuNodeRequest : std::uint8_t { Children, ContextMenu };

// The message of a lookup of a session the service does not know (or that ended).
inline constexpr std::string_view kMenuSessionNotFoundText = "Session not found";
inline constexpr std::string_view kMenuNodeNotFoundText = "Node not found";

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

    // The source window the service recorded for the session (the window in front when it was
    // made); none when the session has no record of one. A session that is unknown, or that
    // was ended before or while its record was read: "Session not found".
    virtual Expected<std::optional<std::uint64_t>, std::string> menu_session_source_window(
        std::string_view session_id) const = 0;
    // A copy of the node's fields ("Session not found", "Node not found").
    virtual Expected<MenuNodeFields, std::string> find_menu_session_node(
        std::string_view session_id, std::string_view node_id) const = 0;
    // Loads the node's children anew as the first page; the node's object with its children.
    // Fails with "Session not found", "Node not found" or the service's own message.
    virtual Expected<Json, std::string> expand_menu_node(std::string_view session_id,
                                                         std::string_view node_id) const = 0;
    // The session's open folders; both lists empty when the session is unknown or ended.
    virtual MenuOpenFolders menu_session_open_folders(std::string_view session_id) const = 0;
    // Stores `value` as the node's current value when it has one; the node's object after it
    // ("Session not found", "Node not found").
    virtual Expected<Json, std::string> set_menu_node_value(std::string_view session_id,
                                                            std::string_view node_id,
                                                            double value) const = 0;
    // One page (a node page object) of the node's children or context-menu entries: the first
    // page without a cursor, else the page after the previous page's "nextCursor". The open-tabs
    // node asks the launcher for the tabs first. "Session not found", "Node not found" or the
    // service's own message.
    virtual Expected<Json, std::string> load_node_children(
        const HostCore& host, std::string_view session_id, std::string_view node_id,
        MenuNodeRequest request, std::optional<std::string_view> cursor) const = 0;
    // Records each non-zero handle on the live session as its source or target window; an
    // unknown or ended session is ignored.
    virtual void set_menu_session_windows(std::string_view session_id, std::uint64_t source,
                                          std::uint64_t target) const = 0;
    // Gives the node a check state of `checked`; the node's object after it ("Session not
    // found", "Node not found").
    virtual Expected<Json, std::string> set_menu_node_checked(std::string_view session_id,
                                                              std::string_view node_id,
                                                              bool checked) const = 0;
    // A JPEG picture of the top-level window `window`, `width` pixels wide (kept within 80 to
    // 640); none when no picture can be had.
    virtual std::optional<std::string> window_thumbnail_jpeg(std::int64_t window,
                                                             std::int32_t width) const = 0;
};

// No menu service: making a session fails with "Building a menu is not available in this
// process."; no session is known, so closing one answers false, looking one up 0, and a lookup
// of its source window or a node "Session not found", its open folders are none; expanding a
// node, loading a page of a node, setting a node's value or check state are "... is not
// available in this process."; recording windows does nothing and no window has a picture.
class UnavailableMenuSessions final : public MenuSessions {
public:
    Expected<Json, std::string> create_menu_session(
        const HostCore& host, const MenuSessionRequest& request) const override;
    bool close_menu_session(std::string_view session_id) const override;
    std::uint64_t lookup_menu_node_handle(std::string_view session_id) const override;
    void prune_window_thumbnails(const HostCore& host) const override;
    Expected<std::optional<std::uint64_t>, std::string> menu_session_source_window(
        std::string_view session_id) const override;
    Expected<MenuNodeFields, std::string> find_menu_session_node(
        std::string_view session_id, std::string_view node_id) const override;
    Expected<Json, std::string> expand_menu_node(std::string_view session_id,
                                                 std::string_view node_id) const override;
    MenuOpenFolders menu_session_open_folders(std::string_view session_id) const override;
    Expected<Json, std::string> set_menu_node_value(std::string_view session_id,
                                                    std::string_view node_id,
                                                    double value) const override;
    Expected<Json, std::string> load_node_children(
        const HostCore& host, std::string_view session_id, std::string_view node_id,
        MenuNodeRequest request, std::optional<std::string_view> cursor) const override;
    void set_menu_session_windows(std::string_view session_id, std::uint64_t source,
                                  std::uint64_t target) const override;
    Expected<Json, std::string> set_menu_node_checked(std::string_view session_id,
                                                      std::string_view node_id,
                                                      bool checked) const override;
    std::optional<std::string> window_thumbnail_jpeg(std::int64_t window,
                                                     std::int32_t width) const override;
};

}  // namespace qm

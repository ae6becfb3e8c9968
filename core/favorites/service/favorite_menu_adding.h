#pragma once
// The super menu's ways of adding favorites, as host operations its node actions call: the
// paths chosen in a picker, a new folder named in the text prompt (the favorites page then
// opens on it), and the selection of the window the menu was opened over. Each answers the menu
// action reply; the file-menu path lists with the folders the file manager shows are here too.
// Every operation runs on its caller's thread and blocks it while a prompt or a copy runs; no
// two locks are held at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/menu_actions.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
struct MenuSession;

// The surface whose pending route and window the folder creation uses (the history window,
// whose pages include the favorites page).
inline constexpr std::string_view kFavoritesPageSurface = "clipboard";
// A selection copy that left the clipboard as it was, in the UI language.
std::string selection_not_copied_text();
// The warning of a selection add that stored nothing, in the UI language.
std::string nothing_added_warning();

// Whether an add's reply says something was stored: "ok" true and an integer "count" of at
// least one.
bool added_something(const Json& reply);

// The paths of the picker's reply (each string of its "paths" trimmed; blank ones and
// non-strings skipped) added under the payload's folder (parentId, else favorId) at the default
// insert position: closes the menu and reloads it. A picker error or add error is returned as it
// is; a reply without a usable path (a cancelled picker) keeps the menu open unchanged.
Expected<MenuActionResult, std::string> add_picked_favor_paths(
    const HostCore& host, const Json& payload, const Expected<Json, std::string>& picker_reply);

// The favorites page route after a folder was made: "/favorites?" with "parentId=<parent>" and
// "itemId=<new id>" (each percent-encoded, each only when not blank, joined by "&");
// "/favorites" with neither.
std::string favorites_page_route(std::string_view parent_id, std::string_view item_id);

// Asks for a folder name in the text prompt (owned by the history window) and makes the folder
// under the payload's folder at the default insert position; then stores the favorites page
// route for the history window, remembers the paste target (which shows that window) and queues
// "navigate" {route, page: "favor"}. A dismissed or refused prompt keeps the menu open
// unchanged; `session` (null: none) is checked again after the prompt; every error is returned.
Expected<MenuActionResult, std::string> create_favor_folder_from_menu(const HostCore& host,
                                                                      const Json& payload,
                                                                      const MenuSession* session);

// Copies the selection of `source_window` (0: the window in front, or the one the user came
// from when the program's own window is in front), brought to the front first, and adds what the
// copy put on the clipboard under the payload's folder (checked first) at the default insert
// position. selection_not_copied_text() when the clipboard did not change; a warning toast
// nothing_added_warning() when nothing was added. Closes the menu without a reload.
Expected<MenuActionResult, std::string> add_favor_from_selection(const HostCore& host,
                                                                 const Json& payload,
                                                                 std::uint64_t source_window);

// The custom-directories document, and why its open folders are missing when they could not be
// listed.
struct FileMenuPathsDocument {
    // {"lines": [the stored lines], "paths": [their entries], "openedFolders": [folders]}.
    Json document;
    // The file manager's listing error; "openedFolders" is then empty.
    std::optional<std::string> opened_folders_error;
};

// The file-menu path lists with "openedFolders" being the folders the file manager's windows
// show now (front-most first, blank paths and repeats dropped; empty in a headless process),
// listed before the HostState lock is taken. Never fails: a listing that fails leaves the list
// empty and tells why.
FileMenuPathsDocument load_file_menu_paths_document(const HostCore& host);

}  // namespace qm

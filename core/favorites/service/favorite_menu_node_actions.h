#pragma once
// Running a super-menu node's action on the host: the node's role picks the action, its payload
// object gives the inputs (a path, a link, a favorite id, a window ...), and the reply is the
// menu action result that tells the menu window whether to close and what to reload, or the
// text of the first step that failed (a called service's text passes on unchanged; what earlier
// steps did stays done). Two callers: the favorites service's node invocation, which carries the
// live native menu session (checked again before the action and after every dialog), and the
// loopback route, which names the node by its session and node ids and has no native session.
// Also here: opening one favorite by id (the menu and the favorite panel's item invoke), moving
// a path to the desktop's trash and opening a path with a chosen program.
//
// Runs on the caller's thread and blocks it while a picker, a prompt or the desktop works; the
// HostState lock is taken only for short reads, the store lock only around the favorite's read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/menu_actions.h"
#include "core/commands/menu_sessions.h"
#include "core/menu/menu_session.h"
#include "core/model/favor_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The messages of the node actions, in the UI language; "Text action not found." is the text
// action steps' kTextActionNotFoundText.
// A browser bookmark's deletion, which this desktop does not offer.
std::string bookmark_delete_unavailable_text();
// A favorite of type files with no path to open.
std::string no_favorite_files_text();
// The browser's tabs when the launcher plugin gave none.
std::string open_tabs_missing_text();
// The desktop's location of "this computer", which the shell open refuses on Linux.
inline constexpr std::string_view kThisPcLocation = "::{20d04fe0-3aea-1069-a2d8-08002b30309d}";

// Runs the node's action. `source_window`: the window active when the menu opened (paste and
// text roles act on it); `target_window`: the file dialog or file manager window the menu was
// opened for (0: none); `native_session`: the live menu session when the native menu invoked
// the node (null from the loopback route), checked before the action and after each dialog.
Expected<MenuActionResult, std::string> invoke_menu_node(
    const HostCore& host, std::string_view session_id, std::string_view node_id,
    const MenuNodeFields& node, std::uint64_t source_window, std::uint64_t target_window,
    const MenuSession* native_session);

// The loopback route's invocation: the request's "sourceWindowHandle" / "SourceWindowHandle"
// and "targetWindowHandle" / "TargetWindowHandle" (an integer or a signed decimal text; anything
// else 0) are recorded on the session when either is non-zero, the session's recorded target
// stands in for a missing target, and the node is looked up ("Session not found", "Node not
// found") and invoked without a native session.
Expected<MenuActionResult, std::string> invoke_menu_node_by_id(const HostCore& host,
                                                               std::string_view session_id,
                                                               std::string_view node_id,
                                                               const Json& request);

// Opens the favorite `favorite_id` by its kind: a folder (or a favorite of favorites) shows in
// the panel; otherwise the paste target gets the focus back and then files open (a file dialog
// in front takes the first one), a link opens, a launcher action runs, anything else is pasted
// into `source_window`; the use is recorded. (closeMenu true, refresh "None"), or the store's
// or the step's text.
Expected<MenuActionResult, std::string> open_favorite_item(
    const HostCore& host, std::string_view favorite_id, std::optional<std::uint64_t> target_window,
    std::uint64_t source_window);

// Moves the file or folder to the desktop's trash: nothing for a blank path, in a headless
// process or when the path no longer exists; the path's check message; "无法删除到回收站（" + the
// desktop's reason + "）" when the desktop kept it.
Expected<void, std::string> delete_to_recycle_bin(const HostCore& host, std::string_view path);

// Starts the program (an existing file) with the path (an existing file or folder) as its one
// argument, without waiting; "程序不存在或无法访问：" + program, "路径不存在或无法访问：" + path,
// or "无法使用“PROGRAM”打开“PATH”：" + the reason. Nothing is started in a headless process.
Expected<void, std::string> open_path_with_program(const HostCore& host, std::string_view program,
                                                   std::string_view path);

// The path as a JSON string literal: in double quotes, with backslash, quote and control
// characters escaped.
std::string quote_path_as_json(std::string_view path);

// The favorite read by id from the store ("io: the store is not open" without one, else the
// read's error as the user sees it).
Expected<FavorRecord, std::string> read_favorite_by_id(const HostCore& host,
                                                       std::string_view favorite_id);
// The paths a favorite of type files opens: its file paths, else its body text as one path;
// blank ones left out.
std::vector<std::string> favorite_paths(const FavorRecord& favorite);
// Opens each path with the desktop's opener in order. The first failure stops it: with nothing
// opened yet its error as it is, else "已打开 N 项，后续打开失败：" and the error.
Expected<void, std::string> open_paths_in_order(const HostCore& host,
                                                std::span<const std::string> paths);

// A window handle member of a node payload: a JSON integer below 2^63 or a negative one (kept as
// its 64-bit pattern); any other value, or none, gives 0.
std::uint64_t read_payload_window_handle(const Json& payload);

}  // namespace qm

#pragma once
// The host operations that change the file menu's custom lines: adding a path (given, from the
// clipboard or chosen in the folder picker), removing one, moving one, and the settings-form
// update of "menu_file". Each one is a read-modify-write of the whole list under the file-menu
// edit lock: copies of the host's lists are changed, FileMenuConfig.json is written, and only
// then are the host's lists replaced and "nativeSettingsChanged" {"configId":"menu_file"}
// queued. A failed write leaves the file and the host state as they were. Toasts, title and
// message, are in the UI language.
//
// Lock order: the settings write lock (as every writer of a configuration file), then the
// shell context's file-menu edit lock, then the HostState lock (through the host calls, held
// only for the copies, the replacement and the event, never across the file write or a
// toast). The first two are held from the copies to the event; toasts come after both are
// released.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct ShellContext;

// The path list of the host's FileMenuPaths ({"lines", "paths"}) plus "ok": `ok`.
Json build_file_menu_paths_reply(const ShellContext& shell, bool ok);

// The path list of the host's FileMenuPaths plus "openedFolders": the folders open in the file
// manager now (ExplorerWindows::collect_explorer_folder_paths, read before the HostState lock;
// none in a headless process, and none when the listing fails, which is logged). Never fails.
Json get_file_menu_custom_paths(const ShellContext& shell);

// Adds the cleaned path (trimmed, surrounding double quotes stripped) unless it is empty, names
// nothing on disk, or is already an entry (ASCII case-blind). Saves also when nothing was added.
// With `show_toast`, tells the user the outcome. True when a line was added; an error text only
// when the save failed.
Expected<bool, std::string> add_file_menu_custom_path(const ShellContext& shell,
                                                      std::string_view path, bool show_toast);

// Moves the first line equal to the path `delta` places (negative: towards the top) and saves
// (also when nothing moved). The path list of the new lines plus "ok": whether it moved.
Expected<Json, std::string> move_file_menu_custom_path(const ShellContext& shell,
                                                       std::string_view path, std::int32_t delta);

// The settings-form update of "menu_file", called with settings_write_lock held (the settings
// form's update holds it across its handler): the form's values applied to the settings, the
// lines taken from the resulting Files text (split at line feeds, trimmed, blank lines dropped)
// and Files rewritten with CR LF. The path list (without "ok").
Expected<Json, std::string> update_file_menu_custom_paths(const ShellContext& shell,
                                                          const Json& values);

// Replaces the custom lines with the given ones (each trimmed, blank ones dropped, order kept),
// as the super menu does after the user picked a folder and the loopback API does with the list
// a client sends. The path list ({"lines", "paths"}); the save's error leaves everything as it
// was.
Expected<Json, std::string> replace_file_menu_custom_paths(const ShellContext& shell,
                                                           std::span<const std::string> lines);

// Menu actions "file-add-custom" and "file-add-opened": add_file_menu_custom_path with toasts,
// then the path list with "ok": whether it was added.
Expected<Json, std::string> add_file_menu_custom_path_action(const ShellContext& shell,
                                                             std::string_view path);

// Menu action "file-add-clipboard": the first non-blank line of the clipboard's text (or of its
// file list) added as add_file_menu_custom_path_action does; an unreadable or pathless clipboard
// is told by a warning toast and answered with "ok": false.
Expected<Json, std::string> add_file_menu_path_from_clipboard_action(const ShellContext& shell);

// Adds each of the paths (the folders chosen in the folder picker, for the menu action
// "file-add-dir" and the loopback API) with add_file_menu_custom_path without toasts, then tells
// the count in one toast. Nothing is written and nothing told for an empty list. The path list
// (without "ok"); the first failed save ends it without a toast (earlier additions stay
// written).
Expected<Json, std::string> add_file_menu_custom_paths(const ShellContext& shell,
                                                       std::span<const std::string> paths);

// Menu action "file-remove-custom" and the loopback API: removes every line equal to the path
// (ASCII case-blind), saves also when none matched, and tells the outcome by toast. A blank path
// changes nothing. The path list with "ok": whether a line was removed.
Expected<Json, std::string> remove_file_menu_custom_path(const ShellContext& shell,
                                                         std::string_view path);

}  // namespace qm

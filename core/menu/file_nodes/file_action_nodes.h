#pragma once
// The file actions of a path, the context menu of every file, folder, open folder, recent file
// and reopen entry: locate, copy, cut, paths, the custom list, the target program, properties,
// open with, move and delete. What each role does is the receivers' concern; the roles and
// payloads built here are what they read.

#include <optional>
#include <string_view>
#include <vector>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/windows/window_list.h"

namespace qm {

// The list, in order; the four children of "复制更多" are in the result's extra nodes. `target`
// is the window the menu was opened over as snapshot_window_info saw it now (none: no target
// window, or it closed); with it the "open with" entry, and for a file the "paste into" entry,
// are built. The path is custom when it equals one of `custom_paths` with ASCII letters folded.
// The properties and "open with" entries are built only when `offers` says the desktop carries
// them out.
MenuBuildResult build_file_action_nodes(std::string_view path,
                                        const std::vector<std::string>& custom_paths,
                                        const std::optional<WindowMenuEntry>& target,
                                        bool is_directory, bool is_file,
                                        FileVerbOffers offers = {});

// The same, looking the target window up on the desktop (0: none).
MenuBuildResult build_file_action_nodes(std::string_view path,
                                        const std::vector<std::string>& custom_paths,
                                        WindowHandle target_window, bool is_directory, bool is_file,
                                        const WindowDesktop& desktop, FileVerbOffers offers = {});

// Whether the path equals one of the custom paths, bytes compared with ASCII letters folded.
bool is_custom_file_menu_path(std::string_view path, const std::vector<std::string>& custom_paths);

}  // namespace qm

#pragma once
// One look at the folders open in the desktop's file manager, front-most first, for the
// snapshot worker. Where the file manager publishes its folders (per window, or as one list),
// those are the entries, each window's locations matched to its top-level window where the
// window can be told; otherwise the top-level windows of the known file managers (Thunar,
// PCManFM, Nautilus, Nemo, Caja, Dolphin), whose folder is known only when the title is an
// absolute path (a bare folder name leaves the path empty, and the listings drop the entry).

#include <string>
#include <string_view>
#include <vector>

#include "core/shell/file_menu/explorer_window_entry.h"
#include "core/shell/process_names/desktop_programs.h"
#include "core/util/expected.h"
#include "platform/api/desktop_windows.h"
#include "platform/api/file_manager_locations.h"

namespace qm {

// The title of an entry whose folder has no usable name, in the UI language: "文件管理器",
// "File manager".
std::string file_manager_fallback_title();

// A file-manager window's location name: its title without the file manager's own name after
// it (" - Thunar", " — Dolphin", ...), trimmed.
std::string file_manager_location_name(std::string_view title);

// The folder a file-manager window's title names: the location name when it is an absolute
// path, else empty text.
std::string path_from_window_title(std::string_view title);

// The entries of the desktop now: the published locations when the file manager publishes them
// (file URIs through path_from_location_url; other locations kept as they are), else the known
// file managers' windows; in the windows' stacking order, entries matched to no window after
// them in published order. The error of `locations` when the file manager did not answer.
Expected<std::vector<ExplorerWindowEntry>, std::string> query_file_manager_windows(
    const platform::FileManagerLocations& locations, const platform::DesktopWindows& windows);

}  // namespace qm

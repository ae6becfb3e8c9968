#pragma once
// File-type icons from the desktop's icon theme, by freedesktop icon naming: the file's MIME type
// (the shared MIME database, by the file's name and, for a file that exists, its content) names
// an icon; when the theme lacks it, the type's generic icon ("text-x-generic", ...) stands in.
// UI thread only: Qt's icon loader and its theme settings belong to the GUI thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::uikit {

// The icon of the file type of `path`, drawn into `pixel_size` x `pixel_size` device pixels
// (kept in proportion and centred) and encoded as PNG; nothing when the theme has neither
// icon, the size is not positive, or it is called off the UI thread or without a GUI app.
std::optional<std::vector<std::uint8_t>> file_type_icon_png(std::string_view path, int pixel_size);

// Makes the lookups read the theme `theme_name` from the folders `search_paths` (each holding
// theme folders with an index.theme) and nothing else: no fallback theme, no loose pixmaps.
// For the whole process; tests use it to read a theme of their own. UI thread only.
void use_icon_theme(std::span<const std::string> search_paths, std::string_view theme_name);

}  // namespace qm::uikit

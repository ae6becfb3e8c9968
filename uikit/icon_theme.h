#pragma once
// File, folder, type and program icons from the desktop's icon theme, by freedesktop icon
// naming: the file's MIME type (the shared MIME database, by the file's name and, for a file
// that exists, its content) names an icon; when the theme lacks it, the type's generic icon
// ("text-x-generic", ...) stands in. A program's icon is the one its desktop entry names (the
// .desktop file whose Exec or TryExec runs that executable). Themes are read with the
// freedesktop lookup (index.theme, its directories and sizes, the themes it inherits, then
// "hicolor") by this module itself, so that every thread may ask, with or without a GUI app.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::uikit {

// The icon of the file type of `path`, drawn into `pixel_size` x `pixel_size` device pixels
// (kept in proportion and centred) and encoded as PNG; nothing when the theme has neither
// icon or the size is not positive.
std::optional<std::vector<std::uint8_t>> file_type_icon_png(std::string_view path, int pixel_size);

// How file_icon_png reads its name.
enum class FileIconSubject : std::uint8_t {
    Folder,        // a folder's icon
    TypeOfName,    // the type the name's extension gives, whether or not the file exists
    ExistingFile,  // the file that is there: a program's own icon, else its type's
};

// The icon of `name` as `subject` says, `pixel_size` square, as PNG; nothing when the theme has
// none.
std::optional<std::vector<std::uint8_t>> file_icon_png(std::string_view name,
                                                       FileIconSubject subject, int pixel_size);

// The picture `index` (0 the first; icon files hold several) of the image file `file` (ICO,
// PNG, SVG or any format the image readers know) fitted into `pixel_size` square, as PNG;
// nothing when it is no picture or has no such index.
std::optional<std::vector<std::uint8_t>> image_file_icon_png(std::string_view file,
                                                             std::int32_t index, int pixel_size);

// Makes the lookups read the theme `theme_name` from the folders `search_paths` (each holding
// theme folders with an index.theme) and nothing else: no fallback theme, no loose pixmaps.
// For the whole process; tests use it to read a theme of their own.
void use_icon_theme(std::span<const std::string> search_paths, std::string_view theme_name);

// Makes the lookups read the desktop's theme again, as at start: the theme GTK's settings name
// (else Adwaita), its inherited themes and "hicolor", from the XDG data folders, then the loose
// pixmaps.
void use_desktop_icon_theme();

}  // namespace qm::uikit

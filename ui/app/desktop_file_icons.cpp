/*
 * Chooses between two icon sources: an executable file is first looked up among the window icons,
 * and everything else, or a program without such an icon, goes to the theme renderer.
 */
#include "ui/app/desktop_file_icons.h"

#include <sys/stat.h>

#include <string>
#include <utility>

namespace qm {
namespace {

// The view may lack a terminating null, so it is copied before stat. Any one execute bit is
// enough: mode 0755 passes, 0644 does not, and a directory fails the regular-file test.
bool is_executable_file(std::string_view path) {
    struct stat info {};
    const std::string text(path);
    return ::stat(text.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

}  // namespace

DesktopFileIconRenderer::DesktopFileIconRenderer(
    std::shared_ptr<const FileIconRenderer> theme,
    std::shared_ptr<const platform::x11::X11WindowIcons> window_icons)
    : theme_(std::move(theme)), window_icons_(std::move(window_icons)) {}

std::optional<std::string> DesktopFileIconRenderer::file_icon_png(std::string_view name,
                                                                  bool is_folder,
                                                                  bool by_attributes,
                                                                  std::uint32_t size) const {
    // The file system is touched last, only when window icons exist and the request is for a real
    // file.
    if (window_icons_ && !is_folder && !by_attributes && is_executable_file(name)) {
        if (auto icon = window_icons_->program_icon_png(name, size))
            return icon;
    }
    // The theme is called without a null check, so the constructor must be given one.
    return theme_->file_icon_png(name, is_folder, by_attributes, size);
}

std::optional<std::string> DesktopFileIconRenderer::icon_location_png(std::string_view file,
                                                                      std::int32_t index,
                                                                      std::uint32_t size) const {
    return theme_->icon_location_png(file, index, size);
}

}  // namespace qm

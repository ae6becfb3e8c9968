#pragma once
// The live process's icon renderer: a running program's own window icon (_NET_WM_ICON) first,
// then the icon theme (the program's desktop entry, then its type). Headless and off X11 the
// theme alone draws.

#include <memory>

#include "core/shell/icons/file_icons.h"
#include "platform/x11/x11_window_icons.h"

namespace qm {

class DesktopFileIconRenderer final : public FileIconRenderer {
public:
    DesktopFileIconRenderer(std::shared_ptr<const FileIconRenderer> theme,
                            std::shared_ptr<const platform::x11::X11WindowIcons> window_icons);

    std::optional<std::string> file_icon_png(std::string_view name, bool is_folder,
                                             bool by_attributes, std::uint32_t size) const override;
    std::optional<std::string> icon_location_png(std::string_view file, std::int32_t index,
                                                 std::uint32_t size) const override;

private:
    std::shared_ptr<const FileIconRenderer> theme_;
    std::shared_ptr<const platform::x11::X11WindowIcons> window_icons_;
};

}  // namespace qm

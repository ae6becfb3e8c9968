#include "ui/windows/form_window_options.h"

#include <utility>

namespace qm {

uikit::WindowOptions form_window_options(const SettingsTokens& metrics, uikit::Size centered_size,
                                         std::string app_id, std::string title) {
    uikit::WindowOptions options;
    options.centered_size = centered_size;
    options.min_size = uikit::Size{metrics.min_width, metrics.min_height};
    // The window draws its own title bar; its border still sizes it.
    options.titlebar = false;
    options.kind = uikit::WindowKind::Normal;
    options.is_movable = true;
    options.is_resizable = true;
    options.is_minimizable = true;
    options.background = uikit::WindowBackground::Opaque;
    options.show = true;
    options.focus = false;
    options.app_id = std::move(app_id);
    options.title = std::move(title);
    return options;
}

}  // namespace qm

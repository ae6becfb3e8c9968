#include "ui/super_menu/super_menu_render.h"

#include "ui/super_menu/super_menu_frame.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {

uikit::AnyElement render_super_menu(SuperMenuView& view, uikit::Window& window,
                                    uikit::Context<SuperMenuView>& cx) {
    const ThemeTokens& theme = view.dark_mode ? view.tokens.themes.dark : view.tokens.themes.light;
    auto root = uikit::div()
                    .id("super-menu-overlay")
                    .size_full()
                    .relative()
                    .font_family(view.tokens.typography.font_family)
                    .text_color(theme_color_rgba(theme.text))
                    .text_size(13);
    if (!view.core.session) {
        return uikit::AnyElement(std::move(root));
    }
    const uikit::Size viewport = window.viewport_size();
    SuperMenuFrame frame;
    frame.width = viewport.width;
    frame.height = viewport.height;
    // The editor lies above everything else: it is the root's last child.
    if (view.custom_dirs.custom_dirs_open) {
        root.child(render_custom_dirs_editor(view, window, cx, frame));
    }
    return uikit::AnyElement(std::move(root));
}

}  // namespace qm

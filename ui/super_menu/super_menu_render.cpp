#include "ui/super_menu/super_menu_render.h"

#include <algorithm>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/super_menu/node_rows.h"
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
    // The file category's button that opens the custom-directories editor, across the bottom
    // of the panel's column.
    if (view.category == MenuCategory::File) {
        constexpr float kFileWidthCap = 660;
        const float panel_width = std::min(kFileWidthCap, std::max(frame.width - 24, 1.0F));
        const float largest_left = std::max(frame.width - 12 - panel_width, 0.0F);
        const float panel_left = std::clamp((frame.width - kFileWidthCap) / 2,
                                            std::min(12.0F, largest_left), largest_left);
        auto button =
            super_menu_pill_button(view, "super-custom-dirs-button",
                                   process_ui_text("管理自定义目录", "Manage custom directories"));
        button.absolute()
            .left(uikit::px(panel_left))
            .top(uikit::px(std::max(frame.height - 52, 12.0F)))
            .w(uikit::px(panel_width))
            .on_mouse_down(uikit::MouseButton::Left,
                           cx.listener([](SuperMenuView& v, const uikit::MouseDownEvent&,
                                          uikit::Window& w, uikit::Context<SuperMenuView>&) {
                               report_menu_content_pointer(v);
                               w.stop_propagation();
                           }))
            .on_click(cx.listener(
                [](SuperMenuView& v, const uikit::ClickEvent&, uikit::Window&,
                   uikit::Context<SuperMenuView>& vcx) { on_custom_dirs_button_click(v, vcx); }));
        root.child(std::move(button));
    }
    // The editor lies above everything else: it is the root's last child.
    if (view.custom_dirs.custom_dirs_open) {
        root.child(render_custom_dirs_editor(view, window, cx, frame));
    }
    return uikit::AnyElement(std::move(root));
}

}  // namespace qm

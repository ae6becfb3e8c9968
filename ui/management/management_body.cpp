// The body of the management page view: tab bar, notice line, content area.

#include <array>
#include <utility>

#include "ui/management/management_page.h"
#include "ui/management/management_window.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/theme_button.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

namespace {

// The key does three jobs: it is compared with page.page to mark the open tab, it ends the
// button's element id, and it is what a click hands to navigation. Changing one affects all three.
struct TabLabel {
    std::string_view key;
    std::string_view chinese;
    std::string_view english;
};

constexpr std::array<TabLabel, 4> kTabs = {{
    {kManagementHomePage, "首页", "Home"},
    {kManagementDataPage, "数据管理", "Data management"},
    {kManagementDocsPage, "帮助", "Help"},
    {kManagementLanPage, "局域网", "LAN"},
}};

// The settings entry stands outside kTabs because it opens the global settings through the host
// and leaves page.page alone, so it has no selected state.
Div render_tab_bar(ManagementPage& page, Context<ManagementPage>& cx) {
    const ThemeTokens& palette = management_palette(page);
    Div bar = uikit::div();
    bar.id("management-tabs")
        .flex()
        .flex_row()
        .flex_wrap()
        .flex_none()
        .p(px(12))
        .gap(px(8))
        .border_b(1.0f)
        .border_color(theme_color_hsla(palette.border_secondary));
    for (const TabLabel& tab : kTabs) {
        const std::string id = "management:" + std::string(tab.key);
        Div button = render_management_button(management_text(tab.chinese, tab.english), id, true,
                                              page.read_only, palette);
        if (page.page == tab.key)
            button.bg(theme_color_hsla(palette.selected));
        // The handler owns a string copy of the key, as it runs after this loop and its tab
        // reference are gone.
        button.on_click(
            cx.listener([key = std::string(tab.key)](ManagementPage& p, const uikit::ClickEvent&,
                                                     Window&, Context<ManagementPage>& pcx) {
                // Tested again at click time: the button's enabled state was fixed when the frame
                // was drawn, and the page may have become read-only since.
                if (p.read_only)
                    return;
                navigate_management_page(p, key, pcx);
            }));
        bar.child(std::move(button));
    }
    bar.child(render_management_button(management_text("设置", "Settings"), "management-settings",
                                       true, page.read_only, palette)
                  .on_click(cx.listener([](ManagementPage& p, const uikit::ClickEvent&, Window&,
                                           Context<ManagementPage>& pcx) {
                      if (p.read_only)
                          return;
                      open_global_settings(p.host, pcx.app());
                  })));
    return bar;
}

// Reads page.notice without testing it, so the caller must make sure that it holds a value. Both
// calls in render_management_body do.
Div render_notice(const ManagementPage& page) {
    const ThemeTokens& palette = management_palette(page);
    return uikit::div()
        .id("management-notice")
        .text_color(theme_color_hsla(page.notice->tone == NoticeTone::Error ? palette.error
                                                                            : palette.accent))
        .child(uikit::text(page.notice->text));
}

uikit::AnyElement render_page_content(ManagementPage& page, Window& window,
                                      Context<ManagementPage>& cx) {
    // A LAN key without a LAN view falls through the tests below and ends at the home page, as
    // does a key that none of them knows.
    if (page.page == kManagementLanPage && page.lan)
        return uikit::AnyView(*page.lan);
    if (page.page == kManagementDataPage)
        return render_data_page(page, window, cx);
    if (page.page == kManagementDocsPage)
        return render_help_page(page, window, cx);
    return render_home_page(page, window, cx);
}

}  // namespace

// Read-only wins over the caller's wish: enabled = true with read_only = true still gives a
// disabled button.
uikit::Div render_management_button(std::string label, std::string id, bool enabled, bool read_only,
                                    const ThemeTokens& palette) {
    return widgets::theme_button(std::move(id), std::move(label), enabled && !read_only, palette);
}

uikit::AnyElement ManagementPage::render(Window& window, Context<ManagementPage>& cx) {
    // Stored before the body is built, so that whatever is drawn below can read this frame's
    // width.
    window_width = window.viewport_size().width;
    return render_management_body(*this, window, cx);
}

uikit::AnyElement render_management_body(ManagementPage& page, Window& window,
                                         Context<ManagementPage>& cx) {
    follow_ui_language(page, window, cx.app());
    const ThemeTokens& palette = management_palette(page);
    Div body = uikit::div();
    body.id("management-body")
        .size_full()
        .flex()
        .flex_col()
        .min_h(px(0))
        .text_size(13)
        .text_color(theme_color_hsla(palette.text));
    // Without a fill, whatever lies behind the page shows through.
    if (!page.over_picture)
        body.bg(theme_color_hsla(palette.background));
    // Embedded, the page has no tab bar and no scrolling container: the content goes straight into
    // the body, and content_scroll is not attached to an element here.
    if (page.embedded) {
        if (page.notice)
            body.child(render_notice(page));
        body.child(render_page_content(page, window, cx));
        return body;
    }
    body.child(render_tab_bar(page, cx));
    if (page.notice)
        body.child(render_notice(page).flex_none().py(px(8)).px_(px(14)));
    // The zero minimum height lets this flex item become smaller than its content. With the usual
    // automatic minimum it would grow to fit and leave nothing to scroll.
    Div content = uikit::div();
    content.id("management-content").flex().flex_col().flex_1().min_h(px(0)).min_w(px(0));
    // The help and LAN pages get a plain container, so content_scroll follows just the pages that
    // scroll as a whole, the data page among them.
    const bool own_scrolling = page.page == kManagementDocsPage || page.page == kManagementLanPage;
    if (!own_scrolling)
        content.overflow_y_scroll().track_scroll(page.content_scroll);
    content.child(render_page_content(page, window, cx));
    body.child(std::move(content));
    return body;
}

}  // namespace qm

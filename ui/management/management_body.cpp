// The body of the management page view: tab bar, notice line, content area, and the LAN page.

#include "ui/management/management_page.h"
#include "ui/widgets/theme_button.h"
#include "uikit/text_element.h"

namespace qm {

uikit::Div render_management_button(std::string label, std::string id, bool enabled, bool read_only,
                                    const ThemeTokens& palette) {
    return widgets::theme_button(std::move(id), std::move(label), enabled && !read_only, palette);
}

uikit::AnyElement render_lan_page(ManagementPage&, uikit::Window&,
                                  uikit::Context<ManagementPage>&) {
    return uikit::div()
        .p(uikit::px(14))
        .child(uikit::text(
            management_text("局域网页面尚不可用。", "The LAN page is not available yet.")));
}

uikit::AnyElement ManagementPage::render(uikit::Window& window,
                                         uikit::Context<ManagementPage>& cx) {
    window_width = window.viewport_size().width;
    return render_management_body(*this, window, cx);
}

uikit::AnyElement render_management_body(ManagementPage& page, uikit::Window& window,
                                         uikit::Context<ManagementPage>& cx) {
    if (page.page == kManagementLanPage)
        return render_lan_page(page, window, cx);
    if (page.page == kManagementDataPage)
        return render_data_page(page, window, cx);
    if (page.page == kManagementDocsPage)
        return render_help_page(page, window, cx);
    return render_home_page(page, window, cx);
}

}  // namespace qm

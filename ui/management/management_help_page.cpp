// The help page of the management page view: the table of contents beside the help documents.

#include "ui/management/management_page.h"
#include "uikit/text_element.h"

namespace qm {

uikit::AnyElement render_help_page(ManagementPage& page, uikit::Window& window,
                                   uikit::Context<ManagementPage>& cx) {
    return uikit::div()
        .flex()
        .flex_col()
        .gap(uikit::px(10))
        .child(render_command_catalog_block(page, window, cx));
}

}  // namespace qm

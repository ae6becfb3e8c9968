// The home page: quick-open buttons, the host's link status, window behaviour, log and process
// actions, and the embedded global settings.

#include "ui/management/management_page.h"
#include "uikit/text_element.h"

namespace qm {

uikit::AnyElement render_home_page(ManagementPage&, uikit::Window&,
                                   uikit::Context<ManagementPage>&) {
    return uikit::div().child(uikit::text(management_text("首页", "Home")));
}

}  // namespace qm

// The data page of the management page view: the data location, clearing records with undo,
// the folder and log buttons. Its load fills the runtime status the software information shows.

#include "ui/management/management_page.h"
#include "uikit/text_element.h"

namespace qm {

uikit::AnyElement render_data_page(ManagementPage&, uikit::Window&,
                                   uikit::Context<ManagementPage>&) {
    return uikit::div().child(uikit::text(management_text(
        "数据管理页面尚不可用。", "The data management page is not available yet.")));
}

void start_data_location_load(ManagementPage& page, std::uint64_t generation,
                              uikit::Context<ManagementPage>&) {
    if (page.load_generation == generation)
        page.loading = false;
}

void reset_data_page_transients(ManagementPage& page) {
    page.data.confirm_reset = false;
}

}  // namespace qm

// The software information and the donation gallery of the help documents.

#include "ui/management/management_page.h"
#include "uikit/text_element.h"

namespace qm {

uikit::AnyElement render_software_info_block(ManagementPage&) {
    return uikit::div();
}
uikit::AnyElement render_donation_gallery_block(ManagementPage&) {
    return uikit::div();
}

}  // namespace qm

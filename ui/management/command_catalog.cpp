// The command catalogue: its parse, its search and its block on the help page.

#include "ui/management/command_catalog.h"

#include "ui/management/management_page.h"
#include "uikit/text_element.h"

namespace qm {

std::string_view embedded_command_catalog() {
    return {};
}

CommandCatalog parse_command_catalog(std::string_view) {
    return std::string("Command catalogue declaration is missing.");
}

bool catalog_item_matches(const Json&, std::string_view) {
    return false;
}

uikit::AnyElement render_command_catalog_block(ManagementPage&, uikit::Window&,
                                               uikit::Context<ManagementPage>&) {
    return uikit::div();
}

void copy_with_feedback(ManagementPage&, std::string, std::string, std::chrono::milliseconds,
                        uikit::App&, uikit::Context<ManagementPage>&) {}

}  // namespace qm

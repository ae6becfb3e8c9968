#include "ui/copy_toast/copy_toast_actions.h"

namespace qm {

std::string toast_quick_action_label(const RowAction& action) {
    return action.kind;
}

void open_toast_card_menu(CopyToastOverlay&, std::uint64_t, uikit::Window&,
                          uikit::Context<CopyToastOverlay>&) {}

void run_toast_card_action(CopyToastOverlay&, std::uint64_t, std::string_view, uikit::Window&,
                           uikit::Context<CopyToastOverlay>&) {}

}  // namespace qm

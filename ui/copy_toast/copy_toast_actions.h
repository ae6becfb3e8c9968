#pragma once
// The actions of a copy-toast card: paste, paste and Enter, copy, edit, favorite and the item's
// quick actions (pin its image, type it, open it), their labels, the card's context menu and the
// runner that checks the card, claims the operation on the host and starts the action task.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/drop/row_actions.h"
#include "ui/copy_toast/copy_toast_overlay.h"
#include "uikit/input_events.h"

namespace qm {

// The label of a quick action in the UI language.
std::string toast_quick_action_label(const RowAction& action);
// A right-button press on a card: its context menu under the menu lease.
void open_toast_card_menu(CopyToastOverlay& overlay, std::uint64_t card_id, uikit::Window& window,
                          uikit::Context<CopyToastOverlay>& cx);
// Runs one action ("paste", "paste-enter", "copy-only", "edit", "favorite", "pin", "simulate",
// "open", "reveal-folder") of one card.
void run_toast_card_action(CopyToastOverlay& overlay, std::uint64_t card_id,
                           std::string_view action_id, uikit::Window& window,
                           uikit::Context<CopyToastOverlay>& cx);

}  // namespace qm

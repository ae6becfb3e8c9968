#include "ui/history/history_actions.h"

namespace qm {

HistoryActions::HistoryActions(uikit::Context<HistoryActions>&) {}

std::vector<std::string> target_item_ids(const ClipboardPreview&) { return {}; }

void run_item_action(ClipboardPreview&, std::string_view, uikit::Window&,
                     uikit::Context<ClipboardPreview>&) {}

}  // namespace qm

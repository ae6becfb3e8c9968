#include "ui/history/history_actions.h"

namespace qm {
HistoryActions::HistoryActions(uikit::Context<HistoryActions>&) {}
}  // namespace qm

#pragma once
// The history window's actions on items (copy, paste, pin, delete, add text, clear history), the
// worker that runs them off the UI thread and reports back, and the dialog slot of the add-text
// and clear-history dialogs.

#include "uikit/app.h"

namespace qm {

class HistoryActions {
public:
    explicit HistoryActions(uikit::Context<HistoryActions>& cx);
};

}  // namespace qm

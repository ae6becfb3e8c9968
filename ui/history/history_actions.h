#pragma once
// The history window's actions on items (copy, paste, pin, delete, add text, clear history), the
// worker that runs them off the UI thread and reports back, and the dialog slot of the add-text
// and clear-history dialogs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

class HistoryActions {
public:
    explicit HistoryActions(uikit::Context<HistoryActions>& cx);
};

// The ids an item action applies to: the multi-selection when not empty, else the focused row.
std::vector<std::string> target_item_ids(const ClipboardPreview& view);
// Runs a named item action ("copy", "paste", "pin", "delete", ...) on the target ids.
void run_item_action(ClipboardPreview& view, std::string_view action, uikit::Window& window,
                     uikit::Context<ClipboardPreview>& cx);

}  // namespace qm

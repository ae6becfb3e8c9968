// The history window's root view: its frame over the design preview's fixture in light and
// dark, and over a live test host.

#include <gtest/gtest.h>

#include "tests/ui/history/history_window_test_support.h"

namespace qm::history_test {
namespace {

class ClipboardPreviewTest : public HistoryWindowTest {};

TEST_F(ClipboardPreviewTest, PreviewFrameHasTitleBarListAndFooter) {
    open_preview();
    for (const char* id :
         {"clipboard-preview", "title-bar", "search", "search-filter", "pin", "collapse", "close",
          "history-list-view", "footer", "pause", "history-add", "history-delete", "history-edit",
          "list-settings", "settings"})
        EXPECT_TRUE(element(id)) << id;
    EXPECT_FALSE(list().rows().empty());
    save_picture("preview-light.png");
}

}  // namespace
}  // namespace qm::history_test

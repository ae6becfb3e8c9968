// The panel window's own steps on a recording host: another window's request for the panel on
// a folder (the show it asks the host for, a refusal returned and shown as a warning), and
// whether the panel counts as shown.
#include "ui/panel/favorite_panel_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/panel/panel_host_double.h"
#include "uikit/app.h"

namespace qm::test {
namespace {

class FavoritePanelWindowSteps : public ::testing::Test {
protected:
    FavoritePanelWindow& window() {
        if (!window_)
            window_ =
                std::make_unique<FavoritePanelWindow>(app_, FavoritePanelOptions{.host = host_});
        return *window_;
    }

    std::shared_ptr<RecordingPanelHost> host_ = std::make_shared<RecordingPanelHost>();
    uikit::App app_;
    std::unique_ptr<FavoritePanelWindow> window_;
};

TEST_F(FavoritePanelWindowSteps, AFolderIsAskedForAsTheFavoriteAndTheFolderShown) {
    ASSERT_TRUE(window().open_on_folder("folder-7").has_value());
    ASSERT_EQ(host_->shows.size(), 1u);
    EXPECT_EQ(host_->shows[0], (Json{{"favorId", "folder-7"}, {"folderId", "folder-7"}}));
    EXPECT_TRUE(host_->warnings.empty());
}

TEST_F(FavoritePanelWindowSteps, WithoutAFolderTheShowNamesNone) {
    ASSERT_TRUE(window().open_on_folder("").has_value());
    ASSERT_EQ(host_->shows.size(), 1u);
    EXPECT_EQ(host_->shows[0], Json::object());
}

TEST_F(FavoritePanelWindowSteps, ARefusedShowIsReturnedAndToldAsAWarning) {
    host_->show_refusal = "Panel page not found.";
    const auto opened = window().open_on_folder("gone");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "Panel page not found.");
    EXPECT_EQ(host_->warnings, (std::vector<std::string>{"页面不存在"}));
}

TEST_F(FavoritePanelWindowSteps, ShownOnlyWhileTheHostShowsItAndItsWindowExists) {
    EXPECT_FALSE(window().shown());
    // The host shows the panel, but no request made its window yet.
    host_->panel_state = Json{{"visible", true}};
    EXPECT_FALSE(window().shown());
}

}  // namespace
}  // namespace qm::test

// The LAN page's image preview overlay in the management window: the loading text until the cache
// holds the picture, then the picture fitted into 680 x 420; the ways it closes (×, Close, a
// press on the dimmed backdrop) and the presses that leave it open (on the card); Open and
// Reveal faded and inert while an action runs. Pictures in both themes and languages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/ui/management/lan_page_window_fixture.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan_composer/lan_image_cache.h"

namespace qm::test {
namespace {

using uikit::Context;

// The image preview over the LAN page of the management window.
class LanImagePreviewTest : public management_test::LanPageWindowFixture {
protected:
    LanImagePreviewTest() : LanPageWindowFixture("lan-image-preview") {}

    void show_preview(const std::string& path, std::uint64_t size = 1536) {
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            p.preview = Json{{"id", "att-1"},
                             {"name", "holiday.png"},
                             {"localPath", path},
                             {"sha256", "cafe"},
                             {"sizeBytes", size}};
        });
    }
};

TEST_F(LanImagePreviewTest, ThePictureReplacesTheLoadingTextFittedIntoItsStage) {
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::English));
    const std::string path = write_png("photo.png", 1600, 1200);
    show_preview(path);
    EXPECT_TRUE(shows_text("Image preview is loading or unavailable"));
    EXPECT_TRUE(shows_text("1.5 KB"));
    ASSERT_TRUE(wait_until([&] { return element("lan-preview-image").has_value(); }));
    const auto image = element("lan-preview-image");
    // The preview kind decodes at most 1600 x 1200; drawn into 680 x 420: 560 x 420.
    EXPECT_FLOAT_EQ(image->bounds.size.width, 560);
    EXPECT_FLOAT_EQ(image->bounds.size.height, 420);
    EXPECT_FALSE(shows_text("Image preview is loading or unavailable"));
    save_picture("preview-light-en");
}

TEST_F(LanImagePreviewTest, AnUnreadablePictureKeepsTheTextAndTheButtonsStillWork) {
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::Chinese, true));
    show_preview((folder_.path() / "missing.png").string(), 5'368'709'120);
    const std::string key =
        lan_image_key(LanImageKind::Preview, (folder_.path() / "missing.png").string());
    ASSERT_TRUE(wait_until([&] { return lan().image_cache.contains(key); }));
    EXPECT_TRUE(shows_text("图片预览正在加载或不可用"));
    EXPECT_TRUE(shows_text("5.0 GB"));
    EXPECT_TRUE(element("lan-preview-open").has_value());
    EXPECT_TRUE(element("lan-preview-reveal").has_value());
    save_picture("preview-dark-zh");
}

TEST_F(LanImagePreviewTest, PressesOnTheCardKeepItOpenAndEveryCloseControlClosesIt) {
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::English));
    const std::string path = write_png("p.png", 300, 100);
    struct Case {
        const char* name;
        const char* target;  // element id clicked; "" for the backdrop's corner
        bool closes;
    };
    const Case cases[] = {
        {"the image stage", "lan-preview-image-stage", false},
        {"the card", "lan-preview-card", false},
        {"×", "lan-preview-close", true},
        {"Close", "lan-preview-done", true},
        {"the dimmed backdrop", "", true},
    };
    for (const Case& c : cases) {
        show_preview(path);
        ASSERT_TRUE(lan().preview.has_value()) << c.name;
        if (*c.target == '\0') {
            click_at(in_page(4, 4));
        } else {
            ASSERT_TRUE(element(c.target).has_value()) << c.name;
            click(c.target);
        }
        EXPECT_EQ(lan().preview.has_value(), !c.closes) << c.name;
    }
}

TEST_F(LanImagePreviewTest, OpenAndRevealDoNothingWhileAnActionRuns) {
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::English));
    show_preview(write_png("q.png", 20, 20));
    with_lan([](LanManagementPage& p, Context<LanManagementPage>&) { p.busy = true; });
    const std::uint64_t before = lan().action_generation;
    click("lan-preview-open");
    click("lan-preview-reveal");
    EXPECT_EQ(lan().action_generation, before);
    EXPECT_TRUE(lan().preview.has_value()) << "opening or revealing never closes the preview";
    click("lan-preview-done");
    EXPECT_FALSE(lan().preview.has_value()) << "Close works while an action runs";
}

}  // namespace
}  // namespace qm::test

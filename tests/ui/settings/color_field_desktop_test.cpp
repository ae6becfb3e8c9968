// The colour field's eyedropper on a real X server (scripts/with-xvfb): the form's popup runs the
// X11 screen picker over a root window the test painted with xsetroot; xdotool moves and clicks
// as the user would once the picker holds the keyboard and the pointer, and presses Escape to
// cancel. The picked colour is written when the popup is confirmed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/x11/x11_screen_color_pick.h"
#include "tests/support/x11_witness.h"
#include "tests/ui/settings/color_field_test_support.h"

namespace qm::color_field_test {
namespace {

class ColorFieldDesktopTest : public ColorFieldFixture {
protected:
    ColorFieldDesktopTest() {
        picker_->set_on_ready([this] { ready_ += 1; });
        use_picker(picker_);
    }

    // Clicks the eyedropper and waits until the picker covers the screen.
    void start_pick() {
        const int before = ready_.load();
        click("settings-color-eyedropper");
        ASSERT_TRUE(app_->read(*popup()).picking);
        ASSERT_TRUE(wait_until([&] { return ready_.load() > before; }))
            << "the screen picker never came up";
    }
    bool picking() { return app_->read(*popup()).picking; }

    std::shared_ptr<platform::x11::X11ScreenColorPicker> picker_ =
        std::make_shared<platform::x11::X11ScreenColorPicker>();
    std::atomic<int> ready_ = 0;
};

TEST_F(ColorFieldDesktopTest, TheClickedScreenPixelIsPickedAndEscapeCancels) {
    ASSERT_TRUE(test::command_succeeds("xsetroot -solid '#3366cc'"));
    open(UiLanguageCode::English, /*dark=*/false, /*shown=*/true);
    set_text("#80FFFFFF");
    click(swatch_id());
    ASSERT_TRUE(popup().has_value());

    // Escape goes to the picker, not to the popup: the popup stays open and unchanged.
    start_pick();
    ASSERT_TRUE(test::command_succeeds("xdotool key Escape"));
    ASSERT_TRUE(wait_until([&] { return !picking(); }));
    ASSERT_TRUE(popup().has_value());
    EXPECT_EQ(app_->read(*popup()).error_message, std::nullopt);
    EXPECT_EQ(hsva_to_argb(app_->read(*popup()).working), (ArgbColor{0x80, 0xFF, 0xFF, 0xFF}));

    // A click on the root outside the window picks its colour; the popup's alpha stays.
    start_pick();
    ASSERT_TRUE(test::command_succeeds("xdotool mousemove 12 12 click 1"));
    ASSERT_TRUE(wait_until([&] { return !picking(); }));
    EXPECT_EQ(app_->read(*popup()).error_message, std::nullopt);
    EXPECT_EQ(hsva_to_argb(app_->read(*popup()).working), (ArgbColor{0x80, 0x33, 0x66, 0xCC}));
    press("enter");
    settle();
    EXPECT_EQ(stored_value(), "#803366CC");
    EXPECT_EQ(writes_.size(), 1u);
}

}  // namespace
}  // namespace qm::color_field_test

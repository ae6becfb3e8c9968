// The form test window on a real X server (scripts/with-xvfb): the window maps and takes the
// focus, a click made with xdotool at an element's centre (in the window's device pixels, so at
// any scale) reaches the drawn control, and a key pressed on the X keyboard reaches the form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/settings/form_window_test_support.h"

namespace qm::settings_test {
namespace {

class FormWindowDesktopTest : public FormWindowFixture {
protected:
    void SetUp() override {
        if (!on_x_server())
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
    }
};

TEST_F(FormWindowDesktopTest, RealClicksAndKeysReachTheFormsControls) {
    const std::vector<std::string> keys = {"ClearFilterWhileHide", "DismissBehavior"};
    ASSERT_NO_FATAL_FAILURE(
        open({.config_id = "clip", .key_filter = keys, .size = {420, 240}, .shown = true}));
    const Json before = stored_value("ClearFilterWhileHide");
    ASSERT_TRUE(before.is_boolean()) << before.dump();
    const Json after(!before.get<bool>());

    // A click on the switch turns the setting over in the core.
    ASSERT_NO_FATAL_FAILURE(desktop_click("switch-ClearFilterWhileHide"));
    ASSERT_TRUE(wait_until([&] { return stored_value("ClearFilterWhileHide") == after; }))
        << "stored: " << stored_value("ClearFilterWhileHide").dump();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(field_value("ClearFilterWhileHide"), after);

    // A click on the choice opens its list; Escape on the keyboard closes it with no change.
    const Json choice = stored_value("DismissBehavior");
    ASSERT_NO_FATAL_FAILURE(desktop_click("choice-trigger-DismissBehavior"));
    ASSERT_TRUE(wait_until([&] { return form().choice_popup.has_value(); }))
        << "the choice never opened";
    save_picture("desktop-choice-open");
    desktop_keys("Escape");
    ASSERT_TRUE(wait_until([&] { return !form().choice_popup.has_value(); }))
        << "Escape never closed the choice";
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(stored_value("DismissBehavior"), choice);
}

}  // namespace
}  // namespace qm::settings_test

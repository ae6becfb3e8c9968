// The hotkey field of a settings form on a real X server (scripts/with-xvfb): xdotool clicks the
// field and presses the chord through the X keyboard, the form writes it to the core, and a
// second X connection of the test plays another program that holds the chord.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/input/service/hotkey_thread.h"
#include "platform/x11/x11_platform.h"
#include "tests/support/x11_key_grabber.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

class HotkeyFieldDesktop : public settings_test::FormWindowFixture {
protected:
    void open_trigger() {
        ASSERT_NO_FATAL_FAILURE(open({.config_id = "trigger", .shown = true}));
        with_form([this](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>&) {
            form.write_queue->update_call = [this](const SettingsHost& host, const Json& request) {
                {
                    std::lock_guard guard(lock_);
                    requests_.push_back(request);
                    if (before_write_)
                        before_write_();
                }
                return core_settings_form_update(host, request);
            };
        });
    }
    std::vector<Json> requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }
    // Clicks the field for real and waits until it records.
    void start_recording(const std::string& key) {
        ASSERT_NO_FATAL_FAILURE(desktop_click("hotkey-" + key));
        ASSERT_TRUE(wait_until([&] { return form().recording_key == key; }))
            << "the click never reached the field";
    }

    std::mutex lock_;
    std::vector<Json> requests_;
    std::function<void()> before_write_;
};

TEST_F(HotkeyFieldDesktop, AChordPressedOnTheKeyboardIsWrittenOnce) {
    ASSERT_NO_FATAL_FAILURE(open_trigger());
    ASSERT_NO_FATAL_FAILURE(start_recording("HotkeyClipToggle"));
    desktop_keys("ctrl+alt+d");
    ASSERT_TRUE(wait_until([&] { return field_value("HotkeyClipToggle") == "Ctrl+Alt+D"; }))
        << field_value("HotkeyClipToggle").dump();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(stored_value("HotkeyClipToggle"), "Ctrl+Alt+D");
    EXPECT_EQ(requests().size(), 1U);

    // Shift with punctuation is stored by the unshifted key, as the grammar names it.
    ASSERT_NO_FATAL_FAILURE(start_recording("HotkeyFavorToggle"));
    desktop_keys("shift+grave");
    ASSERT_TRUE(wait_until([&] { return field_value("HotkeyFavorToggle") == "Shift+Oem3"; }))
        << field_value("HotkeyFavorToggle").dump();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(stored_value("HotkeyFavorToggle"), "Shift+Oem3");
    EXPECT_EQ(requests().size(), 2U);
}

TEST_F(HotkeyFieldDesktop, AChordAnotherProgramHoldsIsKeptAndReportedAsTaken) {
    // The host registers its hotkeys on this X server.
    auto desktop = platform::x11::open_x11_desktop(*host_.desktop.platform());
    ASSERT_TRUE(desktop.has_value()) << desktop.error();
    host_.core.platform = desktop->platform;
    *host_.core.hotkey_thread->lock() = start_global_hotkey_thread(host_.core, [](std::int32_t) {});
    ASSERT_NE(*host_.core.hotkey_thread->lock(), nullptr);
    ASSERT_NO_FATAL_FAILURE(open_trigger());

    // Another program takes the chord after the recorder saw it and before the core registers
    // it (while it holds the chord, the X server hands its presses to that program alone).
    test::X11KeyGrabber other;
    bool granted = false;
    before_write_ = [&] { granted = other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, 0x78); };
    ASSERT_NO_FATAL_FAILURE(start_recording("HotkeyClipToggle"));
    desktop_keys("ctrl+shift+F9");
    ASSERT_TRUE(wait_until([&] { return field_value("HotkeyClipToggle") == "Ctrl+Shift+F9"; }))
        << field_value("HotkeyClipToggle").dump();
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(granted);

    EXPECT_EQ(requests().size(), 1U);
    EXPECT_EQ(stored_value("HotkeyClipToggle"), "Ctrl+Shift+F9");
    EXPECT_EQ(field_value("HotkeyClipToggle"), "Ctrl+Shift+F9");
    const FormStatus& status = form().status;
    EXPECT_EQ(status.kind, FormStatusKind::FormNotice);
    EXPECT_TRUE(status.problem);
    EXPECT_NE(status.text.find("Ctrl+Shift+F9"), std::string::npos) << status.text;
    EXPECT_NE(status.text.find("is held by another program"), std::string::npos) << status.text;
    EXPECT_TRUE(shows_text(status.text));
    save_picture("hotkey-taken");

    *host_.core.hotkey_thread->lock() = nullptr;
}

}  // namespace
}  // namespace qm

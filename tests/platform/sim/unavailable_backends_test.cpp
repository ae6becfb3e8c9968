/*
 * Pins down what callers get from platform services when there is no desktop behind them. A
 * default-made Platform is run through a table of checks, one entry per service: queries give
 * empty values, while many actions give false or an error with a fixed text. A second test makes a
 * Platform in three ways and compares which service pointers are set. Callers rely on these
 * answers instead of testing for a missing service, so a changed value or text here is a change
 * for them.
 */
#include "platform/api/unavailable_backends.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/platform.h"
#include "platform/sim/sim_desktop.h"

namespace qm::platform {
namespace {

// Each service of a Platform made by default answers as a desktop without it: the values a
// caller used to assume when the service was missing, and a named error where the call would
// have acted on the desktop.
TEST(UnavailableBackends, EveryServiceOfADefaultPlatformAnswersAsADesktopWithoutIt) {
    const Platform platform;
    const std::array<KeyboardInputEvent, 1> keys{KeyboardInputEvent{.virtual_key = 'V'}};
    const std::array<std::string, 1> arguments{"--version"};
    // The checks are closures over the locals above. A failing ASSERT inside one returns from that
    // closure only, so the remaining services are still checked.
    struct Case {
        const char* service;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"display",
         [&] {
             EXPECT_EQ(platform.display->monitor_nearest(0, 0), std::nullopt);
             EXPECT_TRUE(platform.display->monitor_work_areas().empty());
         }},
        {"registry",
         [&] {
             EXPECT_EQ(platform.registry->read_user_value("Software\\Microsoft\\Accessibility",
                                                          "TextScaleFactor"),
                       std::nullopt);
         }},
        {"input_hooks",
         [&] {
             const auto keyboard = platform.input_hooks->install_keyboard_hook(
                 [](const KeyEvent&) { return HookVerdict::Pass; });
             // Installing a hook must fail visibly: a caller that got a handle would wait for
             // events that never come.
             ASSERT_FALSE(keyboard);
             EXPECT_EQ(keyboard.error(),
                       "Low-level keyboard hooks are not available in this process.");
             const auto mouse = platform.input_hooks->install_mouse_hook(
                 [](const MouseEvent&) { return HookVerdict::Pass; });
             ASSERT_FALSE(mouse);
             EXPECT_EQ(mouse.error(), "Low-level mouse hooks are not available in this process.");
             for (const std::uint32_t key : {0x01u, 0x10u, 0x11u, 0x14u, 0x41u}) {
                 EXPECT_FALSE(platform.input_hooks->is_key_down(key)) << key;
             }
             // Returns nothing to compare; the call is here to show that setting a scope is
             // accepted without any hook installed.
             platform.input_hooks->set_swallow_scope(SwallowScope{.keyboard = true});
         }},
        {"input_sender",
         [&] {
             const auto sent = platform.input_sender->send_keyboard_input(keys);
             ASSERT_FALSE(sent);
             EXPECT_EQ(sent.error(), "Simulated input is not available in this process.");
         }},
        {"thread_messages",
         [&] {
             // The service pointer is set, but the queue it returns is null, so this result still
             // has to be tested by callers.
             EXPECT_EQ(platform.thread_messages->create_message_queue(), nullptr);
             EXPECT_FALSE(platform.thread_messages->post_thread_message(7, {kAppMessageBase}));
         }},
        {"hotkeys",
         [&] {
             // Registration answers with an error code rather than a text, and a later unregister
             // of the same id reports that there was nothing to remove.
             EXPECT_EQ(platform.hotkeys->register_hotkey(7, 1, {kModControl, 'V'}),
                       kHotkeyInvalidOwner);
             EXPECT_FALSE(platform.hotkeys->unregister_hotkey(7, 1));
         }},
        {"windows",
         [&] {
             const WindowSystem& windows = *platform.windows;
             // Handle queries use 0 for no window, while queries with a richer result, such as the
             // rectangle or the cursor position, use nullopt.
             EXPECT_EQ(windows.foreground_window(), 0u);
             EXPECT_EQ(windows.window_from_point(10, 10), 0u);
             EXPECT_EQ(windows.root_ancestor(5), 0u);
             EXPECT_EQ(windows.parent_window(5), 0u);
             EXPECT_EQ(windows.owner_window(5), 0u);
             EXPECT_EQ(windows.window_rect(5), std::nullopt);
             EXPECT_FALSE(windows.is_window_visible(5));
             EXPECT_FALSE(windows.is_window_minimized(5));
             EXPECT_FALSE(windows.is_window(5));
             EXPECT_EQ(windows.window_owner(5), std::nullopt);
             EXPECT_EQ(windows.cursor_position(), std::nullopt);
             EXPECT_FALSE(platform.windows->activate_window(5));
             EXPECT_FALSE(platform.windows->set_window_opacity(5, 128));
             // The menu state is an error, not an empty value, so a caller can tell a state that
             // cannot be known from a window without a menu.
             const auto menu = windows.menu_state(5);
             ASSERT_FALSE(menu);
             EXPECT_EQ(menu.error(), "The window system is not available in this process.");
             EXPECT_EQ(platform.windows->cancel_menu_mode(5, std::chrono::milliseconds(10)),
                       MenuCancel::Unsupported);
         }},
        {"system",
         [&] {
             // The language has a usable default instead of an empty string, the same "en-US" that
             // a process without locale variables gets.
             EXPECT_EQ(platform.system->user_default_ui_language(), "en-US");
             EXPECT_EQ(platform.system->environment_variable("PATH"), std::nullopt);
             EXPECT_EQ(platform.system->current_process_id(), 0u);
             // The processors this process may run on need no desktop.
             EXPECT_EQ(platform.system->processor_count(),
                       process_system_info()->processor_count());
         }},
        {"file_dialogs",
         [&] {
             EXPECT_EQ(platform.file_dialogs->show_open_dialog({.title = "Open"}), std::nullopt);
             EXPECT_EQ(platform.file_dialogs->browse_for_folder({.title = "Folder"}), std::nullopt);
         }},
        {"clipboard",
         [&] {
             Clipboard& clipboard = *platform.clipboard;
             EXPECT_EQ(clipboard.sequence_number(), 0u);
             EXPECT_EQ(clipboard.owner(), std::nullopt);
             // Listing the formats succeeds with an empty list. An absent desktop therefore looks
             // like an empty clipboard to readers, and only writing reports an error.
             const auto formats = clipboard.available_formats();
             ASSERT_TRUE(formats);
             EXPECT_TRUE(formats->empty());
             // The result has two layers: the outer one says that the read worked, the inner
             // nullopt that the format is not there.
             const ClipboardRead read = clipboard.read_format(kUnicodeTextFormat);
             ASSERT_TRUE(read);
             EXPECT_EQ(*read, std::nullopt);
             // The explicit length of 4 takes in the literal's own terminator: the letter and
             // three zero bytes. The data has content, so the refusal does not come from an empty
             // write.
             const auto written = clipboard.write(
                 {{std::string(kUnicodeTextFormat), std::string("a\0\0", 4)}}, std::nullopt);
             ASSERT_FALSE(written);
             EXPECT_EQ(written.error().failure, ClipboardFailure::kFailed);
             EXPECT_EQ(written.error().message, "The clipboard is not available in this process.");
             // The refused write must not count as a change; a caller that watches the number
             // would otherwise react to content that was never stored.
             EXPECT_EQ(clipboard.sequence_number(), 0u);
             EXPECT_TRUE(clipboard.offer_as_primary(std::nullopt));
             bool called = false;
             // Subscribing yields an object rather than null, so callers can hold it as usual, and
             // making the subscription does not itself call the callback.
             EXPECT_NE(clipboard.subscribe([&called](std::uint32_t) { called = true; }), nullptr);
             EXPECT_FALSE(called);
             EXPECT_FALSE(clipboard.hand_over_at_exit());
         }},
        {"processes",
         [&] {
             EXPECT_TRUE(platform.processes->running_processes().empty());
             EXPECT_EQ(platform.processes->executable_path(1), std::nullopt);
             // A non-empty argument list is passed, and the error names the missing ability, not
             // the program.
             const auto started = platform.processes->start_program("true", arguments);
             ASSERT_FALSE(started);
             EXPECT_EQ(started.error(), "Starting programs is not available in this process.");
         }},
        {"screen_color_picker",
         [&] {
             bool asked = false;
             const auto picked = platform.screen_color_picker->pick(5, [&asked] {
                 asked = true;
                 return true;
             });
             ASSERT_FALSE(picked);
             EXPECT_EQ(picked.error(), kScreenPickUnavailable);
             // The error is a fixed constant that callers can compare, and the English wording is
             // obtained from it by a separate function.
             EXPECT_EQ(screen_pick_error_english(picked.error()),
                       "Screen color picking is not available in this process.");
         }},
        {"desktop_windows",
         [&] {
             DesktopWindows& windows = *platform.desktop_windows;
             EXPECT_TRUE(windows.stacking_order().empty());
             EXPECT_EQ(windows.window_state(1), std::nullopt);
             EXPECT_FALSE(windows.set_window_toggle(1, WindowToggle::Topmost, true));
             EXPECT_FALSE(windows.move_window(1, 0, 0));
             EXPECT_FALSE(windows.close_window(1));
             // A capture has no picture to return, so the result is checked for holding no value;
             // its error text is left open here.
             EXPECT_FALSE(windows.capture_window(1).has_value());
             const auto ended = windows.end_process(1);
             ASSERT_FALSE(ended);
             EXPECT_EQ(ended.error(), "Ending processes is not available in this process.");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        c.check();
    }
}

// Every member is set whichever way a Platform is made, so no caller has a null to test.
TEST(UnavailableBackends, NoPlatformMemberIsEverNull) {
    // One flag per pointer in a fixed order, so a failure prints the position of the null one.
    const auto members = [](const Platform& p) {
        return std::vector<bool>{
            p.display != nullptr,      p.registry != nullptr,        p.input_hooks != nullptr,
            p.input_sender != nullptr, p.thread_messages != nullptr, p.hotkeys != nullptr,
            p.windows != nullptr,      p.system != nullptr,          p.file_dialogs != nullptr,
            p.clipboard != nullptr,    p.processes != nullptr,       p.desktop_windows != nullptr};
    };
    // The length has to match the number of pointers listed in the lambda, because vectors of
    // different length are never equal. A pointer added there needs this number raised as well.
    const std::vector<bool> all(12, true);
    EXPECT_EQ(members(Platform{}), all);
    EXPECT_EQ(members(*unavailable_platform()), all);
    // The simulated desktop provides working services of its own, so it is checked beside the two
    // ways of getting a Platform without a desktop.
    const SimDesktop desktop;
    EXPECT_EQ(members(*desktop.platform()), all);
}

}  // namespace
}  // namespace qm::platform

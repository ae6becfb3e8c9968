// Input hooks on a real X server (scripts/with-xvfb): xdotool plays the user (its events come
// from the XTest device), xterm windows are the focused application, and an xterm running
// `cat > FILE` shows what really reached it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <xcb/xinput.h>

#include "platform/x11/x11_input_hooks.h"
#include "platform/x11/x11_input_sender.h"
#include "platform/x11/x11_keymap.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

constexpr std::uint64_t kHookMarker = 0x51A7;

using test::file_content;
using test::output_of;
using test::run;

// Events a hook saw, for a test to wait on.
template <typename Event>
class EventLog {
public:
    void add(const Event& event) {
        {
            const std::scoped_lock guard(lock_);
            events_.push_back(event);
        }
        changed_.notify_all();
    }
    // Waits until the events seen so far satisfy the condition; the bound only ends a failing
    // test.
    bool wait_until(const std::function<bool(const std::vector<Event>&)>& condition) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(20),
                                 [&] { return condition(events_); });
    }
    bool wait_for(const Event& event) {
        return wait_until([&](const std::vector<Event>& events) {
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    }
    std::vector<Event> events() {
        const std::scoped_lock guard(lock_);
        return events_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

std::unique_ptr<X11InputHooks> open_hooks() {
    auto connection = X11Connection::open();
    EXPECT_TRUE(connection.has_value());
    auto hooks = std::make_unique<X11InputHooks>(*connection);
    hooks->set_xtest_extra_info(kHookMarker);
    return hooks;
}

// A press carries the text it types; a release none. Both carry the modifiers held.
KeyEvent injected_key(std::uint32_t virtual_key, bool down, std::string text = {},
                      std::uint32_t modifiers = 0) {
    return KeyEvent{.virtual_key = virtual_key,
                    .down = down,
                    .system = false,
                    .injected = true,
                    .extra_info = kHookMarker,
                    .text = std::move(text),
                    .modifiers = modifiers};
}

std::filesystem::path scratch_file(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(test::test_root()) / "x11-input-hooks";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / name;
    std::filesystem::remove(file);
    return file;
}

// Waits until the file holds `expected` (the xterm's cat writes it once it has a line).
bool file_becomes(const std::filesystem::path& path, const std::string& expected,
                  X11InputHooks& hooks) {
    // Each look at the file follows an event the hooks report, so the wait is event-driven:
    // a key nobody else uses is pressed after every look that did not find the content yet.
    EventLog<KeyEvent> probes;
    auto probe = hooks.install_keyboard_hook([&](const KeyEvent& event) {
        probes.add(event);
        return HookVerdict::Pass;
    });
    const KeyEvent probe_release = injected_key(0xA1, false);
    for (std::size_t look = 0; look < 400; ++look) {
        if (file_content(path) == expected) {
            return true;
        }
        run("xdotool key Shift_R");
        // This look's own release: every earlier one is in the log already.
        if (!probes.wait_until([&](const std::vector<KeyEvent>& events) {
                return static_cast<std::size_t>(std::ranges::count(events, probe_release)) > look;
            })) {
            return false;
        }
    }
    return file_content(path) == expected;
}

// The raw events this client has selected on the root window for every master device.
std::uint32_t selected_raw_events(X11Connection& connection) {
    xcb_connection_t* raw = connection.raw();
    const auto cookie = xcb_input_xi_get_selected_events(raw, connection.root());
    std::unique_ptr<xcb_input_xi_get_selected_events_reply_t, decltype(&std::free)> reply(
        xcb_input_xi_get_selected_events_reply(raw, cookie, nullptr), &std::free);
    EXPECT_NE(reply, nullptr);
    std::uint32_t bits = 0;
    for (auto masks = xcb_input_xi_get_selected_events_masks_iterator(reply.get()); masks.rem > 0;
         xcb_input_event_mask_next(&masks)) {
        if (masks.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER && masks.data->mask_len > 0) {
            bits |= xcb_input_event_mask_mask(masks.data)[0];
        }
    }
    return bits;
}

// Every move of the pointer would wake the event thread: raw motion is selected only while a
// hook that wants moves is installed, and deselected once the last one is removed; keys and
// buttons stay selected throughout.
TEST(X11InputHooks, RawMotionIsSelectedOnlyWhileAHookWantsMoves) {
    auto connection = X11Connection::open();
    ASSERT_TRUE(connection.has_value()) << connection.error();
    X11InputHooks hooks(*connection);
    const std::uint32_t keys_and_buttons =
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    const auto motion = [&] {
        const std::uint32_t bits = selected_raw_events(**connection);
        EXPECT_EQ(bits & keys_and_buttons, keys_and_buttons);
        return (bits & XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) != 0;
    };
    const auto pass = [](const MouseEvent&) { return HookVerdict::Pass; };

    EXPECT_FALSE(motion());
    auto ignoring = hooks.install_mouse_hook(pass, MouseMoves::Ignored);
    ASSERT_TRUE(ignoring.has_value());
    EXPECT_FALSE(motion());
    auto wanting = hooks.install_mouse_hook(pass);
    ASSERT_TRUE(wanting.has_value());
    EXPECT_TRUE(motion());
    auto second = hooks.install_mouse_hook(pass, MouseMoves::Wanted);
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(wanting->remove().has_value());
    EXPECT_TRUE(motion());
    ASSERT_TRUE(second->remove().has_value());
    EXPECT_FALSE(motion());
    ASSERT_TRUE(ignoring->remove().has_value());
    EXPECT_FALSE(motion());
}

TEST(X11InputHooks, HooksSeeXdotoolsKeysAndClicksAsInjectedInput) {
    auto hooks = open_hooks();
    test::CheckedXterm xterm(
        {.klass = "QmHookClicks", .geometry = "60x10", .command = "cat > /dev/null"});
    EventLog<KeyEvent> keys;
    EventLog<MouseEvent> clicks;
    // The server's times of the clicks, apart: the events are compared without them.
    EventLog<std::uint32_t> click_times;
    auto key_hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        keys.add(event);
        return HookVerdict::Pass;
    });
    auto mouse_hook = hooks->install_mouse_hook([&](const MouseEvent& event) {
        if (event.message != MouseMessage::Move) {
            MouseEvent seen = event;
            click_times.add(std::exchange(seen.time, 0));
            clicks.add(seen);
        }
        return HookVerdict::Pass;
    });
    ASSERT_TRUE(key_hook.has_value());
    ASSERT_TRUE(mouse_hook.has_value());

    run("xdotool key a Escape F10");
    EXPECT_TRUE(keys.wait_until([](const std::vector<KeyEvent>& events) {
        return !events.empty() && events.back().virtual_key == 0x79 && !events.back().down;
    }));
    const std::vector<KeyEvent> expected_keys = {
        injected_key('A', true, "a"),
        injected_key('A', false),
        injected_key(0x1B, true),
        injected_key(0x1B, false),
        {0x79, true, true, true, kHookMarker, {}, 0},
        {0x79, false, true, true, kHookMarker, {}, 0},
    };
    EXPECT_EQ(keys.events(), expected_keys);

    run("xdotool mousemove --window " + xterm.window_text() + " 20 30");
    const std::string position = output_of("xdotool getmouselocation --shell");
    const auto value = [&](const std::string& name) {
        const auto at = position.find(name + "=");
        return std::stoi(position.substr(at + name.size() + 1));
    };
    const std::int32_t x = value("X");
    const std::int32_t y = value("Y");
    run("xdotool click 1 click 4 click 5 click 6 click 9");
    const auto click = [&](MouseMessage message, std::int32_t data) {
        return MouseEvent{message, x, y, data, true};
    };
    EXPECT_TRUE(clicks.wait_for(click(MouseMessage::SideUp, 2)));
    const std::vector<MouseEvent> expected_clicks = {
        click(MouseMessage::LeftDown, 0),
        click(MouseMessage::LeftUp, 0),
        click(MouseMessage::Wheel, 120),
        click(MouseMessage::Wheel, -120),
        click(MouseMessage::HorizontalWheel, -120),
        click(MouseMessage::SideDown, 2),
        click(MouseMessage::SideUp, 2),
    };
    EXPECT_EQ(clicks.events(), expected_clicks);
    // Each click carries the time the server gave it.
    const std::vector<std::uint32_t> times = click_times.events();
    ASSERT_EQ(times.size(), expected_clicks.size());
    EXPECT_TRUE(std::ranges::none_of(times, [](std::uint32_t time) { return time == 0; }));
    EXPECT_TRUE(std::ranges::is_sorted(times));
}

TEST(X11InputHooks, TheNewestHookRunsFirstAndItsSwallowEndsTheChain) {
    auto hooks = open_hooks();
    EventLog<KeyEvent> older_log;
    EventLog<KeyEvent> newer_log;
    auto older = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        older_log.add(event);
        return HookVerdict::Pass;
    });
    auto newer = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        newer_log.add(event);
        return event.virtual_key == 'B' ? HookVerdict::Swallow : HookVerdict::Pass;
    });
    ASSERT_TRUE(older.has_value());
    ASSERT_TRUE(newer.has_value());

    run("xdotool key a b c");
    ASSERT_TRUE(older_log.wait_for(injected_key('C', false)));
    const std::vector<KeyEvent> without_b = {injected_key('A', true, "a"), injected_key('A', false),
                                             injected_key('C', true, "c"),
                                             injected_key('C', false)};
    EXPECT_EQ(older_log.events(), without_b);
    EXPECT_EQ(newer_log.events().size(), 6U);

    ASSERT_TRUE(newer->remove().has_value());
    run("xdotool key b");
    EXPECT_TRUE(older_log.wait_for(injected_key('B', false)));
    EXPECT_EQ(newer_log.events().size(), 6U);
}

// How the hooks are given the chance to hold a key back.
struct SwallowCase {
    const char* name;
    SwallowScope scope;
};

TEST(X11InputHooks, ASwallowedKeyNeverReachesTheFocusedApplication) {
    const SwallowCase cases[] = {
        {"the key as known chords", {.key_chords = {{0, 'X'}, {kModShift, 'X'}}}},
        {"a session that owns the keyboard", {.keyboard = true}},
    };
    for (const SwallowCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto hooks = open_hooks();
        const auto file = scratch_file("typed.txt");
        test::CheckedXterm xterm({.klass = "QmHookCat", .geometry = "60x10", .cat_into = file});
        EventLog<KeyEvent> swallowed;
        auto hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
            if (event.virtual_key != 'X') {
                return HookVerdict::Pass;
            }
            swallowed.add(event);
            return HookVerdict::Swallow;
        });
        ASSERT_TRUE(hook.has_value());
        hooks->set_swallow_scope(c.scope);

        run("xdotool key a b x c shift+x d Return");
        EXPECT_TRUE(file_becomes(file, "abcd\n", *hooks)) << file_content(file);
        // Each press and release was asked about once, and knew it came from XTest.
        EXPECT_EQ(swallowed.events().size(), 4U);
        for (const KeyEvent& event : swallowed.events()) {
            EXPECT_TRUE(event.injected);
        }

        // Out of the scope the hooks still see the key, but cannot hold it back.
        hooks->set_swallow_scope({});
        run("xdotool key x Return");
        EXPECT_TRUE(file_becomes(file, "abcd\nx\n", *hooks)) << file_content(file);
    }
}

// Another client's grab (a window manager's shortcut, another program's hotkey) stays that
// client's in a session: the hooks only see the raw copy, whatever they answer.
TEST(X11InputHooks, AnotherClientsGrabWinsOverASession) {
    auto hooks = open_hooks();
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> other(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    const std::vector<xcb_keycode_t> k_keys = X11Keymap(other.get()).keycodes_of('k');
    ASSERT_FALSE(k_keys.empty());
    const xcb_keycode_t keycode = k_keys.front();
    const std::uint16_t ctrl_shift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
    std::free(xcb_request_check(other.get(),
                                xcb_grab_key_checked(other.get(), 0, root, ctrl_shift, keycode,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EventLog<KeyEvent> seen;
    auto hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        seen.add(event);
        return event.virtual_key == 'K' ? HookVerdict::Swallow : HookVerdict::Pass;
    });
    ASSERT_TRUE(hook.has_value());
    hooks->set_swallow_scope({.keyboard = true});

    run("xdotool key ctrl+shift+k");
    ASSERT_TRUE(seen.wait_for(injected_key('K', false)));
    // The server sent the other client its events before ours; a round trip collects them.
    std::free(xcb_get_input_focus_reply(other.get(), xcb_get_input_focus(other.get()), nullptr));
    bool pressed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(other.get())) {
        pressed = pressed || ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
                              reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode);
        std::free(event);
    }
    EXPECT_TRUE(pressed);
}

// The same key without the other client's modifiers is the session's: typed plain or with
// Shift it is swallowed, so the application in front sees neither k nor K.
TEST(X11InputHooks, AKeyAnotherClientHoldsWithModifiersIsStillTheSessionsWhenTypedPlain) {
    auto hooks = open_hooks();
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> other(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    const std::vector<xcb_keycode_t> k_keys = X11Keymap(other.get()).keycodes_of('k');
    ASSERT_FALSE(k_keys.empty());
    std::free(xcb_request_check(
        other.get(),
        xcb_grab_key_checked(other.get(), 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT,
                             k_keys.front(), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    const auto file = scratch_file("plain-of-claimed.txt");
    test::CheckedXterm xterm({.klass = "QmHookPlain", .geometry = "60x10", .cat_into = file});
    auto hook = hooks->install_keyboard_hook([](const KeyEvent& event) {
        return event.virtual_key == 'K' ? HookVerdict::Swallow : HookVerdict::Pass;
    });
    ASSERT_TRUE(hook.has_value());
    hooks->set_swallow_scope({.keyboard = true});

    run("xdotool key k shift+k x Return");
    EXPECT_TRUE(file_becomes(file, "x\n", *hooks)) << file_content(file);
}

TEST(X11InputHooks, AKeyWhoseHookDoesNotAnswerGoesOnAsPassed) {
    auto hooks = open_hooks();
    const auto file = scratch_file("late.txt");
    test::CheckedXterm xterm({.klass = "QmHookLate", .geometry = "60x10", .cat_into = file});
    std::mutex latch_lock;
    std::condition_variable latch_opened;
    bool latch_open = false;
    auto hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        if (event.virtual_key != 'X') {
            return HookVerdict::Pass;
        }
        std::unique_lock guard(latch_lock);
        latch_opened.wait(guard, [&] { return latch_open; });
        return HookVerdict::Swallow;
    });
    ASSERT_TRUE(hook.has_value());
    hooks->set_swallow_scope({.key_chords = {{0, 'X'}}});

    run("xdotool key a x b Return");
    // A hook that does not answer blocks the hooks' thread, so this wait reads the file itself.
    EXPECT_TRUE(test::wait_for_file_content(file, "axb\n")) << file_content(file);
    {
        const std::scoped_lock guard(latch_lock);
        latch_open = true;
    }
    latch_opened.notify_all();

    // The late verdict changed nothing else: a hook that answers in time swallows again.
    run("xdotool key x c Return");
    EXPECT_TRUE(file_becomes(file, "axb\nc\n", *hooks)) << file_content(file);
}

// xterm pastes the primary selection on a middle click: the witness of a click that arrived.
TEST(X11InputHooks, ASwallowedClickNeverReachesTheApplicationUnderThePointer) {
    auto hooks = open_hooks();
    const auto file = scratch_file("clicked.txt");
    test::CheckedXterm xterm({.klass = "QmHookPaste", .geometry = "60x10", .cat_into = file});
    run("printf zz | xclip -selection primary -loops 1");
    run("xdotool mousemove --window " + xterm.window_text() + " 30 30");
    EventLog<MouseEvent> swallowed;
    auto hook = hooks->install_mouse_hook([&](const MouseEvent& event) {
        const bool middle =
            event.message == MouseMessage::MiddleDown || event.message == MouseMessage::MiddleUp;
        if (!middle) {
            return HookVerdict::Pass;
        }
        swallowed.add(event);
        return HookVerdict::Swallow;
    });
    ASSERT_TRUE(hook.has_value());
    hooks->set_swallow_scope({.pointer_buttons = true});

    run("xdotool click 1 click 2 click 1 key o k Return");
    EXPECT_TRUE(file_becomes(file, "ok\n", *hooks)) << file_content(file);
    EXPECT_EQ(swallowed.events().size(), 2U);

    // Without the pointer session the same click pastes.
    hooks->set_swallow_scope({});
    run("xdotool click 2 key Return");
    EXPECT_TRUE(file_becomes(file, "ok\nzz\n", *hooks)) << file_content(file);
}

TEST(X11InputHooks, IsKeyDownFollowsTheServersKeyState) {
    struct Case {
        const char* key;
        std::uint32_t sided;
        std::uint32_t generic;
        std::uint32_t other_side;
    };
    const Case cases[] = {
        {"Shift_L", 0xA0, 0x10, 0xA1},
        {"Control_L", 0xA2, 0x11, 0xA3},
        {"Alt_L", 0xA4, 0x12, 0xA5},
        {"k", 'K', 'K', 'J'},
    };
    auto hooks = open_hooks();
    EventLog<KeyEvent> keys;
    auto hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        keys.add(event);
        return HookVerdict::Pass;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        run(std::string("xdotool keydown ") + c.key);
        ASSERT_TRUE(keys.wait_until([&](const std::vector<KeyEvent>& events) {
            return !events.empty() && events.back().virtual_key == c.sided && events.back().down;
        }));
        EXPECT_TRUE(hooks->is_key_down(c.sided));
        EXPECT_TRUE(hooks->is_key_down(c.generic));
        EXPECT_FALSE(hooks->is_key_down(c.other_side));
        run(std::string("xdotool keyup ") + c.key);
        ASSERT_TRUE(keys.wait_until([&](const std::vector<KeyEvent>& events) {
            return events.back().virtual_key == c.sided && !events.back().down;
        }));
        EXPECT_FALSE(hooks->is_key_down(c.sided));
        EXPECT_FALSE(hooks->is_key_down(c.generic));
    }
}

// The left, right and middle buttons read as the virtual keys 0x01, 0x02 and 0x04 while held.
TEST(X11InputHooks, IsKeyDownFollowsThePointerButtons) {
    struct Case {
        int button;
        std::uint32_t virtual_key;
        MouseMessage down;
        MouseMessage up;
    };
    const Case cases[] = {
        {1, 0x01, MouseMessage::LeftDown, MouseMessage::LeftUp},
        {3, 0x02, MouseMessage::RightDown, MouseMessage::RightUp},
        {2, 0x04, MouseMessage::MiddleDown, MouseMessage::MiddleUp},
    };
    auto hooks = open_hooks();
    // Over an xterm the presses open no menu of the window manager that would grab the pointer.
    test::CheckedXterm xterm({.klass = "QmHookButtons", .geometry = "60x10"});
    run("xdotool mousemove --window " + xterm.window_text() + " 30 30");
    EventLog<MouseEvent> clicks;
    auto hook = hooks->install_mouse_hook([&](const MouseEvent& event) {
        clicks.add(event);
        return HookVerdict::Pass;
    });
    ASSERT_TRUE(hook.has_value()) << hook.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        run("xdotool mousedown " + std::to_string(c.button));
        ASSERT_TRUE(clicks.wait_until([&](const std::vector<MouseEvent>& events) {
            return !events.empty() && events.back().message == c.down;
        }));
        for (const Case& other : cases) {
            EXPECT_EQ(hooks->is_key_down(other.virtual_key), other.button == c.button)
                << other.virtual_key;
        }
        run("xdotool mouseup " + std::to_string(c.button));
        ASSERT_TRUE(clicks.wait_until(
            [&](const std::vector<MouseEvent>& events) { return events.back().message == c.up; }));
        EXPECT_FALSE(hooks->is_key_down(c.virtual_key));
    }
}

// While a session owns the pointer its buttons are grabbed: another client cannot grab them on
// the root window; once it ends, nothing is left grabbed.
TEST(X11InputHooks, APointerSessionHoldsTheButtonsUntilItEnds) {
    auto hooks = open_hooks();
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> other(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    std::free(xcb_input_xi_query_version_reply(
        other.get(), xcb_input_xi_query_version(other.get(), 2, 2), nullptr));
    std::uint16_t pointer = 0;
    {
        std::unique_ptr<xcb_input_xi_query_device_reply_t, decltype(&std::free)> devices(
            xcb_input_xi_query_device_reply(
                other.get(), xcb_input_xi_query_device(other.get(), XCB_INPUT_DEVICE_ALL_MASTER),
                nullptr),
            &std::free);
        ASSERT_TRUE(devices);
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
             xcb_input_xi_device_info_next(&it)) {
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER) {
                pointer = it.data->deviceid;
            }
        }
    }
    // The server answers a passive grab with the modifier states it refused.
    const auto other_grabs_button = [&](std::uint32_t button) {
        const std::uint32_t events = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS;
        const std::uint32_t any_modifier = 1U << 31;
        std::unique_ptr<xcb_input_xi_passive_grab_device_reply_t, decltype(&std::free)> reply(
            xcb_input_xi_passive_grab_device_reply(
                other.get(),
                xcb_input_xi_passive_grab_device(
                    other.get(), XCB_CURRENT_TIME, root, XCB_CURSOR_NONE, button, pointer, 1, 1,
                    XCB_INPUT_GRAB_TYPE_BUTTON, XCB_INPUT_GRAB_MODE_22_ASYNC,
                    XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &events, &any_modifier),
                nullptr),
            &std::free);
        const bool granted = reply && reply->num_modifiers == 0;
        if (granted) {
            std::free(
                xcb_request_check(other.get(), xcb_input_xi_passive_ungrab_device_checked(
                                                   other.get(), root, button, pointer, 1,
                                                   XCB_INPUT_GRAB_TYPE_BUTTON, &any_modifier)));
        }
        return granted;
    };

    hooks->set_swallow_scope({.pointer_buttons = true});
    EXPECT_FALSE(other_grabs_button(1));
    EXPECT_FALSE(other_grabs_button(9));
    hooks->set_swallow_scope({});
    EXPECT_TRUE(other_grabs_button(1));
    EXPECT_TRUE(other_grabs_button(9));
}

}  // namespace
}  // namespace qm::platform::x11

namespace qm::platform::x11 {
namespace {

// Every client's XTEST keys come from one device; with the sender's ledger the hooks give the
// program's marker only to the keys the program sent itself.
TEST(X11InputHooks, OnlyTheProgramsOwnSimulatedKeysCarryItsMarker) {
    test::CheckedXterm xterm(
        {.klass = "QmOwnInput", .geometry = "60x10", .command = "cat > /dev/null"});
    auto own = std::make_shared<OwnInputLedger>();
    auto hooks = open_hooks();
    hooks->set_own_input(own);
    auto sender_connection = X11Connection::open();
    ASSERT_TRUE(sender_connection.has_value());
    X11InputSender sender(*sender_connection, own);

    EventLog<KeyEvent> keys;
    auto key_hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        keys.add(event);
        return HookVerdict::Pass;
    });
    ASSERT_TRUE(key_hook.has_value());

    const std::vector<KeyboardInputEvent> tap = {{.virtual_key = 'A'},
                                                 {.virtual_key = 'A', .flags = kKeyEventKeyUp}};
    ASSERT_EQ(sender.send_keyboard_input(tap), 2U);
    run("xdotool key b");
    ASSERT_TRUE(keys.wait_until([](const std::vector<KeyEvent>& events) {
        return !events.empty() && events.back().virtual_key == 'B' && !events.back().down;
    }));
    const std::vector<KeyEvent> expected = {
        injected_key('A', true, "a"),
        injected_key('A', false),
        {.virtual_key = 'B',
         .down = true,
         .injected = true,
         .extra_info = 0,
         .text = "b",
         .modifiers = 0},
        {.virtual_key = 'B', .down = false, .injected = true, .extra_info = 0, .modifiers = 0},
    };
    EXPECT_EQ(keys.events(), expected);
}

// A window that takes keys without the focus types what the keys type: the shifted level, Caps
// Lock on letters only, and nothing for keys that type no character.
TEST(X11InputHooks, APressCarriesTheTextItTypes) {
    auto hooks = open_hooks();
    EventLog<KeyEvent> keys;
    auto key_hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        if (event.down) {
            keys.add(event);
        }
        return HookVerdict::Pass;
    });
    ASSERT_TRUE(key_hook.has_value());
    run("xdotool key a shift+a shift+semicolon slash Delete Caps_Lock q shift+q 1 Caps_Lock");
    ASSERT_TRUE(keys.wait_until([](const std::vector<KeyEvent>& events) {
        return events.size() >= 11 && events.back().virtual_key == 0x14;
    }));
    std::vector<std::string> typed;
    for (const KeyEvent& event : keys.events()) {
        if (event.virtual_key != 0xA0 && event.virtual_key != 0x14) {  // Shift, Caps Lock
            typed.push_back(event.text);
        }
    }
    EXPECT_EQ(typed, (std::vector<std::string>{"a", "A", ":", "/", "", "Q", "q", "1"}));
}

// A key carries the modifiers held when it was pressed, however late the hooks get to it: here
// the chord Ctrl+` is let go before the hooks have answered its first key (a busy desktop), and
// its backquote still comes with Ctrl (read from the server afterwards, it would type "`").
TEST(X11InputHooks, AKeyCarriesTheModifiersHeldWhenItWasPressedNotWhenItIsAnswered) {
    auto hooks = open_hooks();
    EventLog<KeyEvent> keys;
    std::mutex gate_lock;
    std::condition_variable gate_changed;
    bool gate_open = false;
    auto key_hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        keys.add(event);
        std::unique_lock guard(gate_lock);
        gate_changed.wait_for(guard, std::chrono::seconds(20), [&] { return gate_open; });
        return HookVerdict::Pass;
    });
    ASSERT_TRUE(key_hook.has_value());
    run("xdotool key --delay 0 ctrl+grave");
    ASSERT_TRUE(
        keys.wait_until([](const std::vector<KeyEvent>& events) { return !events.empty(); }));
    // The whole chord is over on the server while the hooks still hold its first key.
    EXPECT_TRUE(test::poll_until([&] { return !hooks->is_key_down(0x11); }));
    {
        const std::scoped_lock guard(gate_lock);
        gate_open = true;
    }
    gate_changed.notify_all();
    ASSERT_TRUE(
        keys.wait_until([](const std::vector<KeyEvent>& events) { return events.size() >= 4; }));
    const std::vector<KeyEvent> expected = {
        injected_key(0xA2, true, {}, kModControl),
        injected_key(0xC0, true, "`", kModControl),
        injected_key(0xA2, false),
        injected_key(0xC0, false),
    };
    EXPECT_EQ(keys.events(), expected);
}

// A release of a key that is not down changes nothing on the server and reaches no window
// (xdotool lets the modifier of a chord go twice, a millisecond apart on a busy machine): no
// hook hears of it, while a key held before the hooks began is still heard letting go.
TEST(X11InputHooks, AReleaseOfAKeyThatIsNotDownIsNoKeyEvent) {
    run("xdotool keydown a");
    auto hooks = open_hooks();
    EventLog<KeyEvent> keys;
    auto key_hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
        keys.add(event);
        return HookVerdict::Pass;
    });
    ASSERT_TRUE(key_hook.has_value());
    run("xdotool keyup grave keyup grave keyup a keyup a");
    run("xdotool key b");
    ASSERT_TRUE(keys.wait_for(injected_key('B', false)));
    const std::vector<KeyEvent> expected = {
        injected_key('A', false),
        injected_key('B', true, "b"),
        injected_key('B', false),
    };
    EXPECT_EQ(keys.events(), expected);
}

// A key pressed while a grab of ours is active reaches the hooks only as the grabbed event (the
// grabbing client gets no raw copy); passed, it ends the grab, so its release comes only as the
// raw copy. That release is a real one: the hooks hear it, and the keys after it carry no Ctrl
// (the program's own Ctrl tap, sent while a swallowed chord is held, must not leave Ctrl held).
TEST(X11InputHooks, AKeyPressedDuringAGrabIsHeardLettingGoAfterIt) {
    const SwallowCase cases[] = {
        {"the held key as a chord", {.key_chords = {{0, 'X'}}}},
        {"a session that owns the keyboard", {.keyboard = true}},
    };
    for (const SwallowCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto hooks = open_hooks();
        EventLog<KeyEvent> keys;
        auto key_hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
            keys.add(event);
            return event.virtual_key == 'X' ? HookVerdict::Swallow : HookVerdict::Pass;
        });
        ASSERT_TRUE(key_hook.has_value());
        hooks->set_swallow_scope(c.scope);
        run("xdotool keydown x keydown ctrl keyup ctrl keyup x key b");
        ASSERT_TRUE(keys.wait_until([](const std::vector<KeyEvent>& events) {
            return std::ranges::any_of(
                events, [](const KeyEvent& e) { return e.virtual_key == 'B' && !e.down; });
        }));
        hooks->set_swallow_scope({});
        const std::vector<KeyEvent> expected = {
            injected_key('X', true, "x"), injected_key(0xA2, true, {}, kModControl),
            injected_key(0xA2, false),    injected_key('X', false),
            injected_key('B', true, "b"), injected_key('B', false),
        };
        EXPECT_EQ(keys.events(), expected);
    }
}

// The server repeats a key held longer than its repeat delay, and makes it repeat fast for a
// test; the rate it had comes back afterwards.
class FastKeyRepeat {
public:
    // The server's repeat delay and rate, in milliseconds and repeats per second.
    explicit FastKeyRepeat(int delay = 50, int rate = 20) {
        std::istringstream settings(output_of("xset q"));
        for (std::string word; settings >> word;) {
            if (word == "delay:") {
                settings >> delay_;
            } else if (word == "rate:") {
                settings >> rate_;
            }
        }
        EXPECT_GT(delay_, 0) << "no repeat delay in xset q";
        run("xset r on r rate " + std::to_string(delay) + " " + std::to_string(rate));
    }
    ~FastKeyRepeat() { run("xset r rate " + std::to_string(delay_) + " " + std::to_string(rate_)); }
    FastKeyRepeat(const FastKeyRepeat&) = delete;
    FastKeyRepeat& operator=(const FastKeyRepeat&) = delete;

private:
    int delay_ = 0;
    int rate_ = 0;
};

// The server's repeats of a key as the keyboard devices report them, heard on a connection of
// the test's own (none come while a grab holds the keyboard frozen).
class RepeatWatch {
public:
    explicit RepeatWatch(std::uint32_t keysym)
        : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        xcb_connection_t* raw = connection_.get();
        const std::vector<xcb_keycode_t> keys = X11Keymap(raw).keycodes_of(keysym);
        EXPECT_FALSE(keys.empty());
        keycode_ = keys.empty() ? 0 : keys.front();
        std::free(
            xcb_input_xi_query_version_reply(raw, xcb_input_xi_query_version(raw, 2, 2), nullptr));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(raw)).data->root;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask = {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_KEY_PRESS};
        std::free(
            xcb_request_check(raw, xcb_input_xi_select_events_checked(raw, root, 1, &mask.head)));
    }
    // Waits until the key has repeated `count` times; the bound only ends a failing test.
    bool wait_for_repeats(int count) {
        xcb_connection_t* raw = connection_.get();
        while (repeats_ < count) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(raw)) {
                const auto* press = reinterpret_cast<const xcb_input_key_press_event_t*>(event);
                if ((event->response_type & 0x7f) == XCB_GE_GENERIC &&
                    press->event_type == XCB_INPUT_KEY_PRESS && press->detail == keycode_ &&
                    (press->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0) {
                    ++repeats_;
                }
                std::free(event);
            }
            if (repeats_ >= count) {
                break;
            }
            pollfd readable{.fd = xcb_get_file_descriptor(raw), .events = POLLIN, .revents = 0};
            if (xcb_connection_has_error(raw) != 0 || ::poll(&readable, 1, 20000) <= 0) {
                return false;
            }
        }
        return true;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_keycode_t keycode_ = 0;
    int repeats_ = 0;
};

struct HeldKeyCase {
    const char* name;
    SwallowScope scope;
};

// A key held on after the hooks swallowed its press is repeated by the server into the grab
// of that press. The repeats go where the press went and are no new press: the application
// gets nothing of the key, the hooks hear them as presses of the key that is down between its
// one press and its one release, and no grab of ours outlives the key, so its next press out of
// the scope reaches the application.
TEST(X11InputHooks, ARepeatOfASwallowedKeyGoesWhereThePressWent) {
    const HeldKeyCase cases[] = {
        {"the key as a chord", {.key_chords = {{0, 'X'}}}},
        {"a session", {.keyboard = true}},
    };
    const FastKeyRepeat fast;
    for (const HeldKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto hooks = open_hooks();
        const auto file = scratch_file("repeated.txt");
        test::CheckedXterm xterm({.klass = "QmHookRepeat", .geometry = "60x10", .cat_into = file});
        bool first = true;
        EventLog<KeyEvent> keys;
        // Only the press is swallowed: its repeats and release go where it went whatever the
        // hooks answer.
        auto hook = hooks->install_keyboard_hook([&](const KeyEvent& event) {
            if (event.virtual_key != 'X') {
                return HookVerdict::Pass;
            }
            keys.add(event);
            return std::exchange(first, false) ? HookVerdict::Swallow : HookVerdict::Pass;
        });
        ASSERT_TRUE(hook.has_value());
        hooks->set_swallow_scope(c.scope);

        run("xdotool keydown x");
        // Held on until the hooks heard a few repeats (as whatever they are taken for).
        ASSERT_TRUE(keys.wait_until([](const std::vector<KeyEvent>& heard) {
            return std::count_if(heard.begin(), heard.end(),
                                 [](const KeyEvent& e) { return e.down; }) >= 4;
        }));
        run("xdotool keyup x");
        ASSERT_TRUE(keys.wait_for(injected_key('X', false)));
        hooks->set_swallow_scope({});
        run("xdotool key x Return");
        EXPECT_TRUE(file_becomes(file, "x\n", *hooks)) << file_content(file);
        const std::vector<KeyEvent> heard = keys.events();
        ASSERT_GE(heard.size(), 7U);
        const std::vector<KeyEvent> after(heard.end() - 3, heard.end());
        const std::vector<KeyEvent> expected_after = {
            injected_key('X', false),
            injected_key('X', true, "x"),
            injected_key('X', false),
        };
        EXPECT_EQ(after, expected_after);
        EXPECT_TRUE(std::all_of(heard.begin(), heard.end() - 3, [](const KeyEvent& e) {
            return e == injected_key('X', true, "x");
        }));
    }
}

// Lets every key through and logs those of the X key.
Expected<HookHandle, std::string> hear_x_keys(X11InputHooks& hooks, EventLog<KeyEvent>& keys) {
    return hooks.install_keyboard_hook([&keys](const KeyEvent& event) {
        if (event.virtual_key == 'X') {
            keys.add(event);
        }
        return HookVerdict::Pass;
    });
}

// Waits until the file holds at least `count` x and a line end, and nothing else.
bool becomes_xs_and_a_line_end(const std::filesystem::path& file, std::size_t count) {
    return test::poll_until([&] {
        const std::string typed = file_content(file);
        return typed.size() > count && typed.find_first_not_of('x') == typed.size() - 1 &&
               typed.back() == '\n';
    });
}

// A key held from before a session began is repeated into the session's grab: each repeat
// activates the grab like a press, yet is none. The application that has the press gets the
// repeats, and the hooks hear them as presses of the key that is down, from where its press
// came (the server sends them from the master device).
TEST(X11InputHooks, ARepeatOfAKeyPressedBeforeTheSessionReachesTheApplication) {
    const FastKeyRepeat fast;
    auto hooks = open_hooks();
    const auto file = scratch_file("repeated-into.txt");
    test::CheckedXterm xterm({.klass = "QmHookRepeatInto", .geometry = "60x10", .cat_into = file});
    RepeatWatch repeats('x');
    EventLog<KeyEvent> keys;
    auto hook = hear_x_keys(*hooks, keys);
    ASSERT_TRUE(hook.has_value());
    run("xdotool keydown x");
    ASSERT_TRUE(repeats.wait_for_repeats(2));
    hooks->set_swallow_scope({.keyboard = true});
    ASSERT_TRUE(repeats.wait_for_repeats(6));
    run("xdotool keyup x");
    ASSERT_TRUE(keys.wait_for(injected_key('X', false)));
    hooks->set_swallow_scope({});
    run("xdotool key Return");
    EXPECT_TRUE(becomes_xs_and_a_line_end(file, 3)) << file_content(file);
    const std::vector<KeyEvent> heard = keys.events();
    ASSERT_GE(heard.size(), 2U);
    EXPECT_EQ(heard.back(), injected_key('X', false));
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end() - 1,
                            [](const KeyEvent& e) { return e == injected_key('X', true, "x"); }));
}

// A session begins by asking the server, key by key, whether another client holds it. A key held
// all the while repeats into each of those questions: each repeat goes on to the application that
// has the key, and the hooks hear the key's release (no grab of ours keeps it, or the keyboard).
TEST(X11InputHooks, AKeyHeldWhileSessionsBeginAndEndGoesOnReachingTheApplication) {
    auto hooks = open_hooks();
    const auto file = scratch_file("held-through-sessions.txt");
    test::CheckedXterm xterm({.klass = "QmHookHeldSessions", .geometry = "60x10", .cat_into = file});
    EventLog<KeyEvent> keys;
    auto hook = hear_x_keys(*hooks, keys);
    ASSERT_TRUE(hook.has_value());
    {
        // Repeats every 5 ms, so that they fall into the questions of each session's start.
        const FastKeyRepeat fast(5, 200);
        RepeatWatch repeats('x');
        run("xdotool keydown x");
        ASSERT_TRUE(repeats.wait_for_repeats(2));
        for (int round = 0; round < 20; ++round) {
            hooks->set_swallow_scope({.keyboard = true});
            hooks->set_swallow_scope({});
        }
        run("xdotool keyup x");
        ASSERT_TRUE(keys.wait_for(injected_key('X', false)));
    }
    run("xdotool key Return");
    EXPECT_TRUE(becomes_xs_and_a_line_end(file, 2)) << file_content(file);
}
}  // namespace
}  // namespace qm::platform::x11

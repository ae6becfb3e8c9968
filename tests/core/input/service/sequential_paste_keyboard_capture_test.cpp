// The sequential-paste preview's key capture on the simulated desktop: the history window is
// shown without focus over the editor and owns the input route under the preview's lease; the
// preview asks the host to capture its keys, the keyboard procedure turns them into events, and
// the window takes them back and checks each one.

#include "core/surface/service/sequential_paste_preview/sequential_paste_keyboard_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/menu/super_menu_state_record.h"
#include "core/surface/service/sequential_paste_preview/sequential_paste_preview_requests.h"
#include "core/surface/surface_queue.h"
#include "tests/core/input/service/history_over_editor.h"

namespace qm::sequential_paste_capture_test {
namespace {

using platform::HookVerdict;

constexpr std::uint64_t kLease = 41;
constexpr std::uint32_t kVkReturn = 0x0D;
constexpr std::uint32_t kVkEscape = 0x1B;
constexpr std::uint32_t kVkDown = 0x28;

constexpr SequentialPasteFocusTarget row(std::uint64_t index) {
    return {SequentialPasteFocusCode::Item, index};
}
constexpr SequentialPasteFocusTarget kStart{SequentialPasteFocusCode::Primary, 0};
constexpr SequentialPasteFocusTarget kCancel{SequentialPasteFocusCode::Escape, 0};

class SequentialPasteKeyboardCaptureTest : public test::HistoryOverEditorTest {
protected:
    SequentialPasteKeyboardCaptureTest() {
        show_history_without_focus();
        with_state([](HostState& state) {
            state.clip_config.enable_no_focus_mode = true;
            state.history_window_active = true;
            state.history_surface_live = true;
            InputRoutingState& routing = state.input_routing;
            routing.route_owner_surface = std::string(kHistorySurface);
            routing.route_owner_token = kLease;
            routing.route_owner_window = kHistoryWindow;
        });
        auto opened = create_sequential_paste_preview_session(fixture_.host, kLease, kHistoryWindow);
        EXPECT_TRUE(opened) << opened.error();
        session_ = opened.value_or(SequentialPastePreviewSession{});
        install_keyboard_procedure();
    }

    // Three rows, Start and Cancel, the focus on the preview itself.
    static SequentialPasteKeyCaptureRequest ask(std::uint64_t revision, std::uint64_t token = 9) {
        return SequentialPasteKeyCaptureRequest{
            .session_token = token,
            .revision = revision,
            .targets = {row(0), row(1), row(2), kStart, kCancel},
        };
    }

    Expected<SequentialPasteKeyCaptureHandle, std::string> start(const SequentialPasteKeyCaptureRequest& asked) {
        return start_sequential_paste_keyboard_capture(fixture_.host, session_, asked);
    }
    KeyboardSessionState keyboard() { return fixture_.host.state->lock()->keyboard_sessions; }
    bool capturing() {
        const KeyboardSessionState now = keyboard();
        return now.no_focus_session.active && now.sequential_paste.session.has_value();
    }
    std::vector<SequentialPastePreviewKeyEvent> take() { return take_sequential_paste_key_events(fixture_.host, 64); }
    bool accept(const SequentialPasteKeyCaptureHandle& handle, const SequentialPastePreviewKeyEvent& event) {
        return accept_sequential_paste_key_event(fixture_.host, handle, session_, event);
    }

    SequentialPastePreviewSession session_;
};

TEST_F(SequentialPasteKeyboardCaptureTest, ACaptureTakesThePreviewsKeysForTheApplicationInFront) {
    SequentialPasteKeyCaptureRequest asked = ask(1);
    asked.focus = row(1);
    asked.selected_row = 1;
    const auto handle = start(asked);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_TRUE(handle->live);
    const KeyboardSessionState now = keyboard();
    EXPECT_TRUE(now.no_focus_session.active);
    EXPECT_EQ(now.no_focus_session.target_window, kEditor);
    ASSERT_TRUE(now.route_snapshot);
    EXPECT_EQ(now.route_snapshot->route_owner_token, kLease);
    ASSERT_TRUE(now.sequential_paste.session);
    EXPECT_EQ(now.sequential_paste.session->tab_ring, asked.targets);
    EXPECT_EQ(now.sequential_paste.ordered_ids, (std::vector<std::uint64_t>{0, 1, 2}));
    // Tab and the arrows go on from the preview's focus and row.
    EXPECT_EQ(now.sequential_paste.selection, row(1));
    EXPECT_EQ(now.sequential_paste.anchor, 1u);

    // The keys never reach the editor; each becomes an event of this capture, and each event
    // wakes the history window to take it.
    const std::uint64_t wakes =
        fixture_.host.state->lock()->surface_bookkeeping.ui_waker->signals();
    EXPECT_EQ(press(kVkTab), HookVerdict::Swallow);
    EXPECT_GT(fixture_.host.state->lock()->surface_bookkeeping.ui_waker->signals(), wakes);
    EXPECT_EQ(release(kVkTab), HookVerdict::Swallow);
    EXPECT_EQ(press(kVkDown), HookVerdict::Swallow);
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow);
    const std::vector<SequentialPastePreviewKeyEvent> events = take();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].key, "Tab");
    EXPECT_EQ(events[0].selection, row(2));
    EXPECT_EQ(events[2].key, "ArrowDown");
    EXPECT_EQ(events[2].selection, row(2));
    EXPECT_EQ(events[3].key, "Escape");
    EXPECT_EQ(events[3].selection, kCancel);
    for (const SequentialPastePreviewKeyEvent& event : events) {
        EXPECT_EQ(event.first_token, 9u);
        EXPECT_EQ(event.second_token, 1u);
        EXPECT_TRUE(accept(*handle, event)) << event.key;
    }
    EXPECT_TRUE(take().empty());
}

TEST_F(SequentialPasteKeyboardCaptureTest, TheSameAskKeepsTheCaptureAndAChangedOneReplacesIt) {
    const auto first = start(ask(1));
    ASSERT_TRUE(first) << first.error();
    press(kVkDown);
    ASSERT_EQ(keyboard().sequential_paste.selection, row(1));

    // Asked again with the same tokens and targets (the focus the preview reports has not caught
    // up yet): the running capture, its selection and its queued event stay.
    SequentialPasteKeyCaptureRequest same = ask(1);
    same.focus = row(0);
    const auto kept = start(same);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->host_revision, first->host_revision);
    EXPECT_EQ(keyboard().sequential_paste.selection, row(1));
    EXPECT_EQ(keyboard().sequential_paste.queue.size(), 1u);

    // A new revision replaces it: the old events go, and those the old capture had are no longer
    // accepted.
    const std::vector<SequentialPastePreviewKeyEvent> old_events = keyboard().sequential_paste.queue;
    SequentialPasteKeyCaptureRequest next = ask(2);
    next.focus = kStart;
    const auto replaced = start(next);
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_NE(replaced->host_revision, first->host_revision);
    EXPECT_TRUE(keyboard().sequential_paste.queue.empty());
    EXPECT_EQ(keyboard().sequential_paste.selection, kStart);
    EXPECT_FALSE(accept(*first, old_events[0]));
    EXPECT_FALSE(accept(*replaced, old_events[0]));

    // An ask older than the running capture is refused and changes nothing.
    const auto older = start(ask(1));
    ASSERT_FALSE(older);
    EXPECT_EQ(older.error(), kSequentialPasteKeyboardStaleText);
    EXPECT_TRUE(capturing());
    EXPECT_EQ(keyboard().sequential_paste.session->second_token, 2u);
    const auto older_token = start(ask(5, 8));
    ASSERT_FALSE(older_token);
    EXPECT_EQ(keyboard().sequential_paste.session->second_token, 2u);

    press(kVkReturn);
    const std::vector<SequentialPastePreviewKeyEvent> events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].selection, kStart);
    EXPECT_TRUE(accept(*replaced, events[0]));
    EXPECT_FALSE(accept(*first, events[0]));
}

TEST_F(SequentialPasteKeyboardCaptureTest, ACaptureIsRefusedWhereTheWindowMayNotTakeTheKeys) {
    struct Case {
        const char* name;
        std::function<void(SequentialPasteKeyboardCaptureTest&)> meanwhile;
        SequentialPasteKeyCaptureRequest asked;
        std::string_view error;
        bool running_ends = true;  // else the window ends it after the refusal
    };
    const auto state_change = [](std::function<void(HostState&)> change) {
        return [change](SequentialPasteKeyboardCaptureTest& t) { t.with_state(change); };
    };
    SequentialPasteKeyCaptureRequest without_cancel = ask(2);
    without_cancel.targets.pop_back();
    SequentialPasteKeyCaptureRequest repeated = ask(2);
    repeated.targets.push_back(row(1));
    SequentialPasteKeyCaptureRequest with_none = ask(2);
    with_none.targets.insert(with_none.targets.begin(), SequentialPasteFocusTarget{});
    const Case cases[] = {
        {"another application in front",
         [](SequentialPasteKeyboardCaptureTest& t) { t.fixture_.desktop.set_foreground(kBrowser); }, ask(2),
         kSequentialPasteKeyboardStaleText},
        {"nothing in front",
         [](SequentialPasteKeyboardCaptureTest& t) { t.fixture_.desktop.set_foreground(0); }, ask(2),
         kSequentialPasteKeyboardStaleText},
        {"no-focus mode off",
         state_change([](HostState& s) { s.clip_config.enable_no_focus_mode = false; }), ask(2),
         kSequentialPasteKeyboardStaleText},
        {"the super menu open",
         [](SequentialPasteKeyboardCaptureTest& t) {
             t.fixture_.host.services->super_menu->lock()->super_menu_open = true;
         },
         ask(2), kSequentialPasteKeyboardStaleText},
        {"a modal dialog",
         state_change([](HostState& s) { s.input_routing.clipboard_spa_modal_open = true; }),
         ask(2), kSequentialPasteKeyboardStaleText},
        {"the keyboard taken by another surface", state_change([](HostState& s) {
             s.input_routing.keyboard_focus_surface = std::string(kPanelSurface);
         }),
         ask(2), kSequentialPasteKeyboardStaleText},
        {"the preview went stale", state_change([](HostState& s) { ++s.clipboard_input_revision; }),
         ask(2), kSequentialPasteKeyboardStaleText, false},
        {"the route went to another owner",
         state_change([](HostState& s) { s.input_routing.route_owner_token = kLease + 1; }), ask(2),
         kSequentialPasteKeyboardStaleText, false},
        {"no Cancel", [](SequentialPasteKeyboardCaptureTest&) {}, without_cancel, kSequentialPasteKeyboardOrderText},
        {"a repeated row", [](SequentialPasteKeyboardCaptureTest&) {}, repeated, kSequentialPasteKeyboardOrderText},
        {"a target without a code", [](SequentialPasteKeyboardCaptureTest&) {}, with_none,
         kSequentialPasteKeyboardOrderText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The history window over the editor again, a capture running.
        with_state([](HostState& s) {
            s.clip_config.enable_no_focus_mode = true;
            s.input_routing.clipboard_spa_modal_open = false;
            s.input_routing.keyboard_focus_surface.reset();
            s.input_routing.route_owner_token = kLease;
        });
        fixture_.host.services->super_menu->lock()->super_menu_open = false;
        fixture_.desktop.set_foreground(kEditor);
        session_ = create_sequential_paste_preview_session(fixture_.host, kLease, kHistoryWindow).value();
        ASSERT_TRUE(start(ask(1)));
        ASSERT_TRUE(capturing());

        c.meanwhile(*this);
        const auto refused = start(c.asked);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        // The running capture ended with the refusal, and Escape releases the route again.
        if (c.running_ends) {
            EXPECT_FALSE(capturing());
            EXPECT_FALSE(keyboard().route_snapshot);
        }
        with_state([](HostState& s) { reset_keyboard_session(s.keyboard_sessions); });
    }
}

TEST_F(SequentialPasteKeyboardCaptureTest, WhileStartingKeysAreTakenWithoutEffectAndCancelMayBeMissing) {
    SequentialPasteKeyCaptureRequest starting = ask(1);
    starting.targets = {row(0)};
    starting.starting = true;
    const auto handle = start(starting);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_TRUE(keyboard().sequential_paste.session->frozen);
    EXPECT_EQ(press(kVkReturn), HookVerdict::Swallow);
    EXPECT_TRUE(take().empty());
}

TEST_F(SequentialPasteKeyboardCaptureTest, AnActiveWindowGetsItsOwnKeysAndNothingIsCaptured) {
    ASSERT_TRUE(start(ask(1)));
    SequentialPasteKeyCaptureRequest active = ask(1);
    active.window_active = true;
    const auto handle = start(active);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_FALSE(handle->live);
    EXPECT_FALSE(capturing());
    EXPECT_FALSE(keyboard().route_snapshot);
    press(kVkTab);
    EXPECT_TRUE(take().empty());
    // Ending it ends nothing of the host's.
    end_sequential_paste_keyboard_capture(fixture_.host, *handle);
    EXPECT_FALSE(capturing());
}

TEST_F(SequentialPasteKeyboardCaptureTest, EndingACaptureLeavesTheOneThatReplacedIt) {
    const auto first = start(ask(1));
    ASSERT_TRUE(first);
    const auto second = start(ask(2));
    ASSERT_TRUE(second);
    end_sequential_paste_keyboard_capture(fixture_.host, *first);
    EXPECT_TRUE(capturing());
    EXPECT_EQ(keyboard().sequential_paste.session->second_token, 2u);
    EXPECT_TRUE(keyboard().route_snapshot);

    end_sequential_paste_keyboard_capture(fixture_.host, *second);
    EXPECT_FALSE(capturing());
    EXPECT_FALSE(keyboard().route_snapshot);
    // Once ended, the preview's keys make no events.
    press(kVkDown);
    release(kVkDown);
    EXPECT_TRUE(take().empty());

    // A capture the host ended on its own (the editor left the front) is not ended again over
    // a later one with the same tokens.
    const auto third = start(ask(3));
    ASSERT_TRUE(third);
    fixture_.desktop.set_foreground(kBrowser);
    press(kVkDown);
    release(kVkDown);
    EXPECT_FALSE(capturing());
    fixture_.desktop.set_foreground(kEditor);
    const auto again = start(ask(3));
    ASSERT_TRUE(again) << again.error();
    end_sequential_paste_keyboard_capture(fixture_.host, *third);
    EXPECT_TRUE(capturing());
}

TEST_F(SequentialPasteKeyboardCaptureTest, AnEventIsAcceptedOnlyWhileItsCaptureHolds) {
    struct Case {
        const char* name;
        std::function<void(SequentialPasteKeyboardCaptureTest&)> meanwhile;
        bool accepted;
    };
    const Case cases[] = {
        {"nothing changed", [](SequentialPasteKeyboardCaptureTest&) {}, true},
        {"another application in front",
         [](SequentialPasteKeyboardCaptureTest& t) { t.fixture_.desktop.set_foreground(kBrowser); }, false},
        {"the route released",
         [](SequentialPasteKeyboardCaptureTest& t) {
             t.with_state([](HostState& s) { s.input_routing.route_owner_surface.reset(); });
         },
         false},
        {"the quick-paste overlay up",
         [](SequentialPasteKeyboardCaptureTest& t) {
             t.with_state([](HostState& s) { s.input_routing.quick_paste_overlay.visible = true; });
         },
         false},
        {"the preview went stale",
         [](SequentialPasteKeyboardCaptureTest& t) {
             t.with_state([](HostState& s) { ++s.clipboard_input_revision; });
         },
         false},
        {"the session ended",
         [](SequentialPasteKeyboardCaptureTest& t) {
             t.with_state([](HostState& s) { reset_keyboard_session(s.keyboard_sessions); });
         },
         false},
    };
    std::uint64_t revision = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        with_state([](HostState& s) {
            s.input_routing.route_owner_surface = std::string(kHistorySurface);
            s.input_routing.quick_paste_overlay.visible = false;
        });
        fixture_.desktop.set_foreground(kEditor);
        session_ = create_sequential_paste_preview_session(fixture_.host, kLease, kHistoryWindow).value();
        const auto handle = start(ask(++revision));
        ASSERT_TRUE(handle) << handle.error();
        press(kVkDown);
        release(kVkDown);
        const std::vector<SequentialPastePreviewKeyEvent> events = take();
        ASSERT_EQ(events.size(), 2u);
        c.meanwhile(*this);
        EXPECT_EQ(accept(*handle, events[0]), c.accepted);
        // An event of other tokens never is.
        SequentialPastePreviewKeyEvent other = events[0];
        ++other.second_token;
        EXPECT_FALSE(accept(*handle, other));
    }
}

TEST_F(SequentialPasteKeyboardCaptureTest, TheWindowTakesAtMostTheLimitAtOnceOldestFirst) {
    ASSERT_TRUE(start(ask(1)));
    for (int i = 0; i < 5; ++i) {
        press(kVkTab);
        release(kVkTab);
    }
    const std::vector<SequentialPastePreviewKeyEvent> first = take_sequential_paste_key_events(fixture_.host, 3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(first[0].down);
    EXPECT_EQ(first[0].selection, row(0));
    EXPECT_FALSE(first[1].down);
    EXPECT_EQ(first[2].selection, row(1));
    EXPECT_EQ(take().size(), 7u);
}

TEST_F(SequentialPasteKeyboardCaptureTest, AnExhaustedRevisionStartsNoCapture) {
    with_state([](HostState& s) {
        s.keyboard_sessions.sequential_paste.revision = std::numeric_limits<std::uint64_t>::max();
    });
    const auto refused = start(ask(1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kSequentialPasteKeyboardStaleText);
    EXPECT_FALSE(capturing());
}

}  // namespace
}  // namespace qm::sequential_paste_capture_test

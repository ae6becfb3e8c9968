// The routed road on a real X server (scripts/with-xvfb): the hook thread runs over the X11
// platform, a window of this process stands in for the history window shown without focus, an
// xterm running `cat > FILE` is the application in front, and xdotool plays the user.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host/process_mode.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/keyboard_focus.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/swallow_scope.h"
#include "core/input/service/text_instruction.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tests/core/input/service/x11_desktop_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

using test::run;

// A window of this process, mapped without taking the focus: the history window's stand-in.
class OwnWindow {
public:
    OwnWindow() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        xcb_connection_t* c = connection_.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 900, 0, 300, 400, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, window_);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    WindowHandle window() const { return window_; }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t window_ = 0;
};

struct Request {
    std::uint8_t kind = 0;
    Json payload;
};

// The hook thread over the X11 platform with a recording window layer, a window of this process
// standing in for the history window, and an xterm running `cat > FILE` in front.
class RoutedKeys : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = platform::x11::open_x11_desktop(*sim_.platform());
        ASSERT_TRUE(opened.has_value()) << opened.error();
        desktop_ = std::move(*opened);
        fakes_.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind,
                                                          Json payload, bool) {
            const std::scoped_lock guard(lock_);
            requests_.push_back({kind, std::move(payload)});
            arrived_.notify_all();
        };
        host_.state = std::make_shared<Guarded<HostState>>();
        host_.input_busy = std::make_shared<std::atomic<bool>>(false);
        host_.platform = desktop_.platform;
        host_.process_mode = std::make_shared<ProcessMode>(sim_.platform()->system);
        fakes_.install(host_);
        host_.low_level_hooks = std::make_shared<LowLevelHooks>();
        ASSERT_NO_FATAL_FAILURE(hooks_.start(host_, desktop_));

        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "routed-keys";
        std::filesystem::create_directories(folder);
        file_ =
            folder /
            (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt");
        std::filesystem::remove(file_);
        xterm_ = std::make_unique<test::CheckedXterm>(
            test::XtermOptions{.klass = "QmRoutedKeys", .geometry = "60x10", .cat_into = file_});
        ASSERT_EQ(desktop_.windows->foreground_window(), xterm_->window());
    }

    void TearDown() override { hooks_.stop(sim_, host_); }

    // Applies the routing's swallow scope and waits until the hook thread has its grabs in place
    // (it is back waiting on its queue).
    void apply_scope() { hooks_.apply_scope(host_, sim_); }

    void route_to_history(bool on) {
        {
            auto state = host_.state->lock();
            state->history_window = history_.window();
            InputRoutingState& routing = state->input_routing;
            routing.history_window_visible = on;
            routing.clipboard_shown_without_focus = on;
            routing.clipboard_no_focus_session = on;
            routing.fake_focus = on;
            routing.window_runtime_ready = true;
            routing.keyboard_target_window = on ? xterm_->window() : 0;
        }
        set_clipboard_page_ready(host_, on);
        apply_scope();
    }

    platform::SimDesktop sim_;
    platform::x11::X11Desktop desktop_;
    test::FakeServices fakes_;
    HostCore host_;
    test::X11HookThread hooks_;
    std::filesystem::path file_;
    OwnWindow history_;
    std::unique_ptr<test::CheckedXterm> xterm_;

    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Request> requests_;
};

TEST_F(RoutedKeys, KeysForTheHistoryWindowNeverReachTheApplicationInFront) {
    route_to_history(true);
    EXPECT_TRUE(host_.state->lock()->input_routing.requested_swallow_scope.keyboard);
    EXPECT_TRUE(host_.low_level_hooks->holds_key_back('X'));
    run("xdotool key Down 3");
    {
        std::unique_lock guard(lock_);
        ASSERT_TRUE(arrived_.wait_for(guard, std::chrono::seconds(20),
                                      [&] { return requests_.size() >= 2; }));
        EXPECT_EQ(requests_[0].kind, 26);
        EXPECT_EQ(requests_[0].payload, (Json{{"shift", false}, {"key", "ArrowDown"}}));
        EXPECT_EQ(requests_[1].kind, 25);
        EXPECT_EQ(requests_[1].payload, (Json{{"digit", 3}, {"is_repeat", false}}));
    }
    const std::vector<HostEvent> events = drain_host_events(*host_.state->lock());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (HostEvent{"digitKey", Json{{"digit", 3}}}));

    // With the history window gone the keys are the xterm's again; what it received is the
    // witness: had Down or 3 reached it, they would stand before the x.
    route_to_history(false);
    EXPECT_FALSE(host_.state->lock()->input_routing.requested_swallow_scope.keyboard);
    EXPECT_FALSE(host_.low_level_hooks->holds_key_back('X'));
    run("xdotool key x Return");
    ASSERT_TRUE(test::wait_for_file_content(file_, "x\n")) << test::file_content(file_);
}

// The history window shown in no-focus mode: the session its showing opens has every key
// grabbed before the user's first one, so neither that key nor any later one reaches the xterm;
// the letters and Escape become the window's requests. The hide gives the keys back at once.
// Neither step asks for the scope itself: the session's start and end do.
TEST_F(RoutedKeys, TheNoFocusSessionTakesEveryKeyFromItsStartAndGivesThemBackAtTheHide) {
    {
        auto state = host_.state->lock();
        state->history_window = history_.window();
        state->clip_config.enable_no_focus_mode = true;
        state->input_routing.history_window_visible = true;
        state->input_routing.window_runtime_ready = true;
    }
    set_clipboard_page_ready(host_, true);
    arm_no_focus_keyboard_capture(host_);
    EXPECT_EQ(host_.state->lock()->input_routing.keyboard_target_window, xterm_->window());
    ASSERT_TRUE(host_.state->lock()->input_routing.requested_swallow_scope.keyboard);
    ASSERT_TRUE(sim_.wait_until_idle(hooks_.id));

    run("xdotool type ab");
    run("xdotool key Escape");
    {
        std::unique_lock guard(lock_);
        ASSERT_TRUE(arrived_.wait_for(guard, std::chrono::seconds(20),
                                      [&] { return requests_.size() >= 3; }));
        EXPECT_EQ(requests_[0].kind, 32);
        EXPECT_EQ(requests_[0].payload, (Json{{"character", "a"}}));
        EXPECT_EQ(requests_[1].kind, 32);
        EXPECT_EQ(requests_[1].payload, (Json{{"character", "b"}}));
        EXPECT_EQ(requests_[2].kind, 33);
    }

    // The window hides as the user dismisses it.
    {
        auto state = host_.state->lock();
        const HidePolicyVerdict verdict = evaluate_hide_policy_now(
            HidePolicyTrigger::User, build_hide_policy_snapshot(*state, false));
        apply_hide_policy_verdict(host_, *state, verdict, HidePolicyTrigger::User);
        EXPECT_FALSE(state->input_routing.history_window_visible);
        EXPECT_FALSE(state->input_routing.requested_swallow_scope.keyboard);
    }
    ASSERT_TRUE(sim_.wait_until_idle(hooks_.id));
    // Had a, b or Escape reached the xterm they would stand before the x.
    run("xdotool key x Return");
    ASSERT_TRUE(test::wait_for_file_content(file_, "x\n")) << test::file_content(file_);
}

// The quick-paste chord (Alt and the backquote key) opens a session and Escape cancels it; both
// keys stay with the program, so the xterm sees neither a backquote nor an Escape.
TEST_F(RoutedKeys, TheQuickPasteChordOpensASessionAndNeverReachesTheApplication) {
    std::mutex queued_lock;
    std::condition_variable queued;
    {
        auto state = host_.state->lock();
        InputRoutingState& routing = state->input_routing;
        routing.quick_paste_routing_enabled = true;
        routing.quick_paste_wake = [&] { queued.notify_all(); };
    }
    apply_scope();
    // The chord is held back by the hooks: a key callback that finds the host busy waits for it
    // rather than let the chord reach the xterm.
    EXPECT_TRUE(
        host_.low_level_hooks->holds_key_back(host_.state->lock()->input_routing.trigger_key));
    EXPECT_FALSE(host_.low_level_hooks->holds_key_back('X'));
    // Takes the queued input as the quick-paste session would, once the routing woke it.
    std::vector<QuickPasteInput> taken;
    const auto take_input = [&] {
        std::unique_lock guard(queued_lock);
        return queued.wait_for(guard, std::chrono::seconds(20), [&] {
            auto state = host_.state->lock();
            std::deque<QuickPasteInput>& inputs = state->input_routing.quick_paste_inputs;
            taken.insert(taken.end(), inputs.begin(), inputs.end());
            inputs.clear();
            return !taken.empty();
        });
    };

    run("xdotool keydown alt key grave keyup alt");
    ASSERT_TRUE(take_input());
    ASSERT_EQ(taken.size(), 1U);
    EXPECT_EQ(taken[0].command.kind, QuickPasteCommand::Kind::BeginSession);
    EXPECT_EQ(taken[0].window, xterm_->window());
    EXPECT_TRUE(taken[0].alt_menu);
    // The session's keyboard grab is put in place by the hook thread after it routed the chord;
    // an Escape typed before that would reach the xterm as well as the hook.
    ASSERT_TRUE(test::poll_until(
        [&] { return host_.state->lock()->input_routing.requested_swallow_scope.keyboard; }));
    ASSERT_TRUE(sim_.wait_until_idle(hooks_.id));

    taken.clear();
    run("xdotool key Escape");
    ASSERT_TRUE(take_input());
    ASSERT_EQ(taken.size(), 1U);
    EXPECT_EQ(taken[0].command.kind, QuickPasteCommand::Kind::Cancel);
    EXPECT_EQ(host_.state->lock()->input_routing.quick_paste_phase, kQuickPastePhaseIdle);

    run("xdotool key x Return");
    ASSERT_TRUE(test::wait_for_file_content(file_, "x\n")) << test::file_content(file_);
}

// The input clock stopped at one instant: the pass and its erase job see the instruction as
// recorded just now, however long the machine took to get there.
class StoppedClock final : public InputClock {
public:
    explicit StoppedClock(std::chrono::steady_clock::time_point at) : at_(at) {}
    std::chrono::steady_clock::time_point now() const override { return at_; }
    void sleep_for(std::chrono::milliseconds) const override {}

private:
    std::chrono::steady_clock::time_point at_;
};

// V, V and Tab typed into the xterm: the Tab never reaches it, the pass of the tick erases the
// two Vs there and asks for the history window with "clip show".
TEST_F(RoutedKeys, VvTabTypedInTheApplicationErasesTheVsAndShowsTheHistoryWindow) {
    std::mutex woken_lock;
    std::condition_variable woken;
    bool recorded = false;
    {
        auto state = host_.state->lock();
        state->clip_config.enable_vv_tab_text_instruction = true;
        state->input_routing.quick_paste_wake = [&] {
            const std::scoped_lock guard(woken_lock);
            recorded = true;
            woken.notify_all();
        };
    }
    std::vector<std::string> verbs;
    fakes_.commands->on_run_verb = [&](const HostCore&, std::string_view verb,
                                       const std::optional<RunContext>&) {
        verbs.emplace_back(verb);
        return Expected<Json, std::string>(Json{{"ok", true}});
    };

    run("xdotool key v v");
    // The Tab can be withheld from the xterm once the hook thread grabbed it for the two Vs.
    ASSERT_TRUE(test::poll_until([&] {
        const auto& chords = host_.state->lock()->input_routing.requested_swallow_scope.key_chords;
        return std::ranges::find(chords, platform::HotkeyChord{0, 0x09}) != chords.end();
    }));
    ASSERT_TRUE(sim_.wait_until_idle(hooks_.id));
    run("xdotool key Tab");
    {
        std::unique_lock guard(woken_lock);
        ASSERT_TRUE(woken.wait_for(guard, std::chrono::seconds(20), [&] { return recorded; }));
    }
    const std::optional<TextInstruction> instruction = host_.state->lock()->text_instruction;
    ASSERT_TRUE(instruction.has_value());
    EXPECT_EQ(instruction->foreground_window, xterm_->window());
    EXPECT_EQ(instruction->target.window, xterm_->window());

    run_text_instruction(host_, std::make_shared<StoppedClock>(instruction->recorded_at));
    EXPECT_EQ(verbs, std::vector<std::string>{"clip show"});

    // Had the Vs stayed or the Tab arrived, they would stand before the x.
    run("xdotool key x Return");
    ASSERT_TRUE(test::wait_for_file_content(file_, "x\n")) << test::file_content(file_);
}

}  // namespace
}  // namespace qm

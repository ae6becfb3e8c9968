#include "core/input/service/hit_verdict_refresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/commands/service/quick_paste/quick_paste_tick.h"
#include "core/host/process_mode.h"
#include "core/input/routing/keyboard_target.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/key_router.h"
#include "core/input/service/route_ownership.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/fake_focus_desktop.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::SimWindow;

constexpr WindowHandle kVerdictEditor = 500;
constexpr WindowHandle kVerdictLauncherTool = 600;
constexpr WindowHandle kOwnWindow = 700;
// A window of a client whose process the desktop cannot tell.
constexpr WindowHandle kStranger = 800;
constexpr platform::ProcessId kVerdictEditorProcess = 2000;
constexpr platform::ProcessId kVerdictLauncherProcess = 3000;

const ScreenPoint kOnEditor{10, 10};
const ScreenPoint kOnLauncherTool{950, 50};
const ScreenPoint kOnOwnWindow{1150, 50};
const ScreenPoint kOnStranger{50, 750};

// An entry as the test compares it: what the routing reads, without the stamp.
struct Verdict {
    WindowHandle window;
    platform::ProcessId process;
    platform::ThreadId thread;
    HitVerdict verdict;
    bool operator==(const Verdict&) const = default;
};

void PrintTo(const Verdict& v, std::ostream* out) {
    *out << v.window << "/" << v.process << "/" << v.thread << " " << int(v.verdict);
}

const Verdict kEditorOutside{kVerdictEditor, kVerdictEditorProcess, 20, HitVerdict::Outside};
const Verdict kLauncherInside{kVerdictLauncherTool, kVerdictLauncherProcess, 30,
                              HitVerdict::Inside};
const Verdict kOwnInside{kOwnWindow, platform::SimDesktop::kOwnProcessId, 40, HitVerdict::Inside};

// An editor of another application, a tool window of the outside launcher and a window of this
// process on the simulated desktop, with a clock the test owns.
class HitVerdictRefreshTest : public ::testing::Test {
public:
    HitVerdictRefreshTest() {
        desktop().add_window(SimWindow{.handle = kVerdictEditor,
                                       .rect = {0, 0, 800, 600},
                                       .process_id = kVerdictEditorProcess,
                                       .thread_id = 20});
        desktop().add_window(SimWindow{.handle = kVerdictLauncherTool,
                                       .rect = {900, 0, 1000, 100},
                                       .process_id = kVerdictLauncherProcess,
                                       .thread_id = 30});
        desktop().add_window(SimWindow{.handle = kOwnWindow,
                                       .rect = {1100, 0, 1200, 100},
                                       .process_id = platform::SimDesktop::kOwnProcessId,
                                       .thread_id = 40});
        desktop().add_window(SimWindow{.handle = kStranger, .rect = {0, 700, 100, 800}});
        focus_.names = {{kVerdictEditorProcess, "editor"},
                        {kVerdictLauncherProcess, "Ulvoran.exe"}};
        focus_.no_activation = {kVerdictLauncherTool};
        desktop().set_foreground(kVerdictEditor);
        desktop().set_cursor_position(kOnEditor);
        clock_->sleep_for(10s);  // a clock well past its start
    }

    platform::SimDesktop& desktop() { return fixture_.desktop; }
    HostCore& host() { return fixture_.host; }

    void refresh() { refresh_hit_verdicts(host(), focus_, clock_); }

    std::vector<HitVerdictCacheEntry> cache() {
        return host().state->lock()->input_routing.hit_verdict_cache;
    }
    std::vector<Verdict> verdicts() {
        std::vector<Verdict> out;
        for (const HitVerdictCacheEntry& entry : cache()) {
            out.push_back({entry.window, entry.process_id, entry.thread_id, entry.verdict});
        }
        return out;
    }

    // A foreground change as the hook thread reports it.
    void foreground_changes() { host().foreground->handle_foreground_event(kVerdictEditor, true); }

    test::InputTestHost fixture_;
    test::FakeFocusDesktop focus_;
    std::shared_ptr<test::ManualInputClock> clock_ = std::make_shared<test::ManualInputClock>();
};

TEST_F(HitVerdictRefreshTest, StoresTheForegroundWindowThenTheWindowUnderThePointer) {
    struct Case {
        const char* name;
        WindowHandle foreground;
        std::optional<ScreenPoint> pointer;
        std::vector<Verdict> stored;
    };
    const std::vector<Case> cases = {
        {"pointer over the foreground window",
         kVerdictEditor,
         kOnEditor,
         {kEditorOutside, kEditorOutside}},
        {"launcher tool in front, pointer on the editor",
         kVerdictLauncherTool,
         kOnEditor,
         {kLauncherInside, kEditorOutside}},
        {"pointer on a window of this process",
         kVerdictEditor,
         kOnOwnWindow,
         {kEditorOutside, kOwnInside}},
        {"pointer position unknown", kVerdictEditor, std::nullopt, {kEditorOutside}},
        {"no foreground window", 0, kOnLauncherTool, {kLauncherInside}},
    };
    for (const Case& c : cases) {
        host().state->lock()->input_routing.hit_verdict_cache.clear();
        desktop().set_foreground(c.foreground);
        desktop().set_cursor_position(c.pointer);
        foreground_changes();
        refresh();
        EXPECT_EQ(verdicts(), c.stored) << c.name;
        for (const HitVerdictCacheEntry& entry : cache()) {
            EXPECT_EQ(entry.stamp, clock_->now()) << c.name;
            EXPECT_EQ(entry.foreground_generation, host().foreground->foreground_generation())
                << c.name;
        }
    }
}

TEST_F(HitVerdictRefreshTest, EntriesYoungerThan250MsAreKept) {
    refresh();
    const auto first_stamp = clock_->now();
    ASSERT_EQ(cache().size(), 2U);

    clock_->sleep_for(249ms);
    focus_.queries = 0;
    refresh();
    EXPECT_EQ(focus_.queries, 0) << "a covered pass asks no process anything";
    EXPECT_EQ(cache().at(0).stamp, first_stamp);

    clock_->sleep_for(1ms);
    refresh();
    EXPECT_GT(focus_.queries, 0);
    EXPECT_EQ(cache().at(0).stamp, clock_->now());
    EXPECT_EQ(verdicts(), (std::vector{kEditorOutside, kEditorOutside}));

    // A foreground change makes fresh entries stale at once.
    foreground_changes();
    refresh();
    EXPECT_EQ(cache().at(0).foreground_generation, host().foreground->foreground_generation());
}

// A verdict the window's process alone decides (this process, or one that is not the launcher)
// holds while the window keeps its process and thread, however late the next refresh comes; a
// launcher window's, which its title and activation hint decide, lasts its 500 ms only. A
// process the desktop cannot name is no launcher's either.
TEST_F(HitVerdictRefreshTest, VerdictsTheProcessAloneDecidesOutliveALateRefresh) {
    struct Case {
        const char* name;
        WindowHandle window;
        ScreenPoint pointer;
        bool name_known;
        bool lasting;
    };
    for (const Case& c : {
             Case{"another application", kVerdictEditor, kOnEditor, true, true},
             Case{"this process", kOwnWindow, kOnOwnWindow, true, true},
             Case{"the launcher's tool", kVerdictLauncherTool, kOnLauncherTool, true, false},
             Case{"an unnamed process", kVerdictEditor, kOnEditor, false, true},
         }) {
        SCOPED_TRACE(c.name);
        host().state->lock()->input_routing.hit_verdict_cache.clear();
        if (c.name_known) {
            focus_.names[kVerdictEditorProcess] = "editor";
        } else {
            focus_.names.erase(kVerdictEditorProcess);
        }
        desktop().set_foreground(c.window);
        desktop().set_cursor_position(c.pointer);
        foreground_changes();
        refresh();
        ASSERT_FALSE(cache().empty());
        EXPECT_EQ(cache().front().window, c.window);
        EXPECT_EQ(cache().front().lasting, c.lasting);
        if (c.window == kOwnWindow) {
            continue;  // inside any surface of this process without the cache
        }
        // As the key routing reads it, against a window of this process.
        const std::uint64_t generation = host().foreground->foreground_generation();
        const HostWindowQuery query = host_window_query(host());
        const auto verdict_after = [&](std::chrono::milliseconds late) {
            return surface_hit_verdict(cache(), query, kOwnWindow, c.window, generation,
                                       clock_->now() + late);
        };
        const HitVerdict fresh = verdict_after(0ms);
        EXPECT_NE(fresh, HitVerdict::Unknown);
        EXPECT_EQ(verdict_after(kHitVerdictCacheLifetime), fresh);
        EXPECT_EQ(verdict_after(10 * kHitVerdictCacheLifetime),
                  c.lasting ? fresh : HitVerdict::Unknown);
        EXPECT_EQ(surface_hit_verdict(cache(), query, kOwnWindow, c.window, generation + 1,
                                      clock_->now() + 10 * kHitVerdictCacheLifetime),
                  HitVerdict::Unknown)
            << "another foreground generation";
    }
}

TEST_F(HitVerdictRefreshTest, AnUncoveredCandidateRebuildsBoth) {
    refresh();
    desktop().set_cursor_position(kOnLauncherTool);
    clock_->sleep_for(10ms);
    refresh();
    EXPECT_EQ(verdicts(), (std::vector{kEditorOutside, kLauncherInside}));
    EXPECT_EQ(cache().at(0).stamp, clock_->now());
}

TEST_F(HitVerdictRefreshTest, NothingIsStoredWhenThePassCannotBeTrusted) {
    struct Case {
        const char* name;
        std::function<void(HitVerdictRefreshTest&)> while_querying;
    };
    std::optional<test::LockHeldElsewhere> held;
    const std::vector<Case> cases = {
        {"the foreground changed", [](HitVerdictRefreshTest& t) { t.foreground_changes(); }},
        {"the verdicts took 501 ms", [](HitVerdictRefreshTest& t) { t.clock_->sleep_for(501ms); }},
        {"the host lock is busy at the store",
         [&](HitVerdictRefreshTest& t) {
             if (!held) {
                 held.emplace([&t](const std::function<void()>& wait) {
                     auto state = t.host().state->lock();
                     wait();
                 });
             }
         }},
    };
    const HitVerdictCacheEntry old{.stamp = clock_->now() - 1s,
                                   .window = kVerdictLauncherTool,
                                   .process_id = kVerdictLauncherProcess,
                                   .thread_id = 30,
                                   .verdict = HitVerdict::Inside};
    for (const Case& c : cases) {
        host().state->lock()->input_routing.hit_verdict_cache = {old};
        HitVerdictRefreshTest& t = *this;
        focus_.on_query = [&] { c.while_querying(t); };
        refresh();
        held.reset();
        EXPECT_EQ(verdicts(), (std::vector{Verdict{kVerdictLauncherTool, kVerdictLauncherProcess,
                                                   30, HitVerdict::Inside}}))
            << c.name;
    }
}

TEST_F(HitVerdictRefreshTest, ABusyHostLockAtTheStartRefreshesNothing) {
    {
        test::LockHeldElsewhere held([&](const std::function<void()>& wait) {
            auto state = host().state->lock();
            wait();
        });
        refresh();
        EXPECT_EQ(focus_.queries, 0);
    }
    EXPECT_TRUE(cache().empty());
}

TEST_F(HitVerdictRefreshTest, AWindowThatChangedItsThreadMeanwhileIsLeftOut) {
    desktop().set_cursor_position(kOnOwnWindow);
    focus_.on_query = [&] {
        desktop().add_window(SimWindow{.handle = kVerdictEditor,
                                       .rect = {0, 0, 800, 600},
                                       .process_id = kVerdictEditorProcess,
                                       .thread_id = 21});
    };
    refresh();
    EXPECT_EQ(verdicts(), std::vector{kOwnInside});
}

TEST_F(HitVerdictRefreshTest, HeadlessRefreshesNothing) {
    host().process_mode->set_headless();
    refresh();
    EXPECT_TRUE(cache().empty());
    EXPECT_EQ(focus_.queries, 0);
}

// A press that comes before its window's verdict was prepared (the pointer got there just
// before it) waits for the refresh, which works that window out and settles the press as the
// routing would have: a press on another application dismisses the panel, one on a launcher tool
// keeps it, and one on a window whose process is not known dismisses it (no later refresh would
// know more); a press from before the panel was shown again, or on a pinned panel, hides nothing.
TEST_F(HitVerdictRefreshTest, APanelPressWaitingForItsVerdictIsSettledByTheRefresh) {
    struct Case {
        const char* name;
        ScreenPoint press;
        std::function<void(HitVerdictRefreshTest&)> before_refresh;
        bool shown_after;
        bool fake_focus_after;
        std::size_t hide_requests;
    };
    const auto nothing = [](HitVerdictRefreshTest&) {};
    const std::vector<Case> cases = {
        {"another application", kOnEditor, nothing, false, false, 1},
        {"another application, the pointer gone on", kOnEditor,
         [](HitVerdictRefreshTest& t) { t.desktop().set_cursor_position(kOnOwnWindow); }, false,
         false, 1},
        {"a launcher tool", kOnLauncherTool, nothing, true, true, 0},
        {"a window whose process is not known", kOnStranger, nothing, false, false, 1},
        {"shown again since", kOnEditor,
         [](HitVerdictRefreshTest& t) { ++t.host().panel->lock()->presentation_generation; }, true,
         true, 0},
        {"pinned", kOnEditor,
         [](HitVerdictRefreshTest& t) { t.host().panel->lock()->pinned = true; }, true, false, 0},
    };
    std::size_t hide_requests = 0;
    fixture_.fakes.surfaces->on_push_surface_request = [&](HostState&, std::uint8_t kind, Json,
                                                           bool) {
        hide_requests += kind == kHidePanelRequest ? 1 : 0;
    };
    for (const Case& c : cases) {
        hide_requests = 0;
        clock_->sleep_for(1s);
        {
            auto state = host().state->lock();
            state->panel_window = kOwnWindow;
            InputRoutingState& routing = state->input_routing;
            {
                const auto panel = host().panel->lock();
                panel->window_visible = true;
                panel->shown_without_focus = true;
                panel->fake_focus = true;
                panel->pinned = false;
            }
            routing.hit_verdict_cache.clear();
        }
        desktop().set_cursor_position(c.press);
        {
            auto state = host().state->lock();
            route_panel_pointer_event(hide_policy_handles(host()), *state, c.press.x, c.press.y);
            const auto panel = host().panel->lock();
            EXPECT_TRUE(panel->window_visible) << c.name;
            EXPECT_TRUE(panel->fake_focus) << c.name;
            EXPECT_TRUE(panel->pending_press.has_value()) << c.name;
        }
        c.before_refresh(*this);
        refresh();
        const PanelState after = *host().panel->lock();
        EXPECT_EQ(after.window_visible, c.shown_after) << c.name;
        EXPECT_EQ(after.fake_focus, c.fake_focus_after) << c.name;
        EXPECT_EQ(hide_requests, c.hide_requests) << c.name;
        EXPECT_FALSE(after.pending_press.has_value()) << c.name;
    }
}

// A press on another application wakes the running tick, which settles it at once: the panel
// goes without a pointer move.
TEST_F(HitVerdictRefreshTest, TheTickSettlesAPanelPressAsSoonAsItComes) {
    {
        auto state = host().state->lock();
        state->panel_window = kOwnWindow;
        const auto panel = host().panel->lock();
        panel->window_visible = true;
        panel->shown_without_focus = true;
        panel->fake_focus = true;
    }
    QuickPasteTicker ticker(host(), false, std::make_shared<test::FakeFocusDesktop>(focus_));
    ASSERT_TRUE(test::poll_until([&] { return ticker.waiting_for_verdicts(); }));
    {
        auto state = host().state->lock();
        state->input_routing.hit_verdict_cache.clear();
        route_panel_pointer_event(hide_policy_handles(host()), *state, kOnEditor.x, kOnEditor.y);
        const auto panel = host().panel->lock();
        ASSERT_TRUE(panel->pending_press.has_value());
        ASSERT_TRUE(panel->window_visible);
    }
    EXPECT_TRUE(test::poll_until([&] { return !host().panel->lock()->window_visible; }));
}

// The history window's press that came before its window's verdict waits for the refresh too,
// which settles it as the routing would have: a left press on another application, or on a
// window whose process is not known, puts the window away; one on a launcher tool keeps it and
// its keyboard; a right press outside, a press from before the window was shown again, or one on
// a pinned window hides nothing.
TEST_F(HitVerdictRefreshTest, AHistoryWindowPressWaitingForItsVerdictIsSettledByTheRefresh) {
    struct Case {
        const char* name;
        ScreenPoint press;
        bool left;
        std::function<void(HitVerdictRefreshTest&)> before_refresh;
        bool shown_after;
        bool fake_focus_after;
    };
    const auto nothing = [](HitVerdictRefreshTest&) {};
    const std::vector<Case> cases = {
        {"another application", kOnEditor, true, nothing, false, false},
        {"another application, the pointer gone on", kOnEditor, true,
         [](HitVerdictRefreshTest& t) { t.desktop().set_cursor_position(kOnOwnWindow); }, false,
         false},
        {"a launcher tool", kOnLauncherTool, true, nothing, true, true},
        {"a window whose process is not known", kOnStranger, true, nothing, false, false},
        {"a right press on another application", kOnEditor, false, nothing, true, true},
        {"shown again since", kOnEditor, true,
         [](HitVerdictRefreshTest& t) { t.host().state->lock()->clipboard_show_token[0] ^= 1; },
         true, true},
        {"pinned", kOnEditor, true,
         [](HitVerdictRefreshTest& t) {
             t.host().state->lock()->input_routing.clipboard_pinned = true;
         },
         true, false},
    };
    std::size_t hide_requests = 0;
    fixture_.fakes.surfaces->on_push_surface_request = [&](HostState&, std::uint8_t kind, Json,
                                                           bool) {
        hide_requests += kind == kHideClipboardRequest ? 1 : 0;
    };
    for (const Case& c : cases) {
        hide_requests = 0;
        clock_->sleep_for(1s);
        {
            auto state = host().state->lock();
            state->history_window = kOwnWindow;
            InputRoutingState& routing = state->input_routing;
            routing.history_window_visible = true;
            routing.clipboard_no_focus_session = true;
            routing.clipboard_shown_without_focus = true;
            routing.fake_focus = true;
            routing.clipboard_pinned = false;
            routing.hit_verdict_cache.clear();
        }
        desktop().set_cursor_position(c.press);
        {
            auto state = host().state->lock();
            raise_outside_click_trigger(hide_policy_handles(host()), *state, c.press.x, c.press.y,
                                        c.left);
            const InputRoutingState& routing = state->input_routing;
            EXPECT_TRUE(routing.history_window_visible) << c.name;
            EXPECT_TRUE(routing.fake_focus) << c.name;
            EXPECT_TRUE(routing.pending_clipboard_press.has_value()) << c.name;
        }
        c.before_refresh(*this);
        refresh();
        const InputRoutingState after = host().state->lock()->input_routing;
        EXPECT_EQ(after.history_window_visible, c.shown_after) << c.name;
        EXPECT_EQ(after.fake_focus, c.fake_focus_after) << c.name;
        EXPECT_EQ(hide_requests, c.shown_after ? 0U : 1U) << c.name;
        EXPECT_FALSE(after.pending_clipboard_press.has_value()) << c.name;
    }
}

// A pass that cannot keep its verdicts (the foreground changed while it worked them out, they
// took over 500 ms, or the host lock was busy when it came to store them) still leaves no press
// on another application waiting: the window it was shown over goes by the next pass at the
// latest, though a busy machine may make every pass as slow. The cache keeps only verdicts it
// can trust.
TEST_F(HitVerdictRefreshTest, APressWaitingForAPassThatGaveUpIsSettledByTheNextOne) {
    struct Case {
        const char* name;
        std::function<void(HitVerdictRefreshTest&)> while_querying;
        bool every_pass;
    };
    std::optional<test::LockHeldElsewhere> held;
    const std::vector<Case> cases = {
        {"the foreground changes while each pass works",
         [](HitVerdictRefreshTest& t) { t.foreground_changes(); }, true},
        {"each pass takes 501 ms", [](HitVerdictRefreshTest& t) { t.clock_->sleep_for(501ms); },
         true},
        {"the host lock is busy at the first pass's store",
         [&](HitVerdictRefreshTest& t) {
             if (!held) {
                 held.emplace([&t](const std::function<void()>& wait) {
                     auto state = t.host().state->lock();
                     wait();
                 });
             }
         },
         false},
    };
    enum class Surface { History, Panel };
    std::map<std::uint8_t, std::size_t> hide_requests;
    fixture_.fakes.surfaces->on_push_surface_request = [&](HostState&, std::uint8_t kind, Json,
                                                           bool) { ++hide_requests[kind]; };
    const HitVerdictCacheEntry old{.window = kVerdictLauncherTool,
                                   .process_id = kVerdictLauncherProcess,
                                   .thread_id = 30,
                                   .verdict = HitVerdict::Inside};
    for (const Case& c : cases) {
        for (const Surface surface : {Surface::History, Surface::Panel}) {
            SCOPED_TRACE(std::string(c.name) +
                         (surface == Surface::History ? ", history window" : ", panel"));
            hide_requests.clear();
            clock_->sleep_for(1s);
            desktop().set_cursor_position(kOnEditor);
            {
                auto state = host().state->lock();
                InputRoutingState& routing = state->input_routing;
                HitVerdictCacheEntry stale = old;
                stale.stamp = clock_->now() - 1s;
                routing.hit_verdict_cache = {stale};
                if (surface == Surface::History) {
                    state->history_window = kOwnWindow;
                    routing.history_window_visible = true;
                    routing.clipboard_no_focus_session = true;
                    routing.clipboard_shown_without_focus = true;
                    routing.fake_focus = true;
                    raise_outside_click_trigger(hide_policy_handles(host()), *state, kOnEditor.x,
                                                kOnEditor.y, true);
                    ASSERT_TRUE(routing.pending_clipboard_press.has_value());
                } else {
                    state->panel_window = kOwnWindow;
                    {
                        const auto panel = host().panel->lock();
                        panel->window_visible = true;
                        panel->shown_without_focus = true;
                        panel->fake_focus = true;
                    }
                    route_panel_pointer_event(hide_policy_handles(host()), *state, kOnEditor.x,
                                              kOnEditor.y);
                    ASSERT_TRUE(host().panel->lock()->pending_press.has_value());
                }
            }
            HitVerdictRefreshTest& t = *this;
            focus_.on_query = [&] { c.while_querying(t); };
            refresh();
            held.reset();
            if (!c.every_pass) {
                focus_.on_query = nullptr;
            }
            refresh();
            focus_.on_query = nullptr;

            if (surface == Surface::History) {
                const InputRoutingState after = host().state->lock()->input_routing;
                EXPECT_FALSE(after.pending_clipboard_press.has_value());
                EXPECT_FALSE(after.history_window_visible);
                EXPECT_EQ(hide_requests[kHideClipboardRequest], 1U);
                host().state->lock()->input_routing.history_window_visible = false;
            } else {
                const PanelState after = *host().panel->lock();
                EXPECT_FALSE(after.pending_press.has_value());
                EXPECT_FALSE(after.window_visible);
                EXPECT_EQ(hide_requests[kHidePanelRequest], 1U);
            }
            if (c.every_pass) {
                EXPECT_EQ(verdicts(), (std::vector{Verdict{kVerdictLauncherTool,
                                                           kVerdictLauncherProcess, 30,
                                                           HitVerdict::Inside}}))
                    << "verdicts that could not be trusted were kept";
            } else {
                EXPECT_EQ(verdicts(), (std::vector{kEditorOutside, kEditorOutside}));
            }
        }
    }
}

// A press on another application wakes the running tick, which settles it at once: the history
// window goes without a pointer move.
TEST_F(HitVerdictRefreshTest, TheTickSettlesAHistoryWindowPressAsSoonAsItComes) {
    {
        auto state = host().state->lock();
        state->history_window = kOwnWindow;
        InputRoutingState& routing = state->input_routing;
        routing.history_window_visible = true;
        routing.clipboard_no_focus_session = true;
        routing.clipboard_shown_without_focus = true;
        routing.fake_focus = true;
    }
    QuickPasteTicker ticker(host(), false, std::make_shared<test::FakeFocusDesktop>(focus_));
    ASSERT_TRUE(test::poll_until([&] { return ticker.waiting_for_verdicts(); }));
    {
        auto state = host().state->lock();
        state->input_routing.hit_verdict_cache.clear();
        raise_outside_click_trigger(hide_policy_handles(host()), *state, kOnEditor.x, kOnEditor.y,
                                    true);
        ASSERT_TRUE(state->input_routing.pending_clipboard_press.has_value());
        ASSERT_TRUE(state->input_routing.history_window_visible);
    }
    EXPECT_TRUE(test::poll_until(
        [&] { return !host().state->lock()->input_routing.history_window_visible; }));
}

// A shown history window with nothing else in hand: the tick keeps the verdicts without looking
// every interval. It waits for them to come due, and a move of the pointer (the window under it
// may be another) ends that wait at once. A move that falls between two waits is only seen by
// the pass after it, so the pointer moves again until one ends a wait.
TEST_F(HitVerdictRefreshTest, TheTickOfAShownWindowWaitsForTheVerdictsToComeDueOrThePointer) {
    host().state->lock()->input_routing.history_window_visible = true;
    ASSERT_EQ(quick_paste_tick_work(host()), QuickPasteTickWork::Verdicts);
    QuickPasteTicker ticker(host(), false, std::make_shared<test::FakeFocusDesktop>(focus_));
    ASSERT_TRUE(test::poll_until([&] { return ticker.waiting_for_verdicts(); }));
    EXPECT_EQ(verdicts(), (std::vector{kEditorOutside, kEditorOutside}));

    bool on_tool = false;
    ASSERT_TRUE(test::poll_until([&] {
        on_tool = !on_tool;
        desktop().set_cursor_position(on_tool ? kOnLauncherTool : kOnOwnWindow);
        return ticker.pointer_wakes() > 0;
    }));
    desktop().set_cursor_position(kOnLauncherTool);
    EXPECT_TRUE(test::poll_until([&] {
        return verdicts() == std::vector{kEditorOutside, kLauncherInside};
    }));

    // Hidden, with nothing queued, it waits for a wake alone.
    host().state->lock()->input_routing.history_window_visible = false;
    desktop().set_cursor_position(kOnEditor);
    EXPECT_TRUE(test::poll_until([&] { return ticker.waiting_for_signal(); }));
}

// Verdicts that last are worked out again only at a change: with no launcher window kept the
// refresh has no time of its own, with one it comes when that entry is 250 ms old; a pass
// that could not keep them says so.
TEST_F(HitVerdictRefreshTest, OnlyALauncherVerdictComesDueAgain) {
    EXPECT_TRUE(refresh_hit_verdicts(host(), focus_, clock_));
    ASSERT_EQ(verdicts(), (std::vector{kEditorOutside, kEditorOutside}));
    EXPECT_EQ(next_hit_verdict_refresh(host()), std::nullopt);

    desktop().set_cursor_position(kOnLauncherTool);
    clock_->sleep_for(1s);
    EXPECT_TRUE(refresh_hit_verdicts(host(), focus_, clock_));
    ASSERT_EQ(verdicts(), (std::vector{kEditorOutside, kLauncherInside}));
    EXPECT_EQ(next_hit_verdict_refresh(host()), clock_->now() + kHitVerdictRefreshAge);

    foreground_changes();
    const test::LockHeldElsewhere held([&](const std::function<void()>& wait) {
        const auto state = host().state->lock();
        wait();
    });
    EXPECT_FALSE(refresh_hit_verdicts(host(), focus_, clock_))
        << "a busy host lock leaves the verdicts to a later pass";
}

// A shown window's tick keeps verdicts that last without a clock: it waits for a change. The
// foreground's change, as the hooks report it, ends that wait and the tick works out the
// window now in front.
TEST_F(HitVerdictRefreshTest, TheTickWorksOutTheNewForegroundOfAShownWindow) {
    *fixture_.hooks->host_slot().lock() = host();
    host().state->lock()->input_routing.history_window_visible = true;
    QuickPasteTicker ticker(host(), false, std::make_shared<test::FakeFocusDesktop>(focus_));
    ASSERT_TRUE(test::poll_until([&] { return ticker.waiting_for_verdicts(); }));
    ASSERT_EQ(verdicts(), (std::vector{kEditorOutside, kEditorOutside}));
    ASSERT_EQ(next_hit_verdict_refresh(host()), std::nullopt);

    desktop().set_foreground(kVerdictLauncherTool);
    host().foreground->handle_foreground_event(kVerdictLauncherTool, true);
    on_foreground_changed(*fixture_.hooks, kVerdictLauncherTool);
    EXPECT_TRUE(test::poll_until([&] {
        return verdicts() == std::vector{kLauncherInside, kEditorOutside} &&
               cache().front().foreground_generation ==
                   host().foreground->foreground_generation();
    }));
}

}  // namespace
}  // namespace qm

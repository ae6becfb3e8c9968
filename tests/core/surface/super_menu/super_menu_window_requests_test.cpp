// The super-menu window's requests: keys, hub navigation, invocations and value commits, with a
// window played by a fake that records what it was asked and keeps the spawned tasks so that
// the test decides when each one runs.

#include "core/menu/service/window_actions/super_menu_window_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_core.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/keyboard_hooks/menu_keyboard_hooks.h"
#include "core/menu/service/menu_keyboard_session.h"
#include "core/menu/service/window_actions/host_super_menu_requests.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/core/surface/super_menu/super_menu_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

class HeldTask final : public SuperMenuTask {
public:
    HeldTask(SuperMenuTaskWork body, SuperMenuTaskDone completion)
        : work(std::move(body)), done(std::move(completion)) {}
    SuperMenuTaskWork work;
    SuperMenuTaskDone done;
};

class FakeWindow final : public SuperMenuWindow {
public:
    // `host`: the host whose visible session the window checks and whose keyboard it keeps.
    explicit FakeWindow(HostCore shown_on) : host(std::move(shown_on)) {}

    SuperMenuWindowState& state() override { return state_; }
    MenuKeyMode current_menu_key_mode() const override { return mode; }
    bool is_super_menu_session_current(std::string_view session_id,
                                       std::uint32_t generation) const override {
        const SuperMenuAccess menu_state = host.services->super_menu->lock();
        return menu_state->super_menu_open && menu_state->super_menu_session_id == session_id &&
               static_cast<std::uint32_t>(menu_state->super_menu.generation) == generation;
    }
    std::optional<Json> find_window_menu_node(std::string_view node_id) const override {
        for (const Json& node : nodes) {
            if (node["id"] == node_id) {
                return node;
            }
        }
        return std::nullopt;
    }
    bool apply_menu_node_value(const Json& node, double value) override {
        applied.push_back(value);
        return set_node_value_locally(HostSuperMenuRequests(host), *this, node, value);
    }
    void move_super_menu_selection(int step) override { moves.push_back(step); }
    std::vector<Json> collect_window_hub_items() const override { return nodes; }
    Json build_clipboard_hub_request(const Json& row) const override {
        return Json{{"id", row["id"]}};
    }
    SuperMenuTaskWork clipboard_hub_action_work(MenuSession,
                                                std::optional<MenuSession> paste_target,
                                                std::string action, Json) override {
        hub_actions.emplace_back(action, paste_target.has_value());
        return [this, action]() -> Expected<Json, std::string> {
            if (hub_outcome) {
                return hub_outcome(action);
            }
            return Json{{"ran", action}};
        };
    }
    void reset_super_menu_state() override {
        ++resets;
        state_.session.reset();
    }
    void refresh() override { ++refreshes; }
    std::shared_ptr<SuperMenuTask> spawn_ui_task(SuperMenuTaskWork work,
                                                 SuperMenuTaskDone done) override {
        auto task = std::make_shared<HeldTask>(std::move(work), std::move(done));
        tasks.push_back(task);
        return task;
    }
    void show_menu_task_reply(SuperMenuTaskKind, std::string_view node_id,
                              const Json& reply) override {
        replies.emplace_back(std::string(node_id), reply);
    }

    // Runs the oldest task not yet run, with its completion.
    void run_next_task() {
        ASSERT_LT(ran, tasks.size());
        auto task = tasks[ran++].lock();
        ASSERT_TRUE(task);
        auto outcome = task->work();
        task->done(std::move(outcome));
    }

    // Ends the oldest task not yet run with `outcome` instead of its work's.
    void finish_next_task(Expected<Json, std::string> outcome) {
        ASSERT_LT(ran, tasks.size());
        auto task = tasks[ran++].lock();
        ASSERT_TRUE(task);
        task->done(std::move(outcome));
    }

    MenuKeyMode mode;
    std::vector<Json> nodes;
    std::vector<double> applied;
    std::vector<int> moves;
    HostCore host;
    int resets = 0;
    int refreshes = 0;
    std::vector<std::weak_ptr<HeldTask>> tasks;
    std::size_t ran = 0;
    std::vector<std::pair<std::string, Json>> replies;
    // The hub actions asked for (with whether a paste target came along), and what their work
    // answers (else {"ran": action}).
    std::vector<std::pair<std::string, bool>> hub_actions;
    std::function<Expected<Json, std::string>(const std::string&)> hub_outcome;

private:
    SuperMenuWindowState state_;
};

Json value_node(double current) {
    return Json{{"id", "op"},
                {"kind", "Value"},
                {"value", {{"current", current}, {"min", 0}, {"max", 10}, {"step", 3}}}};
}

class SuperMenuWindowRequests : public ::testing::Test {
protected:
    SuperMenuWindowRequests() {
        window.state().session = SuperMenuSessionRef{"s1", test::kMenuGeneration};
        window.state().window_handle = test::kMenuWindow;
    }

    void press(std::string_view name, bool repeat = false) {
        EXPECT_TRUE(
            handle_super_menu_key(HostSuperMenuRequests(t.host), window, name, true, repeat))
            << name;
    }

    test::SuperMenuTestHost t;
    FakeWindow window{t.host};
};

TEST_F(SuperMenuWindowRequests, HeldValueKeyAppliesEachRepeatAndCommitsOnce) {
    MenuNodeFields node;
    node.role = "window-opacity";
    node.value = 9.0;
    t.sessions->set_node("s1", "op", node);
    window.nodes = {value_node(9)};
    window.state().focused_value_node = "op";

    // At 9 with step 3 and max 10, Right snaps back to 9; Home goes to 0 and Right then to 3.
    press("ArrowRight");
    press("ArrowRight", true);
    press("Home");
    press("right", true);
    EXPECT_EQ(window.applied, (std::vector<double>{9, 9, 0, 3}));
    EXPECT_TRUE(window.tasks.empty());

    // The release of the held key commits the newest value once.
    EXPECT_TRUE(
        handle_super_menu_key(HostSuperMenuRequests(t.host), window, "right", false, false));
    ASSERT_EQ(window.tasks.size(), 1u);

    // While that update runs another commit sends nothing; the newest value stays pending.
    press("End");
    EXPECT_TRUE(handle_super_menu_key(HostSuperMenuRequests(t.host), window, "End", false, false));
    EXPECT_EQ(window.tasks.size(), 1u);
    EXPECT_TRUE(window.state().node_values["op"].send_pending);
    EXPECT_EQ(window.state().node_values["op"].pending.value, 9.0);

    // The running update ends; the pending value goes next.
    window.run_next_task();
    ASSERT_EQ(window.tasks.size(), 2u);
    window.run_next_task();
    ASSERT_EQ(window.replies.size(), 2u);
    EXPECT_EQ(window.replies.back().second["refresh"], "Node");
    EXPECT_FALSE(window.state().message);
}

// ----- The value pipeline: one update per node in flight, the newest value after it, and only
// outcomes that still belong to what the window shows.

Json slider_node(double current, double max = 100, double step = 1) {
    return Json{{"id", "op"},
                {"kind", "Value"},
                {"value", {{"current", current}, {"min", 0}, {"max", max}, {"step", step}}}};
}

Json patched_reply(double current, double max = 100, double step = 1) {
    return Json{{"closeMenu", false}, {"patchedItem", slider_node(current, max, step)}};
}

class SuperMenuValuePipeline : public SuperMenuWindowRequests {
protected:
    SuperMenuValuePipeline() {
        t.add_node("op", "window-opacity");
        window.nodes = {slider_node(50)};
    }

    void set(double value) {
        (void)set_node_value_locally(HostSuperMenuRequests(t.host), window, window.nodes[0], value);
    }
    void commit() { commit_node_value(HostSuperMenuRequests(t.host), window, window.nodes[0]); }
    MenuValueState& op() { return window.state().node_values.at("op"); }
    std::optional<double> in_flight() {
        return op().in_flight ? std::optional(op().in_flight->value) : std::nullopt;
    }
};

TEST_F(SuperMenuValuePipeline, DragSendsOnReleaseAndOnlyTheNewestValueAfterTheRunningUpdate) {
    set(60);
    set(70);
    EXPECT_TRUE(window.tasks.empty());
    EXPECT_TRUE(op().dragging);
    EXPECT_EQ(window.state().focused_value_node, "op");
    commit();
    ASSERT_EQ(window.tasks.size(), 1u);
    EXPECT_EQ(in_flight(), 70.0);
    EXPECT_FALSE(op().dragging);

    // A second drag crosses 80 and is released at 90 while 70 is on its way: nothing more goes.
    set(80);
    set(90);
    commit();
    EXPECT_EQ(window.tasks.size(), 1u);
    EXPECT_TRUE(op().send_pending);

    // 70 is confirmed; the track keeps drawing 90, which goes next (80 never does).
    window.state().message = "earlier";
    window.finish_next_task(patched_reply(70));
    EXPECT_EQ(op().confirmed_value, 70.0);
    EXPECT_EQ(op().display_value, 90.0);
    EXPECT_EQ(window.state().message, "earlier");
    ASSERT_EQ(window.tasks.size(), 2u);
    EXPECT_EQ(in_flight(), 90.0);
    EXPECT_FALSE(op().send_pending);

    // The last reply is shown: without a "message" the status line goes.
    window.finish_next_task(patched_reply(90));
    EXPECT_EQ(op().confirmed_value, 90.0);
    EXPECT_EQ(op().display_value, 90.0);
    EXPECT_FALSE(op().in_flight);
    EXPECT_FALSE(window.state().message);
    EXPECT_EQ(window.tasks.size(), 2u);
    // Both patched nodes reached the window.
    ASSERT_EQ(window.replies.size(), 2u);
    EXPECT_EQ(window.replies[1].second["patchedItem"]["value"]["current"], 90);
    EXPECT_EQ(window.state().value_update_tasks.count("op"), 0u);
}

TEST_F(SuperMenuValuePipeline, ReleaseAtTheConfirmedValueSendsNothing) {
    set(60);
    set(50);
    commit();
    EXPECT_TRUE(window.tasks.empty());
    EXPECT_FALSE(op().send_pending);
    EXPECT_FALSE(op().dragging);
}

TEST_F(SuperMenuValuePipeline, ReplyDuringADragMovesOnlyTheConfirmedValue) {
    set(60);
    commit();
    set(65);
    window.state().message = "earlier";
    window.finish_next_task(Json{{"patchedItem", slider_node(60)}, {"message", "set"}});
    EXPECT_EQ(op().confirmed_value, 60.0);
    EXPECT_EQ(op().display_value, 65.0);
    EXPECT_TRUE(op().dragging);
    EXPECT_EQ(window.state().message, "earlier");
    EXPECT_EQ(window.tasks.size(), 1u);
}

TEST_F(SuperMenuValuePipeline, PatchedValueIsClampedAndSnappedBeforeItIsShown) {
    struct Case {
        Json reply;
        double shown;
    };
    // Range 0 to 10 in steps of 3; the value sent is 6.
    const Case cases[] = {
        {patched_reply(12, 10, 3), 9},
        {patched_reply(-4, 10, 3), 0},
        {patched_reply(4.6, 10, 3), 6},
        // No patched node: the value sent is the confirmed one.
        {Json{{"closeMenu", false}}, 6},
        {Json{{"patchedItem", "not a node"}}, 6},
    };
    for (const Case& c : cases) {
        window.state().node_values.clear();
        window.nodes = {slider_node(0, 10, 3)};
        set(6);
        commit();
        window.finish_next_task(c.reply);
        EXPECT_EQ(op().confirmed_value, c.shown) << c.reply.dump();
        EXPECT_EQ(op().display_value, c.shown) << c.reply.dump();
    }
}

TEST_F(SuperMenuValuePipeline, FailureIsShownOnlyWhenTheValueWasNotChangedSince) {
    set(60);
    commit();
    window.finish_next_task(std::unexpected(std::string("Node not found")));
    EXPECT_EQ(window.state().message, "Node not found");
    EXPECT_FALSE(op().in_flight);
    EXPECT_EQ(op().display_value, 60.0);
    EXPECT_EQ(op().confirmed_value, 50.0);

    // Changed and committed again while the update runs: the failure is dropped and the newer
    // value still goes.
    window.state().message.reset();
    set(70);
    commit();
    set(80);
    commit();
    window.finish_next_task(std::unexpected(std::string("Node not found")));
    EXPECT_FALSE(window.state().message);
    ASSERT_EQ(window.tasks.size(), 3u);
    EXPECT_EQ(in_flight(), 80.0);
}

TEST_F(SuperMenuValuePipeline, OutcomesOfAnotherSessionAreDropped) {
    set(60);
    commit();
    // The host shows the menu under a new generation: the update's end changes nothing.
    t.show_menu("s1", test::kMenuGeneration + 1);
    window.finish_next_task(patched_reply(60));
    EXPECT_EQ(in_flight(), 60.0);
    EXPECT_EQ(op().confirmed_value, 50.0);
    EXPECT_TRUE(window.replies.empty());
    EXPECT_EQ(window.refreshes, 1);  // the commit's only

    // The host shows the update's session again, but the window moved on to another one.
    t.show_menu("s1", test::kMenuGeneration);
    window.state().node_values.clear();
    set(61);
    commit();
    ASSERT_EQ(window.tasks.size(), 2u);
    window.state().session = SuperMenuSessionRef{"s2", test::kMenuGeneration};
    window.finish_next_task(patched_reply(61));
    EXPECT_EQ(in_flight(), 61.0);
    EXPECT_EQ(op().confirmed_value, 50.0);
    EXPECT_TRUE(window.replies.empty());
}

TEST_F(SuperMenuValuePipeline, AnUpdateWhoseRequestEndedKeepsTheDrawnValueAndSendsNoMore) {
    set(60);
    commit();
    set(70);
    commit();
    // The menu service forgot the session: neither request is alive any more.
    EXPECT_TRUE(t.sessions->close_menu_session("s1"));
    window.finish_next_task(patched_reply(60));
    EXPECT_FALSE(op().in_flight);
    EXPECT_FALSE(op().send_pending);
    EXPECT_EQ(op().display_value, 70.0);
    EXPECT_EQ(op().confirmed_value, 50.0);
    EXPECT_EQ(window.tasks.size(), 1u);
    EXPECT_FALSE(window.state().message);
}

TEST_F(SuperMenuValuePipeline, SendingWithoutARecordedRequestSaysTheSessionEnded) {
    window.state().node_values.emplace("op", new_value_state(slider_node(50), 0));
    op().display_value = 60;
    op().send_pending = true;
    op().pending = MenuValueSend{1, 60};
    spawn_menu_item_update(HostSuperMenuRequests(t.host), window, "op");
    EXPECT_TRUE(window.tasks.empty());
    EXPECT_FALSE(op().in_flight);
    EXPECT_FALSE(op().send_pending);
    EXPECT_EQ(window.state().message, "Menu session has ended.");
}

TEST_F(SuperMenuValuePipeline, ACommitNeedsTheShownEnabledNodeAndACurrentSession) {
    set(60);
    window.nodes = {Json{{"id", "op"}, {"kind", "Value"}, {"isEnabled", false}}};
    commit();
    window.nodes = {};
    commit_node_value(HostSuperMenuRequests(t.host), window, slider_node(50));
    window.nodes = {slider_node(50)};
    t.hide_menu();
    commit();
    EXPECT_TRUE(window.tasks.empty());
    EXPECT_TRUE(op().dragging);
    EXPECT_TRUE(window.state().node_sessions.empty());
}

TEST_F(SuperMenuWindowRequests, NavigationByHub) {
    window.state().category = SuperMenuCategory::ClipboardHub;
    press("ArrowDown");
    press("up");
    EXPECT_FALSE(
        handle_super_menu_key(HostSuperMenuRequests(t.host), window, "ArrowLeft", true, false));
    window.state().category = SuperMenuCategory::WindowHub;
    press("right");
    EXPECT_FALSE(handle_super_menu_key(HostSuperMenuRequests(t.host), window, "down", true, false));
    EXPECT_FALSE(
        handle_super_menu_key(HostSuperMenuRequests(t.host), window, "right", false, false));
    EXPECT_EQ(window.moves, (std::vector<int>{1, -1, 1}));
    EXPECT_FALSE(handle_super_menu_key(HostSuperMenuRequests(t.host), window, "Tab", true, false));
}

TEST_F(SuperMenuWindowRequests, EnterInTheClipboardHubPastesOnceAndBusyIgnoresMore) {
    window.state().category = SuperMenuCategory::ClipboardHub;
    window.state().clipboard_hub_rows = {Json{{"id", "c1"}}, Json{{"id", "c2"}}};
    window.hub_outcome = [](const std::string&) -> Expected<Json, std::string> {
        return std::unexpected(std::string("Item not found."));
    };
    press("Enter");
    press("Enter", true);  // held down: still the menu's key, no second paste
    ASSERT_EQ(window.tasks.size(), 1u);
    EXPECT_TRUE(window.state().busy);
    EXPECT_EQ(window.hub_actions, (std::vector<std::pair<std::string, bool>>{{"paste", true}}));

    window.state().hub_selection = 1;
    press("Enter");
    run_clipboard_hub_action(HostSuperMenuRequests(t.host), window, "copy");
    EXPECT_EQ(window.tasks.size(), 1u);

    // The paste fails: busy clears, the message shows and the menu stays open.
    window.run_next_task();
    EXPECT_FALSE(window.state().busy);
    EXPECT_EQ(window.state().message, "Item not found.");
    EXPECT_EQ(window.resets, 0);
    EXPECT_TRUE(t.host.services->super_menu->lock()->super_menu_open);
}

// How a finished hub action is shown, by action and outcome, while the window still shows the
// session it started for.
TEST_F(SuperMenuWindowRequests, HubActionEndsByActionAndOutcome) {
    const test::ScopedProcessLanguage language(UiLanguageCode::English);
    struct Case {
        std::string action;
        bool fails;
        bool closes;
        std::optional<std::string> message;
        bool shown;  // told to the window (the delete's reload)
    };
    const Case cases[] = {
        {"paste", false, true, std::nullopt, false}, {"simulate", false, true, std::nullopt, false},
        {"open", false, true, std::nullopt, false},  {"copy", false, false, "Done", false},
        {"pin", false, false, "Done", false},        {"delete", false, false, std::nullopt, true},
        {"open", true, false, "boom", false},        {"Pin", true, false, "boom", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + (c.fails ? " failing" : ""));
        t.sessions->open_session("s1", {.source_window = test::kMenuEditor});
        t.show_menu("s1", test::kMenuGeneration);
        window.state() = SuperMenuWindowState{};
        window.state().session = SuperMenuSessionRef{"s1", test::kMenuGeneration};
        window.state().window_handle = test::kMenuWindow;
        window.state().category = SuperMenuCategory::ClipboardHub;
        window.state().clipboard_hub_rows = {Json{{"id", "c1"}}};
        window.resets = 0;
        window.replies.clear();
        window.hub_outcome = [&c](const std::string&) -> Expected<Json, std::string> {
            if (c.fails) {
                return std::unexpected(std::string("boom"));
            }
            return Json{{"ok", true}};
        };
        run_clipboard_hub_action(HostSuperMenuRequests(t.host), window, c.action);
        ASSERT_TRUE(window.state().busy);
        window.run_next_task();
        EXPECT_EQ(window.resets, c.closes ? 1 : 0);
        EXPECT_EQ(t.host.services->super_menu->lock()->super_menu_open, !c.closes);
        if (!c.closes) {
            EXPECT_FALSE(window.state().busy);
            EXPECT_FALSE(window.state().action_task);
            EXPECT_EQ(window.state().message, c.message);
        }
        EXPECT_EQ(window.replies.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(window.replies[0].first, "c1");
        }
    }
}

// An outcome whose menu service session went away meanwhile only clears busy: no message, no
// close; one for a session the host no longer shows is dropped altogether.
TEST_F(SuperMenuWindowRequests, HubActionOfAnEndedSessionIsNotShown) {
    window.state().category = SuperMenuCategory::ClipboardHub;
    window.state().clipboard_hub_rows = {Json{{"id", "c1"}}};
    run_clipboard_hub_action(HostSuperMenuRequests(t.host), window, "paste");
    ASSERT_EQ(window.tasks.size(), 1u);
    (void)t.sessions->close_menu_session("s1");
    window.run_next_task();
    EXPECT_FALSE(window.state().busy);
    EXPECT_FALSE(window.state().message);
    EXPECT_EQ(window.resets, 0);
    EXPECT_TRUE(t.host.services->super_menu->lock()->super_menu_open);

    test::SuperMenuTestHost other;
    FakeWindow stale{other.host};
    stale.state().session = SuperMenuSessionRef{"s1", test::kMenuGeneration};
    stale.state().window_handle = test::kMenuWindow;
    stale.state().clipboard_hub_rows = {Json{{"id", "c1"}}};
    run_clipboard_hub_action(HostSuperMenuRequests(other.host), stale, "copy");
    ASSERT_EQ(stale.tasks.size(), 1u);
    other.show_menu("s1", test::kMenuGeneration + 1);
    stale.run_next_task();
    EXPECT_TRUE(stale.state().busy);
    EXPECT_FALSE(stale.state().message);
}

TEST_F(SuperMenuWindowRequests, HubPasteNeedsAStrictTarget) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    window.state().category = SuperMenuCategory::ClipboardHub;
    window.state().clipboard_hub_rows = {Json{{"id", "c1"}}};
    t.bring_to_front(test::kMenuOtherApp);
    press("Enter");
    EXPECT_TRUE(window.tasks.empty());
    EXPECT_FALSE(window.state().busy);
    EXPECT_EQ(window.state().message, "粘贴目标已变化，已停止输入。");
}

TEST_F(SuperMenuWindowRequests, InvocationSkipsValueSeparatorDisabledAndStaleSessions) {
    t.add_node("n1", "window-copy", Json{{"text", "x"}});
    window.state().category = SuperMenuCategory::WindowHub;
    const Json nodes[] = {
        Json{{"id", "v"}, {"kind", "Value"}},
        Json{{"id", "s"}, {"kind", "Separator"}},
        Json{{"id", "d"}, {"kind", "Item"}, {"isEnabled", false}},
    };
    for (const Json& node : nodes) {
        invoke_super_menu_item(HostSuperMenuRequests(t.host), window, node);
    }
    EXPECT_TRUE(window.tasks.empty());

    window.nodes = {Json{{"id", "n1"}, {"kind", "Item"}}};
    window.state().focused_value_node = "v";
    // A focused value node keeps Enter away from the hub.
    EXPECT_FALSE(
        handle_super_menu_key(HostSuperMenuRequests(t.host), window, "Enter", true, false));
    window.state().focused_value_node.reset();
    press("Enter");
    ASSERT_EQ(window.tasks.size(), 1u);
    window.run_next_task();
    ASSERT_EQ(window.replies.size(), 1u);
    EXPECT_EQ(window.replies[0].first, "n1");
    EXPECT_EQ(window.replies[0].second["closeMenu"], true);

    // The menu was shown anew: the old session's invocations are dropped silently.
    t.show_menu("s1", test::kMenuGeneration + 1);
    press("Enter");
    EXPECT_EQ(window.tasks.size(), 1u);
    EXPECT_FALSE(window.state().message);
}

TEST_F(SuperMenuWindowRequests, EscapeEndsTheSessionOrOnlyResets) {
    press("Escape");
    EXPECT_EQ(window.resets, 1);
    EXPECT_FALSE(window.state().session);
    EXPECT_FALSE(t.host.services->super_menu->lock()->super_menu_open);

    // No session: only the window's state is reset.
    press("escape");
    EXPECT_EQ(window.resets, 2);
    EXPECT_FALSE(
        handle_super_menu_key(HostSuperMenuRequests(t.host), window, "Escape", false, false));
}

TEST_F(SuperMenuWindowRequests, KeyQueuedUnderTheOldModeIsDropped) {
    window.state().category = SuperMenuCategory::WindowHub;
    t.add_node("n1", "window-copy", Json{{"text", "x"}});
    window.nodes = {Json{{"id", "n1"}, {"kind", "Item"}}};
    auto armed = arm_menu_keyboard_session(HostSuperMenuCalls(t.host), t.menu_session(),
                                           MenuKeyMode::horizontal());
    ASSERT_TRUE(armed) << armed.error();

    const auto queue_enter = [&] {
        auto state = t.host.state->lock();
        const LowLevelKeyEvent enter{.virtual_key = kMenuVkReturn, .down = true};
        EXPECT_EQ(capture_menu_key_down(menu_keyboard_handles(t.host), *state, enter,
                                        test::kMenuEditor, false),
                  MenuKeyCapture::Swallow);
    };

    // Delivered while the window is still in the window hub: the entry is invoked.
    window.mode = MenuKeyMode::horizontal();
    queue_enter();
    auto key = end_view_menu_lease(HostSuperMenuCalls(t.host));
    ASSERT_TRUE(key);
    apply_queued_menu_key(HostSuperMenuRequests(t.host), window, *key);
    EXPECT_EQ(window.tasks.size(), 1u);
    window.run_next_task();
    EXPECT_FALSE(window.state().key_session);

    // The window switched to the clipboard hub before the key was delivered: dropped.
    queue_enter();
    key = end_view_menu_lease(HostSuperMenuCalls(t.host));
    ASSERT_TRUE(key);
    window.mode = MenuKeyMode::vertical();
    window.state().category = SuperMenuCategory::ClipboardHub;
    window.state().clipboard_hub_rows = {Json{{"id", "c1"}}};
    apply_queued_menu_key(HostSuperMenuRequests(t.host), window, *key);
    EXPECT_EQ(window.tasks.size(), 1u);
    EXPECT_FALSE(window.state().busy);
}

}  // namespace
}  // namespace qm

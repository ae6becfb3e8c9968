// The callbacks neighbouring windows hand over: the guards over the host state (and that a
// chained guard whose outer guard says no never reads it), the super-menu session reading, the
// element animations' end values, the deferred close of a secondary window, the collected-draft
// job and the editor's paint probe.
#include "ui/native/callback_guards.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/host_core.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/support/host_fakes.h"
#include "tests/ui/native/native_demo_window.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_callbacks.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

class GuardTest : public ::testing::Test {
protected:
    InputRoutingState& routing() { return state_->input_routing; }
    // Runs `change` on the routing state under the host lock.
    template <class F>
    void with_routing(F&& change) {
        auto locked = host_.state->lock();
        change(locked->input_routing);
    }
    bool holds(const NativeTaskGuardRef& guard) { return guard->holds(); }

    HostCore host_ = assemble_host_core(HostState{}, 0);
    HostState* state_ = nullptr;
};

NativeTaskGuardRef constant_guard(bool answer, int* asked = nullptr) {
    return NativeTaskGuard::make(
        [answer, asked] {
            if (asked)
                ++*asked;
            return answer;
        },
        nullptr);
}

TEST_F(GuardTest, AChainedGuardWhoseOuterSaysNoNeverReadsTheHostState) {
    // A host without a state: reading it would fault.
    HostCore stateless = host_;
    stateless.state = nullptr;
    int asked = 0;
    const auto outer = constant_guard(false, &asked);
    EXPECT_FALSE(context_menu_route_guard(stateless, 7, outer)->holds());
    EXPECT_FALSE(clipboard_no_focus_guard(stateless, false, outer)->holds());
    EXPECT_EQ(asked, 2);
    // An outer yes lets the own check decide.
    EXPECT_TRUE(clipboard_no_focus_guard(host_, false, constant_guard(true))->holds());
    EXPECT_FALSE(clipboard_no_focus_guard(host_, true, constant_guard(true))->holds());
}

TEST_F(GuardTest, ContextMenuRouteGuardHoldsWhileTheRouteOwnerIsItsId) {
    const auto guard = context_menu_route_guard(host_, 7, nullptr);
    EXPECT_FALSE(guard->holds());  // no owner
    with_routing([](InputRoutingState& r) {
        r.route_owner_surface = "clipboard";
        r.route_owner_token = 7;
    });
    EXPECT_TRUE(guard->holds());
    with_routing([](InputRoutingState& r) { r.route_owner_token = 8; });  // taken over
    EXPECT_FALSE(guard->holds());
    with_routing([](InputRoutingState& r) {
        r.route_owner_token = 7;
        r.route_owner_surface.reset();  // routing cleared, the token left behind
    });
    EXPECT_FALSE(guard->holds());
}

TEST_F(GuardTest, PanelFocusGuardWantsFocusOnAVisibleFocusablePanel) {
    const auto guard = panel_focus_guard(host_);
    struct Case {
        std::optional<std::string> focus;
        bool visible;
        bool no_focus;
        bool holds;
    };
    const std::vector<Case> cases{
        {"panel", true, false, true},      {"panel", false, false, false},  // hidden
        {"panel", true, true, false},                                       // no-focus mode
        {"clipboard", true, false, false}, {std::nullopt, true, false, false},
    };
    for (const Case& c : cases) {
        with_routing([&](InputRoutingState& r) {
            r.keyboard_focus_surface = c.focus;
            host_.panel->lock()->window_visible = c.visible;
            host_.panel->lock()->shown_without_focus = c.no_focus;
        });
        EXPECT_EQ(guard->holds(), c.holds) << c.focus.value_or("(none)") << c.visible << c.no_focus;
    }
}

TEST_F(GuardTest, ClipboardNoFocusGuardComparesWithTheCapturedValue) {
    const auto made_for_yes = clipboard_no_focus_guard(host_, true, nullptr);
    const auto made_for_no = clipboard_no_focus_guard(host_, false, nullptr);
    with_routing([](InputRoutingState& r) {
        r.history_window_visible = true;
        r.clipboard_no_focus_session = true;
    });
    EXPECT_TRUE(made_for_yes->holds());
    EXPECT_FALSE(made_for_no->holds());
    // Hidden: the current value is no, whatever the session flag says.
    with_routing([](InputRoutingState& r) { r.history_window_visible = false; });
    EXPECT_FALSE(made_for_yes->holds());
    EXPECT_TRUE(made_for_no->holds());
}

TEST_F(GuardTest, SuperMenuClosedGuardHoldsWithoutAVisibleSession) {
    const auto guard = super_menu_closed_guard(host_);
    EXPECT_TRUE(guard->holds());
    {
        const SuperMenuAccess menu_state = host_.services->super_menu->lock();
        menu_state->super_menu_open = true;
        menu_state->super_menu_session_id = "";
    }
    EXPECT_TRUE(guard->holds());  // visible, but no session id
    host_.services->super_menu->lock()->super_menu_session_id = "menu-1";
    EXPECT_FALSE(guard->holds());
    host_.services->super_menu->lock()->super_menu_open = false;
    EXPECT_TRUE(guard->holds());
}

// The no-activate task run by the dispatcher: the window's no-activate style follows its flag.
TEST(ApplyNoactivateTask, TheWindowsStyleFollowsTheFlag) {
    uikit::App app;
    const auto window = test::open_native_demo(app, "no-activate task");
    auto no_activate = [&] {
        return window.any()
            .update(app,
                    [](uikit::Window& w, uikit::App&) { return w.native().state().no_activate; })
            .value();
    };
    for (bool flag : {true, false, true}) {
        ASSERT_TRUE(window.any()
                        .update(app,
                                [&](uikit::Window& w, uikit::App&) {
                                    return post_native_window_task(w, apply_noactivate_task(flag));
                                })
                        .value()
                        .has_value());
        ASSERT_TRUE(app.foreground().run_until_idle());
        EXPECT_EQ(no_activate(), flag);
    }
    const auto error = window.any().update(
        app, [](uikit::Window& w, uikit::App&) { return take_native_task_error(w); });
    ASSERT_TRUE(error.has_value() && error->has_value());
    EXPECT_EQ(**error, std::nullopt);
}

TEST(SuperMenuSessionState, ReadsTheVisibleSessionAndItsGeneration) {
    struct Case {
        Json state;
        std::optional<SuperMenuSessionRef> expected;
    };
    const std::vector<Case> cases{
        {Json{{"visible", true}, {"sessionId", "s1"}, {"generation", 5}},
         SuperMenuSessionRef{"s1", 5}},
        {Json{{"visible", true}, {"sessionId", "s1"}}, SuperMenuSessionRef{"s1", 0}},
        {Json{{"visible", true}, {"sessionId", "s1"}, {"generation", -2}},
         SuperMenuSessionRef{"s1", 0xFFFFFFFEu}},
        {Json{{"visible", true}, {"sessionId", "s1"}, {"generation", 2147483648LL}},
         SuperMenuSessionRef{"s1", 0}},
        {Json{{"visible", true}, {"sessionId", "s1"}, {"generation", 2147483647LL}},
         SuperMenuSessionRef{"s1", 2147483647u}},
        {Json{{"visible", true}, {"sessionId", "s1"}, {"generation", 1.5}},
         SuperMenuSessionRef{"s1", 0}},
        {Json{{"visible", true}, {"sessionId", ""}, {"generation", 1}}, SuperMenuSessionRef{"", 1}},
        {Json{{"visible", true}, {"sessionId", nullptr}}, std::nullopt},
        {Json{{"visible", "true"}, {"sessionId", "s1"}}, std::nullopt},
        {Json{{"visible", false}, {"sessionId", "s1"}}, std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_super_menu_session_state(c.state), c.expected) << c.state.dump();
}

TEST(ElementAnimations, EndAtTheirFinalValues) {
    EXPECT_EQ(toast_exit_fade(uikit::div(), 0).style().opacity, 1);
    EXPECT_EQ(toast_exit_fade(uikit::div(), 1).style().opacity, 0);
    EXPECT_EQ(toast_exit_animation().duration, std::chrono::milliseconds(380));
    EXPECT_FLOAT_EQ(toast_exit_animation().easing(0.5f), 1 - 0.5f * 0.5f * 0.5f * 0.5f * 0.5f);

    uikit::Div start = lan_attach_menu_entrance(uikit::div(), 0);
    EXPECT_EQ(start.style().opacity, 0);
    EXPECT_EQ(start.style().inset.bottom, uikit::px(100));
    uikit::Div end = lan_attach_menu_entrance(uikit::div(), 1);
    EXPECT_EQ(end.style().opacity, 1);
    EXPECT_EQ(end.style().inset.bottom, uikit::px(104));
    EXPECT_EQ(lan_attach_menu_animation().duration, std::chrono::milliseconds(120));
    EXPECT_FLOAT_EQ(lan_attach_menu_animation().easing(1), 1);
}

// A secondary window's view: its generation is shared with the test (as with the work it
// would start).
struct ChildView {
    std::shared_ptr<ChildWindowGeneration> generation;
    ChildWindowGeneration& child_window_generation() { return *generation; }
    uikit::AnyElement render(uikit::Window&, uikit::Context<ChildView>&) {
        return uikit::div().size_full();
    }
};

class DeferredClose : public ::testing::Test {
protected:
    uikit::WindowHandle<ChildView> open_child() {
        uikit::WindowOptions options;
        options.show = false;
        options.centered_size = {100, 60};
        auto opened = app_.open_window<ChildView>(options, [this](uikit::Window&, uikit::App& app) {
            return app.make<ChildView>(
                [this](uikit::Context<ChildView>&) { return ChildView{generation_}; });
        });
        EXPECT_TRUE(opened.has_value());
        return *opened;
    }

    uikit::App app_;
    std::shared_ptr<ChildWindowGeneration> generation_ =
        std::make_shared<ChildWindowGeneration>(ChildWindowGeneration{4, true});
};

TEST_F(DeferredClose, ClosesOnceAfterTheCurrentEventAndRetiresTheGeneration) {
    const auto child = open_child();
    // Asked from inside an update of the window (the host-event handler still at work).
    ASSERT_TRUE(child
                    .update(app_,
                            [&](ChildView&, uikit::Window&, uikit::Context<ChildView>&) {
                                close_child_window_deferred(app_, child);
                                EXPECT_EQ(generation_->value, 4u);
                            })
                    .has_value());
    ASSERT_TRUE(app_.foreground().run_until([&] { return !child.is_open(app_); }));
    EXPECT_EQ(generation_->value, 5u);
    EXPECT_FALSE(generation_->flag);
}

TEST_F(DeferredClose, AWindowThatIsGoneIsIgnored) {
    const auto child = open_child();
    close_child_window_deferred(app_, child);
    app_.window_registry().remove(child.window_id());
    EXPECT_TRUE(app_.foreground().run_until_idle());
    EXPECT_EQ(generation_->value, 4u);
    EXPECT_TRUE(generation_->flag);
}

TEST(CommitCollectedDraftJob, SavesAtTheFirstPositionAndPassesTheReplyOn) {
    HostCore host = assemble_host_core(HostState{}, 0);
    test::FakeServices fakes;
    fakes.install(host);
    Json sent;
    fakes.favorites->on_commit_collect_draft = [&](const Json& params) {
        sent = params;
        return Expected<Json, std::string>(Json{{"ok", true}, {"id", "fav-9"}});
    };
    const CollectedDraft draft{"draft-1", "folder-2", "Title", "Body"};
    auto reply = commit_collected_draft_job(draft, host);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, (Json{{"ok", true}, {"id", "fav-9"}}));
    EXPECT_EQ(sent.dump(),
              R"({"draftId":"draft-1","parentId":"folder-2","title":"Title","content":"Body",)"
              R"("insertIndex":0})");

    fakes.favorites->on_commit_collect_draft = [](const Json&) {
        return Expected<Json, std::string>(
            std::unexpected(std::string("Draft not found or expired.")));
    };
    auto failed = commit_collected_draft_job(draft, host);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Draft not found or expired.");
}

struct ProbeValues {
    std::uint64_t generation = 0;
    std::string visible_tab;
    bool dirty = false;
    bool operator==(const ProbeValues&) const = default;
};
using TestProbe = EditorPaintProbe<ProbeValues, std::string>;

class PaintProbe : public uikit::test_support::ViewWindowTest {};

TEST_F(PaintProbe, EachFrameReplacesTheRecordAndEmptiesTheControls) {
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(41);
    auto probe = std::make_shared<Guarded<TestProbe>>();
    const ProbeValues values{3, "text", true};
    using namespace uikit;
    open_view(
        [&](Window&, App&) -> AnyElement {
            return div().size_full().child(
                canvas([](Bounds, Window&, App&) {},
                       publish_editor_paint_probe<ProbeValues, std::string>("markdown", counter,
                                                                            probe, values))
                    .absolute()
                    .left(px(10))
                    .top(px(5))
                    .w(px(60))
                    .h(px(30)));
        },
        {100, 50});
    draw_window();
    const std::uint64_t first = counter->load();
    EXPECT_GT(first, 41u);
    EXPECT_EQ(probe->lock()->paint_frame_id, first);
    probe->lock()->controls = {"toolbar", "tabs"};  // painted later in the first frame
    probe->lock()->paint_completed = true;
    draw_window();
    const TestProbe record = *probe->lock();
    EXPECT_EQ(counter->load(), first + 1);
    EXPECT_EQ(record.paint_frame_id, first + 1);
    EXPECT_EQ(record.document_kind, "markdown");
    EXPECT_EQ(record.render_values, values);
    EXPECT_TRUE(record.controls.empty());
    EXPECT_FALSE(record.paint_completed);
    ASSERT_TRUE(record.canvas_bounds.has_value());
    EXPECT_EQ(*record.canvas_bounds, (Bounds{{10, 5}, {60, 30}}));
    EXPECT_GT(record.scale_factor, 0);
    // Offscreen there is no X window: the handle is absent.
    EXPECT_FALSE(record.window.has_value());
}

}  // namespace
}  // namespace qm

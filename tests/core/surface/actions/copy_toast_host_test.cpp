#include "core/surface/service/copy_toast/copy_toast_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/commands/service/host_surface_dismissals.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/simulated/simulated_input.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/surface/service/queued_surface_requests.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/core/surface/actions/actions_test_host.h"
#include "tests/support/fake_window_facts.h"

namespace qm::test {
namespace {

inline constexpr WindowHandle kHostToastWindow = 0x950;
inline constexpr WindowHandle kHostSecondToastWindow = 0x951;

using ToastHostFlag = std::shared_ptr<std::atomic<bool>>;

ToastHostFlag live_toast_flag() {
    return std::make_shared<std::atomic<bool>>(true);
}

std::size_t queued_toast_kind(const HostCore& host, SurfaceRequestKind kind) {
    std::size_t count = 0;
    for (const auto& entry : host.state->lock()->surface_bookkeeping.surface_queue) {
        count += entry.request.kind == kind_byte(kind) ? 1 : 0;
    }
    return count;
}

// A host showing a copy toast, with the toast's service installed as the loopback route and the
// dismissals would have it, and the window request queue.
class CopyToastHost : public ActionsHost {
protected:
    std::shared_ptr<HostCopyToast> toast = std::make_shared<HostCopyToast>();
    std::shared_ptr<ManualInputClock> clock = std::make_shared<ManualInputClock>();

    void SetUp() override {
        ActionsHost::SetUp();
        auto services = std::make_shared<HostServices>(*host.services);
        services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host, services);
        services->copy_toast_requests = toast;
        host.services = services;
        host.input_clock = clock;
        for (const WindowHandle window : {kHostToastWindow, kHostSecondToastWindow}) {
            desktop.add_window({.handle = window,
                                .rect = {0, 0, 100, 100},
                                .process_id = platform::SimDesktop::kOwnProcessId});
        }
        desktop.set_foreground(kEditorWindow);
        show_toast();
    }

    void show_toast() {
        auto toast_state = toast_lock();
        toast_state->visible = true;
        toast_state->layout =
            place_toast(ToastAnchor::kBottomCentre, {0, 0, 1920, 1040}, 1, 1, false, 0);
    }

    CopyToastCell::Access toast_lock() { return host.services->copy_toast->state->lock(); }
    ToastState toast_state() { return *toast_lock(); }

    Json message(Json body) { return toast->handle_copy_toast_request(host, body); }

    std::optional<RoutingInstant> deadline() { return toast_state().hide_deadline; }
};

TEST_F(CopyToastHost, RegistrationFailsClosed) {
    const ToastHostFlag dead = std::make_shared<std::atomic<bool>>(false);
    const struct {
        const char* name;
        WindowHandle window;
        ToastHostFlag flag;
        bool shown;
    } refused[] = {
        {"no window", 0, live_toast_flag(), true},
        {"a window of another process", kEditorWindow, live_toast_flag(), true},
        {"a handle that names no window", 0x7777, live_toast_flag(), true},
        {"a dead presentation", kHostToastWindow, dead, true},
        {"a hidden toast", kHostToastWindow, live_toast_flag(), false},
    };
    for (const auto& c : refused) {
        toast_lock()->visible = c.shown;
        EXPECT_EQ(toast->register_copy_toast_presentation(host, c.window, c.flag),
                  std::string(kCopyToastClosedText))
            << c.name;
        EXPECT_FALSE(toast->registration_of(copy_toast_of(host))) << c.name;
    }
    toast_lock()->visible = true;
    const ToastHostFlag flag = live_toast_flag();
    EXPECT_EQ(toast->register_copy_toast_presentation(host, kHostToastWindow, flag), std::nullopt);
    ASSERT_TRUE(toast->registration_of(copy_toast_of(host)));
    EXPECT_EQ(toast->registration_of(copy_toast_of(host))->window, kHostToastWindow);
}

TEST_F(CopyToastHost, ANewWindowCancelsTheOldPresentationAndItsRunningAction) {
    const ToastHostFlag first = live_toast_flag();
    ASSERT_EQ(toast->register_copy_toast_presentation(host, kHostToastWindow, first), std::nullopt);
    const ToastHostFlag card = live_toast_flag();
    auto claim = toast->begin_copy_toast_action(host, kHostToastWindow, card, false);
    ASSERT_TRUE(claim.has_value()) << claim.error();
    store_clip(text_clip("t", "hi"));

    // The same window and flag again: confirmed, nothing stopped.
    ASSERT_EQ(toast->register_copy_toast_presentation(host, kHostToastWindow, first), std::nullopt);
    EXPECT_TRUE(first->load());

    const ToastHostFlag second = live_toast_flag();
    ASSERT_EQ(toast->register_copy_toast_presentation(host, kHostSecondToastWindow, second),
              std::nullopt);
    EXPECT_FALSE(first->load()) << "the replaced presentation is stopped";
    EXPECT_EQ(
        toast->run_toast_action_task(host, {{"action", "copy-only"}, {"id", "t"}}, *claim).error(),
        kCopyToastClosedText);
    EXPECT_EQ(toast->begin_copy_toast_action(host, kHostToastWindow, card, false).error(),
              kCopyToastClosedText)
        << "the old window no longer claims actions";
    auto current = toast->begin_copy_toast_action(host, kHostSecondToastWindow, card, false);
    ASSERT_TRUE(current.has_value()) << current.error();
    const auto copied =
        toast->run_toast_action_task(host, {{"action", "copy-only"}, {"id", "t"}}, *current);
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(copied->dump(), R"({"ok":true,"consumed":false})");
}

TEST_F(CopyToastHost, AnotherHostsDismissalLeavesThisHostsPresentationRunning) {
    // A second host on the same desktop served by the same toast service, with a toast of its
    // own as every built host has.
    HostCore other = clone_host_handle(host);
    other.state = std::make_shared<Guarded<HostState>>();
    auto services = std::make_shared<HostServices>(*host.services);
    services->copy_toast = std::make_shared<const CopyToastContext>();
    other.services = services;
    other.services->copy_toast->state->lock()->visible = true;

    const ToastHostFlag mine = live_toast_flag();
    const ToastHostFlag theirs = live_toast_flag();
    ASSERT_EQ(toast->register_copy_toast_presentation(host, kHostToastWindow, mine), std::nullopt);
    ASSERT_EQ(toast->register_copy_toast_presentation(other, kHostSecondToastWindow, theirs),
              std::nullopt);
    EXPECT_TRUE(mine->load()) << "the other host's window did not replace this one";
    {
        auto state = other.state->lock();
        (void)dismiss_copy_toast(other, *state, "dismiss", *toast);
    }
    EXPECT_FALSE(theirs->load());
    EXPECT_TRUE(mine->load());
    ASSERT_TRUE(toast->registration_of(copy_toast_of(host)));
    EXPECT_EQ(toast->registration_of(copy_toast_of(host))->window, kHostToastWindow);
    EXPECT_FALSE(toast->registration_of(copy_toast_of(other)));
}

TEST_F(CopyToastHost, ADismissalStopsThePresentation) {
    const ToastHostFlag flag = live_toast_flag();
    ASSERT_EQ(toast->register_copy_toast_presentation(host, kHostToastWindow, flag), std::nullopt);
    EXPECT_EQ(message({{"action", "dismiss"}}).dump(),
              R"({"ok":true,"visible":false,"reason":"dismiss"})");
    EXPECT_FALSE(flag->load());
    EXPECT_FALSE(toast->registration_of(copy_toast_of(host)));
    EXPECT_EQ(queued_toast_kind(host, SurfaceRequestKind::HideCopyToast), 1u);
    EXPECT_FALSE(toast_state().visible);
}

TEST(CopyToastDeadline, AddsTheMarginAndSaturates) {
    const RoutingInstant now = RoutingInstant{} + std::chrono::hours(1);
    EXPECT_EQ(copy_toast_deadline_after(now, 0), now + std::chrono::milliseconds(700));
    EXPECT_EQ(copy_toast_deadline_after(now, 2500), now + std::chrono::milliseconds(3200));
    const RoutingInstant far =
        copy_toast_deadline_after(now, std::numeric_limits<std::uint64_t>::max());
    EXPECT_GT(far, now + std::chrono::hours(24 * 365 * 100)) << "saturated, not wrapped";
    EXPECT_EQ(copy_toast_deadline_after(now, std::numeric_limits<std::uint64_t>::max() - 100), far);
}

TEST_F(CopyToastHost, TheDeadlineFollowsOnlyTheLivePresentation) {
    const ToastHostFlag flag = live_toast_flag();
    ASSERT_EQ(toast->register_copy_toast_presentation(host, kHostToastWindow, flag), std::nullopt);
    const RoutingInstant marker = RoutingInstant{} + std::chrono::hours(5);
    toast_lock()->hide_deadline = marker;

    toast->store_copy_toast_deadline(host, kHostSecondToastWindow, true, 10);
    EXPECT_EQ(deadline(), marker) << "another window";
    flag->store(false);
    toast->store_copy_toast_deadline(host, kHostToastWindow, true, 10);
    EXPECT_EQ(deadline(), marker) << "a dead flag";
    flag->store(true);

    const RoutingInstant before = std::chrono::steady_clock::now();
    toast->store_copy_toast_deadline(host, kHostToastWindow, true, 0);
    const RoutingInstant after = std::chrono::steady_clock::now();
    ASSERT_TRUE(deadline());
    EXPECT_GE(*deadline(), before + std::chrono::milliseconds(700));
    EXPECT_LE(*deadline(), after + std::chrono::milliseconds(700));
    toast->store_copy_toast_deadline(host, kHostToastWindow, false, 0);
    EXPECT_EQ(deadline(), std::nullopt);
}

TEST_F(CopyToastHost, TheHostHidesAQuietToastPastItsDeadline) {
    replace_service(host, &HostServices::surface_dismissals,
                    std::shared_ptr<const SurfaceDismissals>(
                        std::make_shared<const HostSurfaceDismissals>(toast)));
    const RoutingInstant at = RoutingInstant{} + std::chrono::hours(2);
    const struct {
        const char* name;
        std::function<void(HostState&, ToastState&)> arrange;
        RoutingInstant now;
        bool hidden;
    } cases[] = {
        {"before the deadline", [](HostState&, ToastState&) {}, at - std::chrono::milliseconds(1),
         false},
        {"hovered", [](HostState&, ToastState& t) { t.hovered = true; }, at, false},
        {"its menu owns the keys",
         [](HostState& s, ToastState&) {
             s.input_routing.route_owner_surface = std::string(kCopyToastSurface);
         },
         at, false},
        {"without a deadline", [](HostState&, ToastState& t) { t.hide_deadline.reset(); }, at,
         false},
        {"at the deadline", [](HostState&, ToastState&) {}, at, true},
    };
    for (const auto& c : cases) {
        show_toast();
        {
            auto state = host.state->lock();
            auto toast_state = toast_lock();
            toast_state->hovered = false;
            state->input_routing.route_owner_surface.reset();
            toast_state->hide_deadline = at;
            c.arrange(*state, *toast_state);
        }
        EXPECT_EQ(hide_expired_copy_toast(host, c.now), c.hidden) << c.name;
        EXPECT_EQ(toast_state().visible, !c.hidden) << c.name;
    }
    EXPECT_EQ(toast_state().last_reason, "idle-fallback");
}

TEST_F(CopyToastHost, TheClaimBringsTheTargetForward) {
    const ToastHostFlag flag = live_toast_flag();
    ASSERT_EQ(toast->register_copy_toast_presentation(host, kHostToastWindow, flag), std::nullopt);
    const ToastHostFlag card = live_toast_flag();
    auto claim = toast->begin_copy_toast_action(host, kHostToastWindow, card, true);
    ASSERT_TRUE(claim.has_value()) << claim.error();
    ASSERT_TRUE((*claim)->target);
    EXPECT_EQ((*claim)->target->window, kEditorWindow);
    EXPECT_EQ((*claim)->toast_window, kHostToastWindow);

    // Nothing outside the program to type into: the input actions are refused, the others pass.
    desktop.remove_window(kEditorWindow);
    desktop.remove_window(kOtherAppWindow);
    desktop.set_foreground(kHostToastWindow);
    EXPECT_EQ(toast->begin_copy_toast_action(host, kHostToastWindow, card, true).error(),
              kNoInputTargetText);
    EXPECT_TRUE(toast->begin_copy_toast_action(host, kHostToastWindow, card, false).has_value());
}

TEST_F(CopyToastHost, EnterIsSentOnlyWhileTheTargetHoldsTheFront) {
    const InputTarget target{kEditorWindow, kEditorPid};
    const struct {
        const char* name;
        std::function<void()> during_pause;
        std::string_view error;
    } cases[] = {
        {"the target closed", [&] { desktop.remove_window(kEditorWindow); }, kTargetChangedText},
        {"another window came in front", [&] { desktop.set_foreground(kOtherAppWindow); },
         kTargetNotFocusedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.add_window(
            {.handle = kEditorWindow, .rect = {0, 0, 800, 600}, .process_id = kEditorPid});
        desktop.set_foreground(kEditorWindow);
        clock->on_pause = [&](std::chrono::milliseconds) { c.during_pause(); };
        EXPECT_EQ(press_enter_in_target(host, kPasteEnterPause, target).error(), c.error);
        EXPECT_TRUE(desktop.sent_input().empty()) << "no key may reach another window";
    }
    desktop.add_window(
        {.handle = kEditorWindow, .rect = {0, 0, 800, 600}, .process_id = kEditorPid});
    desktop.set_foreground(kEditorWindow);
    clock->on_pause = nullptr;
    ASSERT_TRUE(press_enter_in_target(host, kPasteEnterPause, target).has_value());
    const auto sent = desktop.sent_input();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].events.size(), 2u) << "Return down and up";
    EXPECT_EQ(sent[0].events[0].virtual_key, vk::kReturn);
    EXPECT_EQ(clock->pauses.back(), std::chrono::milliseconds(40));
}

TEST_F(CopyToastHost, MalformedMessagesAreUnknownActions) {
    for (const Json& body : {Json{{"action", "Hover"}}, Json::array(), Json{{"action", 3}},
                             Json::object(), Json("hover")}) {
        EXPECT_EQ(message(body).dump(), R"({"ok":false,"reason":"unknown-action"})") << body.dump();
    }
}

TEST_F(CopyToastHost, HoverHoldsTheToastAndUnhoverReArmsItsDeadline) {
    EXPECT_EQ(message({{"action", "hover"}}).dump(), R"({"ok":true,"hovered":true})");
    EXPECT_EQ(deadline(), std::nullopt);
    EXPECT_EQ(message({{"action", "idle"}}).dump(), R"({"ok":true,"deferred":true})");
    EXPECT_TRUE(toast_state().visible) << "the toast stays";
    EXPECT_EQ(toast_state().last_event, "idle-deferred");

    const struct {
        std::optional<std::int32_t> setting;
        std::chrono::milliseconds hold;
    } cases[] = {{500, std::chrono::milliseconds(1600)},
                 {60000, std::chrono::milliseconds(15400)},
                 {std::nullopt, std::chrono::milliseconds(3600)}};
    for (const auto& c : cases) {
        toast_lock()->duration_ms = c.setting;
        const RoutingInstant before = std::chrono::steady_clock::now();
        EXPECT_EQ(message({{"action", "unhover"}}).dump(), R"({"ok":true,"hovered":false})");
        const RoutingInstant after = std::chrono::steady_clock::now();
        ASSERT_TRUE(deadline());
        EXPECT_GE(*deadline(), before + c.hold);
        EXPECT_LE(*deadline(), after + c.hold);
    }
    EXPECT_EQ(message({{"action", "idle"}}).dump(),
              R"({"ok":true,"visible":false,"reason":"idle"})");
}

TEST_F(CopyToastHost, ContentBoundsResizeOnlyPastTheSlack) {
    ToastPlacement start = *toast_state().layout;  // 452 x 140 at the bottom
    const struct {
        const char* name;
        Json body;
        std::string reply;
    } cases[] = {
        {"a height below 1", {{"action", "contentBounds"}, {"height", 0.5}}, R"({"ok":true})"},
        {"no height", {{"action", "contentBounds"}}, R"({"ok":true})"},
        // 125 + 8 = 133 < 140: the window keeps its height.
        {"smaller content", {{"action", "contentBounds"}, {"height", 125}}, R"({"ok":true})"},
        // 139 + 8 = 147: 7 pixels taller is within the slack.
        {"7 pixels", {{"action", "contentBounds"}, {"height", 139}}, R"({"ok":true})"},
        {"8 pixels",
         {{"action", "contentBounds"}, {"height", 140}},
         R"({"ok":true,"resized":true,"height":148})"},
    };
    for (const auto& c : cases) {
        toast_lock()->layout = start;
        EXPECT_EQ(message(c.body).dump(), c.reply) << c.name;
    }
    EXPECT_EQ(queued_toast_kind(host, SurfaceRequestKind::ShowCopyToast), 1u);

    toast_lock()->layout = start;
    const Json fit{{"action", "contentBounds"},
                   {"fitContent", true},
                   {"width", 384},
                   {"height", 100},
                   {"devicePixelRatio", 1.0}};
    EXPECT_EQ(message(fit).dump(), R"({"ok":true,"resized":true,"height":100})");
    EXPECT_EQ(message(fit).dump(), R"({"ok":true})") << "already fitted";
    EXPECT_EQ(toast_state().layout->width, 384);

    toast_lock()->visible = false;
    EXPECT_EQ(message(fit).dump(), R"({"ok":true})") << "a hidden toast";
}

TEST_F(CopyToastHost, OpenEditHandsTheItemToTheEditor) {
    const ToastHostFlag flag = live_toast_flag();
    ASSERT_EQ(toast->register_copy_toast_presentation(host, kHostToastWindow, flag), std::nullopt);
    EXPECT_EQ(message({{"action", "openEdit"}, {"itemId", "   "}}).dump(),
              R"({"ok":false,"reason":"missing-item-id"})");
    EXPECT_TRUE(flag->load());
    EXPECT_EQ(message({{"action", "openEdit"}, {"itemId", " a b/ü "}}).dump(),
              R"({"ok":true,"route":"/quick-edit?id=a%20b%2F%C3%BC"})");
    EXPECT_FALSE(flag->load()) << "the toast's operation ends";
    const ToastState state = toast_state();
    EXPECT_FALSE(state.visible);
    EXPECT_FALSE(copy_toast_visible(*host.services->copy_toast)) << "the snapshot follows";
    EXPECT_EQ(state.pending_item_id, "a b/ü");
    EXPECT_EQ(state.editor_route, "/quick-edit?id=a%20b%2F%C3%BC");
    EXPECT_EQ(state.last_event, "openEdit");
    EXPECT_FALSE(state.layout);
}

TEST_F(CopyToastHost, ItemOperationsDismissFirstAndReportFailures) {
    EXPECT_EQ(message({{"action", "simulateText"}}).dump(),
              R"({"ok":false,"reason":"missing-item-id"})");
    EXPECT_EQ(message({{"action", "simulateText"}, {"itemId", "none"}}).dump(),
              R"({"ok":false,"reason":"item-not-found"})");
    EXPECT_EQ(toast_state().last_reason, "simulateText");

    store_clip(text_clip("t", "hi"));
    replace_service(host, &HostServices::paste_input,
                    std::make_shared<const DesktopPasteInput>(
                        std::make_shared<const FakeWindowFacts>("gedit"), nullptr, clock));
    replace_service(host, &HostServices::clipboard_paste,
                    std::make_shared<const HostClipboardPaste>());
    show_toast();
    desktop.set_foreground(kEditorWindow);
    host.foreground->remember_foreground_window(kEditorWindow);
    // The target loses the front once the paste went out, in the pause before the Enter.
    clock->on_pause = [&](std::chrono::milliseconds) {
        if (!desktop.sent_input().empty()) {
            desktop.set_foreground(kOtherAppWindow);
        }
    };
    const Json reply = message({{"action", "pasteEnter"}, {"itemId", "t"}});
    EXPECT_EQ(reply.value("reason", ""), "enter-failed") << reply.dump();
    EXPECT_EQ(reply.value("message", ""),
              std::string(kCopyToastEnterFailedPrefix) + std::string(kTargetNotFocusedText));
    const ToastState state = toast_state();
    EXPECT_EQ(state.last_reason, "pasteEnter");
    EXPECT_EQ(state.current.value("title", ""), "粘贴") << "the error toast";
    EXPECT_EQ(state.current.value("kind", ""), "error");
}

}  // namespace
}  // namespace qm::test

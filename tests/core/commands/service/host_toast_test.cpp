#include "core/commands/service/host_toast.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/commands/service/host_surface_dismissals.h"
#include "core/commands/service/menu_helpers/menu_action_helpers.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/host/service/ui_language_service.h"
#include "core/surface/copy_toast/toast_state.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using platform::PixelRect;
using platform::sim_monitor;
using std::chrono::milliseconds;

// A host on the in-memory desktop whose surface requests are recorded by kind.
struct ToastHost {
    std::shared_ptr<std::vector<std::uint8_t>> requests =
        std::make_shared<std::vector<std::uint8_t>>();
    platform::SimDesktop desktop;
    HostCore host;

    explicit ToastHost(std::string configured_placement = "BottomRight",
                       bool with_surface_requests = true) {
        HostState state;
        state.clip_config.copy_toast_placement = std::move(configured_placement);
        host = assemble_host_core(std::move(state), 0);
        host.platform = desktop.platform();
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        if (with_surface_requests) {
            auto surfaces = std::make_shared<test::FakeSurfaceRequests>();
            surfaces->on_push_surface_request = [requests = requests](HostState&, std::uint8_t kind,
                                                                      Json, bool) {
                requests->push_back(kind);
            };
            test::replace_service(host, &HostServices::surfaces, surfaces);
        }
    }

    std::vector<HostEvent> events() const { return drain_host_events(*host.state->lock()); }

    template <typename Change>
    void with_state(Change change) {
        auto state = host.state->lock();
        change(*state);
    }
    template <typename Change>
    void with_toast(Change change) {
        auto toast = copy_toast_of(host).state->lock();
        change(*toast);
    }
    ToastState toast_state() const { return *copy_toast_of(host).state->lock(); }
    std::optional<ToastPlacement> layout() const {
        return copy_toast_of(host).state->lock()->layout;
    }
    void toast(std::string_view message, std::optional<std::int32_t> duration = std::nullopt) {
        emit_toast_event(host, message, "info", std::nullopt, duration, "bottom-center",
                         std::nullopt);
    }
};

// Counts the copy toast's operations stopped by dismissals.
struct CountingOperations final : CopyToastOperations {
    mutable int finished = 0;
    void finish_copy_toast_operation(const HostCore&, HostState&) const override { ++finished; }
    bool runs_copy_toast_session(const HostCore&, const std::atomic<bool>*) const override {
        return false;
    }
};

TEST(HostToast, PayloadKeepsKeyOrderAndTrimsItsTexts) {
    const auto payload =
        build_toast_payload("  Saved  ", " Warning ", " Done ", 2000, "bottom-right");
    ASSERT_TRUE(payload);
    EXPECT_EQ(dump_json_compact(*payload),
              R"({"kind":"warning","placement":"bottom-right","message":"Saved",)"
              R"("title":"Done","durationMs":2000})");

    // A series comes last, trimmed; a blank one is left out.
    const auto step = build_toast_payload("1/2", "info", std::nullopt, 2000, "bottom-center",
                                          Json{{"id", "c1"}}, " steps ");
    ASSERT_TRUE(step);
    EXPECT_EQ(dump_json_compact(*step),
              R"({"kind":"info","placement":"bottom-center","message":"1/2","durationMs":2000,)"
              R"("clipItem":{"id":"c1"},"series":"steps"})");
    EXPECT_FALSE(build_toast_payload("m", "info", std::nullopt, std::nullopt, "top-right",
                                     std::nullopt, " \t ")
                     ->contains("series"));
}

TEST(HostToast, PayloadLeavesOutWhatIsBlankOrAbsent) {
    struct Case {
        std::string_view kind;
        std::optional<std::string_view> title;
        std::optional<std::int32_t> duration;
        std::string expected;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt,
         R"({"kind":"info","placement":"top-right","message":"m"})"},
        {" \t", " \u3000", std::nullopt,
         R"({"kind":"info","placement":"top-right","message":"m"})"},
        {"ERROR", "t", 500,
         R"({"kind":"error","placement":"top-right","message":"m","title":"t","durationMs":1200})"},
        {"x", std::nullopt, 60000,
         R"({"kind":"x","placement":"top-right","message":"m","durationMs":15000})"},
        {"x", std::nullopt, 0, R"({"kind":"x","placement":"top-right","message":"m"})"},
        {"x", std::nullopt, -4200, R"({"kind":"x","placement":"top-right","message":"m"})"},
    };
    for (const Case& c : cases) {
        const auto payload = build_toast_payload("m", c.kind, c.title, c.duration, "top-right");
        ASSERT_TRUE(payload);
        EXPECT_EQ(dump_json_compact(*payload), c.expected) << c.kind;
    }
}

TEST(HostToast, BlankMessageGivesNoPayloadUnlessAClipItemComes) {
    EXPECT_FALSE(build_toast_payload(" \r\n ", "info", std::nullopt, 3000, "bottom-center"));

    const auto payload =
        build_toast_payload("", "info", std::nullopt, 3000, "bottom-center", Json{{"id", "c1"}});
    ASSERT_TRUE(payload);
    EXPECT_EQ(dump_json_compact(*payload),
              R"({"kind":"info","placement":"bottom-center","durationMs":3000,)"
              R"("clipItem":{"id":"c1"}})");
}

TEST(HostToast, PlacementNormalisesToThreeNames) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"Bottom_Right", "bottom-right"},
        {"BottomRight", "bottom-right"},
        {"top-right", "top-right"},
        {"TOP__RIGHT", "top-right"},
        {"top right", "bottom-center"},
        {"BottomCenter", "bottom-center"},
        {"", "bottom-center"},
        {"left", "bottom-center"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_toast_placement(c.text), c.expected) << c.text;
    }
}

TEST(HostToast, ShowQueuesTheToastEventWithTheConfiguredPlacement) {
    ToastHost fixture("TopRight");
    show_host_toast(fixture.host, "重启失败", "error", "restart", 4200);

    const auto events = fixture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "toast");
    EXPECT_EQ(dump_json_compact(events[0].payload),
              R"({"kind":"error","placement":"top-right","message":"重启失败",)"
              R"("title":"restart","durationMs":4200})");
    // The copy-toast window is woken once.
    EXPECT_EQ(*fixture.requests, std::vector<std::uint8_t>{10});
}

TEST(HostToast, GivenPlacementWinsUnlessBlank) {
    ToastHost fixture("TopRight");
    show_host_toast(fixture.host, "a", "info", std::nullopt, std::nullopt, "bottom_right");
    show_host_toast(fixture.host, "b", "info", std::nullopt, std::nullopt, "  ");

    const auto events = fixture.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload["placement"], "bottom-right");
    EXPECT_EQ(events[1].payload["placement"], "top-right");
}

TEST(HostToast, BlankMessageShowsNothing) {
    ToastHost fixture;
    show_host_toast(fixture.host, "   ", "info", "title", 4200);
    EXPECT_TRUE(fixture.events().empty());
    EXPECT_TRUE(fixture.requests->empty());
}

TEST(HostToast, EventIsQueuedWithoutAWindowService) {
    ToastHost fixture("BottomCenter", /*with_surface_requests=*/false);
    show_host_toast(fixture.host, "hello", "", std::nullopt, std::nullopt);
    const auto events = fixture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(dump_json_compact(events[0].payload),
              R"({"kind":"info","placement":"bottom-center","message":"hello"})");
}

TEST(HostToast, HideDeadlineFollowsDurationHoverAndRouteOwnership) {
    const Clock::time_point now{std::chrono::hours(1)};
    struct Case {
        const char* name;
        std::optional<std::int32_t> duration_ms;
        bool hovered;
        std::optional<std::string> owner;
        std::optional<milliseconds> after;
    };
    const Case cases[] = {
        {"no duration", std::nullopt, false, std::nullopt, milliseconds(3600)},
        {"duration", 3000, false, std::nullopt, milliseconds(3400)},
        {"short duration held to 1200", 500, false, std::nullopt, milliseconds(1600)},
        {"long duration held to 15000", 60000, false, std::nullopt, milliseconds(15400)},
        {"hovered", 3000, true, std::nullopt, std::nullopt},
        {"owns the route", std::nullopt, false, "copy-toast", std::nullopt},
        {"another owner", std::nullopt, false, "panel", milliseconds(3600)},
    };
    for (const Case& c : cases) {
        ToastState toast;
        toast.visible = true;
        toast.duration_ms = c.duration_ms;
        toast.hovered = c.hovered;
        InputRoutingState routing;
        routing.route_owner_surface = c.owner;
        const auto deadline = copy_toast_hide_deadline(toast, routing, now);
        if (!c.after) {
            EXPECT_FALSE(deadline) << c.name;
        } else {
            EXPECT_EQ(deadline, now + *c.after) << c.name;
        }
    }
}

TEST(HostToast, EachToastRecordsItsPayloadDurationAndDeadline) {
    struct Case {
        std::optional<std::int32_t> duration;
        std::optional<std::int32_t> stored;
        milliseconds after;
    };
    const Case cases[] = {
        {500, 1200, milliseconds(1600)},
        {60000, 15000, milliseconds(15400)},
        {0, std::nullopt, milliseconds(3600)},
        {-1, std::nullopt, milliseconds(3600)},
        {std::nullopt, std::nullopt, milliseconds(3600)},
    };
    ToastHost fixture;
    std::uint64_t sequence = 0;
    for (const Case& c : cases) {
        const auto before = Clock::now();
        fixture.toast("hello", c.duration);
        const auto after = Clock::now();
        const ToastState toast = fixture.toast_state();
        EXPECT_TRUE(toast.visible);
        EXPECT_TRUE(copy_toast_visible(copy_toast_of(fixture.host))) << "the snapshot follows";
        EXPECT_EQ(toast.generation, ++sequence);
        EXPECT_EQ(toast.duration_ms, c.stored) << c.duration.value_or(-999);
        ASSERT_TRUE(toast.hide_deadline);
        EXPECT_GE(*toast.hide_deadline, before + c.after);
        EXPECT_LE(*toast.hide_deadline, after + c.after);
        const auto events = fixture.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(toast.current, events[0].payload);
    }
    // A blank message changes nothing at all.
    fixture.toast(" \t ", 3000);
    EXPECT_EQ(fixture.toast_state().generation, sequence);
    EXPECT_TRUE(fixture.events().empty());
}

TEST(HostToast, TheClipItemIdBecomesThePendingItemUntilAnotherClipIsShown) {
    ToastHost fixture;
    emit_toast_event(fixture.host, "", "success", std::nullopt, 3200, "bottom-right",
                     Json{{"id", "clip-1"}, {"text", "x"}});
    const auto events = fixture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(dump_json_compact(events[0].payload),
              R"({"kind":"success","placement":"bottom-right","durationMs":3200,)"
              R"("clipItem":{"id":"clip-1","text":"x"}})");
    EXPECT_EQ(fixture.toast_state().pending_item_id, "clip-1");

    // Toasts without a clip item, or with one whose id is not a text, leave it alone.
    fixture.toast("plain");
    emit_toast_event(fixture.host, "", "success", std::nullopt, 3200, "bottom-right",
                     Json{{"id", 7}});
    EXPECT_EQ(fixture.toast_state().pending_item_id, "clip-1");

    emit_toast_event(fixture.host, "", "success", std::nullopt, 3200, "bottom-right",
                     Json{{"id", "clip-2"}});
    EXPECT_EQ(fixture.toast_state().pending_item_id, "clip-2");
}

TEST(HostToast, ToastGoesToTheMonitorUnderThePointer) {
    struct Case {
        const char* name;
        std::optional<ScreenPoint> cursor;
        bool second_readable;
        bool monitors;
        std::string placement;
        ToastWorkArea area;
        double scale;
        std::int32_t x, y, width, height;
    };
    const Case cases[] = {
        {"first monitor, scale 1.5",
         ScreenPoint{100, 100},
         true,
         true,
         "BottomRight",
         {0, 0, 2560, 1380},
         1.5,
         1861,
         1149,
         678,
         210},
        {"second monitor",
         ScreenPoint{3000, 500},
         true,
         true,
         "Top_Right",
         {2560, 0, 1920, 1080},
         1.0,
         4014,
         14,
         452,
         140},
        {"centred",
         ScreenPoint{3000, 500},
         true,
         true,
         "BottomCenter",
         {2560, 0, 1920, 1080},
         1.0,
         3294,
         926,
         452,
         140},
        // Without the pointer, the monitor at the origin at scale 1.0.
        {"no pointer",
         std::nullopt,
         true,
         true,
         "BottomCenter",
         {0, 0, 2560, 1380},
         1.0,
         1054,
         1226,
         452,
         140},
        {"pointer on an unreadable monitor",
         ScreenPoint{3000, 500},
         false,
         true,
         "BottomRight",
         {0, 0, 2560, 1380},
         1.0,
         2094,
         1226,
         452,
         140},
        {"no monitor",
         ScreenPoint{10, 10},
         true,
         false,
         "BottomRight",
         {0, 0, 1920, 1080},
         1.0,
         1454,
         926,
         452,
         140},
    };
    for (const Case& c : cases) {
        ToastHost fixture(c.placement);
        auto second = sim_monitor(PixelRect{2560, 0, 4480, 1080});
        second.info_readable = c.second_readable;
        if (c.monitors) {
            fixture.desktop.display().set_monitors(
                {sim_monitor(PixelRect{0, 0, 2560, 1440}, 1.5, 60), second});
        }
        fixture.desktop.set_cursor_position(c.cursor);
        // The payload's placement is informational; the window follows the setting.
        emit_toast_event(fixture.host, "m", "info", std::nullopt, std::nullopt, "top-right",
                         std::nullopt);
        const auto layout = fixture.layout();
        ASSERT_TRUE(layout) << c.name;
        EXPECT_EQ(layout->work_area, c.area) << c.name;
        EXPECT_EQ(layout->scale_x, c.scale) << c.name;
        EXPECT_EQ(layout->scale_y, c.scale) << c.name;
        EXPECT_EQ((std::vector<std::int32_t>{layout->x, layout->y, layout->width, layout->height}),
                  (std::vector<std::int32_t>{c.x, c.y, c.width, c.height}))
            << c.name;
        EXPECT_EQ(layout->anchor, parse_toast_placement(c.placement)) << c.name;
    }
}

TEST(HostToast, AToastOverAVisibleToastKeepsItsSizeAndItsHoverHold) {
    ToastHost fixture;
    fixture.desktop.display().set_monitors({sim_monitor(PixelRect{0, 0, 1920, 1080})});
    fixture.toast("first");
    // The copy toast grew to fit its content and the pointer rests on it.
    fixture.with_toast([](ToastState& toast) {
        toast.layout->width = 600;
        toast.layout->height = 300;
        toast.hovered = true;
    });
    fixture.toast("second", 3000);
    ToastState toast = fixture.toast_state();
    EXPECT_TRUE(toast.hovered);
    EXPECT_TRUE(copy_toast_hovered(copy_toast_of(fixture.host))) << "the snapshot follows";
    EXPECT_FALSE(toast.hide_deadline) << "held while hovered";
    ASSERT_TRUE(fixture.layout());
    EXPECT_EQ(fixture.layout()->width, 600);
    EXPECT_EQ(fixture.layout()->height, 300);
    EXPECT_EQ(fixture.layout()->x, 1920 - 14 - 600);

    // Hidden and shown anew: the hold is gone, the size is the toast's own again.
    {
        auto state = fixture.host.state->lock();
        (void)dismiss_copy_toast(fixture.host, *state, "dismiss", NoCopyToastOperations{});
    }
    fixture.toast("third", 3000);
    toast = fixture.toast_state();
    EXPECT_FALSE(toast.hovered);
    EXPECT_FALSE(copy_toast_hovered(copy_toast_of(fixture.host)));
    EXPECT_TRUE(toast.hide_deadline);
    EXPECT_EQ(fixture.layout()->width, 452);
    EXPECT_EQ(fixture.layout()->height, 140);
}

TEST(HostToast, NoDeadlineWhileTheToastOwnsTheKeyboardRoute) {
    ToastHost fixture;
    fixture.toast("first");
    fixture.with_state([](HostState& state) {
        state.input_routing.route_owner_surface = std::string(kCopyToastSurface);
    });
    fixture.toast("second", 2000);
    EXPECT_FALSE(fixture.toast_state().hide_deadline);
    EXPECT_EQ(fixture.toast_state().duration_ms, 2000);
}

TEST(HostToast, AStaleToastIsDroppedUnderTheLockThatWouldShowIt) {
    ToastHost fixture;
    int asked = 0;
    emit_toast_event_if(fixture.host, "late", "info", std::nullopt, std::nullopt, "bottom-center",
                        std::nullopt, [&](const HostState&) {
                            ++asked;
                            EXPECT_FALSE(copy_toast_visible(copy_toast_of(fixture.host)));
                            return false;
                        });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fixture.toast_state().generation, 0u);
    EXPECT_FALSE(fixture.toast_state().visible);
    EXPECT_TRUE(fixture.events().empty());
    EXPECT_TRUE(fixture.requests->empty());
}

TEST(HostToast, DismissingHidesTheToastEveryTime) {
    ToastHost fixture;
    fixture.toast("hello", 3000);
    fixture.requests->clear();
    CountingOperations operations;
    for (const std::string_view reason : {"dismiss", "idle-fallback"}) {
        auto state = fixture.host.state->lock();
        const Json answer = dismiss_copy_toast(fixture.host, *state, reason, operations);
        EXPECT_EQ(dump_json_compact(answer),
                  R"({"ok":true,"visible":false,"reason":")" + std::string(reason) + R"("})");
        const ToastState toast = fixture.toast_state();
        EXPECT_FALSE(toast.visible);
        EXPECT_FALSE(copy_toast_visible(copy_toast_of(fixture.host))) << "the snapshot follows";
        EXPECT_FALSE(toast.hide_deadline);
        EXPECT_FALSE(toast.layout);
        EXPECT_EQ(toast.last_reason, reason);
    }
    EXPECT_EQ(operations.finished, 2);
    EXPECT_EQ(*fixture.requests, (std::vector<std::uint8_t>{11, 11}));
}

TEST(HostToast, HidingTheCopyToastSurfaceGoesThroughTheHostDismissals) {
    ToastHost fixture;
    test::replace_service(fixture.host, &HostServices::surface_dismissals,
                          std::make_shared<const HostSurfaceDismissals>());
    fixture.toast("hello");
    EXPECT_TRUE(hide_surface(fixture.host, kCopyToastSurface).has_value());
    EXPECT_FALSE(fixture.toast_state().visible);
    EXPECT_EQ(fixture.toast_state().last_reason, "dismiss");
    EXPECT_EQ(fixture.requests->back(), 11);
    // The services this process does not have say so.
    const auto menu = hide_surface(fixture.host, "super-menu");
    ASSERT_FALSE(menu.has_value());
    EXPECT_NE(menu.error().find("not available"), std::string::npos);
}

TEST(MenuActionHelpers, NonEmptyJsonStringsKeepsOnlyTextsWithContent) {
    EXPECT_EQ(non_empty_json_strings(Json::parse(R"(["a", "", 3, null, "b", [" "], " "])")),
              (std::vector<std::string>{"a", "b", " "}));
    EXPECT_TRUE(non_empty_json_strings(Json::parse(R"({"paths": ["a"]})")).empty());
    EXPECT_TRUE(non_empty_json_strings(Json("a")).empty());
}

TEST(MenuActionHelpers, CopyShowsADoneToastInTheUiLanguageOnlyWhenTheWriteWorked) {
    ToastHost fixture;
    platform::SimClipboard& clipboard = fixture.desktop.clipboard();
    const std::pair<UiLanguageCode, std::string> languages[] = {{UiLanguageCode::English, "Done"},
                                                                {UiLanguageCode::Chinese, "完成"}};
    for (const auto& [language, title] : languages) {
        set_process_ui_language(language);
        const std::uint32_t before = clipboard.sequence_number();
        ASSERT_TRUE(copy_text_with_done_toast(fixture.host, " /tmp/a b ").has_value());
        EXPECT_NE(clipboard.sequence_number(), before);
        const auto events = fixture.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(dump_json_compact(events[0].payload),
                  R"({"kind":"success","placement":"bottom-right","message":"/tmp/a b",)"
                  R"("title":")" +
                      title + R"("})");
    }
    set_process_ui_language(UiLanguageCode::System);

    clipboard.set_busy(true);
    const std::uint64_t sequence = fixture.toast_state().generation;
    const auto failed = copy_text_with_done_toast(fixture.host, "text");
    ASSERT_FALSE(failed.has_value());
    EXPECT_FALSE(failed.error().empty());
    EXPECT_TRUE(fixture.events().empty());
    EXPECT_EQ(fixture.toast_state().generation, sequence);
}

}  // namespace
}  // namespace qm

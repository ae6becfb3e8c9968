#include "core/commands/service/host_toast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "tests/support/host_fakes.h"

namespace qm {
namespace {

// A host whose surface requests are recorded by kind.
struct ToastHost {
    std::shared_ptr<std::vector<std::uint8_t>> requests =
        std::make_shared<std::vector<std::uint8_t>>();
    HostCore host;

    explicit ToastHost(std::string configured_placement = "BottomRight",
                       bool with_surface_requests = true) {
        HostState state;
        state.clip_config.copy_toast_placement = std::move(configured_placement);
        host = assemble_host_core(std::move(state), 0);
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
};

TEST(HostToast, PayloadKeepsKeyOrderAndTrimsItsTexts) {
    const auto payload =
        build_toast_payload("  Saved  ", " Warning ", " Done ", 2000, "bottom-right");
    ASSERT_TRUE(payload);
    EXPECT_EQ(dump_json_compact(*payload),
              R"({"kind":"warning","placement":"bottom-right","message":"Saved",)"
              R"("title":"Done","durationMs":2000})");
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

}  // namespace
}  // namespace qm

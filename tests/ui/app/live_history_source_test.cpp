#include "ui/app/live_history_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/config/service/clip_config_service.h"
#include "core/host/process_mode.h"
#include "core/runtime/service/host_event_bridge.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "ui/app/native_host_service.h"

namespace qm {
namespace {

// A live source over a service around a test host with `count` text clips "c0", "c1", ...
class LiveSource {
public:
    explicit LiveSource(int count) {
        host.fakes.paste->on_foreground_process_name = [](const HostCore&) {
            return std::string();
        };
        for (int i = 0; i < count; ++i) {
            ClipRecord record = test::test_clip("c" + std::to_string(i), ClipKind::TextClipItem);
            record.body_text = "text " + std::to_string(i);
            record.create_time = Instant{1'700'000'000 + i, 0};
            host.insert(record);
        }
        const Json session = create_web_session(host.core);
        service = std::make_shared<NativeHostService>(host.core,
                                                      session.at("sessionId").get<std::string>(),
                                                      runtime::create_ui_event_channel(), true);
        service->load_image = {};
        source = make_live_history_source(service);
    }

    Json config() const { return get_clip_config(host.core); }

    test::ClipItemTestHost host;
    std::shared_ptr<NativeHostService> service;
    std::shared_ptr<HistoryListSource> source;
};

TEST(LiveHistorySource, WindowsAboveOnePageReadTheHostInPages) {
    LiveSource live(620);
    EXPECT_TRUE(live.source->is_live());
    for (const std::uint64_t n : {std::uint64_t{100}, std::uint64_t{600}, std::uint64_t{1000}}) {
        auto window = load_history_window(*live.source, HistoryQuery{}, "", n);
        ASSERT_TRUE(window.has_value()) << window.error();
        const std::size_t expected = std::min<std::uint64_t>(n, 620);
        ASSERT_EQ(window->rows.size(), expected) << n;
        std::set<std::string> ids;
        for (const HistoryRow& row : window->rows)
            ids.insert(row.item.id);
        EXPECT_EQ(ids.size(), expected) << n;
        EXPECT_EQ(window->total, 620u);
        EXPECT_EQ(window->has_more, n < 620) << n;
        EXPECT_EQ(window->rows.front().item.id, "c619");  // newest first
    }
    auto searched = load_history_window(*live.source, HistoryQuery{}, "text 7", 100);
    ASSERT_TRUE(searched.has_value());
    EXPECT_FALSE(searched->rows.empty());
}

TEST(LiveHistorySource, ConfigurationUpdatesReachTheHost) {
    LiveSource live(0);
    ASSERT_TRUE(live.source->update_clip_config(Json{{"autoSortAfterPaste", true}}).has_value());
    EXPECT_EQ(live.config().at("autoSortAfterPaste"), true);
    ASSERT_TRUE(live.source->update_clip_config(Json{{"autoSortAfterPaste", false}}).has_value());
    EXPECT_EQ(live.config().at("autoSortAfterPaste"), false);

    ASSERT_TRUE(
        live.source->update_clip_config(Json{{"clipListLayoutDensity", "relaxed"}}).has_value());
    EXPECT_EQ(live.config().at("clipListLayoutDensity"), "relaxed");

    // The appearance controls' custom patch carries the slot first, then the whole appearance.
    const Json custom{{"clipListAppearanceSlot", "custom"},
                      {"clipListCustomAppearance",
                       {{"chrome", "flush"},
                        {"layout", "standard"},
                        {"showProcess", true},
                        {"showTime", true},
                        {"hoverActions", Json::array({"primary", "delete"})}}}};
    ASSERT_TRUE(live.source->update_clip_config(custom).has_value());
    const Json config = live.config();
    EXPECT_EQ(config.at("clipListAppearanceSlot"), "custom");
    EXPECT_EQ(config.at("clipListCustomAppearance").at("chrome"), "flush");
    EXPECT_EQ(config.at("clipListCustomAppearance").at("showTime"), true);

    // A custom appearance sent without its slot is not applied by the host (and not refused).
    ASSERT_TRUE(
        live.source->update_clip_config(Json{{"clipListCustomAppearance", {{"showTime", false}}}})
            .has_value());
    EXPECT_EQ(live.config().at("clipListCustomAppearance").at("showTime"), true);

    EXPECT_EQ(live.source->update_clip_config(Json()).error(), "Request body is required.");
}

TEST(LiveHistorySource, RefusesOnceShutDownHasBegun) {
    LiveSource live(3);
    live.service->stopped = true;
    EXPECT_EQ(load_history_window(*live.source, HistoryQuery{}, "", 100).error(),
              "Native host is shutting down.");
    EXPECT_EQ(live.source->update_clip_config(Json{{"autoSortAfterPaste", true}}).error(),
              "Native host is shutting down.");
    EXPECT_EQ(live.config().at("autoSortAfterPaste"), false);
}

}  // namespace
}  // namespace qm

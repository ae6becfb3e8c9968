#include "core/history/service/source_processes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using test::ClipItemTestHost;

// 2024-05-01T08:09:10Z
constexpr std::int64_t kBase = 1714550950;
constexpr std::int64_t kDay = 86'400;

ClipRecord clip_from(std::string id, std::string process, Instant created) {
    ClipRecord record = test::test_clip(std::move(id), ClipKind::TextClipItem);
    record.source_process_name = std::move(process);
    record.create_time = created;
    record.update_time = created;
    return record;
}

std::vector<std::string> names_of(const Json& list) {
    std::vector<std::string> names;
    for (const Json& entry : list) {
        names.push_back(entry["exeName"]);
    }
    return names;
}

TEST(SourceProcessStats, GroupsNamesByTrimmedLowerCaseAndSkipsBlankOnes) {
    ClipItemTestHost host;
    host.insert(clip_from("a", "Code.exe", Instant{kBase, 0}));
    host.insert(clip_from("b", "  code.EXE ", Instant{kBase + 10, 0}));
    host.insert(clip_from("c", "CODE.exe", Instant{kBase - 10, 0}));
    host.insert(clip_from("d", " \t", Instant{kBase + 20, 0}));
    host.insert(clip_from("e", "", Instant{kBase + 30, 0}));
    host.insert(clip_from("f", "Ünïcode", Instant{kBase + 5, 0}));

    EXPECT_EQ(compute_source_process_stats(host.core),
              (std::vector<SourceProcess>{{"code.exe", "2024-05-01T08:09:20Z", 3},
                                          {"Ünïcode", "2024-05-01T08:09:15Z", 1}}));
    EXPECT_EQ(
        list_clip_source_processes(host.core, Json()).value(),
        Json::parse(R"([{"exeName":"code.exe","lastSeen":"2024-05-01T08:09:20Z","itemCount":3},)"
                    R"({"exeName":"Ünïcode","lastSeen":"2024-05-01T08:09:15Z","itemCount":1}])"));
}

TEST(SourceProcessStats, AnEditMakesAnOldItemRecent) {
    ClipItemTestHost host;
    ClipRecord old = clip_from("old", "editor", Instant{kBase - 7 * kDay, 0});
    old.update_time = Instant{kBase, 250'000'000};
    host.insert(old);
    host.insert(clip_from("mid", "viewer", Instant{kBase - kDay, 0}));
    EXPECT_EQ(compute_source_process_stats(host.core),
              (std::vector<SourceProcess>{{"editor", "2024-05-01T08:09:10.250Z", 1},
                                          {"viewer", "2024-04-30T08:09:10Z", 1}}));
}

TEST(SourceProcessStats, EqualTimesKeepTheHistorysFirstMention) {
    ClipItemTestHost host;
    // History order: pinned first, then newest first. "late" is the newest unpinned item, but
    // the pinned item names "pinned" first; both last seen at the same instant.
    const Instant same{kBase, 123'456'000};
    ClipRecord pinned = clip_from("p", "pinned", Instant{kBase - kDay, 0});
    pinned.is_top = true;
    pinned.update_time = same;
    host.insert(pinned);
    host.insert(clip_from("l", "late", same));
    ClipRecord earlier = clip_from("e", "earlier", Instant{kBase - 2 * kDay, 0});
    earlier.update_time = same;
    host.insert(earlier);

    const std::vector<SourceProcess> stats = compute_source_process_stats(host.core);
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0].exe_name, "pinned");
    EXPECT_EQ(stats[1].exe_name, "late");
    EXPECT_EQ(stats[2].exe_name, "earlier");
    EXPECT_EQ(stats[0].last_seen, "2024-05-01T08:09:10.123456Z");
}

TEST(SourceProcessStats, UnreadableStoreGivesNothing) {
    ClipItemTestHost host;
    host.insert(clip_from("a", "editor", Instant{kBase, 0}));
    test::exec_sql(host.store->lock()->handle(), "DROP TABLE clip_item;");
    EXPECT_TRUE(compute_source_process_stats(host.core).empty());
    EXPECT_EQ(list_clip_source_processes(host.core, Json()).value(), Json::array());
    EXPECT_EQ(names_of(search_process_options(host.core, Json{{"q", "pwsh"}}).value()),
              (std::vector<std::string>{"pwsh.exe"}));
}

TEST(ProcessOptionsSearch, HistoryFirstThenShellProgramsNotListedYet) {
    ClipItemTestHost host;
    host.insert(clip_from("a", "bash", Instant{kBase, 0}));
    host.insert(clip_from("b", "zsh", Instant{kBase + 1, 0}));
    host.insert(clip_from("c", "vim", Instant{kBase + 2, 0}));
    host.insert(clip_from("d", "PWSH.exe", Instant{kBase - 1, 0}));

    const Json found = search_process_options(host.core, Json{{"q", " SH "}}).value();
    EXPECT_EQ(names_of(found),
              (std::vector<std::string>{"zsh", "bash", "pwsh.exe", "powershell.exe"}));
    EXPECT_EQ(found[2]["itemCount"], 1);
    EXPECT_EQ(found[3],
              Json::parse(R"({"exeName":"powershell.exe","lastSeen":"0001-01-01T00:00:00",)"
                          R"("itemCount":0})"));

    EXPECT_EQ(names_of(search_process_options(host.core, Json{{"query", "Terminal"}}).value()),
              (std::vector<std::string>{"windowsterminal.exe"}));
    // "q" wins over "query"; a "q" that is no string gives way to "query".
    EXPECT_EQ(
        names_of(search_process_options(host.core, Json{{"q", "vim"}, {"query", "zsh"}}).value()),
        (std::vector<std::string>{"vim"}));
    EXPECT_EQ(names_of(search_process_options(host.core, Json{{"q", 1}, {"query", "zsh"}}).value()),
              (std::vector<std::string>{"zsh"}));
}

TEST(ProcessOptionsSearch, EmptyQueryListsTheHistoryOnly) {
    ClipItemTestHost host;
    host.insert(clip_from("a", "bash", Instant{kBase, 0}));
    for (const Json& params : {Json::object(), Json{{"q", "  "}}, Json(nullptr), Json("sh")}) {
        EXPECT_EQ(names_of(search_process_options(host.core, params).value()),
                  (std::vector<std::string>{"bash"}))
            << params.dump();
    }
}

TEST(ProcessOptionsSearch, LimitIsOneToTwoHundredElseFifty) {
    ClipItemTestHost host;
    std::vector<ClipRecord> records;
    for (int i = 0; i < 260; ++i) {
        records.push_back(
            clip_from("c" + std::to_string(i), "proc" + std::to_string(i), Instant{kBase + i, 0}));
    }
    ASSERT_TRUE(insert_clip_item_rows(*host.store->lock(), records).has_value());

    const std::pair<Json, std::size_t> cases[] = {
        {Json(), 50},     {Json(0), 50},    {Json(-3), 50},
        {Json(2.5), 50},  {Json("7"), 50},  {Json(1), 1},
        {Json(120), 120}, {Json(500), 200}, {Json(std::numeric_limits<std::uint64_t>::max()), 200},
    };
    for (const auto& [limit, count] : cases) {
        Json params = {{"q", "proc"}};
        if (!limit.is_null()) {
            params["limit"] = limit;
        }
        const Json found = search_process_options(host.core, params).value();
        EXPECT_EQ(found.size(), count) << limit.dump();
        EXPECT_EQ(found[0]["exeName"], "proc259");
    }

    // The limit also holds the shell programs back.
    host.insert(clip_from("w", "wsh", Instant{kBase + 1000, 0}));
    EXPECT_EQ(names_of(search_process_options(host.core, Json{{"q", "sh"}, {"limit", 2}}).value()),
              (std::vector<std::string>{"wsh", "powershell.exe"}));
}

TEST(FilterView, StartsUnfilteredWithTheConfiguredTabs) {
    ClipItemTestHost host;
    {
        auto state = host.core.state->lock();
        state->clip_filter_items = {{"id1", "文本", "text", 2, 0, "icon-t"},
                                    {"id2", "", "mask:12", 12, 0, ""}};
        state->clip_config.auto_sort_after_paste.reset();
    }
    EXPECT_EQ(get_filter_view(host.core, Json()).value(),
              Json::parse(R"({"items":[)"
                          R"({"type":"text","id":"id1","icon":"icon-t","displayName":"文本",)"
                          R"("itemType":2,"starType":0},)"
                          R"({"type":"mask:12","id":"id2","icon":"","displayName":"",)"
                          R"("itemType":12,"starType":0}],)"
                          R"("sortType":0,"usageFilter":0,"createTimeFilter":0,)"
                          R"("createTimeFilterStart":"","createTimeFilterEnd":"",)"
                          R"("createTimeFilterDate":""})"));

    host.core.state->lock()->clip_config.auto_sort_after_paste = true;
    EXPECT_EQ(get_filter_view(host.core, Json()).value()["sortType"], 1);
    host.core.state->lock()->clip_config.auto_sort_after_paste = false;
    EXPECT_EQ(get_filter_view(host.core, Json()).value()["sortType"], 0);
}

}  // namespace
}  // namespace qm

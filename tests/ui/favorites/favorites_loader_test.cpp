// The favorites page's loader against a host with a real store: folder pages cut out of the
// tree, same-page reloads, searches in batches of at most 500, the fill loop that brings the
// kept rows back, the fallback to the top level, and the failures that end a load.
#include "ui/favorites/favorites_loader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_favorites_context.h"
#include "core/model/tables/favor_table.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "ui/app/window_hosts/core_favorites_host.h"

namespace qm {
namespace {

// One call of the search: its skip and take.
struct SearchCall {
    std::uint64_t skip = 0;
    std::uint64_t take = 0;

    bool operator==(const SearchCall&) const = default;
};

std::string child_id(const std::string& folder, int n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", n);
    return folder + "-" + digits;
}

std::vector<std::string> row_ids(const std::vector<FavorItemDto>& rows) {
    std::vector<std::string> ids;
    for (const FavorItemDto& row : rows) {
        ids.push_back(row.id);
    }
    return ids;
}

// The folder F holding 250 items (F-0000 ... F-0249, in that order), the folder S holding
// 1 200 items whose titles hold "needle" (S-0000 ... S-1199), and the folder E, empty.
class FavoritesLoader : public ::testing::Test {
protected:
    static constexpr int kFolderChildren = 250;
    static constexpr int kSearchHits = 1'200;

    void SetUp() override {
        std::int64_t millis = 1'700'000'000'000;
        std::vector<FavorRecord> records;
        records.push_back(test::favorite("F", std::nullopt, true, ++millis));
        records.push_back(test::favorite("S", std::nullopt, true, ++millis));
        records.push_back(test::favorite("E", std::nullopt, true, ++millis));
        for (int n = 0; n < kFolderChildren; ++n) {
            records.push_back(test::favorite(child_id("F", n), "F", false, ++millis));
        }
        for (int n = 0; n < kSearchHits; ++n) {
            FavorRecord record = test::favorite(child_id("S", n), "S", false, ++millis);
            record.name = "needle " + std::to_string(n);
            records.push_back(std::move(record));
        }
        // One transaction; each folder lists its children in the order they were added.
        auto inserted = insert_favor_items(*host.store->lock(), records, -1);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
        (void)fixture.events();
    }

    // The host's search, with each call's skip and take noted.
    FavoritesSearch counted_search() {
        return [this](const FavoritesContext& core, const Json& params) {
            calls.push_back(
                {params.at("skip").get<std::uint64_t>(), params.at("take").get<std::uint64_t>()});
            return search_favor_items(core, params);
        };
    }

    FavoritesLoadRequest request(std::optional<std::string> folder, std::string search_text = {},
                                 std::uint64_t take = kFavoritesPageSize) {
        return FavoritesLoadRequest{
            core_favorites_host(host), std::move(folder), std::move(search_text), take, {}};
    }

    test::FavoritesHost fixture{test::StoreEdition::Native};
    HostCore& host = fixture.host;
    std::vector<SearchCall> calls;
};

TEST_F(FavoritesLoader, AFolderIsPagedOutOfTheTreeAndReloadedWholeOnTheSamePage) {
    auto first = load_favorites_data(request("F"), counted_search());
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->folder_id, std::optional<std::string>("F"));
    EXPECT_EQ(first->rows.size(), 100U);
    EXPECT_EQ(first->rows.front().id, "F-0000");
    EXPECT_TRUE(first->has_more);
    EXPECT_EQ(first->next_skip, 100U);
    EXPECT_EQ(first->total, 250U);
    EXPECT_TRUE(first->clip_config.is_object());

    // "Load more" twice, out of the loaded tree.
    std::vector<FavorItemDto> rows = first->rows;
    std::uint64_t next_skip = first->next_skip;
    bool has_more = true;
    for (const std::size_t expected : {200U, 250U}) {
        ASSERT_EQ(plan_load_more_favorites(0, false, false, has_more, ""),
                  FavoritesLoadMore::LocalPage);
        FavoritePage page =
            build_local_favorites_page(*first->tree, "F", next_skip, kFavoritesPageSize);
        rows.insert(rows.end(), page.items.begin(), page.items.end());
        next_skip = page.next_skip;
        has_more = page.has_more;
        EXPECT_EQ(rows.size(), expected);
    }
    EXPECT_FALSE(has_more);
    EXPECT_EQ(plan_load_more_favorites(0, false, false, has_more, ""), FavoritesLoadMore::Nothing);

    // A command in the folder reloads the page shown: all 250 rows, as one local page.
    const FavoritesLoadKey key{{"F"}, "", false, 0, 0};
    const FavoritesReloadPlan plan =
        plan_favorites_reload(key, {false, std::nullopt, key, rows.size()});
    ASSERT_TRUE(plan.same_page);
    EXPECT_EQ(plan.take, 250U);
    auto reload = load_favorites_data(request("F", "", plan.take), counted_search());
    ASSERT_TRUE(reload.has_value()) << reload.error();
    EXPECT_EQ(row_ids(reload->rows), row_ids(rows));
    EXPECT_FALSE(reload->has_more);
    EXPECT_EQ(reload->next_skip, 250U);
    EXPECT_TRUE(calls.empty());
}

TEST_F(FavoritesLoader, ASameSearchReloadAsksForAtMostFiveHundredRowsAtATime) {
    auto first = load_favorites_data(request("S", "needle"), counted_search());
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->rows.size(), 100U);
    EXPECT_EQ(first->total, 1'200U);
    EXPECT_EQ(calls, (std::vector<SearchCall>{{0, 100}}));

    calls.clear();
    auto reload = load_favorites_data(request("S", "needle", 1'200), counted_search());
    ASSERT_TRUE(reload.has_value()) << reload.error();
    EXPECT_EQ(calls, (std::vector<SearchCall>{{0, 500}, {500, 500}, {1'000, 200}}));
    EXPECT_EQ(reload->rows.size(), 1'200U);
    EXPECT_FALSE(reload->has_more);
    EXPECT_EQ(reload->next_skip, 1'200U);
}

TEST_F(FavoritesLoader, TheFillLoopLoadsBatchesOfFiveHundredUntilTheKeptRowsAreLoaded) {
    // The list was scrolled to row 900 of S, with row 40 selected.
    FavoritesLoadRequest scrolled = request("S");
    scrolled.keep_ids =
        favorites_ids_to_keep(0, "", 0, std::vector<std::string>{"S", child_id("S", 900)},
                              std::vector<std::string>{"S", child_id("S", 40)});
    ASSERT_EQ(scrolled.keep_ids.size(), 2U);
    auto loaded = load_favorites_data(scrolled, counted_search());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->rows.size(), 1'100U);  // 100, then 500 and 500
    EXPECT_EQ(loaded->rows[900].id, child_id("S", 900));
    EXPECT_TRUE(loaded->has_more);
    EXPECT_EQ(loaded->next_skip, 1'100U);
    EXPECT_TRUE(calls.empty());

    // An id that is not a child of the folder is not waited for.
    FavoritesLoadRequest elsewhere = request("S");
    elsewhere.keep_ids = {child_id("F", 10)};
    auto plain = load_favorites_data(elsewhere);
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(plain->rows.size(), 100U);
}

TEST_F(FavoritesLoader, AFolderThatIsNoLongerAFolderLoadsTheTopLevel) {
    for (const std::string& gone : {std::string("deleted-folder"), child_id("F", 3)}) {
        auto loaded = load_favorites_data(request(gone));
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(loaded->folder_id, std::nullopt) << gone;
        // The top level: the three folders by name.
        EXPECT_EQ(row_ids(loaded->rows), (std::vector<std::string>{"E", "F", "S"})) << gone;
    }
    auto empty = load_favorites_data(request("E"));
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(empty->folder_id, std::optional<std::string>("E"));
    EXPECT_TRUE(empty->rows.empty());
    EXPECT_FALSE(empty->has_more);
}

TEST_F(FavoritesLoader, AKeptTreeServesLoadsUntilTheStoreChanges) {
    auto cache = std::make_shared<FavoritesTreeCache>();
    FavoritesLoadRequest folder = request("F");
    folder.tree_cache = cache;
    auto first = load_favorites_data(folder);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(cache->tree(), first->tree);

    // Another folder and the top level out of the same kept tree.
    FavoritesLoadRequest top = request(std::nullopt);
    top.tree_cache = cache;
    auto second = load_favorites_data(top);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->tree, first->tree);
    EXPECT_EQ(row_ids(second->rows), (std::vector<std::string>{"E", "F", "S"}));
    auto again = load_favorites_data(folder);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(row_ids(again->rows), row_ids(first->rows));

    // A rename of a folder gives a new tree, with the top level worked out again.
    FavorRecord renamed = fixture.read("S");
    renamed.name = "A first";
    ASSERT_TRUE(update_favor_item_row(*host.store->lock(), renamed).has_value());
    auto changed = load_favorites_data(top);
    ASSERT_TRUE(changed.has_value()) << changed.error();
    EXPECT_NE(changed->tree, first->tree);
    EXPECT_EQ(cache->tree(), changed->tree);
    EXPECT_EQ(changed->tree->items.at("S").title, "A first");
    EXPECT_EQ(row_ids(changed->rows), (std::vector<std::string>{"S", "E", "F"}));
}

TEST_F(FavoritesLoader, AnErrorOfTheTreeEndsTheLoadWithItsText) {
    std::filesystem::create_directories(host.layout->configs);
    std::ofstream(host.layout->configs / "FavorConfig.json") << "{\"RootChildren\": [";
    const auto expected = get_favor_tree(favorites_context(host));
    ASSERT_FALSE(expected.has_value());

    auto loaded = load_favorites_data(request("F"), counted_search());
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), expected.error().message);
    EXPECT_TRUE(calls.empty());
}

TEST_F(FavoritesLoader, AFailingOrUnreadableSearchEndsTheLoad) {
    const FavoritesSearch failing = [](const FavoritesContext&,
                                       const Json&) -> OperationResult<Json> {
        return std::unexpected(OperationError::failed("the store is gone"));
    };
    auto failed = load_favorites_data(request("S", "needle"), failing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "the store is gone");

    const FavoritesSearch unreadable = [](const FavoritesContext&,
                                          const Json&) -> OperationResult<Json> {
        return Json{{"items", Json::array()}, {"total", 0}, {"hasMore", false}};
    };
    auto unread = load_favorites_data(request("S", "needle"), unreadable);
    ASSERT_FALSE(unread.has_value());
    EXPECT_NE(unread.error().find("missing field `nextSkip`"), std::string::npos) << unread.error();

    // A failure of a later page ends the load as well: nothing partial comes back.
    int call = 0;
    const FavoritesSearch second_fails = [&](const FavoritesContext& core,
                                             const Json& params) -> OperationResult<Json> {
        if (++call == 2) {
            return std::unexpected(OperationError::failed("later page failed"));
        }
        return search_favor_items(core, params);
    };
    auto later = load_favorites_data(request("S", "needle", 600), second_fails);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error(), "later page failed");
}

TEST_F(FavoritesLoader, TheFillLoopCannotRunAway) {
    Json row = favor_item_dto_to_json(build_favor_item_dto(fixture.read(child_id("S", 0)), 0));

    // A page whose next skip does not advance stops the loop, and is dropped.
    int stuck_calls = 0;
    const FavoritesSearch stuck = [&](const FavoritesContext&,
                                      const Json&) -> OperationResult<Json> {
        ++stuck_calls;
        return Json{
            {"items", Json::array({row})}, {"total", 5'000}, {"hasMore", true}, {"nextSkip", 0}};
    };
    auto stopped = load_favorites_data(request("S", "needle"), stuck);
    ASSERT_TRUE(stopped.has_value()) << stopped.error();
    EXPECT_EQ(stuck_calls, 2);
    EXPECT_EQ(stopped->rows.size(), 1U);

    // A search that always has more stops at 20 000 rows.
    int endless_calls = 0;
    const FavoritesSearch endless = [&](const FavoritesContext&,
                                        const Json& params) -> OperationResult<Json> {
        ++endless_calls;
        const auto skip = params.at("skip").get<std::uint64_t>();
        const auto take = params.at("take").get<std::uint64_t>();
        return Json{{"items", Json(std::vector<Json>(take, row))},
                    {"total", 1'000'000},
                    {"hasMore", true},
                    {"nextSkip", skip + take}};
    };
    auto capped = load_favorites_data(request("S", "needle", 1'000'000), endless);
    ASSERT_TRUE(capped.has_value()) << capped.error();
    EXPECT_EQ(capped->rows.size(), kFavoritesLoadRowLimit);
    EXPECT_EQ(endless_calls, 40);
    EXPECT_TRUE(capped->has_more);
}

TEST_F(FavoritesLoader, TheNextPageOfASearchStartsAtItsSkip) {
    auto page = fetch_favorites_search_page({core_favorites_host(host), "S", "needle", 1'150},
                                            counted_search());
    ASSERT_TRUE(page.has_value()) << page.error();
    EXPECT_EQ(calls, (std::vector<SearchCall>{{1'150, 100}}));
    EXPECT_EQ(page->items.size(), 50U);
    EXPECT_FALSE(page->has_more);
    EXPECT_EQ(page->next_skip, 1'200U);

    // Only the folder's direct children are searched.
    auto none = fetch_favorites_search_page({core_favorites_host(host), "F", "needle", 0});
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_TRUE(none->items.empty());
    EXPECT_EQ(none->total, 0U);
}

TEST(FavoritesReloadDecisions, AReloadJoinsTheLoadInFlightForItsKeyOrStartsOne) {
    const FavoritesLoadKey key{{"F"}, "", false, 0, 0};
    const FavoritesLoadKey other{{"G"}, "", false, 0, 0};
    struct Case {
        const char* what;
        FavoritesReloadState state;
        FavoritesReloadPlan plan;
    };
    const std::vector<Case> cases = {
        {"the first load (in flight, no key yet)",
         {true, std::nullopt, std::nullopt, 0},
         {false, false, 100}},
        {"the same key in flight", {true, key, other, 0}, {true, false, 100}},
        {"another key in flight supersedes it", {true, other, other, 0}, {false, false, 100}},
        {"the page shown, 250 rows", {false, std::nullopt, key, 250}, {false, true, 250}},
        {"the page shown, 40 rows", {false, std::nullopt, key, 40}, {false, true, 100}},
        {"another page", {false, std::nullopt, other, 250}, {false, false, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plan_favorites_reload(key, c.state), c.plan) << c.what;
    }
}

TEST(FavoritesReloadDecisions, AFinishedLoadAppliesDropsOrReloadsOnce) {
    using enum FavoritesReloadCompletion;
    struct Case {
        const char* what;
        std::uint64_t view_generation;
        bool active;
        bool reload_after_flight;
        std::optional<std::uint64_t> marker;
        FavoritesReloadCompletion expected;
    };
    // Every case for a task started under rows generation 7.
    for (const Case& c : {
             Case{"current", 7, true, false, std::nullopt, Apply},
             Case{"superseded", 8, true, false, std::nullopt, Stale},
             Case{"page inactive", 7, false, true, 7, Stale},
             Case{"reloads came meanwhile", 7, true, true, std::nullopt, DropThenReload},
             Case{"reloads came after a drag result", 7, true, true, 7, ApplyThenReload},
             Case{"an older drag's marker", 7, true, true, 6, DropThenReload},
             Case{"a marker alone changes nothing", 7, true, false, 7, Apply},
         }) {
        EXPECT_EQ(favorites_reload_completion(7, c.view_generation, c.active, c.reload_after_flight,
                                              c.marker),
                  c.expected)
            << c.what;
    }
}

TEST(FavoritesReloadDecisions, KeptIdsAndLoadMore) {
    const std::vector<std::string> anchor = {"F", "a"};
    const std::vector<std::string> selected = {"F", "b"};
    const std::vector<std::string> none;
    using IdSet = std::unordered_set<std::string>;
    EXPECT_EQ(favorites_ids_to_keep(0, "", 0, anchor, selected), (IdSet{"a", "b"}));
    EXPECT_EQ(favorites_ids_to_keep(3, "", 0, anchor, anchor), (IdSet{"a"}));
    EXPECT_EQ(favorites_ids_to_keep(3, "", 0, none, selected), (IdSet{"b"}));
    EXPECT_EQ(favorites_ids_to_keep(1, "", 0, anchor, selected), IdSet{});  // tree
    EXPECT_EQ(favorites_ids_to_keep(2, "", 0, anchor, selected), IdSet{});  // sidebar tree
    EXPECT_EQ(favorites_ids_to_keep(0, "x", 0, anchor, selected), IdSet{});
    EXPECT_EQ(favorites_ids_to_keep(0, "", 2, anchor, selected), IdSet{});

    using enum FavoritesLoadMore;
    EXPECT_EQ(plan_load_more_favorites(0, false, false, true, ""), LocalPage);
    EXPECT_EQ(plan_load_more_favorites(3, false, false, true, "x"), SearchPage);
    EXPECT_EQ(plan_load_more_favorites(1, false, false, true, ""), Nothing);
    EXPECT_EQ(plan_load_more_favorites(2, false, false, true, "x"), Nothing);
    EXPECT_EQ(plan_load_more_favorites(0, true, false, true, ""), Nothing);
    EXPECT_EQ(plan_load_more_favorites(0, false, true, true, "x"), Nothing);
    EXPECT_EQ(plan_load_more_favorites(0, false, false, false, ""), Nothing);
}

}  // namespace
}  // namespace qm

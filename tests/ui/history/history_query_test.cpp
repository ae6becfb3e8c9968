#include "ui/lists/history_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "ui/preview/preview_fixture.h"

namespace qm {
namespace {

using ::testing::ElementsAre;

CategoryTab tab(std::string id, std::string type, std::optional<Json> filter_item = {}) {
    return CategoryTab{.id = std::move(id),
                       .label = "label",
                       .type = std::move(type),
                       .filter_item = std::move(filter_item),
                       .icon = ""};
}

TEST(HistoryQueryBuild, TypeFilterItemAndProcessFilterFromTheViewState) {
    const std::vector<CategoryTab> tabs{tab("all", "all"),
                                        tab("pictures", "image", Json{{"id", "pictures"}}),
                                        tab("pictures", "file"), tab("links", "url")};
    const std::vector<ProcessPreset> presets{
        {.id = "p1", .display_name = "", .include_exe_names = {"Code.EXE", "foreground"}},
        {.id = "p2", .display_name = "x", .include_exe_names = {}}};
    struct Case {
        const char* name;
        std::string active_id;
        std::optional<std::string> preset_id;
        std::string type;
        std::optional<Json> filter_item;
        std::optional<Json> process_filter;
    };
    const Json p1_filter{{"includeExeNames", Json::array({"Code.EXE", "foreground"})}};
    const std::vector<Case> cases{
        {"top without a tab is asked as star", "top", {}, "star", {}, {}},
        {"unknown id is the type itself", "mask:12", {}, "mask:12", {}, {}},
        {"first matching tab gives its type, not its id",
         "pictures",
         {},
         "image",
         Json{{"id", "pictures"}},
         {}},
        {"tab without a record", "links", {}, "url", {}, {}},
        {"preset and tab combine", "links", "p1", "url", {}, p1_filter},
        {"empty preset gives an empty member list",
         "all",
         "p2",
         "all",
         {},
         Json{{"includeExeNames", Json::array()}}},
        {"missing preset sends no process filter", "all", "gone", "all", {}, {}},
    };
    const HistoryFilterState filter{.create_time_filter_start = " 2024-01-02",
                                    .create_time_filter_end = "2024-02-03",
                                    .create_time_filter_date = "2024-03-04",
                                    .sort_type = 1,
                                    .usage_filter = 2,
                                    .create_time_filter = -1};
    for (const Case& c : cases) {
        const HistoryQuery query = build_history_query({.active_category_id = c.active_id,
                                                        .category_tabs = tabs,
                                                        .filter = filter,
                                                        .process_presets = presets,
                                                        .active_process_preset_id = c.preset_id});
        EXPECT_EQ(query.type, c.type) << c.name;
        EXPECT_EQ(query.filter_item, c.filter_item) << c.name;
        EXPECT_EQ(query.process_filter, c.process_filter) << c.name;
        // The filter values travel unchanged (trimming is the request's business).
        EXPECT_EQ(query.create_time_filter_start, " 2024-01-02") << c.name;
        EXPECT_EQ(query.create_time_filter_end, "2024-02-03") << c.name;
        EXPECT_EQ(query.create_time_filter_date, "2024-03-04") << c.name;
        EXPECT_EQ(query.sort_type, 1) << c.name;
        EXPECT_EQ(query.usage_filter, 2) << c.name;
        EXPECT_EQ(query.create_time_filter, -1) << c.name;
    }
}

TEST(HistoryQueryBuild, FixtureTypeMapping) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"url", "url"},       {"star", "top"},   {"text", "text"},   {"plaintext", "text"},
        {"richtext", "text"}, {"file", "file"},  {"image", "image"}, {"all", "all"},
        {"other", "all"},     {"mask:4", "all"}, {"top", "all"},     {"Image", "all"},
    };
    for (const auto& [query_type, fixture_type] : cases)
        EXPECT_EQ(fixture_type_filter(query_type), fixture_type) << query_type;
}

// A fixture of `count` text rows "r0", "r1", ...; every row with an index divisible by `pin_every`
// pinned; row "r1" an image with a thumbnail.
std::shared_ptr<FixtureSource> make_fixture(std::size_t count, std::size_t pin_every = 0) {
    auto fixture = std::make_shared<FixtureSource>();
    const Instant base = from_unix_millis(1'800'000'000'000);
    for (std::size_t i = 0; i < count; ++i) {
        ClipRecord record;
        record.id = "r" + std::to_string(i);
        record.body_text = "body " + std::to_string(i);
        record.is_top = pin_every != 0 && i % pin_every == 0;
        record.create_time = base;
        record.update_time = base;
        record.source_process_name = "notepad.exe";
        fixture->rows.push_back(std::move(record));
    }
    if (count > 1) {
        fixture->rows[1].kind = ClipKind::ImageClipItem;
        fixture->rows[1].body_text.reset();
        fixture->rows[1].title = "picture";
        fixture->thumbnails["r1"] =
            PreviewThumbnail{.width = 64, .height = 32, .label = "pic", .asset = "a.png"};
    }
    return fixture;
}

std::vector<std::string> ids_of(const HistoryPage& page) {
    std::vector<std::string> ids;
    for (const HistoryRow& row : page.rows)
        ids.push_back(row.item.id);
    return ids;
}

TEST(HistoryQueryFixture, PageSizesAndPagingFields) {
    const auto fixture = make_fixture(1200);
    struct Case {
        std::uint64_t skip, take, rows, page_take, next_skip;
        bool has_more;
    };
    for (const Case c : {Case{0, 0, 100, 100, 100, true}, Case{0, 5000, 1000, 1000, 1000, true},
                         Case{1150, 100, 50, 100, 1200, false}, Case{5000, 10, 0, 10, 5000, false},
                         Case{0, 1200, 1000, 1000, 1000, true}}) {
        const HistoryPage page = query_history_items(*fixture, "all", "", c.skip, c.take);
        EXPECT_EQ(page.rows.size(), c.rows) << c.skip << "/" << c.take;
        EXPECT_EQ(page.total, 1200u);
        EXPECT_EQ(page.skip, c.skip);
        EXPECT_EQ(page.take, c.page_take);
        EXPECT_EQ(page.next_skip, c.next_skip) << c.skip << "/" << c.take;
        EXPECT_EQ(page.has_more, c.has_more) << c.skip << "/" << c.take;
    }
}

TEST(HistoryQueryFixture, RowsCarryPreviewTextThumbnailAndHighlights) {
    auto fixture = make_fixture(4);
    fixture->rows[2].title = "  \t";  // a blank title falls back to the body
    fixture->rows[3].title = " Named ";

    const HistoryPage page = query_history_items(*fixture, "all", "", 0, 10);
    ASSERT_EQ(page.rows.size(), 4u);
    std::map<std::string, const HistoryRow*> by_id;
    for (const HistoryRow& row : page.rows)
        by_id[row.item.id] = &row;
    EXPECT_EQ(by_id.at("r0")->preview_text, "body 0");
    EXPECT_EQ(by_id.at("r1")->preview_text, "picture");
    EXPECT_EQ(by_id.at("r2")->preview_text, "body 2");
    EXPECT_EQ(by_id.at("r3")->preview_text, " Named ");  // as stored, untrimmed
    ASSERT_TRUE(by_id.at("r1")->thumbnail.has_value());
    EXPECT_EQ(by_id.at("r1")->thumbnail->asset, "a.png");
    EXPECT_FALSE(by_id.at("r0")->thumbnail.has_value());

    const HistoryPage searched = query_history_items(*fixture, "all", "  body 2 ", 0, 10);
    ASSERT_EQ(ids_of(searched), std::vector<std::string>{"r2"});
    EXPECT_FALSE(searched.rows[0].item.highlight_hit_ranges.empty());
}

TEST(HistoryQueryFixture, TopIsAskedAsStarThroughTheSource) {
    const auto fixture = make_fixture(9, 3);  // r0, r3, r6 pinned
    EXPECT_EQ(query_history_items(*fixture, "top", "", 0, 0).total, 3u);

    // The view's "top" becomes "star" in the query and the source maps it back.
    const HistoryQuery query = build_history_query({.active_category_id = "top"});
    auto source = make_fixture_list_source(fixture);
    EXPECT_FALSE(source->is_live());
    auto window = load_history_window(*source, query, "", 1000);
    ASSERT_TRUE(window.has_value()) << window.error();
    EXPECT_EQ(window->total, 3u);
    for (const HistoryRow& row : window->rows)
        EXPECT_TRUE(row.item.is_top) << row.item.id;
    // The design preview refuses configuration updates.
    EXPECT_FALSE(source->update_clip_config(Json{{"autoSortAfterPaste", true}}).has_value());
}

TEST(HistoryQueryFixture, DesignPreviewWindowIsOnePageOfN) {
    auto source = make_fixture_list_source(make_fixture(1200));
    auto window = load_history_window(*source, HistoryQuery{}, "", 1000);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->rows.size(), 1000u);
    EXPECT_EQ(window->take, 1000u);
    EXPECT_TRUE(window->has_more);
}

// A live-looking source that answers scripted pages and records every request.
class ScriptedSource final : public HistoryListSource {
public:
    struct Request {
        std::uint64_t skip, take;
        bool operator==(const Request&) const = default;
    };
    // Produces the page for a request (called with the request's skip and take).
    using Script =
        std::function<Expected<HistoryPage, std::string>(std::uint64_t skip, std::uint64_t take)>;

    explicit ScriptedSource(Script script) : script_(std::move(script)) {}
    bool is_live() const override { return true; }
    Expected<HistoryPage, std::string> load_page(const HistoryQuery&, std::string_view,
                                                 std::uint64_t skip, std::uint64_t take) override {
        requests.push_back({skip, take});
        return script_(skip, take);
    }
    Expected<void, std::string> update_clip_config(const Json&) override { return {}; }

    std::vector<Request> requests;

private:
    Script script_;
};

// Rows "i<first>" to "i<first + count - 1>".
std::vector<HistoryRow> rows_from(std::uint64_t first, std::uint64_t count) {
    std::vector<HistoryRow> rows(count);
    for (std::uint64_t i = 0; i < count; ++i)
        rows[i].item.id = "i" + std::to_string(first + i);
    return rows;
}

// A store of `total` rows that answers every request honestly, row i at position i, after
// `shift` new rows appeared at the top once the first page was read.
ScriptedSource::Script store_of(std::uint64_t total, std::uint64_t shift = 0) {
    return
        [total, shift, calls = 0](
            std::uint64_t skip, std::uint64_t take) mutable -> Expected<HistoryPage, std::string> {
            const std::uint64_t moved = calls++ == 0 ? 0 : shift;
            const std::uint64_t all = total + moved;
            const std::uint64_t first = std::min(skip, all);
            const std::uint64_t count = std::min(take, all - first);
            HistoryPage page;
            // Positions below `moved` are new rows "n<k>"; the rest are the old rows shifted down.
            for (std::uint64_t p = first; p < first + count; ++p) {
                HistoryRow row;
                row.item.id = p < moved ? "n" + std::to_string(p) : "i" + std::to_string(p - moved);
                page.rows.push_back(std::move(row));
            }
            page.total = all;
            page.skip = skip;
            page.take = take;
            page.next_skip = first + count;
            page.has_more = page.next_skip < all;
            return page;
        };
}

TEST(HistoryQueryWindow, RequestSizesAtTheLivePageLimit) {
    struct Case {
        std::uint64_t n, total;
        std::vector<ScriptedSource::Request> requests;
        std::size_t rows;
    };
    const std::vector<Case> cases{
        {100, 5000, {{0, 100}}, 100},
        {500, 5000, {{0, 500}}, 500},
        {501, 5000, {{0, 500}, {500, 1}}, 501},
        {1200, 5000, {{0, 500}, {500, 500}, {1000, 200}}, 1200},
        // A first page without more rows ends the load, short of N.
        {1000, 300, {{0, 500}}, 300},
    };
    for (const Case& c : cases) {
        ScriptedSource source(store_of(c.total));
        auto window = load_history_window(source, HistoryQuery{}, "", c.n);
        ASSERT_TRUE(window.has_value()) << c.n << ": " << window.error();
        EXPECT_EQ(source.requests, c.requests) << c.n;
        EXPECT_EQ(window->rows.size(), c.rows) << c.n;
        EXPECT_EQ(window->skip, 0u);
        EXPECT_EQ(window->take, c.n);
        EXPECT_EQ(window->total, c.total);
    }
}

TEST(HistoryQueryWindow, RowsRepeatedByANewCaptureAreDroppedAndTheSparePageReadsOn) {
    // Three clips arrive after the first page: the second page starts with its last three rows.
    ScriptedSource source(store_of(5000, 3));
    auto window = load_history_window(source, HistoryQuery{}, "", 1000);
    ASSERT_TRUE(window.has_value()) << window.error();
    EXPECT_THAT(source.requests,
                ElementsAre(ScriptedSource::Request{0, 500}, ScriptedSource::Request{500, 500},
                            ScriptedSource::Request{1000, 3}));
    const std::vector<std::string> ids = ids_of(*window);
    ASSERT_EQ(ids.size(), 1000u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1000u);
    EXPECT_EQ(ids[499], "i499");
    EXPECT_EQ(ids[500], "i500");  // i497..i499 again on page two were dropped
    EXPECT_EQ(ids[999], "i999");
    EXPECT_EQ(window->next_skip, 1003u);
    EXPECT_EQ(window->total, 5003u);
}

TEST(HistoryQueryWindow, FailuresOfPagingAndOfTheSource) {
    // nextSkip that does not move past the skip asked.
    ScriptedSource stalled(
        [](std::uint64_t skip, std::uint64_t take) -> Expected<HistoryPage, std::string> {
            return HistoryPage{.rows = rows_from(skip, take),
                               .total = 5000,
                               .skip = skip,
                               .take = take,
                               .has_more = true,
                               .next_skip = skip == 0 ? 500 : skip};
        });
    EXPECT_EQ(load_history_window(stalled, HistoryQuery{}, "", 1500).error(),
              "Clipboard list paging did not advance.");
    EXPECT_EQ(stalled.requests.size(), 2u);

    // Every later page repeats rows already seen: pages 2 and 3 are read, then the budget ends.
    ScriptedSource churn(
        [](std::uint64_t skip, std::uint64_t take) -> Expected<HistoryPage, std::string> {
            return HistoryPage{.rows = rows_from(0, take),
                               .total = 5000,
                               .skip = skip,
                               .take = take,
                               .has_more = true,
                               .next_skip = skip + take};
        });
    EXPECT_EQ(load_history_window(churn, HistoryQuery{}, "", 1000).error(),
              "Clipboard list changed repeatedly during refresh.");
    EXPECT_EQ(churn.requests.size(), 3u);

    // A failing later page discards what was collected; a failing first page is returned as is.
    ScriptedSource later(
        [](std::uint64_t skip, std::uint64_t take) -> Expected<HistoryPage, std::string> {
            if (skip > 0)
                return std::unexpected(std::string("Native host is shutting down."));
            return HistoryPage{.rows = rows_from(0, take),
                               .total = 900,
                               .skip = 0,
                               .take = take,
                               .has_more = true,
                               .next_skip = take};
        });
    EXPECT_EQ(load_history_window(later, HistoryQuery{}, "", 900).error(),
              "Native host is shutting down.");
    ScriptedSource first([](std::uint64_t, std::uint64_t) -> Expected<HistoryPage, std::string> {
        return std::unexpected(std::string("search failed"));
    });
    EXPECT_EQ(load_history_window(first, HistoryQuery{}, "", 100).error(), "search failed");
    EXPECT_EQ(load_history_window(first, HistoryQuery{}, "", 800).error(), "search failed");
}

}  // namespace
}  // namespace qm

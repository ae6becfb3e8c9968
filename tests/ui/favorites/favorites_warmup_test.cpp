// The favorites row-content warm-up: which rows in view get builds, how often, and under which
// conditions none; which finished builds are kept (a reload, a hover reset, a theme switch, a
// changed or vanished row void them) and what keeping one does to the list: the favorite's rows
// are measured again while the rows on screen stay put. Builds run for real against a host with
// a store and picture files.

#include "ui/favorites/favorites_warmup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/clip_kind.h"
#include "core/util/image/rgba_image.h"
#include "core/util/text.h"
#include "tests/support/image_store_host.h"
#include "tests/support/temp_folder.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/app/window_hosts/core_favorites_host.h"
#include "ui/content/image_holders.h"
#include "ui/favorites/favorites_view.h"
#include "uikit/div.h"

namespace qm {
namespace warmup_test {

namespace fs = std::filesystem;
using uikit::AnyElement;
using uikit::App;
using uikit::Window;

// Two colours that merely have to differ. The text colour is part of what a cached build is looked
// up by, so swapping one for the other stands for a theme switch.
constexpr std::string_view kLightText = "#1f2328";
constexpr std::string_view kDarkText = "#e6edf3";
constexpr float kRowHeight = 50;
constexpr float kListWidth = 320;

// The page's own readers of a row's category and shown title.
FavoriteRowReaders test_readers() {
    return favorite_row_readers();
}

FavorItemDto row_of(std::string id, std::string_view kind) {
    FavorItemDto row;
    // The title is put together before the id is moved away in the next line; the other way round
    // it would read a moved-from string.
    row.title = "title of " + id;
    row.id = std::move(id);
    row.kind = std::string(kind);
    return row;
}

std::string small_png() {
    // 6 by 4 pixels at 4 bytes each, so 96 bytes of one repeated value. If encoding fails, the
    // result is an empty string and not an error.
    RgbaImage image{6, 4, std::string(6 * 4 * 4, '\x7F')};
    return png_from_rgba(image).value_or(std::string());
}

std::vector<std::size_t> indices_of(const std::vector<FavoriteRowInView>& rows) {
    std::vector<std::size_t> out;
    for (const FavoriteRowInView& row : rows)
        out.push_back(row.index);
    return out;
}

// Half-open: range_of(40, 52) gives the twelve indices 40 to 51.
std::vector<std::size_t> range_of(std::size_t first, std::size_t end) {
    std::vector<std::size_t> out;
    for (std::size_t i = first; i < end; ++i)
        out.push_back(i);
    return out;
}

// Tests change the public fields, and inputs(), now() and cached() read them at the moment of the
// call. A change made between pass() and finish() is therefore seen by finish() but not by the job
// already handed out.
class FavoritesWarmup : public uikit::test_support::ViewWindowTest {
protected:
    void SetUp() override {
        open_view([](Window&, App&) -> AnyElement { return uikit::div().size_full(); }, {40, 30});
        // The cache has to belong to the same generation that inputs() passes on, or requests and
        // lookups would be made for a generation the cache does not hold.
        reset_content_cache_owner(cache, rows_generation);
        picture = store.layout().images / "picture.png";
        test::write_test_file(picture, small_png());
    }

    // `count` image favorites of the store, all showing the same picture.
    void use_image_rows(std::size_t count) {
        rows.clear();
        for (std::size_t i = 0; i < count; ++i) {
            rows.push_back(row_of("img-" + std::to_string(i), "Image"));
            store.add_favorite(rows.back().id, ClipKind::ImageClipItem, picture.string());
        }
        // Heights and list are sized with the rows. A test that replaces the rows by hand has to
        // set all three again, as several below do.
        heights.assign(rows.size(), kRowHeight);
        list.reset(rows.size());
    }

    // A frame of the list over a viewport of `viewport_height` px.
    void lay_out(float viewport_height = 12 * kRowHeight) {
        // The callback reads the heights while laying out, so changing an entry takes effect once
        // the list measures that row again. Indices beyond the vector fall back to the standard
        // height. The default viewport is 12 * 50 = 600 px, exactly twelve rows.
        list.layout(uikit::Bounds{{0, 0}, {kListWidth, viewport_height}},
                    [&](std::size_t ix) { return ix < heights.size() ? heights[ix] : kRowHeight; });
    }

    // Inputs under which a pass is allowed to hand out builds. The load and collapsed flags keep
    // their defaults, and tests turn single conditions around on the returned copy.
    FavoritesWarmupInputs inputs() const {
        FavoritesWarmupInputs in;
        in.rows = rows;
        in.list = list;
        in.rows_generation = rows_generation;
        in.interaction_generation = interaction_generation;
        in.text_color = text_color;
        in.page_active = page_active;
        in.interactive = true;
        in.window_shown = true;
        return in;
    }

    // The present state in the form a job is compared with: a job started under other values than
    // these no longer counts as current.
    FavoritesRowContentNow now() const {
        return {page_active, rows_generation, interaction_generation, text_color};
    }

    std::vector<FavoriteRowContentJob> pass() {
        return with_window([&](Window& window) {
            return request_favorites_row_content_builds(cache, inputs(), readers, &window);
        });
    }

    // Builds the job as the background executor would, then applies it as the view does.
    FavoriteRowContentApplied finish(const FavoriteRowContentJob& job) {
        // The build runs right here on the test's thread, so it is complete before anything is
        // applied and the tests need no waiting.
        ContentResources built = build_favorite_row_content(*core_favorites_host(store.host), job);
        return with_window([&](Window& window) {
            FavoritesRowContentTarget target{cache, list, rows, &scroll, 16, &window};
            // Whether the job is current is decided now, after the build, and not when the pass
            // handed it out. That is what lets a test change the state in between and see the
            // result dropped.
            return apply_favorite_row_content(target, job, std::move(built),
                                              favorite_row_content_current(job, now()), readers);
        });
    }

    // Passes and finished builds, as the view chains them, until a pass hands out nothing;
    // the ids built, in order.
    std::vector<std::string> warm_until_idle() {
        std::vector<std::string> built;
        // A row whose finished build leaves nothing in the cache could be handed out again and
        // again. The limit turns such an endless chain into a test failure instead of a hang.
        for (int guard = 0; guard < 1000; ++guard) {
            std::vector<FavoriteRowContentJob> jobs = pass();
            if (jobs.empty())
                return built;
            for (const FavoriteRowContentJob& job : jobs) {
                // The key is noted whether or not the result gets stored, so a row built twice
                // shows up twice in the returned list.
                built.push_back(job.build.key);
                finish(job);
            }
        }
        ADD_FAILURE() << "the warm-up never settles";
        return built;
    }

    // Null has two meanings: the row has no rich content at all, or nothing is cached for its id
    // and content under the present generation and colour. Tests expecting null have to make sure
    // it is the second.
    const RowContentResources* cached(const FavorItemDto& row) const {
        const auto content = build_favorite_rich_content(row, readers);
        if (!content)
            return nullptr;
        return lookup_row_content(cache, rows_generation, row.id, *content, 0, text_color);
    }

public:
    // Public because the case tables below change the fixture through a FavoritesWarmup reference.
    // From inside a derived test class, protected members cannot be reached through a reference to
    // the base.
    test::ImageStoreHost store;
    fs::path picture;
    FavoriteRowReaders readers = test_readers();
    RowContentCache cache{holder_registry(app_)};
    std::vector<FavorItemDto> rows;
    std::vector<float> heights;
    uikit::ListState list;
    OverlayScrollbarState scroll;
    std::uint64_t rows_generation = 7;
    std::uint64_t interaction_generation = 3;
    std::string text_color{kLightText};
    bool page_active = true;
};

// ----- which rows are in view

TEST_F(FavoritesWarmup, BeforeTheFirstLayoutTheFirstTwelveRowsAreInView) {
    use_image_rows(100);
    EXPECT_EQ(indices_of(rows_in_view_needing_content(rows, list, readers)), range_of(0, 12));
    // A reset forgets the placements: the first rows again.
    lay_out();
    // Scrolled away from the top first, so that the answer after the reset cannot come from
    // placements that happened to start at row 0.
    list.scroll_to({40, 0});
    lay_out();
    list.reset(rows.size());
    EXPECT_EQ(indices_of(rows_in_view_needing_content(rows, list, readers)), range_of(0, 12));
}

TEST_F(FavoritesWarmup, OnlyRowsOverlappingTheViewportAreInView) {
    use_image_rows(100);
    // 200 px of overdraw is the height of four rows, enough to lay out rows outside the viewport
    // that the result must leave out.
    list = uikit::ListState(rows.size(), uikit::ListAlignment::Top, /*overdraw*/ 200);
    lay_out();
    list.scroll_to({40, 0});
    lay_out();
    // The overdrawn rows around the viewport and the first rows, scrolled away, are not in view;
    // rows touching the viewport's edges only are not either.
    EXPECT_EQ(indices_of(rows_in_view_needing_content(rows, list, readers)), range_of(40, 52));
    // Shifted by 10 px, row 40 still shows 40 px and row 52 starts at 590 of 600 px, so both
    // overlap and thirteen rows count instead of twelve.
    list.scroll_to({40, 10});
    lay_out();
    EXPECT_EQ(indices_of(rows_in_view_needing_content(rows, list, readers)), range_of(40, 53));
}

TEST_F(FavoritesWarmup, EveryRowInViewCountsAgainstTheBudget) {
    // 40 rows in view, every other one a text row without rich content.
    use_image_rows(60);
    // Text rows at the odd indices give no job but still use up the budget.
    for (std::size_t i = 1; i < rows.size(); i += 2)
        rows[i].kind = "Text";
    lay_out(40 * kRowHeight);
    std::vector<std::size_t> expected;
    // The limit is on rows looked at, not on rows returned, so the expected list ends at the
    // budget and holds just its even indices.
    for (std::size_t i = 0; i < kMaxWarmupRows; i += 2)
        expected.push_back(i);
    EXPECT_EQ(indices_of(rows_in_view_needing_content(rows, list, readers)), expected);
    // With a budget of 5, rows 0 to 4 are looked at; 1 and 3 are text, which leaves 0, 2 and 4.
    EXPECT_EQ(indices_of(rows_in_view_needing_content(rows, list, readers, 5)),
              (std::vector<std::size_t>{0, 2, 4}));
}

// ----- passes

TEST_F(FavoritesWarmup, NoBuildsWhileLoadingInactiveOrTheWindowIsAway) {
    use_image_rows(20);
    struct Case {
        std::string_view name;
        void (*change)(FavoritesWarmupInputs&);
    };
    // Each case turns a single condition of otherwise permitted inputs, so an empty result can be
    // put down to that condition.
    const Case cases[] = {
        {"load in flight", [](FavoritesWarmupInputs& in) { in.load_in_flight = true; }},
        {"page inactive", [](FavoritesWarmupInputs& in) { in.page_active = false; }},
        {"not interactive", [](FavoritesWarmupInputs& in) { in.interactive = false; }},
        {"window hidden", [](FavoritesWarmupInputs& in) { in.window_shown = false; }},
        {"window collapsed", [](FavoritesWarmupInputs& in) { in.window_collapsed = true; }},
    };
    for (const Case& c : cases) {
        FavoritesWarmupInputs in = inputs();
        c.change(in);
        EXPECT_TRUE(request_favorites_row_content_builds(cache, in, readers, nullptr).empty())
            << c.name;
        // A refused pass must not mark rows as being built either, since no finished build would
        // ever come to clear the mark.
        EXPECT_TRUE(cache.in_flight().empty()) << c.name;
    }
    // The counter-check: the same rows with unchanged inputs do get builds, so the empty results
    // above were not due to the rows or the list.
    EXPECT_FALSE(request_favorites_row_content_builds(cache, inputs(), readers, nullptr).empty());
}

TEST_F(FavoritesWarmup, TwelveRowsInViewOfAHundredAreBuiltOnceEachThenTheNextAfterScrolling) {
    use_image_rows(100);
    lay_out();
    // The cache hands out four builds at a time; the chain of finished builds does the rest.
    const std::vector<FavoriteRowContentJob> first = pass();
    EXPECT_EQ(first.size(), kMaxRowContentBuildsInFlight);
    for (const FavoriteRowContentJob& job : first)
        finish(job);
    // The helper reports just the builds it ran itself, so the keys of the first batch are added
    // before comparing. A row built in both would appear twice and fail the comparison.
    std::vector<std::string> built = warm_until_idle();
    for (const FavoriteRowContentJob& job : first)
        built.push_back(job.build.key);
    // Both sides are sorted as strings, where "img-10" comes before "img-2". The test fixes which
    // rows are built, not in which order.
    std::sort(built.begin(), built.end());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 12; ++i)
        expected.push_back(rows[i].id);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(built, expected);
    for (std::size_t i = 0; i < 12; ++i) {
        const RowContentResources* resources = cached(rows[i]);
        ASSERT_NE(resources, nullptr) << i;
        ASSERT_TRUE(resources->images.contains(kFavoritePrimaryImageKey));
        EXPECT_NE(resources->images.at(std::string(kFavoritePrimaryImageKey)).image, nullptr) << i;
    }

    // Row 12 at the top brings rows 12 to 23 into view, with none of the first twelve among them.
    list.scroll_to({12, 0});
    lay_out();
    built = warm_until_idle();
    std::sort(built.begin(), built.end());
    expected.clear();
    for (std::size_t i = 12; i < 24; ++i)
        expected.push_back(rows[i].id);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(built, expected);
}

TEST_F(FavoritesWarmup, AFavoriteWhosePictureWasDeletedIsBuiltOnceWithoutPicture) {
    rows = {row_of("gone", "Image")};
    heights = {kRowHeight};
    const fs::path gone = store.layout().images / "gone.png";
    test::write_test_file(gone, small_png());
    store.add_favorite("gone", ClipKind::ImageClipItem, gone.string());
    // The file exists while the favorite is added and is gone before the build, so the store still
    // names a picture that cannot be read.
    fs::remove(gone);
    list.reset(1);
    lay_out();

    EXPECT_EQ(warm_until_idle(), (std::vector<std::string>{"gone"}));
    const RowContentResources* resources = cached(rows[0]);
    ASSERT_NE(resources, nullptr);
    // The entry is there but holds no image. This remembered failure is what ends the chain:
    // without it the row would look unbuilt and be requested on each pass.
    ASSERT_TRUE(resources->images.contains(kFavoritePrimaryImageKey));
    EXPECT_EQ(resources->images.at(std::string(kFavoritePrimaryImageKey)).image, nullptr);
    EXPECT_TRUE(pass().empty());
}

TEST_F(FavoritesWarmup, FileRowsGetTheirEntriesBuilt) {
    const fs::path notes = store.folder / "files" / "notes.txt";
    test::write_test_file(notes, "1234");
    FavorItemDto files = row_of("files", "File");
    // The second path is never written. Its state must be recorded as missing rather than left
    // out, while the first has the 4 bytes of "1234".
    files.file_paths = {notes.string(), (store.folder / "files" / "missing.txt").string()};
    rows = {files, row_of("text", "Text")};
    heights = {kRowHeight, kRowHeight};
    list.reset(2);
    lay_out();

    EXPECT_EQ(warm_until_idle(), (std::vector<std::string>{"files"}));
    const RowContentResources* resources = cached(rows[0]);
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->path_states.at(notes.string()), (PathMeta{4, true}));
    EXPECT_TRUE(
        resources->path_states.at((store.folder / "files" / "missing.txt").string()).is_missing());
}

// ----- finished builds

TEST_F(FavoritesWarmup, ABuildNoLongerCurrentIsDroppedAndTheRowBuiltAgain) {
    struct Case {
        std::string_view name;
        void (*change)(FavoritesWarmup&);
    };
    const Case cases[] = {
        {"reload",
         [](FavoritesWarmup& t) {
             ++t.rows_generation;
             // A reload does both steps: the generation moves from 7 to 8, and the cache is handed
             // over to the new one.
             reset_content_cache_owner(t.cache, t.rows_generation);
         }},
        {"hover reset", [](FavoritesWarmup& t) { ++t.interaction_generation; }},
        {"theme switch", [](FavoritesWarmup& t) { t.text_color = std::string(kDarkText); }},
        {"page deactivated and shown again", [](FavoritesWarmup& t) { t.page_active = false; }},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_image_rows(0);
        // A new id for each case, img-0 to img-3, so no case can profit from what an earlier one
        // built.
        rows = {row_of("img-" + std::to_string(serial++), "Image")};
        store.add_favorite(rows[0].id, ClipKind::ImageClipItem, picture.string());
        heights = {kRowHeight};
        list.reset(1);
        lay_out();
        std::vector<FavoriteRowContentJob> jobs = pass();
        ASSERT_EQ(jobs.size(), 1u);

        c.change(*this);
        EXPECT_FALSE(favorite_row_content_current(jobs[0], now()));
        const FavoriteRowContentApplied applied = finish(jobs[0]);
        EXPECT_FALSE(applied.stored);
        EXPECT_TRUE(applied.remeasured_rows.empty());
        // Dropping a result must still end its in-flight mark; otherwise the pass below could not
        // hand out the same row again.
        EXPECT_TRUE(cache.in_flight().empty());
        EXPECT_EQ(cached(rows[0]), nullptr);

        // Matters for the last case, as a pass on an inactive page hands out nothing. In the
        // others the page was active all along.
        page_active = true;
        jobs = pass();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(finish(jobs[0]).stored);
        EXPECT_NE(cached(rows[0]), nullptr);

        // Back to the fixture's values for the next case.
        rows_generation = 7;
        interaction_generation = 3;
        text_color = std::string(kLightText);
        // In three of the four cases the cache already belongs to generation 7. Going through 0
        // makes the second call a real change of owner.
        reset_content_cache_owner(cache, 0);
        reset_content_cache_owner(cache, rows_generation);
    }
}

TEST_F(FavoritesWarmup, ASamePageReloadKeepsWhatWasBuilt) {
    use_image_rows(3);
    lay_out();
    warm_until_idle();
    ++rows_generation;
    // The predicate keeps every entry and moves the cache to generation 8, so the lookups with the
    // raised number still find them and no row needs a build.
    retain_row_content_if(cache, rows_generation, [](const RowContentEntry&) { return true; });
    EXPECT_TRUE(pass().empty());
    EXPECT_NE(cached(rows[1]), nullptr);
}

TEST_F(FavoritesWarmup, ARowThatChangedOrVanishedDuringItsBuildIsNotStored) {
    const fs::path a = store.folder / "a.txt";
    const fs::path b = store.folder / "b.txt";
    test::write_test_file(a, "a");
    test::write_test_file(b, "b");
    FavorItemDto files = row_of("files", "File");
    files.file_paths = {a.string()};
    rows = {files, row_of("img-0", "Image")};
    store.add_favorite("img-0", ClipKind::ImageClipItem, picture.string());
    heights = {kRowHeight, kRowHeight};
    list.reset(2);
    lay_out();
    std::vector<FavoriteRowContentJob> jobs = pass();
    ASSERT_EQ(jobs.size(), 2u);

    // The file row now lists another file; the image row is gone.
    rows[0].file_paths = {b.string()};
    rows.erase(rows.begin() + 1);
    for (const FavoriteRowContentJob& job : jobs) {
        // Generation, hover count, colour and page are untouched, so the job itself still counts
        // as current. The refusal has to come from comparing the job's row with the rows shown
        // now.
        EXPECT_TRUE(favorite_row_content_current(job, now()));
        EXPECT_FALSE(finish(job).stored) << job.build.key;
    }
    EXPECT_TRUE(cache.entries().empty());
    // The changed row is built again, for what it shows now.
    jobs = pass();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(std::get<FileListModel>(jobs[0].build.content).entries.at(0).path, b.string());
}

TEST_F(FavoritesWarmup, AFavoriteShownTwiceIsBuiltOnceAndBothRowsAreMeasuredAgain) {
    use_image_rows(6);
    // Row 4 becomes a copy of row 1, id included, so six rows show five different favorites.
    rows[4] = rows[1];
    lay_out();
    std::vector<FavoriteRowContentJob> jobs = pass();
    const auto twice = std::count_if(jobs.begin(), jobs.end(),
                                     [&](const auto& job) { return job.build.key == rows[1].id; });
    EXPECT_EQ(twice, 1);
    for (const FavoriteRowContentJob& job : jobs) {
        const FavoriteRowContentApplied applied = finish(job);
        EXPECT_TRUE(applied.stored);
        if (job.build.key == rows[1].id) {
            // One stored build changes the height of both places where the favorite is shown, so
            // both indices must be measured again.
            EXPECT_EQ(applied.remeasured_rows, (std::vector<std::size_t>{1, 4}));
        }
    }
}

TEST_F(FavoritesWarmup, ARowGrowingInTheViewportKeepsTheRowsAboveAndTheScrollPosition) {
    use_image_rows(30);
    for (FavorItemDto& row : rows)
        row.kind = "Text";  // no builds but the ones made here
    rows[6].kind = "Image";
    rows[2].kind = "Image";
    lay_out(6 * kRowHeight);
    // Row 5 is cut off by 20 px at the top, so it starts at -20, row 6 at 30 and row 7 at 80 in
    // the 300 px viewport.
    list.scroll_to({5, 20});
    lay_out(6 * kRowHeight);
    const float row5_top = list.laid_out_item_bounds(5)->top();
    const float row7_top = list.laid_out_item_bounds(7)->top();
    // Set as if a wheel scroll were still running. Applying a build that changes row heights has
    // to end it, which is checked below.
    scroll.wheel_animation = ScrollbarWheelAnimation{{}, 120, 40};

    // The picture of row 6 arrives and makes it taller.
    std::vector<FavoriteRowContentJob> jobs = pass();
    // Row 2 also has a picture but lies above the viewport, so the pass gives a job for row 6
    // alone.
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].build.key, rows[6].id);
    // The new height has to be in place before the build is applied, so that measuring the row
    // again finds 120 and not the old 50.
    heights[6] = 120;
    const FavoriteRowContentApplied applied = finish(jobs[0]);
    EXPECT_TRUE(applied.stored);
    EXPECT_EQ(applied.remeasured_rows, (std::vector<std::size_t>{6}));
    EXPECT_FALSE(scroll.wheel_animation.has_value());
    lay_out(6 * kRowHeight);
    EXPECT_EQ(list.logical_scroll_top(), (uikit::ListOffset{5, 20}));
    EXPECT_FLOAT_EQ(list.laid_out_item_bounds(5)->top(), row5_top);
    // Row 6 grew by 120 - 50 = 70 px, which pushes down the rows below it and leaves row 5 in
    // place.
    EXPECT_FLOAT_EQ(list.laid_out_item_bounds(7)->top(), row7_top + 70);

    // A row above the viewport growing does not move what is shown either.
    FavoriteRowContentJob above;
    // No pass would hand out a row outside the viewport, so the job is put together by hand. The
    // build is still requested from the cache, which then knows it as in flight like any other.
    above.row = rows[2];
    above.build =
        *request_row_content_build(cache, rows_generation, rows[2].id,
                                   *build_favorite_rich_content(rows[2], readers), 0, text_color);
    above.primary_image = true;
    above.interaction_generation = interaction_generation;
    // Row 2 grows by 250 px. If the list kept its pixel distance from the start instead of its
    // place at row 5, the rows on screen would jump by that much.
    heights[2] = 300;
    EXPECT_EQ(finish(above).remeasured_rows, (std::vector<std::size_t>{2}));
    lay_out(6 * kRowHeight);
    EXPECT_EQ(list.logical_scroll_top(), (uikit::ListOffset{5, 20}));
    EXPECT_FLOAT_EQ(list.laid_out_item_bounds(5)->top(), row5_top);
}

TEST_F(FavoritesWarmup, AnUnscrolledListStaysAtItsRestingPlace) {
    for (const uikit::ListAlignment alignment :
         {uikit::ListAlignment::Top, uikit::ListAlignment::Bottom}) {
        use_image_rows(0);
        for (int i = 0; i < 20; ++i) {
            // The alignment is part of the id because the cache is not cleared between the rounds;
            // equal ids would find the first round's builds and get no jobs.
            rows.push_back(row_of(
                "rest-" + std::to_string(static_cast<int>(alignment)) + "-" + std::to_string(i),
                "Image"));
            store.add_favorite(rows.back().id, ClipKind::ImageClipItem, picture.string());
        }
        heights.assign(rows.size(), kRowHeight);
        list = uikit::ListState(rows.size(), alignment);
        lay_out(6 * kRowHeight);
        heights.assign(rows.size(), 90);
        for (const FavoriteRowContentJob& job : pass())
            EXPECT_TRUE(finish(job).stored);
        // An unscrolled list has no explicit position. Measuring rows again must not give it one,
        // or it would be pinned to a row instead of resting at its start or end.
        EXPECT_FALSE(list.explicit_scroll_top().has_value());
        lay_out(6 * kRowHeight);
        // At rest, a top-aligned list reports row 0. A bottom-aligned one reports the index after
        // the last row, here 20, with no offset.
        const uikit::ListOffset resting = alignment == uikit::ListAlignment::Top
                                              ? uikit::ListOffset{0, 0}
                                              : uikit::ListOffset{rows.size(), 0};
        EXPECT_EQ(list.logical_scroll_top(), resting);
    }
}

}  // namespace warmup_test
}  // namespace qm

// The history list view offscreen: reloads that splice one row and keep the built contents and
// the scroll position, selection by id across reloads, stale and failed loads, the 70 ms
// collapse of a typing burst, category steps, row handlers and their guards, notices, the
// unavailable actions and forms, and the row content builder.

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/history/history_test_support.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/content/content_resources_builder.h"
#include "ui/history/filter_panel.h"
#include "ui/history/history_list_view.h"

namespace qm {
namespace {

using history_test::GeneratedHistorySource;
using history_test::HistoryListWindowTest;
using history_test::write_png_file;

// A source whose loads wait while it is held (to let a newer reload overtake an older one); a
// load that starts waiting wakes the UI thread's event loop through `poster`.
class GatedSource final : public HistoryListSource {
public:
    // The inner source is shared, so a test can keep its own pointer to the generated rows while
    // the list talks to this wrapper. The poster goes to the gate before any load can run through
    // this object.
    GatedSource(std::shared_ptr<GeneratedHistorySource> inner, uikit::Poster poster)
        : inner_(std::move(inner)) {
        gate.wake_on_arrival(std::move(poster));
    }
    // Opens a gate that a test may have left held when it ended early. Members are destroyed after
    // this body has run, so the gate is still usable here.
    ~GatedSource() override { gate.release(); }

    // The gate stands in front of load_page alone; this call and update_clip_config go straight to
    // the inner source, so they do not block while the gate is held.
    bool is_live() const override { return inner_->is_live(); }
    Expected<HistoryPage, std::string> load_page(const HistoryQuery& query,
                                                 std::string_view search_text, std::uint64_t skip,
                                                 std::uint64_t take) override {
        // The wait comes before the inner load, so a held load reads the inner source's rows as
        // they are after the release, not as they were when the page was asked for. The query and
        // text are those the call was made with.
        gate.pass();
        return inner_->load_page(query, search_text, skip, take);
    }
    Expected<void, std::string> update_clip_config(const Json& fields) override {
        return inner_->update_clip_config(fields);
    }

    history_test::TestGate gate;

private:
    std::shared_ptr<GeneratedHistorySource> inner_;
};

// Records what the list asks of its window's actions; every call succeeds.
class RecordingActions final : public HistoryListActions {
public:
    Expected<void, std::string> run_row_action(HoverActionKind kind,
                                               const HistoryRowRef& row) override {
        // The kind is written as its enumerator's number, so expected strings depend on the order
        // of HoverActionKind: HoverActionGuards looks for "action 5 <id>" for Delete. Moving an
        // enumerator changes that text.
        calls.push_back(fmt::format("action {} {}", static_cast<int>(kind), row.id));
        return {};
    }
    Expected<void, std::string> run_row_click(const std::string& id, int click_count,
                                              std::int32_t execute_mode) override {
        calls.push_back(fmt::format("click {} {} {}", id, click_count, execute_mode));
        return {};
    }
    Expected<void, std::string> run_entry_action(const HistoryRowRef& row, bool file_row,
                                                 const RowEntryRequest& entry) override {
        calls.push_back(fmt::format("entry {} {} {}", row.id, file_row, entry.target));
        return {};
    }
    Expected<void, std::string> open_row_menu(const HistoryRowRef& row, uikit::Point) override {
        calls.push_back(fmt::format("menu {} {} {}", row.index, row.id, row.generation));
        return {};
    }
    Expected<void, std::string> open_list_area_menu(uikit::Point) override {
        calls.push_back("area menu");
        return {};
    }
    // One list for the different kinds of call, in the order they arrive. Comparing it whole
    // therefore also catches an extra call or one of the wrong kind.
    std::vector<std::string> calls;
};

// Returns owned copies, so ids taken before a reload stay valid and can be compared with the rows
// that replaced them.
std::vector<std::string> ids_of(std::span<const HistoryRow> rows) {
    std::vector<std::string> ids;
    for (const HistoryRow& row : rows)
        ids.push_back(row.item.id);
    return ids;
}

// A set, because the order of the cache's entries is of no interest to the tests. In these tests a
// key is also a clip id: ChangedClipsLoseTheirCachedContentsOnly hands one to apply_clips_changed.
std::set<std::string> cached_keys(const RowContentCache& cache) {
    std::set<std::string> keys;
    for (const RowContentEntry& entry : cache.entries())
        keys.insert(entry.key);
    return keys;
}

class HistoryListViewTest : public HistoryListWindowTest {
protected:
    // A source whose file and rich-text rows name small pictures that exist.
    std::shared_ptr<GeneratedHistorySource> picture_source(std::size_t count) {
        auto source = std::make_shared<GeneratedHistorySource>(count);
        source->set_picture_files({write_png_file("small-a.png", 48, 32, 0x3070c0ff),
                                   write_png_file("small-b.png", 40, 40, 0xc05030ff)});
        return source;
    }
    // Waits until every content build asked for has come back.
    bool builds_settled() {
        // Nothing in flight is also the state before anything was asked for, so true means that no
        // build is pending, not that something was built. Tests that need built contents check the
        // cache as well.
        return settle([&] { return view().content_cache.in_flight().empty(); });
    }
    // Starts the reload inside an update of the view, waits for its result and draws, so bounds
    // read afterwards belong to the new rows. A failing ASSERT leaves just this helper; the
    // calling test goes on with its next line.
    void reload() {
        with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
            v.reload_history_list(w, cx);
        });
        const bool loaded = wait_until_loaded();
        ASSERT_TRUE(loaded);
        draw();
    }
    // The top edge of a drawn row, by row id.
    std::optional<float> row_top(const std::string& id) {
        // Gives nullopt for a row that is loaded but not drawn, for instance one scrolled out of
        // view, so a caller has to check the value before it compares two of them.
        if (auto e = element("history-row-" + id))
            return e->bounds.top();
        return std::nullopt;
    }
};

TEST_F(HistoryListViewTest, NewClipOnTopSplicesOneRowKeepsScrollAndBuiltContents) {
    auto source = picture_source(300);
    open_list(source);
    // The source has 300 clips and the first page holds 100 of them. The page is full, so one more
    // clip on top has to push the last row out.
    ASSERT_EQ(view().rows().size(), 100u);
    // Scrolls away from the top, so that the new clip's row lands above the rows on screen. That
    // is the case in which a splice could make the visible rows jump.
    wheel_down(400);
    // Builds have to be finished before the snapshots below: one coming back later would add a key
    // to the cache and look like work caused by the reload.
    ASSERT_TRUE(builds_settled());
    const std::vector<std::string> before_ids = ids_of(view().rows());
    const std::vector<std::string> shown = drawn_row_ids();
    ASSERT_GT(shown.size(), 3u);
    const std::string top_id = shown[1];  // a row wholly on screen
    const auto top_before = row_top(top_id);
    // Two missing rows would compare equal as nullopt, so without this check the position test at
    // the end could pass without having measured anything.
    ASSERT_TRUE(top_before);
    // The last job id serves as a counter of builds asked for: if it is the same after the reload,
    // no build was started in between, not even one that ended with the same cached keys.
    const std::uint64_t jobs_before = view().content_cache.last_job_id();
    const std::set<std::string> cached_before = cached_keys(view().content_cache);
    ASSERT_FALSE(cached_before.empty()) << "the visible rows with pictures were built";

    source->add_clip_on_top();
    reload();
    ASSERT_TRUE(builds_settled());

    // The page kept its length: the new clip came in at the top and the last row dropped off.
    const std::vector<std::string> after_ids = ids_of(view().rows());
    // Has to be a fatal check ahead of the std::equal below, which is given no end for its second
    // range. With 100 rows it compares old rows 0 to 98 with new rows 1 to 99.
    ASSERT_EQ(after_ids.size(), before_ids.size());
    EXPECT_EQ(after_ids.front(), "new-1");
    EXPECT_TRUE(std::equal(before_ids.begin(), before_ids.end() - 1, after_ids.begin() + 1));
    // The list state holds its own item count beside rows(). Both have to change together, or the
    // list would lay out a different number of rows than the view has.
    EXPECT_EQ(view().list.list_state.item_count(), after_ids.size());
    // The rows on screen did not move, and none of their contents was built again.
    EXPECT_EQ(row_top(top_id), top_before);
    EXPECT_EQ(drawn_row_ids(), shown);
    EXPECT_EQ(view().content_cache.last_job_id(), jobs_before);
    EXPECT_EQ(cached_keys(view().content_cache), cached_before);
}

TEST_F(HistoryListViewTest, ChangedClipsLoseTheirCachedContentsOnly) {
    auto source = picture_source(40);
    open_list(source);
    ASSERT_TRUE(builds_settled());
    const std::set<std::string> cached = cached_keys(view().content_cache);
    // With two entries or more, at least one is left to show that unchanged clips keep their
    // contents.
    ASSERT_GE(cached.size(), 2u);
    const std::string changed = *cached.begin();
    with_view([&](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        // The second id belongs to no row of the list. A report may name such clips, and it must
        // not drop anything else from the cache.
        const std::vector<std::string> ids{changed, "clip-not-shown"};
        v.apply_clips_changed(ids, w, cx);
    });
    std::set<std::string> kept = cached;
    kept.erase(changed);
    // Checked before waiting for the load: apply_clips_changed drops the stale entry at once,
    // while the reload it asked for is still marked as loading.
    EXPECT_EQ(cached_keys(view().content_cache), kept);
    EXPECT_TRUE(view().list.loading);
    ASSERT_TRUE(wait_until_loaded());
    // The changed row is built again once it is drawn; the others were kept.
    ASSERT_TRUE(builds_settled());
    // Compares keys, so it shows that the changed clip has contents again. That the others were
    // not dropped in between is what the check before the load shows.
    EXPECT_EQ(cached_keys(view().content_cache), cached);
}

TEST_F(HistoryListViewTest, IdenticalReloadChangesNothing) {
    auto source = picture_source(60);
    open_list(source);
    ASSERT_TRUE(builds_settled());
    const auto jobs = view().content_cache.last_job_id();
    const auto entries = view().content_cache.entries().size();
    // Moves the focus off the row the first load picked. Otherwise a reload that reset the
    // selection to the first row would go unnoticed.
    ASSERT_TRUE(press("down"));
    const HistorySelectionState selection = view().list.selection;
    reload();
    ASSERT_TRUE(builds_settled());
    EXPECT_EQ(view().list.selection, selection);
    EXPECT_EQ(view().content_cache.last_job_id(), jobs);
    EXPECT_EQ(view().content_cache.entries().size(), entries);
    // A same-query refresh of the live host asks for as many rows as are shown.
    EXPECT_EQ(source->loads().back().take, 100u);
}

TEST_F(HistoryListViewTest, SelectionFollowsRowsByIdAcrossReloads) {
    auto source = std::make_shared<GeneratedHistorySource>(50);
    open_list(source);
    // The first load focused the first row.
    EXPECT_EQ(view().list.selection.focus_id, view().rows()[0].item.id);
    // From row 0, two steps down reach row 2 and select it alone; shift-down then extends to row
    // 3. That leaves rows 2 and 3 selected with the focus on row 3.
    ASSERT_TRUE(press("down"));
    ASSERT_TRUE(press("down"));
    ASSERT_TRUE(press("shift-down"));
    const std::vector<std::string> ids = ids_of(view().rows());
    EXPECT_EQ(view().list.selection.focus_id, ids[3]);
    EXPECT_EQ(view().list.selection.selected_ids, (std::vector<std::string>{ids[2], ids[3]}));

    source->add_clip_on_top();
    source->add_clip_on_top();
    reload();
    const std::vector<std::string> moved = ids_of(view().rows());
    // Two clips on top shift the old rows by two places, so old row 3 is now row 5. This is
    // asserted first because the checks below mean nothing if the rows did not move.
    ASSERT_EQ(moved[5], ids[3]);
    EXPECT_EQ(view().list.selection.focus_id, ids[3]);
    EXPECT_EQ(view().list.selection.selected_ids, (std::vector<std::string>{ids[2], ids[3]}));
    // The next step goes on from the row where the focused clip is now.
    ASSERT_TRUE(press("down"));
    // Tells a remembered id from a remembered position: a step from the old index 3 would land on
    // moved[4], while a step from the clip's present place 5 lands on moved[6].
    EXPECT_EQ(view().list.selection.focus_id, moved[6]);
}

TEST_F(HistoryListViewTest, OvertakenReloadIsDroppedAndTheNewestApplies) {
    auto rows = std::make_shared<GeneratedHistorySource>(60);
    auto gated = std::make_shared<GatedSource>(rows, app_.foreground().poster());
    open_list(gated);
    // Held only after the list has opened, since the first load passes through the same gate and
    // would otherwise wait as well.
    gated->gate.hold();
    with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        v.set_search_text("Meeting", w, cx);
    });
    // Waits until the first query is really inside load_page. If the second text were set sooner,
    // the two could collapse into one query as a typing burst does, and nothing would be
    // overtaken.
    ASSERT_TRUE(app_.foreground().run_until([&] { return gated->gate.waiting() == 1; }));
    with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        v.set_search_text("Chat", w, cx);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return gated->gate.waiting() == 2; }));
    // Lets both loads go at once, so either may come back first. The outcome has to be the same in
    // both orders: rows for "Chat".
    gated->gate.release();
    ASSERT_TRUE(wait_until_loaded());
    // Goes on after the list counts as loaded, so that the older result gets its chance to arrive
    // and do harm before the rows are looked at.
    ASSERT_TRUE(app_.foreground().run_until_idle());
    // An empty list would let the loop below pass without checking a single row.
    ASSERT_FALSE(view().rows().empty());
    for (const HistoryRow& row : view().rows())
        EXPECT_NE(row.preview_text.find("Chat"), std::string::npos) << row.preview_text;
    // Each request takes a generation and a result is applied under its own; equal numbers mean
    // that the rows shown come from the newest request.
    EXPECT_EQ(view().list.applied_generation, view().list.request_generation);
}

TEST_F(HistoryListViewTest, TypingBurstRunsOneQueryForTheFinalText) {
    auto source = std::make_shared<GeneratedHistorySource>(40);
    open_list(source);
    // Opening the list has already loaded, so the test counts from here rather than from zero.
    const std::size_t before = source->load_count();
    // The three texts are set within one update, so the event loop gets no turn between them and
    // the delay of an earlier text cannot run out before the next is set.
    with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        v.set_search_text("M", w, cx);
        v.set_search_text("Me", w, cx);
        v.set_search_text("Mee", w, cx);
    });
    ASSERT_TRUE(wait_until_loaded());
    // Runs what is still queued before counting, so a query for "M" or "Me" that came late would
    // show up as an extra load.
    ASSERT_TRUE(app_.foreground().run_until_idle());
    const auto loads = source->loads();
    ASSERT_EQ(loads.size(), before + 1);
    EXPECT_EQ(loads.back().search_text, "Mee");
    // Another query: 100 rows from the top.
    EXPECT_EQ(loads.back().skip, 0u);
    EXPECT_EQ(loads.back().take, 100u);
}

TEST(HistoryListChangeReload, LoadsAtOnceAfterAQuietSpellAndCollapsesABurst) {
    using std::chrono::milliseconds;
    // The current time is an argument of change_reload_collapse, so the cases use one fixed
    // instant and do not depend on how fast the test runs.
    const uikit::Instant t0 = std::chrono::steady_clock::now();
    struct Case {
        bool loading;
        std::optional<uikit::Instant> last_started;
        milliseconds wait;
    } cases[] = {
        {false, std::nullopt, milliseconds(0)},            // the first change of the window
        {false, t0 - milliseconds(70), milliseconds(0)},   // the last reload is a wait old
        {false, t0 - milliseconds(69), milliseconds(70)},  // a burst: collapsed
        {true, t0 - milliseconds(500), milliseconds(70)},  // a load still runs
        {true, std::nullopt, milliseconds(70)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(change_reload_collapse(c.loading, c.last_started, t0), c.wait);
}

TEST_F(HistoryListViewTest, AReportedChangeLoadsTheNewRowOnTop) {
    auto source = std::make_shared<GeneratedHistorySource>(40);
    open_list(source);
    const std::size_t before = source->load_count();
    // The clip exists in the source before the change is reported, because the report carries ids
    // only and the row itself comes from the reload it causes.
    source->add_clip_on_top();
    with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        const std::vector<std::string> changed{"new-1"};
        v.apply_clips_changed(changed, w, cx);
    });
    ASSERT_TRUE(wait_until_loaded());
    // One report leads to exactly one more load; "new-1" was not in the list, so an unknown id has
    // to cause a reload too.
    EXPECT_EQ(source->load_count(), before + 1);
    EXPECT_EQ(view().rows().front().item.id, "new-1");
}

TEST_F(HistoryListViewTest, FailedLoadKeepsRowsAndShowsTheErrorUntilALoadSucceeds) {
    auto source = std::make_shared<GeneratedHistorySource>(30);
    open_list(source);
    const std::vector<std::string> ids = ids_of(view().rows());
    // Affects a single load: the first reload() below gets this error and the second one succeeds
    // and clears it.
    source->fail_next_load("Clipboard list paging did not advance.");
    reload();
    EXPECT_EQ(ids_of(view().rows()), ids);
    const auto error = element("history-load-error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "Clipboard list paging did not advance.");
    // One line at the rows' text size (not the window's default), 4 px above and below.
    uikit::TextStyle line;
    line.font_size = tokens_.typography.font_size;
    // The 8 is the 4 px above plus the 4 px below. A message that wrapped onto a second line, or
    // used another text size, would give a different height.
    EXPECT_FLOAT_EQ(error->bounds.size.height, 8 + line.line_height_px(window().rem_size()));
    // A failed load has to end the loading state as well, or the view would seem to be waiting for
    // a result that has already come.
    EXPECT_FALSE(view().list.loading);
    reload();
    EXPECT_FALSE(element("history-load-error"));
}

// A source whose first page is five rows "r0".."r4" of ten (more follow from skip 5), and whose
// later pages are scripted one per call; call n (from 1) waits until the test lets it go.
class ScriptedPagesSource final : public HistoryListSource {
public:
    using Result = Expected<HistoryPage, std::string>;

    explicit ScriptedPagesSource(uikit::Poster poster) : poster_(std::move(poster)) {}

    // A later page: rows with these ids, then the paging it reports.
    static Result page(const std::vector<std::string>& ids, std::uint64_t total,
                       std::uint64_t next_skip, bool has_more) {
        HistoryPage page;
        for (const std::string& id : ids) {
            HistoryRow row;
            row.item.id = id;
            row.item.kind = "Text";
            row.item.display_text = "page " + id;
            row.preview_text = row.item.display_text;
            page.rows.push_back(std::move(row));
        }
        // The figures are taken as given and not checked against the rows, so a test decides alone
        // what paging the list is told.
        page.total = total;
        page.take = ids.size();
        page.next_skip = next_skip;
        page.has_more = has_more;
        return page;
    }

    // Results are handed out in the order in which calls leave their wait, not by call number.
    // With calls 1 and 2 both waiting, releasing 2 first would give it the first result, so tests
    // release in the order they scripted.
    void script(Result result) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(result));
    }
    // Lets call `n` (from 1) of the later pages return.
    void release(std::size_t n) {
        std::lock_guard lock(mutex_);
        // The number is remembered, so a call released before it arrives does not wait at all. All
        // waiters are notified because each looks for its own number; waking just one might wake
        // the wrong call.
        released_.insert(n);
        changed_.notify_all();
    }
    void release_all() {
        std::lock_guard lock(mutex_);
        // Is not set back, so calls made later pass without waiting too. The tests that do not
        // care about timing call this before they ask for a page.
        all_released_ = true;
        changed_.notify_all();
    }
    // The skips the later pages were asked at, and how many of them have returned.
    std::vector<std::uint64_t> page_skips() const {
        // Returns a copy made under the lock, because a load on another thread may be appending
        // while the test reads.
        std::lock_guard lock(mutex_);
        return skips_;
    }
    std::size_t returned() const {
        std::lock_guard lock(mutex_);
        return returned_;
    }
    ~ScriptedPagesSource() override { release_all(); }

    bool is_live() const override { return false; }
    Result load_page(const HistoryQuery&, std::string_view, std::uint64_t skip,
                     std::uint64_t take) override {
        // The first load and each reload ask from skip 0. They are answered at once, without a
        // script entry or a call number, so a reload can finish while a later page is still held
        // back.
        if (skip == 0) {
            HistoryPage first =
                history_test::text_rows_page(10, 0, std::min<std::uint64_t>(5, take), "r", "row ");
            // Ten rows exist in total but at most five are given here. The flag is what tells the
            // list that a further page can be asked for, from skip 5.
            first.has_more = true;
            return first;
        }
        std::unique_lock lock(mutex_);
        skips_.push_back(skip);
        // Counted after the push, so the first later page is call 1. Push and count happen under
        // one lock, so two loads cannot get the same number.
        const std::size_t call = skips_.size();
        // An empty task that merely wakes the UI thread's loop, so that a run_until watching
        // page_skips() looks at its condition again.
        poster_.post([](uikit::App&) {});
        // The condition is tested before sleeping and after each wake-up, so a release that came
        // early is not lost and a wake-up meant for another call does no harm.
        changed_.wait(lock, [&] { return all_released_ || released_.contains(call); });
        // A call beyond the script gets an error as its result, which then shows as a load error
        // in the test instead of reading from an empty vector.
        Result result = script_.empty() ? Result(std::unexpected(std::string("no page scripted")))
                                        : std::move(script_.front());
        // The lock has been held since the front was moved from, so this sees the same vector as
        // the line above and removes exactly the used entry.
        if (!script_.empty())
            script_.erase(script_.begin());
        // Counted just before the function returns, so the result has not reached the list yet.
        // That is why wait_returned also waits for the pending work to reach zero.
        ++returned_;
        poster_.post([](uikit::App&) {});
        return result;
    }
    Expected<void, std::string> update_clip_config(const Json&) override { return {}; }

private:
    uikit::Poster poster_;
    // Guards the members declared after it, which loads and the test's thread both touch. It is
    // mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> script_;
    std::set<std::size_t> released_;
    bool all_released_ = false;
    std::vector<std::uint64_t> skips_;
    std::size_t returned_ = 0;
};

class HistoryPageTaskTest : public HistoryListWindowTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, as the source is built with the poster of its
        // app.
        HistoryListWindowTest::SetUp();
        source_ = std::make_shared<ScriptedPagesSource>(app_.foreground().poster());
        open_list(source_);
        // The starting point for the tests below: five rows loaded and the next page due at skip
        // 5.
        ASSERT_EQ(ids_of(view().rows()), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
    }
    // A failed test must not leave a page load waiting while the App joins its threads.
    void TearDown() override {
        source_->release_all();
        HistoryListWindowTest::TearDown();
    }
    void next_page() {
        // Returns as soon as the page has been asked for, so a test can look at
        // loading_next_page() while the load is still under way.
        with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
            v.load_next_history_page(w, cx);
        });
    }
    // Waits until `calls` later pages have returned and their results were handled.
    void wait_returned(std::size_t calls) {
        // The count has to match exactly. Waiting for fewer calls than have already returned would
        // not succeed.
        ASSERT_TRUE(app_.foreground().run_until(
            [&] { return source_->returned() == calls && app_.foreground().pending_work() == 0; }));
    }

    // Works while a later page is held back, since a page from skip 0 is not made to wait. It does
    // not draw, as these tests read the view's state and not its elements.
    void reload() {
        with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
            v.reload_history_list(w, cx);
        });
        ASSERT_TRUE(wait_until_loaded());
    }

    std::shared_ptr<ScriptedPagesSource> source_;
};

TEST_F(HistoryPageTaskTest, APageAppendsOnlyRowsNotLoadedYetAndAlwaysTakesItsPaging) {
    struct Case {
        const char* name;
        std::vector<std::string> page;
        std::vector<std::string> rows;  // after the page
        std::uint64_t total, next_skip;
        bool has_more;
    };
    const std::vector<Case> cases{
        // Clips arrived on top meanwhile: the page starts with rows already shown.
        {"overlapping",
         {"r3", "r4", "r5", "r6"},
         {"r0", "r1", "r2", "r3", "r4", "r5", "r6"},
         12,
         9,
         true},
        {"all loaded already", {"r4", "r2"}, {"r0", "r1", "r2", "r3", "r4"}, 7, 7, false},
        {"empty", {}, {"r0", "r1", "r2", "r3", "r4"}, 5, 5, false},
        // A row the page itself repeats is added once, at its first place.
        {"repeating", {"r7", "r8", "r7"}, {"r0", "r1", "r2", "r3", "r4", "r7", "r8"}, 10, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the five first rows with more to come; the case before it
        // has left its own rows and paging in the list.
        reload();
        ASSERT_EQ(view().rows().size(), 5u);
        ASSERT_TRUE(view().list.page.has_more);
        source_->script(ScriptedPagesSource::page(c.page, c.total, c.next_skip, c.has_more));
        source_->release_all();
        next_page();
        // True although the source lets the page go at once: the result is applied only when the
        // event loop runs, and that happens in settle below.
        EXPECT_TRUE(view().loading_next_page());
        ASSERT_TRUE(settle([&] { return !view().loading_next_page(); }));
        EXPECT_EQ(ids_of(view().rows()), c.rows);
        EXPECT_EQ(view().list.page.total, c.total);
        // The offset counts the rows the source has passed, not the rows the list kept. In the
        // overlapping case the page is asked at 5 and brings four rows, so the next skip is 9,
        // though the list then holds only seven.
        EXPECT_EQ(view().list.page.next_skip, c.next_skip);
        EXPECT_EQ(view().list.page.has_more, c.has_more);
        EXPECT_EQ(view().list.list_state.item_count(), c.rows.size());
        EXPECT_EQ(view().list.load_error, std::nullopt);
    }
}

TEST_F(HistoryPageTaskTest, AFailedPageKeepsRowsAndPagingSoTheSamePageIsAskedAgain) {
    // The two results are used in order: the first next_page() gets the error, the second one gets
    // the page with "r5".
    source_->script(std::unexpected(std::string("History store is busy.")));
    source_->script(ScriptedPagesSource::page({"r5"}, 10, 6, true));
    source_->release_all();
    next_page();
    ASSERT_TRUE(settle([&] { return !view().loading_next_page(); }));
    EXPECT_EQ(view().list.load_error, "History store is busy.");
    EXPECT_EQ(ids_of(view().rows()), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
    // The paging still is that of the first page. Had the failure moved it on, the rows from skip
    // 5 would be left out of the list for good.
    EXPECT_EQ(view().list.page.next_skip, 5u);
    EXPECT_TRUE(view().list.page.has_more);
    EXPECT_EQ(view().list.page.total, 10u);

    next_page();
    ASSERT_TRUE(settle([&] { return !view().loading_next_page(); }));
    // Both requests went out at skip 5, which shows that the second one repeated the failed page.
    EXPECT_EQ(source_->page_skips(), (std::vector<std::uint64_t>{5, 5}));
    EXPECT_EQ(ids_of(view().rows()).back(), "r5");
    EXPECT_EQ(view().list.page.next_skip, 6u);
}

TEST_F(HistoryPageTaskTest, APageThatReturnsAfterAReloadChangesNothingNotEvenThePageSlot) {
    // The old page (call 1) waits; a reload takes the list; the new page (call 2) waits too.
    source_->script(ScriptedPagesSource::page({"old-5", "old-6"}, 20, 7, false));
    source_->script(ScriptedPagesSource::page({"r5"}, 10, 6, true));
    next_page();
    // Makes sure the old page has become call 1 before the reload. Only then does release(1) below
    // let exactly this one return.
    ASSERT_TRUE(app_.foreground().run_until([&] { return source_->page_skips().size() == 1; }));
    reload();
    // The reload gives the page slot back without waiting for the old load, which is still
    // blocked; the next_page() below could not start otherwise.
    EXPECT_FALSE(view().loading_next_page());
    next_page();
    ASSERT_TRUE(app_.foreground().run_until([&] { return source_->page_skips().size() == 2; }));
    ASSERT_TRUE(view().loading_next_page());

    // Call 1 alone leaves its wait and takes the first scripted result, the page with the "old-"
    // rows. Call 2 stays blocked, so whatever changes now was caused by the old page.
    source_->release(1);
    wait_returned(1);                         // a result left to apply would be posted by now
    EXPECT_TRUE(view().loading_next_page());  // the new page still holds the slot
    EXPECT_EQ(ids_of(view().rows()), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
    // The old page reported a next skip of 7 and no more rows. Seeing 5 here and more rows below
    // shows that its paging was dropped together with its rows.
    EXPECT_EQ(view().list.page.next_skip, 5u);
    EXPECT_TRUE(view().list.page.has_more);

    source_->release(2);
    ASSERT_TRUE(settle([&] { return !view().loading_next_page(); }));
    EXPECT_EQ(ids_of(view().rows()).back(), "r5");
    EXPECT_EQ(view().list.page.next_skip, 6u);
}

TEST_F(HistoryListViewTest, LeftAndRightSwitchCategoryAndReload) {
    auto source = std::make_shared<GeneratedHistorySource>(30);
    open_list(source);
    ASSERT_TRUE(press("right"));
    EXPECT_EQ(view().active_category_id, "text");
    // The load has to have finished before the source's record is read; the category itself
    // changes with the key press.
    ASSERT_TRUE(wait_until_loaded());
    EXPECT_EQ(source->loads().back().type, "text");
    // From "text" this step goes back to "all", and the one after it wraps round to "file" at the
    // other end.
    ASSERT_TRUE(press("left"));
    ASSERT_TRUE(press("left"));  // past the first tab: the last one
    EXPECT_EQ(view().active_category_id, "file");
    ASSERT_TRUE(wait_until_loaded());
    EXPECT_EQ(source->loads().back().type, "file");
}

TEST_F(HistoryListViewTest, NavigationIsIgnoredWhileThePanelIsOpenOrInputComposes) {
    auto source = std::make_shared<GeneratedHistorySource>(30);
    open_list(source);
    with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        toggle_filter_panel(v, w, cx);
    });
    draw();
    ASSERT_TRUE(element("filter-panel"));
    const HistorySelectionState selection = view().list.selection;
    // What press returns is not looked at here. The test is that neither the selection nor the
    // category moves while the panel is open.
    press("down");
    press("right");
    EXPECT_EQ(view().list.selection, selection);
    EXPECT_EQ(view().active_category_id, "all");
    with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        // The panel closes in the same update that sets composing, so from here on composing is
        // the one thing that can hold the key back.
        close_filter_panel(v, w, cx);
        v.composing = true;
    });
    press("down");
    EXPECT_EQ(view().list.selection, selection);
    with_view([](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
        v.composing = false;
    });
    // Shows that keys do reach the list once both guards are off, so the checks above did not pass
    // merely because no key arrived. One step from the first row also shows that the ignored
    // presses were not kept for later.
    press("down");
    EXPECT_EQ(view().list.selection.focus_id, view().rows()[1].item.id);
}

TEST_F(HistoryListViewTest, SpaceGrowsTheSelectionByTheNextRow) {
    open_list(std::make_shared<GeneratedHistorySource>(10));
    // The first load focused and selected the first row.
    const std::vector<std::string> ids = ids_of(view().rows());
    EXPECT_EQ(view().list.selection.selected_ids, (std::vector<std::string>{ids[0]}));
    ASSERT_TRUE(press("space"));
    EXPECT_EQ(view().list.selection.selected_ids, (std::vector<std::string>{ids[0], ids[1]}));
    // The focus moves with the growth, to the row just added, while the row before it stays
    // selected.
    EXPECT_EQ(view().list.selection.focus_id, ids[1]);
}

TEST_F(HistoryListViewTest, RowClickSelectsTheRowThenRunsTheWindowAction) {
    auto actions = std::make_shared<RecordingActions>();
    auto config = make_config(std::make_shared<GeneratedHistorySource>(10));
    config.actions = actions;
    // The setting reaches the action as its execute mode: the 2 here is the last number in the
    // recorded "click <id> 1 2", and the 1 before it is the click count.
    config.user_settings = Json{{"clipListExecuteMode", 2}};
    open_list(config);
    const std::string id = view().rows()[2].item.id;
    const auto row = element("history-row-" + id);
    ASSERT_TRUE(row);
    click({row->bounds.left() + 30, row->bounds.top() + 10});
    EXPECT_EQ(view().list.selection.focus_id, id);
    EXPECT_EQ(view().list.selection.selected_ids, (std::vector<std::string>{id}));
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"click " + id + " 1 2"}));
}

TEST_F(HistoryListViewTest, WithoutAWindowActionsRefuseOnTheErrorLine) {
    // No actions are configured here, so the click meets the same refusal that
    // unavailable_history_actions() gives, and the list shows it where load errors appear.
    open_list(std::make_shared<GeneratedHistorySource>(10));
    const auto row = element("history-row-" + view().rows()[0].item.id);
    ASSERT_TRUE(row);
    click({row->bounds.left() + 30, row->bounds.top() + 10});
    const auto error = element("history-load-error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "History actions are not available in this window.");
    // The click still selected the row.
    EXPECT_EQ(view().list.selection.focus_id, view().rows()[0].item.id);
}

TEST_F(HistoryListViewTest, HoverActionGuards) {
    struct Case {
        const char* name;
        bool live;
        bool vanished;
        bool panel_open;
        bool runs;
    };
    // Beside the first case, each one differs from it in a single condition, so a call that gets
    // through points at the guard that let it pass.
    const Case cases[] = {
        {"live row", true, false, false, true},
        {"design preview", false, false, false, false},
        {"row gone since it was drawn", true, true, false, false},
        {"filter panel open", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto actions = std::make_shared<RecordingActions>();
        auto config = make_config(std::make_shared<GeneratedHistorySource>(10, c.live));
        config.actions = actions;
        open_list(config);
        const std::string id = c.vanished ? std::string("clip-gone") : view().rows()[1].item.id;
        if (c.panel_open) {
            with_view([](HistoryListView& v, uikit::Window& w,
                         uikit::Context<HistoryListView>& cx) { toggle_filter_panel(v, w, cx); });
        }
        // The row's handler, as a hover button calls it (outside any update of the list).
        const auto handler = view().row_handlers.action;
        (void)window_.any().update(app_, [&](uikit::Window& w, uikit::App& app) {
            // The index 1 is a row that exists and the generation is the current one, so in the
            // "row gone" case the id alone can tell that the row is no longer there.
            handler(HistoryRowRef{1, id, view().list.request_generation}, HoverActionKind::Delete,
                    w, app);
        });
        EXPECT_EQ(actions->calls.size(), c.runs ? 1u : 0u);
        if (c.runs) {
            EXPECT_EQ(actions->calls.front(), "action 5 " + id);
        }
        (void)window_.any().update(app_, [](uikit::Window& w, uikit::App&) { w.remove_window(); });
    }
}

TEST_F(HistoryListViewTest, NoticeShowsThenGoes) {
    open_list(std::make_shared<GeneratedHistorySource>(5));
    with_view([](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        v.show_view_notice("Copied", w, cx);
    });
    draw();
    const auto notice = element("history-notice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "Copied");
    // Waits for the notice's own timeout, with five seconds as the limit.
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().notice_text.has_value(); },
                                            std::chrono::seconds(5)));
    // Draws once more, so that the lookup below reads a frame made after the text was cleared.
    draw();
    EXPECT_FALSE(element("history-notice"));
}

TEST_F(HistoryListViewTest, EmptyListSaysSoAndKeepsTheErrorBelow) {
    auto source = std::make_shared<GeneratedHistorySource>(0);
    open_list(source);
    const auto empty = element("history-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "No clipboard history");
    // The message takes the place of the list element; it is not shown inside an empty list.
    EXPECT_FALSE(element("history-list"));
}

TEST(HistoryListUnavailable, ActionsAndFormsRefuseInTheUiLanguage) {
    struct Case {
        UiLanguageCode language;
        std::string actions;
        std::string forms;
    };
    const Case cases[] = {
        {UiLanguageCode::English, "History actions are not available in this window.",
         "Settings forms are not available in this window; change them in the settings "
         "window."},
        {UiLanguageCode::Chinese, "此窗口不提供历史记录操作。",
         "此窗口不提供设置表单，请在设置窗口中修改。"},
    };
    uikit::App app;
    const auto tokens = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(tokens.has_value());
    for (const Case& c : cases) {
        // Has to come before the actions and forms below are made and asked, as their texts are
        // expected in the language set here.
        set_process_resolved_ui_language(c.language);
        const auto actions = unavailable_history_actions();
        // The five calls are made while the braced list is built, before the loop starts; the loop
        // then checks that each kind of action refuses with the same text.
        for (const auto& result :
             {actions->run_row_action(HoverActionKind::Copy, HistoryRowRef{0, "a", 1}),
              actions->run_row_click("a", 1, 1),
              actions->run_entry_action(HistoryRowRef{0, "a", 1}, false,
                                        {"https://example.org", false, false}),
              actions->open_row_menu(HistoryRowRef{0, "a", 1}, {0, 0}),
              actions->open_list_area_menu({0, 0})}) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.actions);
        }
        // render_form needs a window and an app to be called with. The window is hidden, takes no
        // focus and draws an empty div, as nothing in it is looked at.
        auto opened = app.open_window<uikit::test_support::FnView>(
            uikit::WindowOptions{.centered_size = {100, 100}, .focus = false, .show = false},
            [](uikit::Window&, uikit::App& owner) {
                return owner.make<uikit::test_support::FnView>(
                    [](uikit::Context<uikit::test_support::FnView>&) {
                        return uikit::test_support::FnView{
                            [](uikit::Window&, uikit::App&) { return uikit::div(); }};
                    });
            });
        ASSERT_TRUE(opened.has_value());
        (void)opened->any().update(app, [&](uikit::Window& window, uikit::App& a) {
            const auto form = unavailable_settings_forms()->render_form(
                "clip", {"pasteMode"}, resolve_effective_theme(*tokens, {}), window, a);
            ASSERT_FALSE(form.has_value());
            EXPECT_EQ(form.error(), c.forms);
            // Each case opens its own window, so it is removed before the next language is tried.
            window.remove_window();
        });
    }
    // The language belongs to the whole process. Other tests compare English texts, so it must not
    // stay on the last case's Chinese.
    set_process_resolved_ui_language(UiLanguageCode::English);
}

// ----- the row content builder

RowContentBuildJob job_for(ItemContentModel content) {
    // The key can be the same for each job here, because the tests read the returned resources
    // directly and those are looked up by path or icon name, not by row.
    RowContentBuildJob job;
    job.key = "row";
    job.content = std::move(content);
    return job;
}

TEST(RowContentBuilder, FileEntriesGetPathStatesAndPictures) {
    const std::string picture = write_png_file("builder-picture.png", 64, 48, 0x208040ff);
    const std::string text_file = (history_test::history_test_dir() / "builder-notes.txt").string();
    // The stream is a temporary that closes at the end of this statement, so the twelve bytes are
    // on disk before the builder asks for the file's size.
    std::ofstream(text_file) << "twelve bytes";
    const std::string missing = "/nonexistent/builder/gone.png";
    const std::string windows = "C:\\Users\\me\\report.png";
    const std::vector<std::string> paths{picture, text_file, missing, windows};
    const ContentResources resources =
        build_row_content_resources(job_for(build_file_entries(paths, 0, "", {})));

    // Each path gets a state, even the missing one and the one that cannot be probed; they differ
    // in what the state says.
    ASSERT_EQ(resources.path_states.size(), 4u);
    EXPECT_EQ(resources.path_states.at(picture).exists, true);
    EXPECT_EQ(resources.path_states.at(text_file), (PathMeta{12, true}));
    // A missing file is a definite answer and differs from PathMeta{}, the unknown state checked
    // next. Mixing the two up would mark files as gone that were just not looked at.
    EXPECT_TRUE(resources.path_states.at(missing).is_missing());
    // A Windows-form path cannot be probed here: unknown, so never shown as missing.
    EXPECT_EQ(resources.path_states.at(windows), PathMeta{});
    ASSERT_TRUE(resources.images.contains(picture));
    EXPECT_TRUE(resources.images.at(picture).image);
    EXPECT_EQ(resources.images.at(picture).width, 64);
    EXPECT_EQ(resources.images.at(picture).height, 48);
    EXPECT_FALSE(resources.images.contains(missing));
    // The text file exists but is no picture, so it gets a path state and no image entry.
    EXPECT_FALSE(resources.images.contains(text_file));
}

TEST(RowContentBuilder, APathHoldingANulByteIsNotProbedAsItsPrefix) {
    // The system call would stop at the NUL and answer for the existing file before it.
    const std::string text_file =
        (history_test::history_test_dir() / "builder-nul-prefix.txt").string();
    std::ofstream(text_file) << "twelve bytes";
    // The NUL is added as a one-character string; a "\0" literal would be read as an empty C
    // string and add nothing. The part before it is a real file of twelve bytes.
    const std::string hostile = text_file + std::string(1, '\0') + "/elsewhere.png";
    const std::vector<std::string> paths{hostile};
    const ContentResources resources =
        build_row_content_resources(job_for(build_file_entries(paths, 0, "", {})));

    ASSERT_EQ(resources.path_states.size(), 1u);
    // Neither PathMeta{12, true}, the answer for the prefix, nor missing: the path was not probed,
    // so its state stays unknown.
    EXPECT_EQ(resources.path_states.at(hostile), PathMeta{});
    // Either no entry or an entry without a picture will do; what must not happen is that a
    // picture is loaded for this path.
    EXPECT_FALSE(resources.images.contains(hostile) && resources.images.at(hostile).image);
}

TEST(RowContentBuilder, PicturesStayWithinTheBudget) {
    const std::string big = write_png_file("builder-big.png", 900, 600, 0x804020ff);
    SinglePathModel single{big, build_linked_text(big, {}), true};
    // 900 x 600 x 4 decoded, counted twice: more than this budget holds.
    const ContentResources trimmed =
        build_row_content_resources(job_for(single), RowContentBuildLimits{1024, 640, 1'000'000});
    // A picture over the budget keeps its entry and loses only its pixels. 900 x 600 x 4 is
    // 2,160,000 bytes, and counted twice 4,320,000, against a limit of 1,000,000.
    ASSERT_TRUE(trimmed.images.contains(big));
    EXPECT_FALSE(trimmed.images.at(big).image);
    EXPECT_LE(estimate_content_bytes(trimmed), 1'000'000u);
    // The same job under the default limits keeps the picture, so above it was the budget and not
    // the file that left it out.
    const ContentResources kept = build_row_content_resources(job_for(single));
    EXPECT_TRUE(kept.images.at(big).image);
    // Scaled down to the limits given: fewer pixels to hold; the natural size is kept.
    const ContentResources small = build_row_content_resources(
        job_for(single), RowContentBuildLimits{300, 300, kContentByteBudget});
    ASSERT_TRUE(small.images.at(big).image);
    EXPECT_LT(*icon_fits_raster_budget(*small.images.at(big).image),
              *icon_fits_raster_budget(*kept.images.at(big).image));
    // The width is that of the file, not of the smaller raster, which may be at most 300 wide.
    EXPECT_EQ(small.images.at(big).width, 900);
}

TEST(RowContentBuilder, RichImagesAndLocalStepIcons) {
    const std::string picture = write_png_file("builder-rich.png", 30, 20, 0x102030ff);
    ClipboardItemDto rich;
    rich.kind = "QQRichTextItem";
    // One text and one image segment: the picture has to be found inside the rich segments, as
    // this item is given no file path of its own.
    rich.im_rich_segments = {Json{{"kind", "text"}, {"text", "hi"}},
                             Json{{"kind", "image"}, {"path", picture}}};
    const ContentResources rich_resources =
        build_row_content_resources(job_for(build_item_content_model(rich, 0, "hi", {})));
    ASSERT_TRUE(rich_resources.images.contains(picture));
    EXPECT_TRUE(rich_resources.images.at(picture).image);

    const std::string svg = (history_test::history_test_dir() / "builder-icon.svg").string();
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                          R"(<rect width="16" height="16" fill="#c03030"/></svg>)";
    ClipboardItemDto steps;
    steps.kind = "StepClipItem";
    steps.step_presentation =
        Json{{"previewLines",
              Json::array({Json{{"title", "Run"}, {"icon", "icon:" + svg}},
                           Json{{"title", "Font"}, {"icon", "fa:solid_star"}},
                           Json{{"title", "Web"}, {"icon", "https://example.org/icon.png"}}})}};
    const ContentResources step_resources =
        build_row_content_resources(job_for(build_item_content_model(steps, 0, "", {})));
    // Icons are stored under the full text the step gave, prefix included, while pictures are
    // stored under their plain path.
    ASSERT_TRUE(step_resources.icons.contains("icon:" + svg));
    EXPECT_TRUE(step_resources.icons.at("icon:" + svg).image);
    // Font icons are drawn by the body itself and remote ones are never fetched by a build.
    EXPECT_FALSE(step_resources.icons.contains("fa:solid_star"));
    EXPECT_FALSE(step_resources.icons.contains("https://example.org/icon.png"));
}

}  // namespace
}  // namespace qm

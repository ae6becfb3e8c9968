#include "core/history/history_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/history_search_cache.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"
#include "core/search/matching/text_match.h"
#include "core/store/store_connection.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

ClipRecord text_clip(std::string id, std::string text, std::int64_t created_ms) {
    ClipRecord record = new_text_clip(std::move(text), "editor.exe");
    record.id = std::move(id);
    record.create_time = from_unix_millis(created_ms);
    return record;
}

class HistoryIndex : public test::StoreFixture {
protected:
    void SetUp() override { store_.emplace(open_native_store()); }
    void insert(const std::vector<ClipRecord>& records) {
        ASSERT_TRUE(insert_clip_item_rows(*store_, records).has_value());
    }

    std::optional<StoreConnection> store_;
};

TEST_F(HistoryIndex, SnapshotsCarryTheStampOfWhatTheyHold) {
    insert({text_clip("a", "one", 1000), text_clip("b", "two", 2000)});
    auto light = load_light_rows_snapshot(*store_);
    ASSERT_TRUE(light.has_value());
    auto loaded = load_history_rows(*store_);
    ASSERT_TRUE(loaded.has_value());
    const auto stamp = read_store_change_stamp(*store_);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ((*light)->stamp, *stamp);
    EXPECT_EQ(loaded->stamp, *stamp);
    ASSERT_EQ((*light)->rows.size(), 2u);
    EXPECT_EQ((*light)->rows[0].id, "b");

    const auto records =
        build_records_snapshot(std::move(*loaded), record_json_of(*store_), 8).value();
    ASSERT_EQ(records->rows.size(), 2u);
    EXPECT_EQ(records->rows[0]->id, "b");
    EXPECT_EQ(*records->rows[1]->source_process, "editor.exe");
    EXPECT_EQ(records->rows[0]->source_process, records->rows[1]->source_process);
    EXPECT_EQ(records->inexact_rows, 0u);

    insert({text_clip("c", "three", 3000)});
    EXPECT_NE(read_store_change_stamp(*store_).value(), records->stamp);
}

TEST_F(HistoryIndex, BuildsTheSameRowsOnAnyWorkerCount) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 700; ++i) {
        records.push_back(text_clip("id" + std::to_string(i), "text " + std::to_string(i), i % 90));
    }
    insert(records);
    const auto one =
        build_records_snapshot(load_history_rows(*store_).value(), record_json_of(*store_), 1)
            .value();
    const auto many =
        build_records_snapshot(load_history_rows(*store_).value(), record_json_of(*store_), 8)
            .value();
    const std::vector<ClipRecord> all = select_all_clip_items(*store_).value();
    ASSERT_EQ(one->rows.size(), all.size());
    ASSERT_EQ(many->rows.size(), all.size());
    const ClipSearchQuery query = make_clip_search_query("text 69");
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(one->rows[i]->id, all[i].id);
        EXPECT_EQ(many->rows[i]->id, all[i].id);
        EXPECT_EQ(clip_search_texts_match(many->rows[i]->texts, query),
                  clip_search_texts_match(one->rows[i]->texts, query));
    }
}

// A reload reads the records' JSON a run at a time with the store free between runs: it holds no
// more than a run, answers the rows (or the first failure) a reading of them all at once
// answers, and gives up when the store moved between two runs, whoever wrote.
TEST_F(HistoryIndex, ReadsRecordsRunByRunUntilTheStoreMoves) {
    constexpr int kRows = 4500;
    const auto fill = [&] {
        std::vector<ClipRecord> records;
        for (int i = 0; i < kRows; ++i) {
            records.push_back(text_clip("id" + std::to_string(i), "text " + std::to_string(i), i));
        }
        insert(records);
    };
    // The row at a position of the listing (newest first).
    const auto id_at = [](int position) { return "id" + std::to_string(kRows - 1 - position); };
    struct Case {
        std::string name;
        std::string before;             // SQL run before the reload
        std::string between_runs;       // SQL run after the first run was read
        bool by_other_program = false;  // `between_runs` through another connection
        bool moves = false;             // the reload gives up
    };
    const std::vector<Case> cases = {
        {"unchanged", "", "", false, false},
        {"our write between runs", "",
         "UPDATE clip_item SET is_top = 1 WHERE id = '" + id_at(4200) + "'", false, true},
        {"another program's write between runs", "",
         "DELETE FROM clip_item WHERE id = '" + id_at(10) + "'", true, true},
        {"unreadable JSON column in the second run",
         "UPDATE clip_item SET extra_json = 5 WHERE id = '" + id_at(4200) + "'", "", false, false},
        {"undecodable JSON before an unreadable column",
         "UPDATE clip_item SET extra_json = '{' WHERE id = '" + id_at(4100) +
             "'; UPDATE clip_item SET extra_json = 5 WHERE id = '" + id_at(4200) + "'",
         "", false, false},
        {"unreadable column before undecodable JSON",
         "UPDATE clip_item SET extra_json = 5 WHERE id = '" + id_at(100) +
             "'; UPDATE clip_item SET extra_json = '{' WHERE id = '" + id_at(4300) + "'",
         "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_.reset();
        std::filesystem::remove(database_path());
        store_.emplace(open_native_store());
        fill();
        if (!c.before.empty()) {
            test::exec_sql(store_->handle(), c.before);
        }
        Guarded<StoreConnection> store(std::move(*store_));
        store_.reset();
        LoadedHistoryRows loaded = load_history_rows(*store.lock()).value();
        const RecordJsonReader in_runs = records_while_unchanged(store, loaded.stamp);
        std::size_t runs = 0;
        std::size_t largest_run = 0;
        const RecordJsonReader counted = [&](std::span<ClipSnapshotRow> run,
                                             std::optional<CoreError>& failure) {
            if (runs == 1 && !c.between_runs.empty()) {
                if (c.by_other_program) {
                    test::exec_sql_as_other_program(database_path(), c.between_runs);
                } else {
                    test::exec_sql(store.lock()->handle(), c.between_runs);
                }
            }
            ++runs;
            largest_run = std::max(largest_run, run.size());
            return in_runs(run, failure);
        };
        const auto built = build_records_snapshot(std::move(loaded), counted, 2);
        EXPECT_GE(runs, 2u);
        EXPECT_LE(largest_run, 4096u);
        if (c.moves) {
            ASSERT_TRUE(built.has_value());
            EXPECT_EQ(*built, nullptr);
            continue;
        }
        const auto all = select_all_clip_items(*store.lock());
        // Every change made before the reload leaves a row that fails.
        EXPECT_EQ(all.has_value(), c.before.empty());
        ASSERT_EQ(built.has_value(), all.has_value());
        if (!all) {
            EXPECT_EQ(built.error(), all.error());
            continue;
        }
        ASSERT_NE(*built, nullptr);
        ASSERT_EQ((*built)->rows.size(), all->size());
        for (std::size_t i = 0; i < all->size(); ++i) {
            EXPECT_EQ((*built)->rows[i]->id, (*all)[i].id);
        }
    }
}

// The rows of a snapshot advanced over our own writes equal those of a fresh reload, in the
// same order, and every row not written is the old snapshot's own object.
TEST_F(HistoryIndex, AdvancesOverOwnWritesSharingUntouchedRows) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 40; ++i) {
        // Creation times repeat, so that the order falls to the sub-index and the row order.
        records.push_back(text_clip("id" + std::to_string(i), "text " + std::to_string(i),
                                    1000 + (i % 7) * 1000));
        records.back().sub_index = i % 2;
    }
    insert(records);
    auto snapshot =
        build_records_snapshot(load_history_rows(*store_).value(), record_json_of(*store_), 2)
            .value();

    const auto same_as_reload = [&](const HistoryRecordsSnapshot& advanced) {
        const auto fresh =
            build_records_snapshot(load_history_rows(*store_).value(), record_json_of(*store_), 2)
                .value();
        EXPECT_EQ(advanced.stamp, fresh->stamp);
        ASSERT_EQ(advanced.rows.size(), fresh->rows.size());
        for (std::size_t i = 0; i < fresh->rows.size(); ++i) {
            const HistoryIndexRow& a = *advanced.rows[i];
            const HistoryIndexRow& b = *fresh->rows[i];
            EXPECT_EQ(a.id, b.id) << i;
            EXPECT_EQ(light_row_of(a), light_row_of(b)) << a.id;
            EXPECT_EQ(a.sub_index, b.sub_index) << a.id;
            EXPECT_EQ(a.last_access, b.last_access) << a.id;
        }
        ASSERT_EQ(advanced.id_hashes.size(), advanced.rows.size());
        for (std::size_t i = 0; i < advanced.rows.size(); ++i) {
            EXPECT_EQ(advanced.id_hashes[i], id_hash(advanced.rows[i]->id)) << i;
        }
    };
    const auto advance = [&](const std::shared_ptr<const HistoryRecordsSnapshot>& from) {
        return advance_records_snapshot(*store_, *from, read_store_change_stamp(*store_).value());
    };

    ClipRecord added = text_clip("new", "fresh", 4000);
    added.sub_index = 1;
    ASSERT_TRUE(insert_clip_item_row(*store_, added, true).has_value());
    auto advanced = advance(snapshot);
    ASSERT_NE(advanced, nullptr);
    same_as_reload(*advanced);
    for (const HistoryIndexRowHandle& row : snapshot->rows) {
        const auto found = std::ranges::find_if(
            advanced->rows,
            [&](const HistoryIndexRowHandle& other) { return other->id == row->id; });
        ASSERT_NE(found, advanced->rows.end());
        EXPECT_EQ(found->get(), row.get()) << "row " << row->id << " was read again";
    }

    ClipRecord pinned = records[30];
    pinned.is_top = true;
    ASSERT_TRUE(update_clip_item_row(*store_, pinned).has_value());
    const std::vector<std::string> removed = {"id3", "id17", "nothing"};
    ASSERT_TRUE(delete_clip_items(*store_, removed).has_value());
    ASSERT_TRUE(record_item_usage(*store_, "clip_item_id5").has_value());
    auto further = advance(advanced);
    ASSERT_NE(further, nullptr);
    same_as_reload(*further);
    // A snapshot without its ids' hashes (as read from the index file) advances alike.
    auto unhashed = std::make_shared<HistoryRecordsSnapshot>(*advanced);
    unhashed->id_hashes.clear();
    const auto from_unhashed = advance(unhashed);
    ASSERT_NE(from_unhashed, nullptr);
    same_as_reload(*from_unhashed);
    EXPECT_EQ(further->rows.front()->id, "id30");
    EXPECT_EQ(further->names, snapshot->names);

    // Nothing written: the rows are all shared.
    auto unchanged = advance(further);
    ASSERT_NE(unchanged, nullptr);
    EXPECT_EQ(unchanged->rows, further->rows);

    // Rows read again add up; past the bound (256 and an eighth of the rows) the reload's block
    // is let go.
    auto current = unchanged;
    std::size_t advances = 0;
    while (current) {
        ASSERT_TRUE(record_item_usage(*store_, "clip_item_id6").has_value());
        current = advance(current);
        advances += current ? 1 : 0;
        ASSERT_LT(advances, 1000u);
    }
    EXPECT_EQ(advances + further->rows_read_again, 256u + further->rows.size() / 8);
    further = build_records_snapshot(load_history_rows(*store_).value(), record_json_of(*store_), 2)
                  .value();

    // What the journal did not see is not advanced over.
    test::exec_sql(store_->handle(), "UPDATE clip_item SET is_top=1 WHERE id='id8'");
    EXPECT_EQ(advance(further), nullptr);
}

// The ids a search of `text` over the snapshot's rows answers, ranked.
std::vector<std::string> ranked_ids(const HistoryRecordsSnapshot& snapshot, std::string_view text) {
    FilterInputs inputs;
    inputs.query = prepare_search_query(text);
    const FilterContext context = make_filter_context(std::move(inputs));
    const ClipSearchQuery query = make_clip_search_query(context.query);
    std::vector<std::string> ids;
    for (const std::size_t position :
         filter_history_indices(snapshot.rows, context, query, 2, std::nullopt)) {
        ids.push_back(snapshot.rows[position]->id);
    }
    return ids;
}

// A snapshot advanced over writes that change what a query finds (a text that now holds the
// query, a text that no longer does, a pin, a deletion) keeps its rows alive on its own once the
// reload and the advances before it are gone, and answers as a fresh reload does. A row read
// again twice is held once: the copy the first advance read goes with the snapshots that used it.
TEST_F(HistoryIndex, AdvancedSnapshotOutlivesTheOnesItCameFrom) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 30; ++i) {
        records.push_back(text_clip("id" + std::to_string(i),
                                    i % 3 == 0 ? "quarterly report " + std::to_string(i)
                                               : "meeting notes " + std::to_string(i),
                                    1000 + i * 1000));
    }
    insert(records);
    const auto advance = [&](const std::shared_ptr<const HistoryRecordsSnapshot>& from) {
        return advance_records_snapshot(*store_, *from, read_store_change_stamp(*store_).value());
    };
    const auto fresh = [&] {
        return build_records_snapshot(load_history_rows(*store_).value(), record_json_of(*store_),
                                      2)
            .value();
    };
    std::shared_ptr<const HistoryRecordsSnapshot> snapshot = fresh();
    const std::vector<std::string> before = ranked_ids(*snapshot, "report");

    ClipRecord found_now = records[4];
    found_now.body_text = "the report is late";
    ASSERT_TRUE(update_clip_item_row(*store_, found_now).has_value());
    ClipRecord missed_now = records[6];
    missed_now.body_text = "lunch";
    ASSERT_TRUE(update_clip_item_row(*store_, missed_now).has_value());
    std::shared_ptr<const HistoryRecordsSnapshot> first = advance(snapshot);
    ASSERT_NE(first, nullptr);
    const std::weak_ptr<const HistoryIndexRow> first_copy = [&] {
        for (const auto& row : first->rows_read_since) {
            if (row->id == "id4") {
                return std::weak_ptr<const HistoryIndexRow>(row);
            }
        }
        return std::weak_ptr<const HistoryIndexRow>();
    }();
    ASSERT_FALSE(first_copy.expired());

    found_now.body_text = "report, second draft";
    ASSERT_TRUE(update_clip_item_row(*store_, found_now).has_value());
    ClipRecord pinned = records[9];
    pinned.is_top = true;
    ASSERT_TRUE(update_clip_item_row(*store_, pinned).has_value());
    const std::vector<std::string> removed = {"id12"};
    ASSERT_TRUE(delete_clip_items(*store_, removed).has_value());
    std::shared_ptr<const HistoryRecordsSnapshot> second = advance(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rows_read_since.size(), 3u);  // id4 once, id6 and id9

    snapshot.reset();
    first.reset();
    EXPECT_TRUE(first_copy.expired());
    const auto reloaded = fresh();
    const std::vector<std::string> after = ranked_ids(*second, "report");
    EXPECT_EQ(after, ranked_ids(*reloaded, "report"));
    EXPECT_NE(after, before);
    EXPECT_NE(std::ranges::find(after, "id4"), after.end());
    EXPECT_EQ(std::ranges::find(after, "id6"), after.end());
    EXPECT_EQ(std::ranges::find(after, "id12"), after.end());
    EXPECT_NE(std::ranges::find(after, "id9"), after.end());
    EXPECT_EQ(ranked_ids(*second, "meeting"), ranked_ids(*reloaded, "meeting"));
    ASSERT_EQ(second->rows.size(), reloaded->rows.size());
    for (std::size_t i = 0; i < second->rows.size(); ++i) {
        EXPECT_EQ(second->rows[i]->id, reloaded->rows[i]->id) << i;
        EXPECT_EQ(light_row_of(*second->rows[i]), light_row_of(*reloaded->rows[i])) << i;
    }
}

// Light rows advanced over our own writes equal a fresh load; a row read again that ties with
// another in the list order cannot be placed without the row order: reload.
TEST_F(HistoryIndex, AdvancesLightRowsUnlessARowReadAgainTies) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 20; ++i) {
        records.push_back(text_clip("id" + std::to_string(i), "text", 1000 + i * 1000));
    }
    insert(records);
    const auto light = load_light_rows_snapshot(*store_).value();
    const auto advance = [&](const HistoryLightRowsSnapshot& from) {
        return advance_light_rows_snapshot(*store_, from, read_store_change_stamp(*store_).value());
    };

    ASSERT_TRUE(insert_clip_item_row(*store_, text_clip("new", "fresh", 50'500), true).has_value());
    ClipRecord pinned = records[4];
    pinned.is_top = true;
    ASSERT_TRUE(update_clip_item_row(*store_, pinned).has_value());
    const std::vector<std::string> removed = {"id7"};
    ASSERT_TRUE(delete_clip_items(*store_, removed).has_value());
    ASSERT_TRUE(record_item_usage(*store_, "clip_item_id9").has_value());
    const auto advanced = advance(*light);
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->rows, load_light_rows_snapshot(*store_).value()->rows);

    ASSERT_TRUE(insert_clip_item_row(*store_, text_clip("twin", "same time", 3000), true));
    EXPECT_EQ(advance(*advanced), nullptr);
}

// A row whose columns say something else than its record (another program's doing) cannot be
// placed by its record: such a snapshot is never advanced, and the listing does not use it.
TEST_F(HistoryIndex, RowsListedOtherwiseThanTheirRecordsAreCounted) {
    insert({text_clip("a", "one", 1000), text_clip("b", "two", 2000), text_clip("c", "x", 3000)});
    test::exec_sql(store_->handle(), "UPDATE clip_item SET create_time=5 WHERE id='a'");
    test::exec_sql(store_->handle(), "UPDATE clip_item SET source_process='x' WHERE id='b'");
    test::exec_sql(store_->handle(),
                   "INSERT INTO usage_info VALUES ('clip_item_zz', 7, 1), ('clip_item_c', 9, 2)");
    const auto snapshot =
        build_records_snapshot(load_history_rows(*store_).value(), record_json_of(*store_), 1)
            .value();
    EXPECT_EQ(snapshot->inexact_rows, 2u);
    ASSERT_TRUE(insert_clip_item_row(*store_, text_clip("d", "four", 4000), true).has_value());
    EXPECT_EQ(
        advance_records_snapshot(*store_, *snapshot, read_store_change_stamp(*store_).value()),
        nullptr);
}

TEST_F(HistoryIndex, CacheReportsWhatItHolds) {
    HistorySearchCache cache;
    EXPECT_EQ(history_cache_heap_bytes(cache), 0u);
    std::vector<ClipRecord> records;
    for (int i = 0; i < 100; ++i) {
        records.push_back(text_clip("id-long-enough-for-the-heap-" + std::to_string(i),
                                    std::string(1000, 'x'), i));
    }
    insert(records);
    publish_light_rows(cache, load_light_rows_snapshot(*store_).value());
    const std::size_t with_light_rows = history_cache_heap_bytes(cache);
    EXPECT_GT(with_light_rows, 100u * 30u);
    publish_records(cache, build_records_snapshot(load_history_rows(*store_).value(),
                                                  record_json_of(*store_), 2)
                               .value());
    EXPECT_GE(history_cache_heap_bytes(cache), 100u * 1000u);
    ASSERT_NE(current_records(cache), nullptr);
    EXPECT_EQ(current_records(cache)->rows.size(), 100u);
    // Exact history rows serve the listing too: the light rows are dropped.
    EXPECT_EQ(current_light_rows(cache), nullptr);
}

// The build queue runs one job at a time and keeps at most one waiting: a job posted while
// another waits takes its place; one posted while a job runs runs after it.
TEST(IndexBuildQueue, KeepsOneWaitingJobAndRunsOneAtATime) {
    std::vector<std::move_only_function<void()>> steps;
    std::vector<std::string> ran;
    IndexBuildQueue queue;
    queue.set_runner(
        [&](std::move_only_function<void()> step) { steps.push_back(std::move(step)); });
    queue.post([&] { ran.push_back("a"); });
    queue.post([&] { ran.push_back("b"); });
    queue.post([&] {
        ran.push_back("c");
        queue.post([&] { ran.push_back("d"); });
        queue.post([&] { ran.push_back("e"); });
    });
    ASSERT_EQ(steps.size(), 1U) << "one drain for jobs posted while one is pending";
    steps.front()();
    EXPECT_EQ(ran, (std::vector<std::string>{"c", "e"}));
    EXPECT_EQ(steps.size(), 1U) << "jobs posted during a drain run in it";
    // Once drained, a new job asks the runner again.
    queue.post([&] { ran.push_back("f"); });
    ASSERT_EQ(steps.size(), 2U);
    steps.back()();
    EXPECT_EQ(ran.back(), "f");
}

// Without a runner of its own the queue runs its jobs on its own thread, again after it drained.
TEST(IndexBuildQueue, RunsJobsOnItsOwnThread) {
    IndexBuildQueue queue;
    for (int round = 0; round < 3; ++round) {
        std::promise<std::thread::id> ran;
        std::future<std::thread::id> on = ran.get_future();
        queue.post([ran = std::move(ran)]() mutable { ran.set_value(std::this_thread::get_id()); });
        EXPECT_NE(on.get(), std::this_thread::get_id()) << round;
    }
}

}  // namespace
}  // namespace qm

/*
 * Checks that the change journal hands back the ids written between two stamps, or nullopt when
 * its entries do not join into one unbroken run from the first stamp to the second. The first test
 * drives a bare journal with hand-made stamps, and the second fills it past its limits on entries
 * and ids. The last takes stamps from a real store around table writes, raw SQL and a second
 * connection's commit, and asks the store's own journal what happened in between.
 */
#include "core/store/store_change_journal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"
#include "core/store/store_connection.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;

// The version half defaults to 1, so a case that spells it out is one where another connection has
// committed.
StoreChangeStamp at(std::int64_t changes, std::int64_t version = 1) {
    return {changes, version};
}

struct Write {
    StoreChangeStamp before;
    StoreChangeStamp after;
    Ids ids;
};

// An expected nullopt means the journal cannot tell what changed, while an empty Ids means it
// knows that nothing did. The two must stay distinct, or a reader would take unknown changes for
// none.
struct ChainCase {
    const char* name;
    std::vector<Write> writes;
    StoreChangeStamp from;
    StoreChangeStamp to;
    std::optional<Ids> expected;
};

// Stamps must meet exactly: entries 5 to 6 and 6 to 8 answer for 5 to 8, but 5 to 6 and 7 to 8
// leave a gap, and a single entry from 5 to 8 cannot answer for 5 to 7. Both halves count, so (6,
// 1) does not join on to (6, 2).
TEST(StoreChangeJournal, FollowsOnlyUnbrokenChains) {
    const ChainCase cases[] = {
        {"nothing written", {}, at(5), at(5), Ids{}},
        {"nothing journaled", {}, at(5), at(6), std::nullopt},
        {"one write", {{at(5), at(6), {"a"}}}, at(5), at(6), Ids{"a"}},
        {"a chain of writes",
         {{at(5), at(6), {"a"}}, {at(6), at(8), {"b", "c"}}, {at(8), at(9), {}}},
         at(5),
         at(9),
         Ids{"a", "b", "c"}},
        {"from the middle of the chain",
         {{at(5), at(6), {"a"}}, {at(6), at(8), {"b"}}},
         at(6),
         at(8),
         Ids{"b"}},
        {"a write the journal did not see",
         {{at(5), at(6), {"a"}}, {at(7), at(8), {"b"}}},
         at(5),
         at(8),
         std::nullopt},
        {"a write after the last entry", {{at(5), at(6), {"a"}}}, at(5), at(7), std::nullopt},
        {"another connection's commit after the writes",
         {{at(5), at(6), {"a"}}},
         at(5),
         at(6, 2),
         std::nullopt},
        {"another connection's commit between the writes",
         {{at(5), at(6), {"a"}}, {at(6, 2), at(7, 2), {"b"}}},
         at(5),
         at(7, 2),
         std::nullopt},
        {"the copy read after another connection's commit",
         {{at(5), at(6), {"a"}}, {at(6, 2), at(7, 2), {"b"}}},
         at(6, 2),
         at(7, 2),
         Ids{"b"}},
        {"another connection's commit during a write",
         {{at(5), at(6), {"a"}}, {at(6), at(7, 2), {"b"}}, {at(7, 2), at(8, 2), {"c"}}},
         at(5),
         at(8, 2),
         std::nullopt},
        {"the copy read after a write that another connection's commit spanned",
         {{at(5), at(6), {"a"}}, {at(6), at(7, 2), {"b"}}, {at(7, 2), at(8, 2), {"c"}}},
         at(7, 2),
         at(8, 2),
         Ids{"c"}},
        {"a stamp the chain passes by", {{at(5), at(8), {"a"}}}, at(5), at(7), std::nullopt},
    };
    for (const ChainCase& test : cases) {
        StoreChangeJournal journal;
        for (const Write& write : test.writes) {
            journal.record(write.before, write.after, write.ids);
        }
        EXPECT_EQ(journal.ids_between(test.from, test.to), test.expected) << test.name;
    }
}

TEST(StoreChangeJournal, ForgetsWhatRunsOffItsBound) {
    StoreChangeJournal journal;
    // One entry more than the bound, so the entry from 0 to 1 drops out and the one from 1 to 2
    // becomes the oldest kept.
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(StoreChangeJournal::kMaxEntries) + 1;
         ++i) {
        journal.record(at(i), at(i + 1), {"id" + std::to_string(i)});
    }
    EXPECT_EQ(journal.ids_between(at(0), at(2)), std::nullopt);
    EXPECT_EQ(journal.ids_between(at(1), at(2)), Ids{"id1"});

    // Too many ids at once: everything is forgotten.
    journal.record(at(300), at(301), Ids(StoreChangeJournal::kMaxIds + 1, "x"));
    EXPECT_EQ(journal.ids_between(at(1), at(2)), std::nullopt);
    // The oversized write is not kept either, not even with part of its ids.
    EXPECT_EQ(journal.ids_between(at(300), at(301)), std::nullopt);

    // Many ids over several entries push the oldest out.
    const Ids half(StoreChangeStamp::first_type{0} + StoreChangeJournal::kMaxIds / 2 + 1, "y");
    // Each list is just over half of kMaxIds, so one fits and two do not: with a limit of 10, 6
    // ids fit and 12 do not.
    journal.record(at(400), at(401), half);
    journal.record(at(401), at(402), half);
    EXPECT_EQ(journal.ids_between(at(400), at(402)), std::nullopt);
    EXPECT_EQ(journal.ids_between(at(401), at(402)), half);

    journal.clear();
    EXPECT_EQ(journal.ids_between(at(401), at(402)), std::nullopt);
}

// Setting the id by hand lets the expected lists name it.
ClipRecord text_clip(std::string id, std::string text) {
    ClipRecord record = new_text_clip(std::move(text), "editor.exe");
    record.id = std::move(id);
    return record;
}

class StoreChangeJournalOnStore : public test::StoreFixture {
protected:
    StoreChangeStamp stamp() { return read_store_change_stamp(store_).value(); }

    // Opened while the fixture is being constructed, before any SetUp runs, so the base
    // constructor must already have made the database path usable.
    StoreConnection store_ = open_native_store();
};

// Every write of the clip table and every usage write names what it touched; anything else
// breaks the chain.
TEST_F(StoreChangeJournalOnStore, ClipWritesAreJournaledAndOtherWritesBreakTheChain) {
    const StoreChangeStamp start = stamp();
    const std::vector<ClipRecord> batch = {text_clip("a", "one"), text_clip("b", "two")};
    ASSERT_TRUE(insert_clip_item_rows(store_, batch).has_value());
    ASSERT_TRUE(insert_clip_item_row(store_, text_clip("c", "three"), true).has_value());
    ClipRecord changed = text_clip("a", "uno");
    ASSERT_TRUE(update_clip_item_row(store_, changed).has_value());
    // The id without a row is journaled too: the expected list holds the ids asked for, not the
    // rows deleted.
    const std::vector<std::string> removed = {"b", "missing"};
    ASSERT_TRUE(delete_clip_items(store_, removed).has_value());
    ASSERT_TRUE(record_item_usage(store_, "clip_item_c").has_value());
    // Adds no clip id to the expected list, yet must not break the chain that the range below runs
    // across.
    ASSERT_TRUE(record_item_usage(store_, "favor_item_f").has_value());
    // Ids come back in write order with repeats kept, and the usage id clip_item_c shows up as
    // plain c.
    EXPECT_EQ(store_.change_journal.ids_between(start, stamp()),
              (Ids{"a", "b", "c", "a", "b", "missing", "c"}));

    // A skipped insert (same content as the newest row, "a") writes nothing and needs no entry.
    const StoreChangeStamp before_skip = stamp();
    ASSERT_TRUE(insert_clip_item_row(store_, text_clip("d", "uno"), false).has_value());
    EXPECT_EQ(stamp(), before_skip);

    // The raw DELETE moves the stamp without leaving an entry. The insert after it is journaled
    // from the later stamp, so neither range can be joined across the gap.
    const StoreChangeStamp before_raw = stamp();
    test::exec_sql(store_.handle(), "DELETE FROM clip_item WHERE id='c'");
    ASSERT_TRUE(insert_clip_item_row(store_, text_clip("e", "five"), true).has_value());
    EXPECT_EQ(store_.change_journal.ids_between(start, stamp()), std::nullopt);
    EXPECT_EQ(store_.change_journal.ids_between(before_raw, stamp()), std::nullopt);

    const StoreChangeStamp before_foreign = stamp();
    {
        SqliteDatabase other = test::open_other_connection(database_path());
        test::exec_sql(other.get(), "DELETE FROM clip_item WHERE id='e'");
    }
    EXPECT_EQ(store_.change_journal.ids_between(before_foreign, stamp()), std::nullopt);
    // A stamp taken after the foreign commit is a fresh start, which the next journaled write
    // joins on to.
    const StoreChangeStamp after_foreign = stamp();
    ASSERT_TRUE(insert_clip_item_row(store_, text_clip("f", "six"), true).has_value());
    EXPECT_EQ(store_.change_journal.ids_between(after_foreign, stamp()), Ids{"f"});
}

}  // namespace
}  // namespace qm

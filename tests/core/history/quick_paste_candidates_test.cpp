/*
 * Checks which clips are offered for quick paste: those of a paste queue if at least one still
 * exists, otherwise the history with pinned clips first. Each test reads from a store that SetUp
 * fills with seven clips, and passes a snapshot made of the optional queue, its generation and a
 * limit. Deleted clips are skipped, but a clip that exists and cannot be read fails the whole
 * call.
 */
#include "core/history/quick_paste_candidates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/tables/clip_table.h"
#include "core/util/core_error.h"
#include "core/util/time.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

// A history of five unpinned clips "u1" (oldest) to "u5" (newest) and two pinned ones, "p1"
// (older) and "p2".
class QuickPasteCandidates : public test::StoreFixture {
protected:
    void SetUp() override {
        store_ = open_native_store();
        std::vector<ClipRecord> records;
        // Ids and times are set by hand. The pinned clips get the earliest times, 10 and 20, so
        // they can lead the history only through their pin.
        const auto add = [&](const char* id, std::int64_t millis, bool pinned) {
            ClipRecord record = new_text_clip(std::string("text ") + id, "editor");
            record.id = id;
            record.create_time = from_unix_millis(millis);
            record.update_time = record.create_time;
            record.is_top = pinned;
            records.push_back(record);
        };
        for (int i = 1; i <= 5; ++i) {
            add(("u" + std::to_string(i)).c_str(), 1000 + i, false);
        }
        add("p1", 10, true);
        add("p2", 20, true);
        ASSERT_TRUE(insert_clip_item_rows(store_, records).has_value());
    }

    StoreConnection store_;
};

std::vector<std::string> item_ids(const std::vector<ClipRecord>& items) {
    std::vector<std::string> ids;
    for (const ClipRecord& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

TEST_F(QuickPasteCandidates, OffersTheQueueWhileAnyOfItsClipsExistsElseTheHistory) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> queue;
        std::int32_t limit;
        std::vector<std::string> ids;
        bool sequential;
    };
    // This list is expected for limits 1 and 3 alike, so a small limit does not shorten the
    // history below these five clips.
    const std::vector<std::string> history_of_3 = {"p2", "p1", "u5", "u4", "u3"};
    const std::vector<Case> cases = {
        {"no queue", std::nullopt, 1, history_of_3, false},
        {"no queue, large limit",
         std::nullopt,
         80,
         {"p2", "p1", "u5", "u4", "u3", "u2", "u1"},
         false},
        {"queue order kept",
         std::vector<std::string>{"u1", "p2", "u4"},
         3,
         {"u1", "p2", "u4"},
         true},
        {"deleted ids skipped",
         std::vector<std::string>{"gone", "u2", "also gone"},
         3,
         {"u2"},
         true},
        {"every queued clip deleted", std::vector<std::string>{"x", "y", "z"}, 3, history_of_3,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuickPasteCandidateSnapshot snapshot{c.queue, 7, c.limit};
        auto list = select_quick_paste_candidate_list(store_, snapshot);
        ASSERT_TRUE(list.has_value()) << list.error();
        EXPECT_EQ(item_ids(list->items), c.ids);
        EXPECT_EQ(list->is_sequential, c.sequential);
        // The snapshot's generation 7 is passed on only when the queue was used. After a fallback
        // to the history it is 0, even though a queue was given.
        EXPECT_EQ(list->sequential_paste_generation, c.sequential ? 7u : 0u);
    }
}

TEST_F(QuickPasteCandidates, AStoreErrorEndsTheReadWithItsText) {
    // A lone brace is not valid JSON, so the row still exists but can no longer be read as a
    // record.
    test::exec_sql(store_.handle(), "UPDATE clip_item SET extra_json = '{' WHERE id = 'u4'");
    // Taken from a direct read of the same clip, so the test follows the store's own wording.
    const std::string expected = display_core_error(select_clip_item_by_id(store_, "u4").error());

    // A broken queued clip is not passed over like a deleted one, and does not fall back to the
    // history either.
    auto queued = select_quick_paste_candidate_list(
        store_, {std::vector<std::string>{"u1", "u4", "u5"}, 3, 3});
    // "u1" comes before the broken clip and is readable, yet no partial list is returned.
    ASSERT_FALSE(queued.has_value());
    EXPECT_EQ(queued.error(), expected);

    // The limit of 25 exceeds the five unpinned clips, so the history read reaches "u4" as well.
    auto history = select_quick_paste_candidate_list(store_, {std::nullopt, 0, 25});
    ASSERT_FALSE(history.has_value());
    EXPECT_FALSE(history.error().empty());
}

}  // namespace
}  // namespace qm

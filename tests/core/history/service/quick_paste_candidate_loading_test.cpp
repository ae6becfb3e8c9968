#include "core/history/service/quick_paste_candidate_loading.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"
#include "core/util/time.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

struct LoadingHost : test::ClipItemTestHost {
    // Stores a text clip created at `millis` and returns its id.
    std::string add(const char* text, std::int64_t millis) {
        ClipRecord record = new_text_clip(text, "editor");
        record.create_time = from_unix_millis(millis);
        record.update_time = record.create_time;
        insert(record);
        return record.id;
    }
    QuickPasteLoadSnapshot snapshot() {
        return take_quick_paste_candidate_snapshot(*core.state->lock(),
                                                   *core.services->sequential_paste, core.store);
    }
};

std::vector<std::string> item_ids(const QuickPasteCandidateList& list) {
    std::vector<std::string> ids;
    for (const ClipRecord& item : list.items) {
        ids.push_back(item.id);
    }
    return ids;
}

TEST(QuickPasteCandidateLoading, TheSnapshotTakesAQueueOnlyWhileItHoldsAnId) {
    LoadingHost f;
    {
        f.core.state->lock()->quick_paste_config.list_limit = 40;
        const auto sequential_paste = f.core.services->sequential_paste->session->lock();
        sequential_paste->queue = std::vector<std::string>{};
        sequential_paste->generation = 5;
    }
    QuickPasteLoadSnapshot empty_queue = f.snapshot();
    EXPECT_FALSE(empty_queue.candidates.sequential_paste_queue.has_value());
    EXPECT_EQ(empty_queue.candidates.list_limit, 40);
    EXPECT_EQ(empty_queue.store, f.core.store);

    f.core.services->sequential_paste->session->lock()->queue = std::vector<std::string>{"a", "b"};
    QuickPasteLoadSnapshot armed = f.snapshot();
    EXPECT_EQ(armed.candidates.sequential_paste_queue, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(armed.candidates.sequential_paste_generation, 5u);
}

TEST(QuickPasteCandidateLoading, PrunesTheQueueAndListsWhatIsLeftOfIt) {
    LoadingHost f;
    const std::string a = f.add("a", 1000);
    const std::string b = f.add("b", 2000);
    const std::uint64_t generation = arm_sequential_paste_queue(f.core, {b, "deleted", a});
    const QuickPasteLoadSnapshot snapshot = f.snapshot();

    auto list = load_quick_paste_candidates(f.core, snapshot);
    ASSERT_TRUE(list.has_value()) << list.error();
    EXPECT_EQ(item_ids(*list), (std::vector<std::string>{b, a}));
    EXPECT_TRUE(list->is_sequential);
    EXPECT_EQ(list->sequential_paste_generation, generation);
    EXPECT_EQ(f.core.services->sequential_paste->session->lock()->queue,
              (std::vector<std::string>{b, a}));
}

TEST(QuickPasteCandidateLoading, FailsWithTheErrorTextWhenTheStoreCannotAnswer) {
    LoadingHost f;
    f.add("a", 1000);
    QuickPasteLoadSnapshot snapshot = f.snapshot();
    snapshot.store = nullptr;
    auto closed = load_quick_paste_candidates(f.core, snapshot);
    ASSERT_FALSE(closed.has_value());
    EXPECT_FALSE(closed.error().empty());

    f.run_sql("DROP TABLE clip_item");
    auto broken = load_quick_paste_candidates(f.core, f.snapshot());
    ASSERT_FALSE(broken.has_value());
    EXPECT_FALSE(broken.error().empty());
}

}  // namespace
}  // namespace qm

/*
 * Checks how history records are filtered, ranked and delivered on several threads. A chunk plan
 * decides how many workers a list gets, the chunk map runs a function over those chunks and joins
 * the results in input order, and the search sort must give the same order whether or not it was
 * split. Ranking goes by score when there is a query, then by pin, time and sub-index, with ties
 * left in input order. The delivery tests cover a separate path that hands out ids in waves, each
 * one finished before the next begins. A worker that throws ends the process in both paths.
 */
#include "core/history/items/search_sort.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

// The title and body "zzz" do not match the query "abc", so a test can make chosen records match
// by changing one field. With the query "zzz" these records all match alike, which leaves pin,
// time and sub-index to decide.
ClipRecord clip(std::string id, std::int64_t created, bool pinned = false,
                std::int32_t sub_index = 0) {
    ClipRecord record;
    record.id = std::move(id);
    record.kind = ClipKind::TextClipItem;
    record.body_text = "zzz";
    record.title = "zzz";
    record.create_time = Instant{created, 0};
    record.is_top = pinned;
    record.sub_index = sub_index;
    return record;
}

std::vector<std::string> ids_of(const std::vector<ClipRecord>& records) {
    std::vector<std::string> ids;
    for (const ClipRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

TEST(ChunkPlan, SplitsOnlyFromSixtyFourItemsPerWorker) {
    struct Case {
        std::size_t items;
        std::size_t processors;
        ChunkPlan plan;
    };
    // Each plan is the number of chunks followed by the chunk size, rounded up. For 1000 items on
    // 8 processors, 1000 / 64 would allow 15 workers, the processors limit that to 8, and 1000 / 8
    // gives chunks of 125. With 127 items there are not two full shares of 64, so one chunk holds
    // everything.
    const Case cases[] = {
        {0, 8, {0, 0}},
        {127, 8, {1, 127}},    // calling thread
        {128, 8, {2, 64}},     // two workers of 64
        {1000, 8, {8, 125}},   // eight workers of 125
        {1001, 8, {8, 126}},   // the last chunk holds 119
        {1000, 1, {1, 1000}},  // a single processor
        {1000, 0, {1, 1000}},  // no processor count reported counts as one
        {130, 2, {2, 65}},
        // Rounding up leaves the last of 100 workers nothing: 99 chunks of 65.
        {6401, 100, {99, 65}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plan_chunks(c.items, c.processors), c.plan)
            << c.items << " items on " << c.processors << " processors";
    }
}

// Which thread handled each item of a chunk map.
std::vector<std::thread::id> threads_per_item(std::size_t count, std::size_t processors) {
    // The items are the distinct numbers from 0 to count - 1, so each one has its own entry in the
    // map below.
    std::vector<int> items(count);
    std::iota(items.begin(), items.end(), 0);
    std::mutex mutex;
    std::map<int, std::thread::id> seen;
    const std::vector<int> echoed =
        map_chunks_in_order(std::span<const int>(items), processors, [&](const int& item) {
            // The function may run on several workers at once, and they all write to the same map.
            const std::lock_guard lock(mutex);
            seen[item] = std::this_thread::get_id();
            return item;
        });
    EXPECT_EQ(echoed, items);
    std::vector<std::thread::id> threads;
    // The map iterates in key order, so the entry at index i belongs to item i, whichever worker
    // came first.
    for (const auto& [item, thread] : seen) {
        threads.push_back(thread);
    }
    return threads;
}

// A process pinned to fewer processors (taskset, a cpuset) must split its work for those, not
// for every processor of the machine.
TEST(ChunkPlan, CountsOnlyTheProcessorsTheThreadMayRunOn) {
    // The current mask is saved first, both as the expected count and to restore it later. Process
    // id 0 stands for the calling thread.
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usable_processor_count(), static_cast<std::size_t>(CPU_COUNT(&all)));
    int first = 0;
    // The loop needs at least one allowed processor, which a running thread has. Taking the first
    // allowed one matters: processor 0 may lie outside the mask.
    while (!CPU_ISSET(first, &all)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t pinned = usable_processor_count();
    // The full mask is restored before the result is checked, so a failed expectation does not
    // leave later tests in this process pinned to one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1u);
}

TEST(ChunkMap, RunsSmallListsOnTheCallingThread) {
    // 127 is the largest count that stays unsplit, one below two shares of 64.
    const std::vector<std::thread::id> threads = threads_per_item(127, 8);
    ASSERT_EQ(threads.size(), 127u);
    for (const std::thread::id thread : threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

TEST(ChunkMap, GivesEachWorkerOneConsecutiveChunk) {
    for (const auto& [count, processors, chunk] :
         {std::tuple{128u, 8u, 64u}, std::tuple{1000u, 8u, 125u}, std::tuple{1001u, 8u, 126u}}) {
        const std::vector<std::thread::id> threads = threads_per_item(count, processors);
        ASSERT_EQ(threads.size(), count);
        std::set<std::thread::id> workers;
        for (std::size_t i = 0; i < count; ++i) {
            // Once the list is split, the calling thread handles no item itself; it leaves every
            // chunk to a worker.
            EXPECT_NE(threads[i], std::this_thread::get_id());
            // The integer division finds the first item of the same chunk: with chunks of 125,
            // item 130 is compared with item 130 / 125 * 125 = 125.
            EXPECT_EQ(threads[i], threads[i / chunk * chunk]) << "item " << i;
            workers.insert(threads[i]);
        }
        // The count is rounded up to include a shorter last chunk: for 1001 items in chunks of
        // 126, (1001 + 125) / 126 = 8.
        EXPECT_EQ(workers.size(), (count + chunk - 1) / chunk);
    }
}

TEST(ChunkMap, FilterFlagsComeBackInRecordOrder) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 300; ++i) {
        // The creation time equals the index, so the filter can recover the position from the
        // record alone.
        records.push_back(clip(std::to_string(i), i));
    }
    const auto keep_even = [](const ClipRecord& record) {
        return record.create_time.seconds % 2 == 0;
    };
    // One processor takes the unsplit path; four split the 300 records into chunks of 75. As 75 is
    // odd, neighbouring chunks begin with opposite flags, and swapping them would show.
    for (const std::size_t processors : {1u, 4u}) {
        const std::vector<bool> flags = join_clip_filter_worker(records, keep_even, processors);
        ASSERT_EQ(flags.size(), records.size());
        for (std::size_t i = 0; i < flags.size(); ++i) {
            EXPECT_EQ(flags[i], i % 2 == 0) << i;
        }
    }
}

TEST(ChunkMapDeathTest, AFailingWorkerIsFatal) {
    // The threadsafe style runs the death test in a freshly started copy of the test program,
    // instead of continuing in a forked child of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<int> items(256, 0);
    // 256 items on 4 processors make four chunks of 64, so item 200 falls into the last one (192
    // to 255) and the exception is thrown on a worker, not on the calling thread.
    items[200] = 1;
    const auto throw_on_one = [](const int& item) {
        if (item == 1) {
            throw std::runtime_error("bad item");
        }
        return item;
    };
    EXPECT_DEATH(map_chunks_in_order(std::span<const int>(items), 4, throw_on_one),
                 "parallel_map worker panicked");
}

TEST(SearchSort, RanksByScoreThenPinThenTimeThenSubIndex) {
    std::vector<ClipRecord> records = {
        clip("old-unpinned", 100),    clip("new-unpinned", 300),
        clip("pinned", 200, true),    clip("sub-2", 250, false, 2),
        clip("sub-1", 250, false, 1), clip("negative-sub", 250, false, -5),
    };
    ClipRecord body_match = clip("body-match", 50);
    body_match.body_text = "abc";  // plain-text tier: 100100
    ClipRecord title_match = clip("title-match", 10);
    title_match.title = "xx abc";  // title tier: 1000000 + 80 - 3 * 30 / 6 = 1000065
    // A command found by its text only, through the kind test: 1000.
    ClipRecord kind_match = clip("kind-match", 20);
    kind_match.kind = ClipKind::CmdClipItem;
    kind_match.title.reset();
    kind_match.body_text = "run abc now";
    records.push_back(body_match);
    records.push_back(title_match);
    records.push_back(kind_match);

    // The three matches come first although they are the oldest records. The others do not match
    // and fall back to the later keys: the pinned one leads despite its time of 200, then 300,
    // then the three at 250 by sub-index -5, 1, 2, and last 100.
    parallel_map_chunks(records, std::nullopt, "abc", 8);
    EXPECT_EQ(ids_of(records), (std::vector<std::string>{"title-match", "body-match", "kind-match",
                                                         "pinned", "new-unpinned", "negative-sub",
                                                         "sub-1", "sub-2", "old-unpinned"}));
}

TEST(SearchSort, ListsWithoutAQueryPinnedFirstThenNewestThenSubIndex) {
    std::vector<ClipRecord> records = {
        clip("old", 100),
        clip("pinned-old", 50, true),
        clip("new", 300),
        clip("sub-3", 200, false, 3),
        clip("sub-1", 200, false, 1),
        clip("pinned-new", 400, true),
    };
    // Matching plays no part without a query.
    records[0].title = "abc";
    // Pins outrank time, so the pinned record from 50 stands above the unpinned one from 300. The
    // two records from 200 are told apart by sub-index.
    parallel_map_chunks(records, std::nullopt, "", 8);
    EXPECT_EQ(ids_of(records), (std::vector<std::string>{"pinned-new", "pinned-old", "new", "sub-1",
                                                         "sub-3", "old"}));
}

TEST(SearchKeyLess, OrdersByScoreOnlyWithAQuery) {
    // The fields are time, score, pin state and sub-index. The four keys differ so that each later
    // rule decides at least one pair.
    const SearchRankKey high{Instant{100, 0}, 1'000'100, false, 0};
    const SearchRankKey pinned{Instant{50, 0}, 1000, true, 0};
    const SearchRankKey newer{Instant{200, 0}, 1000, false, 0};
    const SearchRankKey sub_one{Instant{200, 0}, 1000, false, 1};
    // The same pair swaps with the flag: with a query the score of 1'000'100 beats the pin,
    // without one the score is ignored and the pin wins.
    EXPECT_TRUE(search_key_less(high, pinned, true));
    EXPECT_TRUE(search_key_less(pinned, high, false));
    EXPECT_TRUE(search_key_less(pinned, newer, true));
    EXPECT_TRUE(search_key_less(newer, high, false));
    EXPECT_TRUE(search_key_less(newer, sub_one, true));
    // A strict order: nothing goes before itself or before an equal key.
    for (const SearchRankKey& key : {high, pinned, newer, sub_one}) {
        EXPECT_FALSE(search_key_less(key, key, true));
        EXPECT_FALSE(search_key_less(key, key, false));
    }
}

TEST(SearchSort, BlankQueryListsInHistoryOrder) {
    // Blank queries match everything through the kind test of text clips (score 1000), but not
    // images (0): the order must not depend on that.
    ClipRecord image = clip("image-new", 300);
    // The image is the newest record but would have the lowest score. Ranking this query by score
    // would put it last instead of first.
    image.kind = ClipKind::ImageClipItem;
    std::vector<ClipRecord> records = {clip("text-old", 100), image, clip("text-mid", 200)};
    parallel_map_chunks(records, std::nullopt, " \t", 8);
    EXPECT_EQ(ids_of(records), (std::vector<std::string>{"image-new", "text-mid", "text-old"}));
}

TEST(SearchSort, SortOptionOneCountsRecentUseAsNewer) {
    ClipRecord last_week_used_today = clip("used-today", 1'000'000);
    // The last use at 1'600'000 is later than the other record's creation at 1'500'000, while its
    // own creation at 1'000'000 is earlier. Which of the two times counts therefore decides the
    // order.
    last_week_used_today.last_access = Instant{1'600'000, 0};
    const ClipRecord yesterday = clip("yesterday", 1'500'000);
    for (const std::string_view query : {"", "zzz"}) {
        std::vector<ClipRecord> records = {yesterday, last_week_used_today};
        parallel_map_chunks(records, 1u, query, 8);
        EXPECT_EQ(ids_of(records), (std::vector<std::string>{"used-today", "yesterday"})) << query;
        // The sort works in place, so this call starts from the order the previous one left. Each
        // call has to swap the two records, and neither can pass by leaving its input alone.
        parallel_map_chunks(records, std::nullopt, query, 8);
        EXPECT_EQ(ids_of(records), (std::vector<std::string>{"yesterday", "used-today"})) << query;
    }
}

TEST(SearchSort, TiesKeepTheirInputOrderOnEveryPath) {
    // 1000 records in eight chunks, all equal but for ids: the order must not change.
    for (const std::size_t count : {5u, 127u, 128u, 1000u}) {
        for (const std::string_view query : {"", "zzz"}) {
            std::vector<ClipRecord> records;
            for (std::size_t i = 0; i < count; ++i) {
                records.push_back(clip(std::to_string(i), 42));
            }
            const std::vector<std::string> before = ids_of(records);
            parallel_map_chunks(records, std::nullopt, query, 8);
            EXPECT_EQ(ids_of(records), before) << count << " records, query '" << query << "'";
        }
    }
}

TEST(SearchSort, MatchesAPlainStableSortOnEveryPath) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 1000; ++i) {
        // The times repeat after 500 records, so r1 and r501 share time 419. Neither is pinned and
        // both bodies are "none", so their sub-indices 1 and 0 decide and r501 goes first.
        ClipRecord record = clip("r" + std::to_string(i), (i * 7919) % 500, i % 13 == 0, i % 3);
        record.body_text = i % 5 == 0 ? "abc" : (i % 7 == 0 ? "xyz abc" : "none");
        records.push_back(record);
    }
    // The expected order, by a straightforward stable sort of the records themselves: with a
    // query by score first, without one by pin state, time and sub-index only.
    for (const std::string_view query : {"abc", ""}) {
        std::vector<ClipRecord> expected = records;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const ClipRecord& a, const ClipRecord& b) {
                             const SearchRankKey ka = rank_search_hit(a, query, std::nullopt);
                             const SearchRankKey kb = rank_search_hit(b, query, std::nullopt);
                             if (!query.empty() && ka.score != kb.score) {
                                 return ka.score > kb.score;
                             }
                             if (ka.pinned != kb.pinned) {
                                 return ka.pinned;
                             }
                             if (ka.time != kb.time) {
                                 return ka.time > kb.time;
                             }
                             return ka.sub_index < kb.sub_index;
                         });
        // One processor sorts without splitting, eight split the 1000 records. Both must agree
        // with the same reference.
        for (const std::size_t processors : {1u, 8u}) {
            std::vector<ClipRecord> sorted = records;
            parallel_map_chunks(sorted, std::nullopt, query, processors);
            // Whole records compared: each one arrived intact.
            EXPECT_TRUE(sorted == expected) << processors << " processors, query '" << query << "'";
        }
    }
}

TEST(DeliveryWaves, SplitsIntoWavesOfTheLimitAtLeastOne) {
    EXPECT_EQ(plan_delivery_waves(7, 3), (std::vector<std::size_t>{3, 3, 1}));
    EXPECT_EQ(plan_delivery_waves(6, 3), (std::vector<std::size_t>{3, 3}));
    // A limit of zero or below counts as one. Otherwise a wave could hold nothing and the ids
    // would never run out.
    EXPECT_EQ(plan_delivery_waves(3, 0), (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_EQ(plan_delivery_waves(2, -4), (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(plan_delivery_waves(2, 10), (std::vector<std::size_t>{2}));
    EXPECT_TRUE(plan_delivery_waves(0, 3).empty());
}

// Records, for every delivery, how many deliveries had finished when it started.
struct DeliveryLog {
    // Guards the members below, which the delivery threads write. The tests read them without the
    // lock, which relies on run_scoped_workers returning only after its deliveries have finished.
    std::mutex mutex;
    std::size_t finished = 0;
    std::map<std::string, std::size_t> finished_at_start;
    std::set<std::thread::id> threads;

    std::function<void(const std::string&)> deliverer() {
        // The returned function keeps a pointer to this log, so the log must outlive the run that
        // uses it.
        return [this](const std::string& id) {
            {
                // The inner block releases the lock before it is taken again to count the finish;
                // the mutex is not recursive. It also makes start and finish separate steps, so
                // deliveries of one wave can overlap.
                const std::lock_guard lock(mutex);
                finished_at_start[id] = finished;
                threads.insert(std::this_thread::get_id());
            }
            const std::lock_guard lock(mutex);
            ++finished;
        };
    }
};

TEST(DeliveryWaves, EachWaveFinishesBeforeTheNextStarts) {
    const std::vector<std::string> ids = {"a", "b", "c", "d", "e", "f", "g"};
    DeliveryLog log;
    run_scoped_workers(ids, true, 3, log.deliverer());
    ASSERT_EQ(log.finished, 7u);
    // Wave k starts after the 3k deliveries before it have all finished.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::size_t wave_start = i / 3 * 3;
        const std::size_t seen = log.finished_at_start.at(ids[i]);
        EXPECT_GE(seen, wave_start) << ids[i];
        // A delivery has not finished when it starts, so it can see at most the others of its
        // wave. For "d" (index 3) that means 3 to 5; for "g" (index 6), alone in the last wave,
        // exactly 6.
        EXPECT_LT(seen, std::min<std::size_t>(wave_start + 3, ids.size())) << ids[i];
    }
    EXPECT_FALSE(log.threads.contains(std::this_thread::get_id()));
}

TEST(DeliveryWaves, AZeroLimitDeliversOneAtATime) {
    const std::vector<std::string> ids = {"a", "b", "c"};
    DeliveryLog log;
    run_scoped_workers(ids, true, 0, log.deliverer());
    // With waves of one, nothing overlaps and the counts are exact, not just within a range.
    EXPECT_EQ(log.finished_at_start,
              (std::map<std::string, std::size_t>{{"a", 0}, {"b", 1}, {"c", 2}}));
}

TEST(DeliveryWaves, NothingIsDeliveredWhileSharingIsDisabled) {
    const std::vector<std::string> ids = {"a", "b"};
    DeliveryLog log;
    // The second argument switches delivery on or off. The next call has it on but no ids, so it
    // delivers nothing either.
    run_scoped_workers(ids, false, 3, log.deliverer());
    run_scoped_workers({}, true, 3, log.deliverer());
    EXPECT_EQ(log.finished, 0u);
}

TEST(DeliveryWavesDeathTest, AFailingDeliveryWorkerIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> ids = {"a", "b"};
    // Both ids fit into one wave of two. The exception from "b" is not passed to the caller, where
    // it could be caught; the process ends with the message.
    EXPECT_DEATH(run_scoped_workers(ids, true, 2,
                                    [](const std::string& id) {
                                        if (id == "b") {
                                            throw std::runtime_error("lost");
                                        }
                                    }),
                 "delivery worker panicked");
}

}  // namespace
}  // namespace qm

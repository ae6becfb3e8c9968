// The icon cache's bounds: age (300 s stale, 299 s served, a time from the future is age 0),
// count (the least recently used leaves first, a hit counts as a use), bytes (an image over the
// limit is never kept, a large one evicts until it fits) and replacement.
#include "core/shell/icons/icon_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qm {
namespace {

using namespace std::chrono_literals;

const IconClock::time_point kStart = IconClock::time_point{} + 1000h;

TEST(IconCache, AnEntryIsStaleFromItsThreeHundredthSecond) {
    struct Case {
        IconClock::duration age;
        bool served;
    };
    const Case cases[] = {
        {0s, true},
        {299s, true},
        {299s + 999ms, true},
        {300s, false},
        {301s, false},
        // A stored time later than the lookup's counts as age 0.
        {-5s, true},
    };
    for (const Case& c : cases) {
        IconCache cache;
        cache.store("k", "png", kStart);
        const auto hit = cache.lookup("k", kStart + c.age);
        EXPECT_EQ(hit.has_value(), c.served) << c.age.count();
        // A stale lookup removes the entry and its bytes.
        EXPECT_EQ(cache.size(), c.served ? 1u : 0u);
        EXPECT_EQ(cache.byte_total(), c.served ? 3u : 0u);
    }
}

TEST(IconCache, AStoreSweepsEveryStaleEntry) {
    IconCache cache;
    cache.store("old", "aaaa", kStart);
    cache.store("young", "bb", kStart + 200s);
    cache.store("new", "c", kStart + 300s);
    EXPECT_FALSE(cache.contains("old"));
    EXPECT_TRUE(cache.contains("young"));
    EXPECT_EQ(cache.byte_total(), 3u);
}

TEST(IconCache, AFullCacheEvictsTheLeastRecentlyUsedAndAHitCountsAsAUse) {
    IconCache cache;
    for (std::size_t i = 0; i < kIconCacheMaxEntries; ++i)
        cache.store("k" + std::to_string(i), "p", kStart);
    ASSERT_EQ(cache.size(), kIconCacheMaxEntries);
    // k0 is the oldest store, but a hit makes it the most recent use: k1 leaves instead.
    ASSERT_TRUE(cache.lookup("k0", kStart).has_value());
    cache.store("new", "p", kStart);
    EXPECT_EQ(cache.size(), kIconCacheMaxEntries);
    EXPECT_TRUE(cache.contains("k0"));
    EXPECT_FALSE(cache.contains("k1"));
    EXPECT_TRUE(cache.contains("k2"));
    EXPECT_TRUE(cache.contains("new"));
}

TEST(IconCache, TheByteLimitKeepsNoOversizedImageAndEvictsUntilALargeOneFits) {
    IconCache cache;
    cache.store("a", std::string(1'000'000, 'a'), kStart);
    cache.store("b", std::string(1'000'000, 'b'), kStart);
    cache.store("c", std::string(1'000'000, 'c'), kStart);
    // One byte over the limit: returned to its caller elsewhere, never kept here.
    cache.store("huge", std::string(kIconCacheMaxBytes + 1, 'h'), kStart);
    EXPECT_FALSE(cache.contains("huge"));
    EXPECT_EQ(cache.size(), 3u);
    // 3,000,000 + 2,000,000 passes 4 MiB: the least recently used (a) leaves, then it fits.
    cache.store("d", std::string(2'000'000, 'd'), kStart);
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_TRUE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("d"));
    EXPECT_EQ(cache.byte_total(), 4'000'000u);
    // An image of exactly the limit empties the cache to fit.
    cache.store("limit", std::string(kIconCacheMaxBytes, 'l'), kStart);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.byte_total(), kIconCacheMaxBytes);
}

TEST(IconCache, AStoreReplacesTheKeysEntryAndRemoveGivesItsBytesBack) {
    IconCache cache;
    cache.store("k", "first", kStart);
    cache.store("k", "2nd", kStart);
    EXPECT_EQ(cache.lookup("k", kStart), "2nd");
    EXPECT_EQ(cache.byte_total(), 3u);
    cache.remove("k");
    cache.remove("never");
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.byte_total(), 0u);
}

}  // namespace
}  // namespace qm

#include "core/launcher/cloud/cloud_sync_progress.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qm {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(CloudSyncProgress, CopiesTheRecordInItsOrderWithTheWholeMillisecondsSinceTheStart) {
    const auto now = std::chrono::steady_clock::time_point(std::chrono::hours(5));
    CloudSyncProgress progress{.active = true,
                               .operation = "upload",
                               .phase = "上传",
                               .message = "3 of 9",
                               .current = -3,
                               .total = 2147483647,
                               .started = now - milliseconds(1500)};
    EXPECT_EQ(dump_json_compact(cloud_sync_progress_json(progress, now)),
              R"({"active":true,"operation":"upload","phase":"上传","message":"3 of 9",)"
              R"("current":-3,"total":2147483647,"elapsedMs":1500})");

    struct Case {
        std::optional<nanoseconds> since_start;  // none: no start instant
        std::int64_t elapsed_ms;
    };
    for (const Case& c : {
             Case{std::nullopt, 0},
             Case{nanoseconds(0), 0},
             Case{nanoseconds(999'999), 0},
             Case{nanoseconds(1'999'999), 1},
             Case{milliseconds(86'400'000), 86'400'000},
             // A start after `now` (a record written by a clock read later) is no negative time.
             Case{-milliseconds(20), 0},
         }) {
        progress.started =
            c.since_start
                ? std::optional(now -
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    *c.since_start))
                : std::nullopt;
        EXPECT_EQ(cloud_sync_progress_json(progress, now).at("elapsedMs"), c.elapsed_ms)
            << (c.since_start ? c.since_start->count() : -1);
    }
}

}  // namespace
}  // namespace qm

/*
 * Checks when history retention removes old unpinned clips, and what it reports when it removes,
 * skips or fails. Each test that runs retention fills a fresh host, sets the flags and timestamps
 * in its shared state, calls the code under test, then reads back the remaining rows, host events,
 * log text or state. The bool passed to run_history_retention selects the exit run (true) or the
 * periodic run (false). The two differ: a periodic run needs a trim request and keeps a minimum
 * interval, while an exit run needs no request but refuses a large cut that nobody acknowledged.
 */
#include "core/history/service/history_retention.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/host/host_events.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/tables/clip_table.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using test::ClipItemTestHost;

// A host whose log lines land in a string, with helpers to fill the history.
class RetentionHost : public ClipItemTestHost {
public:
    RetentionHost() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_lines);
        // Level and message only, so expected log text starts with "warning" or "error" and holds
        // no timestamp or logger name.
        sink->set_pattern("%l %v");
        core.log = std::make_shared<spdlog::logger>("retention-test", sink);
        core.log->set_level(spdlog::level::trace);
    }

    // Unpinned clips "u<from>".."u<to - 1>" created one second apart, the last one newest.
    void add_unpinned(int to, int from = 0) { add_clips("u", from, to, false); }
    void add_pinned(int count) { add_clips("p", 0, count, true); }

    void set_history_size(std::int32_t size) {
        core.state->lock()->clip_config.max_item_size = size;
    }
    // The temporary guard lives until the call returns, so the state stays locked while the
    // request is recorded.
    void request(bool acknowledge = false) {
        request_history_trim(*core.state->lock(), acknowledge);
    }

    std::vector<std::string> unpinned_ids() {
        std::vector<std::string> ids;
        for (const ClipRecord& record : history()) {
            if (!record.is_top) {
                ids.push_back(record.id);
            }
        }
        return ids;
    }
    std::size_t pinned_count() {
        std::size_t count = 0;
        for (const ClipRecord& record : history()) {
            count += record.is_top ? 1 : 0;
        }
        return count;
    }

    // The sink keeps a reference to this stream; as a member it exists before the constructor body
    // creates the sink.
    std::ostringstream log_lines;

private:
    // The number sets both the id and the age, so a second call must continue where the first
    // stopped: add_unpinned(5, 3) adds u003 and u004, newer than u000 to u002. Reusing a number
    // would repeat an id.
    void add_clips(const std::string& prefix, int from, int to, bool pinned) {
        std::vector<ClipRecord> records;
        for (int i = from; i < to; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "%s%03d", prefix.c_str(), i);
            ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
            record.body_text = id;
            record.is_top = pinned;
            record.create_time = Instant{1'700'000'000 + i, 0};
            records.push_back(std::move(record));
        }
        auto inserted = insert_clip_item_rows(*store->lock(), records);
        // A failed assertion leaves only this helper; the calling test goes on and fails in its
        // own checks.
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }
};

// Must format exactly as add_clips does, or expected ids would never match stored ones.
std::string unpinned_id(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "u%03d", i);
    return id;
}

// The ids u<from>..u<to-1>, newest first (the history's order).
std::vector<std::string> newest_first(int from, int to) {
    std::vector<std::string> ids;
    for (int i = to - 1; i >= from; --i) {
        ids.push_back(unpinned_id(i));
    }
    return ids;
}

TEST(HistoryRetention, ExitRunLeavesAnUnacknowledgedBulkCutAndLogsItsSize) {
    RetentionHost host;
    host.set_history_size(100);
    host.add_unpinned(150);

    run_history_retention(host.core, true);

    EXPECT_EQ(host.unpinned_ids().size(), 150u);
    // The count is the excess, 150 - 100 = 50, not the number of clips stored.
    EXPECT_NE(host.log_lines.str().find(
                  "warning Clipboard exit flush skipped non-pinned items (bulk not acknowledged "
                  "this session) count=50"),
              std::string::npos)
        << host.log_lines.str();
    EXPECT_TRUE(host.take_events().empty());
}

// The same excess of 50 that an exit run refuses is cut here, although the request carries no
// acknowledgement.
TEST(HistoryRetention, PeriodicRunRemovesTheOldestBeyondTheSize) {
    RetentionHost host;
    host.set_history_size(100);
    host.add_unpinned(150);
    host.request();

    run_history_retention(host.core, false);

    EXPECT_EQ(host.unpinned_ids(), newest_first(50, 150));
    const std::vector<HostEvent> events = host.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "clipChanged");
    EXPECT_FALSE(host.core.state->lock()->retention_running);
}

TEST(HistoryRetention, ExitRunRemovesACutBelowElevenOrAnAcknowledgedOne) {
    struct Case {
        int clips;
        bool acknowledged;
        int kept;
    };
    // An excess of 10 is cut and one of 11 is left whole, not reduced to ten. With the
    // acknowledgement, 50 are cut.
    for (const Case c : {Case{110, false, 100}, Case{111, false, 111}, Case{150, true, 100}}) {
        SCOPED_TRACE(c.clips);
        RetentionHost host;
        host.set_history_size(100);
        host.add_unpinned(c.clips);
        // Set directly rather than through request(), so no trim request is pending and the exit
        // run is seen to act without one.
        host.core.state->lock()->bulk_removal_acknowledged = c.acknowledged;

        run_history_retention(host.core, true);

        EXPECT_EQ(host.unpinned_ids(), newest_first(c.clips - c.kept, c.clips));
    }
}

TEST(HistoryRetention, ExitRunRemovesTheTenOldestAndNamesThem) {
    RetentionHost host;
    host.set_history_size(100);
    host.add_unpinned(110);

    run_history_retention(host.core, true);

    const std::vector<HostEvent> events = host.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "clipChanged");
    std::vector<std::string> removed = newest_first(0, 10);
    // JSON arrays compare in order, so the event must list the removed ids newest first, u009 down
    // to u000.
    EXPECT_EQ(events[0].payload.at("ids"), Json(removed));
}

// A size of 0 acts as 1: the newest clip, u004, survives in both cases.
TEST(HistoryRetention, SizeZeroOrOneKeepsExactlyTheNewestClip) {
    for (const std::int32_t size : {0, 1}) {
        SCOPED_TRACE(size);
        RetentionHost host;
        host.set_history_size(size);
        host.add_unpinned(5);
        host.request();

        run_history_retention(host.core, false);

        EXPECT_EQ(host.unpinned_ids(), std::vector<std::string>{unpinned_id(4)});
    }
}

TEST(HistoryRetention, PinnedClipsAreNeitherCountedNorRemoved) {
    RetentionHost host;
    host.set_history_size(3);
    host.add_pinned(20);
    host.add_unpinned(3);

    run_history_retention(host.core, true);
    EXPECT_EQ(host.unpinned_ids().size(), 3u);

    // Now five unpinned clips exceed the size by two, so u000 and u001 go, while the 20 pinned
    // ones stay although they alone outnumber the size.
    host.add_unpinned(5, 3);
    host.request();
    run_history_retention(host.core, false);
    EXPECT_EQ(host.unpinned_ids(), newest_first(2, 5));
    EXPECT_EQ(host.pinned_count(), 20u);
}

TEST(HistoryRetention, EqualCreationTimesAreCutBySubIndexKeepingTheLower) {
    RetentionHost host;
    std::vector<ClipRecord> records;
    for (const auto& [id, sub_index] : {std::pair{"late", 7}, std::pair{"early", 2}}) {
        ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
        record.sub_index = sub_index;
        record.body_text = id;
        records.push_back(record);
    }
    ASSERT_TRUE(insert_clip_item_rows(*host.store->lock(), records).has_value());

    // Calls the trim itself with a size of 1, so no request, interval or exit rule plays a part.
    // At equal times the lower sub-index ranks as newer, so 7 is cut and 2 stays.
    auto removed = trim_history(*host.store->lock(), 1);

    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, std::vector<std::string>{"late"});
    EXPECT_EQ(host.history_ids(), std::vector<std::string>{"early"});
}

TEST(HistoryRetention, PeriodicRunWaitsTenSecondsAndKeepsTheRequest) {
    RetentionHost host;
    host.set_history_size(1);
    host.add_unpinned(3);
    host.request();
    // Backdating the last run stands in for waiting: 5 seconds is too soon, 11 is enough.
    host.core.state->lock()->last_retention_run =
        std::chrono::steady_clock::now() - std::chrono::seconds(5);

    run_history_retention(host.core, false);
    EXPECT_EQ(host.unpinned_ids().size(), 3u);
    // The request must survive a run that came too early, or the trim would be lost instead of
    // postponed.
    EXPECT_TRUE(host.core.state->lock()->retention_cleanup_due);

    host.core.state->lock()->last_retention_run =
        std::chrono::steady_clock::now() - std::chrono::seconds(11);
    run_history_retention(host.core, false);
    EXPECT_EQ(host.unpinned_ids().size(), 1u);
    auto state = host.core.state->lock();
    EXPECT_FALSE(state->retention_cleanup_due);
    ASSERT_TRUE(state->last_retention_run.has_value());
    // The backdated value was 11 seconds old, so this holds only if the run stored a new time.
    EXPECT_GT(*state->last_retention_run,
              std::chrono::steady_clock::now() - std::chrono::seconds(5));
}

TEST(HistoryRetention, PeriodicRunWithoutARequestDoesNothing) {
    RetentionHost host;
    host.set_history_size(1);
    host.add_unpinned(3);

    run_history_retention(host.core, false);

    EXPECT_EQ(host.unpinned_ids().size(), 3u);
    // A run with nothing requested must not record a time, since that would delay the next real
    // request.
    EXPECT_FALSE(host.core.state->lock()->last_retention_run.has_value());
}

// The excess is 3 - 1 = 2, small enough for an exit run to cut, so only the suspension can explain
// that both runs leave the clips.
TEST(HistoryRetention, APendingClearOrARunningRunSuspendsRetention) {
    for (const bool pending_clear : {true, false}) {
        SCOPED_TRACE(pending_clear);
        RetentionHost host;
        host.set_history_size(1);
        host.add_unpinned(3);
        host.request();
        {
            // The inner block releases this guard before the runs below, which work on the same
            // state.
            auto state = host.core.state->lock();
            if (pending_clear) {
                state->pending_history_clear = PendingHistoryClear{};
            } else {
                state->retention_running = true;
            }
        }

        run_history_retention(host.core, false);
        run_history_retention(host.core, true);

        EXPECT_EQ(host.unpinned_ids().size(), 3u);
        EXPECT_TRUE(host.core.state->lock()->retention_cleanup_due);
    }
}

TEST(HistoryRetention, AFailedPeriodicRunIsLoggedAndShownButAnExitRunOnlyLogged) {
    RetentionHost host;
    // The toast texts checked below depend on the process-wide language.
    set_process_ui_language(UiLanguageCode::English);
    // Without its table the cleanup fails in SQLite, giving both runs a real store error.
    host.run_sql("DROP TABLE clip_item;");
    host.request();

    run_history_retention(host.core, true);
    EXPECT_TRUE(host.take_events().empty());
    EXPECT_NE(host.log_lines.str().find("error History retention cleanup failed error=sqlite: "),
              std::string::npos)
        << host.log_lines.str();

    // Still runs at once: the failed exit run neither used up the request nor started the
    // interval.
    run_history_retention(host.core, false);
    const std::vector<HostEvent> events = host.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "toast");
    EXPECT_EQ(events[0].payload.value("kind", ""), "error");
    EXPECT_EQ(events[0].payload.value("title", ""), "Error");
    EXPECT_EQ(events[0].payload.value("durationMs", 0), 5200);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves SQLite's own wording open.
    EXPECT_EQ(events[0]
                  .payload.value("message", "")
                  .rfind("Old history could not be cleaned up; the items were kept: sqlite: ", 0),
              0u);
    // The flag must be cleared on failure too, because a set flag suspends later runs.
    EXPECT_FALSE(host.core.state->lock()->retention_running);
}

TEST(HistoryRetention, TrimRequestAcknowledgesOnlyWhenAsked) {
    HostState state;
    request_history_trim(state, false);
    EXPECT_TRUE(state.retention_cleanup_due);
    EXPECT_FALSE(state.bulk_removal_acknowledged);
    request_history_trim(state, true);
    // A later plain request must not withdraw an acknowledgement already given.
    request_history_trim(state, false);
    EXPECT_TRUE(state.bulk_removal_acknowledged);
}

}  // namespace
}  // namespace qm

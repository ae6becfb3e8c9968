#include "core/host/host_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include "core/store/store_execution.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

TEST(HostThreads, SystemNamesAreCutToFifteenBytesOnACharacterBoundary) {
    EXPECT_EQ(system_thread_name("lan-outbox"), "lan-outbox");
    EXPECT_EQ(system_thread_name("history-projection"), "history-project");
    EXPECT_EQ(system_thread_name("stowlark-ll-hooks"), "stowlark-ll-hoo");
    EXPECT_EQ(system_thread_name("123456789012345"), "123456789012345");
    // "ü" is two bytes; byte 15 would split it.
    EXPECT_EQ(system_thread_name("12345678901234\xc3\xbc"), "12345678901234");
}

std::string own_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(HostThreads, NamedThreadCarriesItsCutNameBeforeItsBodyRuns) {
    std::promise<std::string> seen;
    std::future<std::string> name = seen.get_future();
    auto thread = start_host_thread("stowlark-explorer",
                                    [&seen]() mutable { seen.set_value(own_thread_name()); });
    ASSERT_TRUE(thread.has_value()) << thread.error();
    thread->join();
    EXPECT_EQ(name.get(), "stowlark-explor");
}

TEST(HostThreads, BodyKeepsWhatItOwnsUntilItEnds) {
    auto answer = std::make_unique<int>(42);
    std::promise<int> seen;
    std::future<int> value = seen.get_future();
    auto thread = start_host_thread(
        std::nullopt, [answer = std::move(answer), &seen]() mutable { seen.set_value(*answer); });
    ASSERT_TRUE(thread.has_value());
    thread->join();
    EXPECT_EQ(value.get(), 42);
}

bool check_path(const std::filesystem::path& path) {
    std::promise<bool> answer;
    std::future<bool> result = answer.get_future();
    auto thread = start_host_thread(std::nullopt, [path, answer = std::move(answer)]() mutable {
        report_path_is_file(path, std::move(answer));
    });
    EXPECT_TRUE(thread.has_value());
    thread->join();
    return result.get();
}

TEST(HostThreads, PathCheckAnswersTrueOnlyForAnExistingFile) {
    test::TempFolder folder;
    test::write_test_file(folder / "note.txt", "x");
    EXPECT_TRUE(check_path(folder / "note.txt"));
    EXPECT_FALSE(check_path(folder.path())) << "a folder is not a file";
    EXPECT_FALSE(check_path(folder / "missing.txt"));
    EXPECT_FALSE(check_path(folder / "note.txt" / "below"));
}

// A log sink that records messages and, while its gate is closed, holds the thread that logs a
// message containing `hold_on` inside the log call.
class GateSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit GateSink(std::string hold_on) : hold_on_(std::move(hold_on)) {}

    void open_gate() {
        std::lock_guard lock(gate_mutex_);
        open_ = true;
        gate_.notify_all();
    }
    // Waits until a held message has been logged (the gate may still be closed).
    void wait_until_reached() {
        std::unique_lock lock(gate_mutex_);
        gate_.wait(lock, [&] { return reached_; });
    }
    bool logged() const { return logged_.load(); }
    std::vector<std::string> messages() {
        std::lock_guard lock(gate_mutex_);
        return messages_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        const std::string text(message.payload.data(), message.payload.size());
        std::unique_lock lock(gate_mutex_);
        messages_.push_back(text);
        if (text.find(hold_on_) != std::string::npos) {
            reached_ = true;
            gate_.notify_all();
            gate_.wait(lock, [&] { return open_; });
            logged_.store(true);
        }
    }
    void flush_() override {}

private:
    std::string hold_on_;
    std::mutex gate_mutex_;
    std::condition_variable gate_;
    bool open_ = false;
    bool reached_ = false;
    std::atomic<bool> logged_{false};
    std::vector<std::string> messages_;
};

class HistoryProjection : public test::LegacyStoreFixture {};

TEST_F(HistoryProjection, StartReturnsWhileTheProjectionRunsAndStoreUsersWaitForIt) {
    {
        test::LegacyFile legacy = create_legacy_file();
        for (std::size_t i = 0; i < 50; ++i) {
            const std::string id = test::numbered_id("c", i);
            legacy.insert_row("clip_item", id, test::legacy_text_clip_document(id, "text"));
        }
    }
    StoreConnection opened = open_store();
    ASSERT_TRUE(opened.is_legacy());
    auto store = std::make_shared<Guarded<StoreConnection>>(std::move(opened));
    auto sink = std::make_shared<GateSink>("History projection");
    auto log = std::make_shared<spdlog::logger>("test", sink);

    ASSERT_TRUE(start_history_projection(store, log).has_value());

    // The worker holds the store and cannot let go before its gated log line.
    EXPECT_FALSE(store->try_lock().has_value());

    std::promise<std::pair<bool, std::int64_t>> seen;
    std::future<std::pair<bool, std::int64_t>> user_result = seen.get_future();
    std::thread history_request([&] {
        auto connection = store->lock();
        const bool projection_finished = sink->logged();
        auto query = prepare_store_query(*connection, "SELECT count(*) FROM clip_item");
        std::int64_t rows = -1;
        if (query && query->step().value_or(false)) {
            rows = query->column_int64(0);
        }
        seen.set_value({projection_finished, rows});
    });
    sink->wait_until_reached();
    sink->open_gate();
    history_request.join();

    const auto [projection_finished, rows] = user_result.get();
    EXPECT_TRUE(projection_finished) << "the request ran before the projection ended";
    EXPECT_EQ(rows, 50);
    EXPECT_TRUE(store->lock()->bridge_ready);
    const std::vector<std::string> messages = sink->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("History projection ready elapsed_ms=", 0), 0u) << messages[0];
}

TEST_F(HistoryProjection, FailureIsLoggedAndTheStoreIsReleased) {
    { test::LegacyFile legacy = create_legacy_file(); }
    StoreConnection opened = open_store();
    ASSERT_TRUE(opened.is_legacy());
    // The cache already has a column that the bridge set-up adds, so the set-up fails.
    test::exec_sql(opened.handle(),
                   "ALTER TABLE mirror.stowlark_cache_clip_item ADD COLUMN legacy_data TEXT;");
    auto store = std::make_shared<Guarded<StoreConnection>>(std::move(opened));
    auto sink = std::make_shared<GateSink>("History projection");
    sink->open_gate();
    auto log = std::make_shared<spdlog::logger>("test", sink);

    ASSERT_TRUE(start_history_projection(store, log).has_value());
    auto connection = store->lock();  // waits for the worker to let go
    const std::vector<std::string> messages = sink->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("History projection failed", 0), 0u) << messages[0];
}

TEST(HostThreads, EnsureLegacyCacheDoesNothingOnTheNativeSchema) {
    test::TempFolder folder;
    auto store = open_store_connection(folder / "userdata.db");
    ASSERT_TRUE(store.has_value());
    ASSERT_FALSE(store->is_legacy());
    EXPECT_TRUE(ensure_legacy_cache(*store).has_value());
}

}  // namespace
}  // namespace qm

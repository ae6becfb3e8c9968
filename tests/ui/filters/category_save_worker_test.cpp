// The category save worker with writers the tests control: acceptance and refusals, the order
// and thread of the writes, failures kept with their drafts, a throwing writer, a worker thread
// that cannot start, and the barrier the quit gate waits on.

#include "ui/filters/category_save_worker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "tests/support/scoped_ui_language.h"
#include "tests/uikit/ui_reply_await.h"
#include "ui/filters/failed_category_saves.h"
#include "uikit/app.h"

namespace qm {
namespace {

using test::ScopedProcessLanguage;

// The calling thread's name as the system keeps it.
std::string save_worker_thread_name() {
    // The thread-self entry resolves to whichever thread opens it, so this has to run on the
    // thread being asked about. If the file can't be opened, the read fails and the result is an
    // empty string.
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// What the writers saw: one entry per call, in call order.
struct SaveWriterLog {
    // Owns a copy of the text, because the view handed to a writer need not outlive the call.
    struct Call {
        std::string save_text;
        std::string thread_name;
        std::thread::id thread;
    };
    // Guards the calls: the worker thread appends while the test thread takes snapshots.
    std::mutex mutex;
    std::vector<Call> calls;

    // Must run inside the writer itself, since the thread name and id stored here are those of the
    // caller.
    void record(std::string_view save_text) {
        std::lock_guard lock(mutex);
        calls.push_back(
            Call{std::string(save_text), save_worker_thread_name(), std::this_thread::get_id()});
    }
    // Returns a copy made before the lock is released, so the test can index into it while later
    // writes are still being recorded.
    std::vector<Call> snapshot() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// A writer that stays inside its call until the test releases it.
struct HeldSaveWriter {
    // Set once per gate: a second call of a writer sharing this gate would throw from set_value.
    // Each held save therefore needs its own gate.
    std::promise<void> entered;
    std::promise<void> released;
    // Declared after the promise it draws on, since members are initialized in declaration order.
    // The same holds for entered and entered_future below.
    std::shared_future<void> release = released.get_future().share();

    // Returns once the worker has taken the job and is inside the writer. From then until let_go,
    // the worker is occupied and later submissions stay queued, which makes the tests' ordering
    // deterministic.
    void wait_entered() { entered_future.wait(); }
    // Can be called once per gate, because a promise accepts a single value.
    void let_go() { released.set_value(); }

    std::future<void> entered_future = entered.get_future();
};

// Gives each test its own app, save state, writer log and captured spdlog output. The state starts
// real worker threads through a counting wrapper, so tests can check both what was written and how
// many threads were started for it.
class CategorySaveWorker : public ::testing::Test {
protected:
    // Replaces the process-wide default logger, so what the worker logs through it lands in
    // log_text_. The old logger is held for the destructor to put back.
    CategorySaveWorker() {
        previous_log_ = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>(
            "category-save-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text_)));
    }
    // Runs before the members are destroyed, so the default logger stops pointing at a sink that
    // refers to log_text_ while that stream still exists.
    ~CategorySaveWorker() override { spdlog::set_default_logger(previous_log_); }

    // A writer that records its call and answers `result`.
    CategorySaveWriter recording(CategorySaveResult result = {}) {
        // Captures the log by shared_ptr, not through the fixture, so the writer keeps it alive
        // for as long as the state holds the writer, including inside a kept failure.
        return [log = log_, result](std::string_view save_text) {
            log->record(save_text);
            return result;
        };
    }
    // A writer that records its call, then waits for `held` to be let go, then succeeds.
    CategorySaveWriter held(const std::shared_ptr<HeldSaveWriter>& gate) {
        return [log = log_, gate](std::string_view save_text) -> CategorySaveResult {
            // Recorded before entered is signalled, so after wait_entered the call is already in
            // the log.
            log->record(save_text);
            gate->entered.set_value();
            gate->release.wait();
            return {};
        };
    }

    static CategorySaveRequest request(std::string_view name) {
        // The two prefixes keep the texts apart: a writer should see "save:x", while a kept
        // failure must also carry "draft:x". Mixing them up would fail the comparisons.
        return CategorySaveRequest{"save:" + std::string(name), "draft:" + std::string(name),
                                   "/data/root"};
    }

    Expected<AcceptedCategorySave, std::string> submit(std::uint64_t key, CategorySaveWriter writer,
                                                       std::string_view name = "x") {
        // The false and 0 make this an ordinary save: it does not claim to replace a kept failure,
        // so no expected write id applies.
        return submit_category_save(app, *state, key, false, 0, std::move(writer), request(name));
    }
    AcceptedCategorySave accept(std::uint64_t key, CategorySaveWriter writer,
                                std::string_view name = "x") {
        // A refusal is reported as a test failure along with its text, and an empty value is
        // returned so that the caller can go on. The error is read only when the check fails, as
        // an accepted result has none.
        auto accepted = submit(key, std::move(writer), name);
        EXPECT_TRUE(accepted.has_value()) << accepted.error();
        return accepted ? std::move(*accepted) : AcceptedCategorySave{};
    }
    // The job's outcome as the submitter gets it (a completion that closes empty fails).
    CategorySaveResult outcome(CategorySaveCompletion completion) {
        // Runs the app until the completion is answered or closed. A closed one becomes the
        // failure "closed", so a caller comparing results gets a mismatch instead of reading an
        // empty value.
        auto answer = test::await_ui_reply(app, std::move(completion));
        EXPECT_TRUE(answer.has_value()) << "the completion closed without an outcome";
        return answer.value_or(std::unexpected(std::string("closed")));
    }
    std::string log_text() const { return log_text_.str(); }

    ScopedProcessLanguage language{UiLanguageCode::English};
    uikit::App app;
    // Atomic and shared, because the starter lambda below keeps its own reference. It must be
    // declared before state, whose initializer copies it.
    std::shared_ptr<std::atomic<int>> starts = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<CategorySaveState> state =
        CategorySaveState::create([starts = starts](std::move_only_function<void()> body) {
            // Counted before the thread is started, then passed on to the default starter, so the
            // writes in these tests really run on another thread.
            ++*starts;
            return default_category_save_thread_starter()(std::move(body));
        });
    std::shared_ptr<SaveWriterLog> log_ = std::make_shared<SaveWriterLog>();

private:
    std::ostringstream log_text_;
    std::shared_ptr<spdlog::logger> previous_log_;
};

TEST_F(CategorySaveWorker, SavesOfTwoSessionsRunInOrderOnOneNamedThread) {
    // Holding the first write keeps the worker busy while the second save is submitted. Without it
    // the worker could drain and end in between, and the start count below would vary.
    auto gate = std::make_shared<HeldSaveWriter>();
    AcceptedCategorySave first = accept(10, held(gate), "first");
    gate->wait_entered();
    // A barrier call between the two submissions is answered once, after the second write.
    auto barrier = test::spawn_reply_await(app, register_category_save_waiter(app, *state));
    AcceptedCategorySave second = accept(11, recording(), "second");
    EXPECT_EQ(first.write_id, 1u);
    EXPECT_EQ(second.write_id, 2u);
    // Lets the foreground settle while the writer is still held. The barrier must stay unanswered,
    // because one save is being written and another is queued.
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_FALSE(barrier->has_value());

    gate->let_go();
    EXPECT_TRUE(outcome(std::move(first.completion)).has_value());
    EXPECT_TRUE(outcome(std::move(second.completion)).has_value());
    // The result has three layers: whether the awaiting task has finished, whether the waiter was
    // answered or dropped, and whether the answer carries a failure text. The next checks open
    // them in that order.
    ASSERT_TRUE(app.foreground().run_until([&] { return barrier->has_value(); }));
    ASSERT_TRUE(barrier->value().has_value());    // answered, not dropped
    EXPECT_FALSE(barrier->value()->has_value());  // no failure kept

    const auto calls = log_->snapshot();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].save_text, "save:first");
    EXPECT_EQ(calls[1].save_text, "save:second");
    // Equal ids prove that both sessions share one worker, and the check after it proves that the
    // worker isn't the test's own thread.
    EXPECT_EQ(calls[0].thread, calls[1].thread);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    // The name is 15 characters long, the most Linux keeps for a thread, so a longer one could not
    // be read back in full.
    EXPECT_EQ(calls[0].thread_name, "clip-filter-tab");
    EXPECT_EQ(*starts, 1);

    // The worker ended with the drained queue: the next save starts a new one.
    AcceptedCategorySave third = accept(10, recording(), "third");
    // Ids run on across sessions and workers: key 10 had id 1 and key 11 had id 2, so the second
    // save of key 10 gets 3.
    EXPECT_EQ(third.write_id, 3u);
    EXPECT_TRUE(outcome(std::move(third.completion)).has_value());
    EXPECT_EQ(*starts, 2);
    // The worker thread may still be finishing after the completion arrives, so its shared fields
    // are read under the mutex.
    std::lock_guard lock(state->mutex);
    EXPECT_TRUE(state->in_flight.empty());
    EXPECT_TRUE(state->failed.empty());
}

// One refusal: how the state is set up, and the text in both languages.
struct CategoryRefusalCase {
    std::string_view name;
    bool replace;
    // Compared with the kept failure when replace is true. Rows that don't replace pass 0.
    std::uint64_t expected_write_id;
    // A plain function pointer, so the row lambdas can't capture. They reach the session key
    // through the namespace constant.
    void (*arrange)(CategorySaveState&);
    std::string_view zh;
    std::string_view en;
};

// Each refused submission uses this key. The rows put state under it to match, or under the next
// key to miss on purpose.
constexpr std::uint64_t kCategoryRefusedKey = 7;

// Builds a kept failure with no writer and the short error "e". It is enough for the checks on key
// and write id, and its error shows up in the drain test's summary.
FailedCategorySave worker_kept_failure(std::uint64_t key, std::uint64_t write_id) {
    return FailedCategorySave{"s", "d", "/data/root", "e", write_id, nullptr, key};
}

constexpr std::string_view kCategoryChangedZh = "失败分类保存已更新，请重新打开最新草稿后再保存。";
constexpr std::string_view kCategoryChangedEn =
    "The failed category save changed. Reopen its latest draft before saving.";
constexpr std::string_view kCategoryExitZh = "正在退出，未接受新的分类保存；草稿已保留。";
constexpr std::string_view kCategoryExitEn =
    "Exit is pending. The new category save was not accepted; its draft was kept.";
constexpr std::string_view kCategorySavingZh = "分类仍在保存，请等待完成。";
constexpr std::string_view kCategorySavingEn = "Categories are still saving. Wait for completion.";
constexpr std::string_view kCategoryIdsExhausted = "Category write ID exhausted.";

// Some rows set up two reasons at once to pin the order of the checks. With an exit pending and
// nothing kept to replace, the "changed" text must win; with an exit pending and the session in
// flight, the exit text must win.
const CategoryRefusalCase kCategoryRefusals[] = {
    {"replace without a kept save", true, 1, [](CategorySaveState&) {}, kCategoryChangedZh,
     kCategoryChangedEn},
    {"replace of a newer failure", true, 1,
     [](CategorySaveState& s) {
         // The kept failure has write id 2 while the submission expects 1, so the caller's draft
         // belongs to an older failure than the one now kept.
         s.failed.emplace(kCategoryRefusedKey, worker_kept_failure(kCategoryRefusedKey, 2));
     },
     kCategoryChangedZh, kCategoryChangedEn},
    {"replace of another session's save", true, 1,
     [](CategorySaveState& s) {
         // The write id matches here, but the failure is kept under key 8 and the submission is
         // for key 7. A matching id alone must not be enough.
         s.failed.emplace(kCategoryRefusedKey + 1, worker_kept_failure(kCategoryRefusedKey, 1));
     },
     kCategoryChangedZh, kCategoryChangedEn},
    {"replace checked before exit", true, 1, [](CategorySaveState& s) { s.exit_pending = true; },
     kCategoryChangedZh, kCategoryChangedEn},
    {"exit pending", false, 0, [](CategorySaveState& s) { s.exit_pending = true; }, kCategoryExitZh,
     kCategoryExitEn},
    {"exit checked before in flight", false, 0,
     [](CategorySaveState& s) {
         s.exit_pending = true;
         s.in_flight.insert(kCategoryRefusedKey);
     },
     kCategoryExitZh, kCategoryExitEn},
    {"same session in flight", false, 0,
     [](CategorySaveState& s) { s.in_flight.insert(kCategoryRefusedKey); }, kCategorySavingZh,
     kCategorySavingEn},
    {"write ids used up", false, 0,
     [](CategorySaveState& s) { s.next_write_id = std::numeric_limits<std::uint64_t>::max(); },
     kCategoryIdsExhausted, kCategoryIdsExhausted},
};

TEST_F(CategorySaveWorker, RefusalsChangeNothing) {
    for (const CategoryRefusalCase& c : kCategoryRefusals) {
        for (const UiLanguageCode code : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            SCOPED_TRACE(std::string(c.name) + (code == UiLanguageCode::English ? " en" : " zh"));
            ScopedProcessLanguage in_language(code);
            // This starter reports success without running the body. A wrongly accepted save would
            // therefore stay visible in the queue and in the start count, and no thread touches
            // the state, so it is read here without the lock.
            auto fresh = CategorySaveState::create([starts = starts](auto) {
                ++*starts;
                return Expected<void, std::string>{};
            });
            c.arrange(*fresh);
            // Taken after arrange, because several rows begin with a kept failure, a key in flight
            // or a raised id counter. The checks compare against that, not against an empty state.
            const auto failed_before = fresh->failed.size();
            const auto in_flight_before = fresh->in_flight;
            const auto next_id_before = fresh->next_write_id;
            auto refused = submit_category_save(app, *fresh, kCategoryRefusedKey, c.replace,
                                                c.expected_write_id, recording(), request("r"));
            ASSERT_FALSE(refused.has_value());
            EXPECT_EQ(refused.error(), code == UiLanguageCode::English ? c.en : c.zh);
            EXPECT_TRUE(fresh->queue.empty());
            EXPECT_EQ(fresh->failed.size(), failed_before);
            EXPECT_EQ(fresh->in_flight, in_flight_before);
            EXPECT_EQ(fresh->next_write_id, next_id_before);
            EXPECT_FALSE(fresh->worker_running);
        }
    }
    // The count is shared by all rows and both languages, so one zero covers every refusal above.
    EXPECT_EQ(*starts, 0);
    EXPECT_TRUE(log_->snapshot().empty());
}

TEST_F(CategorySaveWorker, TheLastWriteIdIsHandedOutOnce) {
    // The field holds the last id handed out, and a save gets that value plus one. Starting at the
    // maximum minus one, the next save gets the maximum, and the one after it is refused instead
    // of wrapping round to 0.
    state->next_write_id = std::numeric_limits<std::uint64_t>::max() - 1;
    AcceptedCategorySave last = accept(1, recording());
    EXPECT_EQ(last.write_id, std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(outcome(std::move(last.completion)).has_value());
    // Uses another session key, so the refusal can't come from the first session being in flight.
    auto refused = submit(2, recording());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kCategoryIdsExhausted);
}

TEST_F(CategorySaveWorker, SameSessionIsAcceptedAgainOnlyAfterItsCompletion) {
    auto gate = std::make_shared<HeldSaveWriter>();
    AcceptedCategorySave first = accept(4, held(gate));
    gate->wait_entered();  // taken by the worker: no longer queued, still in flight
    auto refused = submit(4, recording());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kCategorySavingEn);
    // This save takes write id 2 and waits behind the held one.
    AcceptedCategorySave other = accept(5, recording());  // another session is not held back

    gate->let_go();
    EXPECT_TRUE(outcome(std::move(first.completion)).has_value());
    // Submitted right after the completion, with no further waiting: the key must already have
    // left in_flight by the time the submitter gets its outcome.
    AcceptedCategorySave again = accept(4, recording(), "again");
    EXPECT_EQ(again.write_id, 3u);  // the refusal used no write id
    EXPECT_TRUE(outcome(std::move(other.completion)).has_value());
    EXPECT_TRUE(outcome(std::move(again.completion)).has_value());
}

TEST_F(CategorySaveWorker, ExitPendingRefusesNewSavesButWritesTheAcceptedOnes) {
    auto gate = std::make_shared<HeldSaveWriter>();
    AcceptedCategorySave writing = accept(1, held(gate), "writing");
    gate->wait_entered();
    AcceptedCategorySave queued = accept(2, recording(), "queued");
    // Set while one save is being written and another is queued, so both stages of an accepted
    // save are covered.
    set_category_save_exit_pending(*state, true);
    auto refused = submit(3, recording(), "refused");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kCategoryExitEn);

    gate->let_go();
    EXPECT_TRUE(outcome(std::move(writing.completion)).has_value());
    EXPECT_TRUE(outcome(std::move(queued.completion)).has_value());
    const auto calls = log_->snapshot();
    // Two calls, not three: the refused text never reached a writer.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].save_text, "save:queued");

    set_category_save_exit_pending(*state, false);  // the quit was given up
    AcceptedCategorySave later = accept(3, recording(), "later");
    EXPECT_TRUE(outcome(std::move(later.completion)).has_value());
}

TEST_F(CategorySaveWorker, AFailedSaveIsKeptWithItsDraftUntilItsSessionSaves) {
    // Fails first under its own key and is left alone, so the end of the test can show that a
    // success for key 5 doesn't clear key 2.
    AcceptedCategorySave other = accept(2, recording(std::unexpected("other failed")), "other");
    EXPECT_EQ(outcome(std::move(other.completion)),
              CategorySaveResult(std::unexpected("other failed")));
    AcceptedCategorySave failing = accept(5, recording(std::unexpected("disk said no")), "mine");
    EXPECT_EQ(outcome(std::move(failing.completion)),
              CategorySaveResult(std::unexpected("disk said no")));
    {
        std::lock_guard lock(state->mutex);
        ASSERT_EQ(state->failed.count(5), 1u);
        const FailedCategorySave& kept = state->failed.at(5);
        EXPECT_EQ(kept.save_text, "save:mine");
        EXPECT_EQ(kept.draft_text, "draft:mine");
        EXPECT_EQ(kept.data_root_text, "/data/root");
        EXPECT_EQ(kept.error, "disk said no");
        // Moving the completion out of the accepted value left its write id in place, so it can
        // still be compared.
        EXPECT_EQ(kept.write_id, failing.write_id);
        EXPECT_EQ(kept.session_key, 5u);
        ASSERT_TRUE(kept.writer);
        EXPECT_TRUE(state->in_flight.empty());
    }
    // The log line names the session key, 5, while this save's write id is 2. The barrier's
    // summary names the write id instead, so the two numbers must not be confused.
    EXPECT_NE(log_text().find("category save failed (5): disk said no"), std::string::npos)
        << log_text();

    // An ordinary submission, without replace, is accepted even though a failure is kept for this
    // session.
    AcceptedCategorySave saved = accept(5, recording(), "mine again");
    EXPECT_TRUE(outcome(std::move(saved.completion)).has_value());
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->failed.count(5), 0u);  // settled by the later success
    EXPECT_EQ(state->failed.count(2), 1u);  // another session's failure stays
}

TEST_F(CategorySaveWorker, AThrowingWriterFailsItsJobAndTheNextJobStillRuns) {
    const struct {
        UiLanguageCode code;
        std::string_view text;
    } cases[] = {
        {UiLanguageCode::English,
         "Category save worker failed. Retry or explicitly discard this save."},
        {UiLanguageCode::Chinese, "分类保存线程失败，请重试或明确放弃该保存。"},
    };
    // Each round uses its own keys: 20, 21 and 120, then 30, 31 and 130. State and log text carry
    // over between rounds, so reused keys could let a check pass on the first round's entries.
    std::uint64_t key = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The language is process-wide and must stay set until the outcomes are in, because the
        // failure text is produced while the save is handled on the worker.
        ScopedProcessLanguage in_language(c.code);
        auto gate = std::make_shared<HeldSaveWriter>();
        AcceptedCategorySave holder = accept(key + 100, held(gate));  // keeps the two queued
        gate->wait_entered();
        // The exception must be caught around this one job. If it escaped the thread's body, the
        // process would terminate and the job queued behind it would never run.
        AcceptedCategorySave throwing = accept(key, [](std::string_view) -> CategorySaveResult {
            throw std::runtime_error("the writer broke");
        });
        AcceptedCategorySave after = accept(key + 1, recording(), "after");
        gate->let_go();
        EXPECT_TRUE(outcome(std::move(holder.completion)).has_value());
        EXPECT_EQ(outcome(std::move(throwing.completion)),
                  CategorySaveResult(std::unexpected(std::string(c.text))));
        EXPECT_TRUE(outcome(std::move(after.completion)).has_value());
        EXPECT_NE(log_text().find("category save failed (" + std::to_string(key) +
                                  "): " + std::string(c.text)),
                  std::string::npos)
            << log_text();
        // What the exception says is left out of the log: the submitter, the kept failure and the
        // log all carry the fixed text in the current language.
        EXPECT_EQ(log_text().find("the writer broke"), std::string::npos);
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->failed.at(key).error, c.text);
        key += 10;
    }
}

TEST_F(CategorySaveWorker, AWorkerThatCannotStartFailsItsJobsButAcceptsThem) {
    const struct {
        UiLanguageCode code;
        std::string_view text;
    } cases[] = {
        {UiLanguageCode::English,
         "Category save worker could not start: Resource temporarily unavailable"},
        {UiLanguageCode::Chinese, "分类保存线程无法启动: Resource temporarily unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedProcessLanguage in_language(c.code);
        int attempts = 0;
        // Never runs the body, so nothing is ever written through this state. The counter is
        // declared before the state, and so outlives the starter that refers to it.
        auto refusing = CategorySaveState::create([&attempts](auto) -> Expected<void, std::string> {
            ++attempts;
            return std::unexpected(std::string("Resource temporarily unavailable"));
        });
        auto accepted =
            submit_category_save(app, *refusing, 3, false, 0, recording(), request("unstarted"));
        // A thread that can't start is not a refusal. The save gets write id 1, and the error
        // arrives through its completion, as a failed write would.
        ASSERT_TRUE(accepted.has_value()) << accepted.error();
        EXPECT_EQ(accepted->write_id, 1u);
        EXPECT_EQ(outcome(std::move(accepted->completion)),
                  CategorySaveResult(std::unexpected(std::string(c.text))));
        {
            std::lock_guard lock(refusing->mutex);
            // Must be false again, or the next submission would wait for a worker that does not
            // exist.
            EXPECT_FALSE(refusing->worker_running);
            EXPECT_TRUE(refusing->in_flight.empty());
            EXPECT_TRUE(refusing->queue.empty());
            ASSERT_EQ(refusing->failed.count(3), 1u);
            // The draft is kept although no writer was called, so the user's text survives this
            // failure too.
            EXPECT_EQ(refusing->failed.at(3).draft_text, "draft:unstarted");
            EXPECT_EQ(refusing->failed.at(3).error, c.text);
        }
        // Idle again: a waiter is answered at once, with the kept failure.
        CategorySaveBarrier barrier = register_category_save_waiter(app, *refusing);
        EXPECT_TRUE(barrier.await_ready());
        auto answer = test::await_ui_reply(app, std::move(barrier));
        ASSERT_TRUE(answer.has_value());
        // Searched for instead of compared whole, because the summary puts its own prefix with the
        // write id before the error.
        EXPECT_NE(answer->value_or("").find(c.text), std::string::npos);
        // The next save tries to start a worker again.
        auto next = submit_category_save(app, *refusing, 3, false, 0, recording(), request("n"));
        ASSERT_TRUE(next.has_value());
        // The second submission reuses key 3, so neither the kept failure nor a leftover in-flight
        // entry blocks it, and it asks for a thread again.
        EXPECT_EQ(attempts, 2);
        EXPECT_FALSE(outcome(std::move(next->completion)).has_value());
    }
    EXPECT_TRUE(log_->snapshot().empty());  // no writer ran
}

TEST_F(CategorySaveWorker, BarrierIsAnsweredAtOnceWhenIdle) {
    CategorySaveBarrier idle = register_category_save_waiter(app, *state);
    EXPECT_TRUE(idle.await_ready());
    auto none = test::await_ui_reply(app, std::move(idle));
    // An answer did arrive, but it is empty: idle with no kept failure.
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    AcceptedCategorySave failing = accept(1, recording(std::unexpected("nope")));
    EXPECT_FALSE(outcome(std::move(failing.completion)).has_value());
    // The worker may still be ending; once its drain answered a waiter, the state is idle.
    auto drained = test::await_ui_reply(app, register_category_save_waiter(app, *state));
    ASSERT_TRUE(drained.has_value());
    CategorySaveBarrier at_once = register_category_save_waiter(app, *state);
    EXPECT_TRUE(at_once.await_ready());
    auto summary = test::await_ui_reply(app, std::move(at_once));
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->value_or(""), "Category save failed #1: nope");
}

TEST_F(CategorySaveWorker, BarrierWaitsForTheDrainAndSkipsDroppedWaiters) {
    auto gate = std::make_shared<HeldSaveWriter>();
    AcceptedCategorySave writing = accept(1, held(gate));
    gate->wait_entered();
    {
        // Registered first and destroyed at the end of the block, so the drain meets a waiter with
        // no receiver before it reaches the live one and must carry on past it.
        CategorySaveBarrier dropped = register_category_save_waiter(app, *state);
        EXPECT_FALSE(dropped.await_ready());
    }  // its receiver is gone
    CategorySaveBarrier waiting = register_category_save_waiter(app, *state);
    EXPECT_FALSE(waiting.await_ready());
    auto answer = test::spawn_reply_await(app, std::move(waiting));
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_FALSE(answer->has_value());

    gate->let_go();
    EXPECT_TRUE(outcome(std::move(writing.completion)).has_value());
    ASSERT_TRUE(app.foreground().run_until([&] { return answer->has_value(); }));
    ASSERT_TRUE(answer->value().has_value());
    EXPECT_FALSE(answer->value()->has_value());
    std::lock_guard lock(state->mutex);
    // Both entries are gone, the dropped one included, so abandoned waiters don't pile up.
    EXPECT_TRUE(state->waiters.empty());
}

TEST_F(CategorySaveWorker, TwoFailuresGiveTwoSummaryLinesInSessionOrder) {
    // Key 9 fails first and gets write id 1; key 3 fails second and gets id 2. Lines are sorted by
    // key but show the write id, so the expected text begins with #2.
    AcceptedCategorySave later_key = accept(9, recording(std::unexpected("e9")));
    EXPECT_FALSE(outcome(std::move(later_key.completion)).has_value());
    AcceptedCategorySave earlier_key = accept(3, recording(std::unexpected("e3")));
    EXPECT_FALSE(outcome(std::move(earlier_key.completion)).has_value());

    auto answer = test::await_ui_reply(app, register_category_save_waiter(app, *state));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value_or(""), "Category save failed #2: e3\nCategory save failed #1: e9");
    {
        ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        std::lock_guard lock(state->mutex);
        // Called with the mutex already held by the caller. The prefix is built in the language
        // current at the call, so the same two failures now read in Chinese while their stored
        // errors stay as they were.
        EXPECT_EQ(category_save_failure_message(*state),
                  std::optional<std::string>("分类保存失败 #2: e3\n分类保存失败 #1: e9"));
    }
}

TEST_F(CategorySaveWorker, DrainRegistersAgainUntilIdleAndReportsALostBarrier) {
    // Starts a drain as a detached task and returns the slot that it fills at the end. An empty
    // slot means the drain is still waiting.
    const auto run_drain = [this](std::shared_ptr<CategorySaveState> s) {
        auto out = std::make_shared<std::optional<CategorySavesDrained>>();
        app.spawn([this, s, out](uikit::AsyncApp&) -> uikit::Task<void> {
               auto drain = drain_category_saves(app, s);
               *out = co_await std::move(drain);
           })
            .detach();
        return out;
    };
    // Takes the one registered waiter out of the state, standing in for a worker. The lock is
    // released on return, so the caller answers or drops the waiter without holding the mutex.
    const auto take_waiter = [](CategorySaveState& s) {
        std::lock_guard lock(s.mutex);
        EXPECT_EQ(s.waiters.size(), 1u);
        auto waiter = std::move(s.waiters.front());
        s.waiters.clear();
        return waiter;
    };

    // A save in flight: the drain waits, and an answer while it is still in flight is not the end.
    state->in_flight.insert(8);
    state->failed.emplace(8, worker_kept_failure(8, 4));
    auto drained = run_drain(state);
    ASSERT_TRUE(app.foreground().run_until_idle());
    // Answered too early, with key 8 still in flight. The drain must look at the state again and
    // register a new waiter, which the next take_waiter call expects to find.
    take_waiter(*state).send(std::nullopt);
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_FALSE(drained->has_value());
    {
        std::lock_guard lock(state->mutex);
        state->in_flight.clear();
    }
    take_waiter(*state).send(std::nullopt);
    ASSERT_TRUE(app.foreground().run_until([&] { return drained->has_value(); }));
    EXPECT_TRUE((*drained)->answered);
    // Both answers sent were empty, yet the failure is reported, so the drain takes its summary
    // from the state and not from the answer.
    EXPECT_EQ((*drained)->failures, std::optional<std::string>("Category save failed #4: e"));

    // A waiter dropped unanswered: the barrier is unavailable.
    state->in_flight.insert(9);
    auto lost = run_drain(state);
    ASSERT_TRUE(app.foreground().run_until_idle());
    { auto waiter = take_waiter(*state); }
    ASSERT_TRUE(app.foreground().run_until([&] { return lost->has_value(); }));
    EXPECT_FALSE((*lost)->answered);
    EXPECT_FALSE((*lost)->failures.has_value());
}

TEST_F(CategorySaveWorker, ACompletionClosedWithoutAnOutcomeIsAnUnavailableWorker) {
    const struct {
        UiLanguageCode code;
        std::string_view text;
    } cases[] = {
        {UiLanguageCode::English, "Category save worker is unavailable."},
        {UiLanguageCode::Chinese, "分类保存线程不可用。"},
    };
    for (const auto& c : cases) {
        ScopedProcessLanguage in_language(c.code);
        // Made directly, without a worker, so that the sender can be destroyed without sending
        // anything.
        auto reply = uikit::make_ui_reply<CategorySaveResult>(app);
        auto out = std::make_shared<std::optional<CategorySaveResult>>();
        app.spawn([receiver = std::move(reply.receiver),
                   out](uikit::AsyncApp&) mutable -> uikit::Task<void> {
               // Turns a reply that closes empty into an ordinary failed result, so a submitter
               // has a single kind of error to handle.
               auto wait = await_category_save_result(std::move(receiver));
               *out = co_await std::move(wait);
           })
            .detach();
        { auto dropped = std::move(reply.sender); }
        // The language set above is still in force here, while the awaiting task picks its text.
        ASSERT_TRUE(app.foreground().run_until([&] { return out->has_value(); }));
        EXPECT_EQ(**out, CategorySaveResult(std::unexpected(std::string(c.text))));
    }
}

TEST(CategorySaveSessions, KeysAreFreshAndIncreasing) {
    const std::uint64_t first = next_category_session_key();
    const std::uint64_t second = next_category_session_key();
    // Holds as long as nothing else in the process takes a key between the two calls.
    EXPECT_EQ(second, first + 1);
    // Repeated calls name the same state. The fixture's tests build their own with create, so they
    // leave this one untouched.
    EXPECT_EQ(category_save_state(), category_save_state());
}

TEST(CategoryFormMessages, OnlyErrorLevelTextsJoinedByLineFeeds) {
    const struct {
        std::string_view reply;
        // Empty optional means that no error was reported, while an empty string means an error
        // that came without a text. Callers must test for presence, not for an empty string.
        std::optional<std::string> expected;
    } cases[] = {
        {R"({"messages":[]})", std::nullopt},
        {R"({"form":{}})", std::nullopt},
        {R"([])", std::nullopt},
        {R"({"messages":[{"text":"hotkey taken","level":"warning"}]})", std::nullopt},
        {R"({"messages":[{"text":"a","level":"error"},{"text":"w","level":"info"},)"
         R"({"text":"b","level":"error"}]})",
         "a\nb"},
        {R"({"messages":[{"text":"x","level":"Error"}]})", std::nullopt},
        {R"({"messages":[{"level":"error"}]})", ""},  // still a failure, without a text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // A reply without a messages list, or one that isn't an object, counts as no error. Levels
        // are matched exactly, so "Error" is ignored, and the info entry between "a" and "b"
        // leaves no blank line in the joined text.
        EXPECT_EQ(read_form_messages(Json::parse(c.reply)), c.expected);
    }
}

}  // namespace
}  // namespace qm

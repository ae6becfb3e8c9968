/*
 * Follows a history clear from its start through the undo window to its commit, and across an exit
 * and the next start. Three pieces of state must agree: the pending clear in the host, the set of
 * hidden ids and the journal on disk. A start fills all three; a cancel or a commit empties them,
 * or leaves them when it has to refuse or try again. The tests build these states by hand or
 * through the service, move the deadline instead of waiting, and use triggers or a blocked journal
 * path to force failures.
 */
#include "core/history/service/history_clear.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/history/service/clear_journal.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/time.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

class HistoryClear : public ::testing::Test {
protected:
    // The language belongs to the whole process and some tests compare message texts, so it is
    // fixed here and set back to the system's in the destructor. Without that, one test's language
    // would leak into the next.
    HistoryClear() { set_process_ui_language(UiLanguageCode::English); }
    ~HistoryClear() override { set_process_ui_language(UiLanguageCode::System); }

    void add(std::string id, std::int64_t created = 1000, bool pinned = false) {
        ClipRecord record = test::test_clip(std::move(id), ClipKind::TextClipItem);
        record.body_text = "text";
        record.is_top = pinned;
        // The creation time decides the place in the history, newest first: clips made at 100 and
        // 200 are listed with the later one on top.
        record.create_time = Instant{created, 0};
        fixture_.insert(record);
    }
    // Puts a pending clear of the ids into the host state as a clear method would.
    void set_pending(Strings ids, steady_clock::time_point deadline, std::string clear_id = "c1") {
        // Only the pending clear itself is set. No journal is written and the hidden set is not
        // filled, so tests that need those go through start_clip_clear or leave_journal.
        PendingHistoryClear clear;
        clear.clear_id = std::move(clear_id);
        clear.ids = std::move(ids);
        clear.deadline = deadline;
        clear.expires_at = Instant{1'700'000'005, 0};
        host_.state->lock()->pending_history_clear = std::move(clear);
    }
    std::optional<PendingHistoryClear> pending() {
        // Returns a copy made under the lock, so the caller can inspect it while the service goes
        // on to change the state.
        return host_.state->lock()->pending_history_clear;
    }
    std::vector<HostEvent> events() { return fixture_.take_events(); }
    const std::filesystem::path& root() const { return host_.layout->root; }
    // The clear the data root's journal holds; none without a journal (the test fails when it
    // cannot be read).
    std::optional<JournaledClear> journaled() {
        const auto text = read_clear_journal(root());
        EXPECT_TRUE(text.has_value()) << text.error();
        // A failed read and a missing journal both end here, but only the failed read has already
        // failed the test above.
        if (!text || !*text) {
            return std::nullopt;
        }
        auto clear = decode_clear_journal(**text, root());
        EXPECT_TRUE(clear.has_value()) << clear.error();
        return clear ? std::optional<JournaledClear>(std::move(*clear)) : std::nullopt;
    }
    // Puts a folder with a file in it where the journal goes: it can be neither replaced nor
    // removed.
    void block_journal() {
        // A rename cannot replace a folder that is not empty, and a plain remove cannot delete it.
        // The path must be free before this call, because a folder cannot be created where a
        // journal file stands; tests that have one remove it first.
        std::filesystem::create_directories(clear_journal_path(root()) / "in-the-way");
        std::ofstream(clear_journal_path(root()) / "in-the-way" / "file") << "x";
    }
    void unblock_journal() { std::filesystem::remove_all(clear_journal_path(root())); }
    Strings hidden() {
        // The state is locked only while the handle is copied; the handle has a lock of its own,
        // taken in the next statement. The set is then read through a shared pointer that keeps
        // this snapshot alive.
        std::shared_ptr<HiddenClipIds> handle = host_.state->lock()->pending_clear_hidden_ids;
        const std::shared_ptr<const std::set<std::string>> set = *handle->lock();
        return Strings(set->begin(), set->end());
    }
    // The journal a killed run leaves: a clear of `ids` confirmed in this data root.
    void leave_journal(Strings ids, bool non_top = false, std::string clear_id = "k1") {
        // Writes to the disk only and leaves no pending clear in memory, which is what a new
        // process finds.
        PendingHistoryClear clear;
        clear.clear_id = std::move(clear_id);
        clear.non_top = non_top;
        clear.ids = std::move(ids);
        ASSERT_TRUE(write_clear_journal(clear, root()).has_value());
    }
    // Refuses every delete of a clip row, as a busy or broken store does.
    void refuse_deletes() {
        // RAISE(ABORT) undoes the statement that set it off, so the rows stay and the caller
        // receives the message as a store error.
        fixture_.run_sql(
            "CREATE TRIGGER refuse BEFORE DELETE ON clip_item "
            "BEGIN SELECT RAISE(ABORT, 'database is busy'); END;");
    }
    static steady_clock::time_point past() { return steady_clock::now() - milliseconds(1); }
    static steady_clock::time_point future() { return steady_clock::now() + std::chrono::hours(1); }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
};

// The one reload notice every clear step queues: {"ts": Unix milliseconds}.
void expect_reload_notice(const HostEvent& event, std::int64_t not_before) {
    EXPECT_EQ(event.name, "clipChanged");
    // The notice has no "op" or "items", unlike the delta of an added clip: its time is its only
    // member.
    ASSERT_EQ(event.payload.size(), 1u) << event.payload.dump();
    EXPECT_GE(event.payload.at("ts").get<std::int64_t>(), not_before);
}

TEST(PendingClearJson, ReportsTheFiveFieldsInOrder) {
    PendingHistoryClear clear;
    clear.clear_id = "0123456789abcdef0123456789abcdef";
    clear.non_top = true;
    clear.ids = {"a", "b", "a"};
    // The nanoseconds are cut, not rounded: 1700000005 seconds and 123999999 nanoseconds give
    // 1700000005123 milliseconds. The repeated "a" is counted again, so itemCount is 3.
    clear.expires_at = Instant{1'700'000'005, 123'999'999};
    EXPECT_EQ(dump_json_compact(pending_clear_json(clear)),
              R"({"clearId":"0123456789abcdef0123456789abcdef","mode":"nonTop","itemCount":3,)"
              R"("delayMs":5000,"expiresAtUnixMs":1700000005123})");
    clear.non_top = false;
    EXPECT_EQ(pending_clear_json(clear).at("mode"), "all");
}

TEST(NewPendingHistoryClear, EndsItsUndoWindowFiveSecondsAhead) {
    // Both clocks are read before and after the call, so the deadline must lie between the two
    // readings plus 5000 milliseconds, however slowly the test runs. The steady clock decides when
    // the clear is due; the wall clock time is the one reported.
    const steady_clock::time_point steady_before = steady_clock::now();
    const std::int64_t wall_before = unix_millis(now_utc());
    const PendingHistoryClear clear = new_pending_history_clear({"a", "b"}, true);
    const std::int64_t wall_after = unix_millis(now_utc());
    const steady_clock::time_point steady_after = steady_clock::now();

    EXPECT_EQ(clear.clear_id.size(), 32u);
    EXPECT_EQ(clear.clear_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Even a clear without ids gets an id of its own.
    EXPECT_NE(new_pending_history_clear({}, false).clear_id, clear.clear_id);
    EXPECT_TRUE(clear.non_top);
    EXPECT_EQ(clear.ids, (Strings{"a", "b"}));
    EXPECT_GE(clear.deadline, steady_before + milliseconds(5000));
    EXPECT_LE(clear.deadline, steady_after + milliseconds(5000));
    EXPECT_GE(unix_millis(clear.expires_at), wall_before + 5000);
    EXPECT_LE(unix_millis(clear.expires_at), wall_after + 5000);
}

TEST_F(HistoryClear, StatusIsNullWithoutAPendingClearAndItsReportWithOne) {
    EXPECT_TRUE(get_pending_clear_status(host_).is_null());
    set_pending({"a", "b"}, future());
    // The status must be the same report that pending_clear_json gives, so both have one format.
    EXPECT_EQ(get_pending_clear_status(host_), pending_clear_json(*pending()));
    EXPECT_EQ(get_pending_clear_status(host_).at("itemCount"), 2);
}

TEST_F(HistoryClear, CancelDropsTheClearItNamesOrAnyWithAnEmptyId) {
    add("a");
    // The id is trimmed, so " c1\t" matches "c1". A blank or missing id, params that are null and
    // an object with only unknown members all name no clear and cancel whichever is pending.
    const Json matching[] = {
        Json{{"clearId", "c1"}}, Json{{"ClearId", " c1\t"}},
        Json{{"clearId", ""}},   Json{{"clearId", "  "}},
        Json::object(),          Json(nullptr),
        Json{{"other", "c2"}},
    };
    for (const Json& params : matching) {
        set_pending({"a"}, future());
        // Empties the queue, so that the single event counted below can only come from this
        // cancel.
        events();
        const std::int64_t before = unix_millis(now_utc());
        const auto reply = cancel_clip_clear(host_, params);
        ASSERT_TRUE(reply.has_value()) << params.dump();
        EXPECT_EQ(*reply, (Json{{"ok", true}}));
        EXPECT_FALSE(pending().has_value()) << params.dump();
        const std::vector<HostEvent> queued = events();
        ASSERT_EQ(queued.size(), 1u);
        expect_reload_notice(queued[0], before);
    }
    // None of the cancels may have deleted the clip.
    EXPECT_EQ(fixture_.history_ids(), Strings{"a"});
}

TEST_F(HistoryClear, CancelOfAnotherIdOrWithoutAPendingClearFails) {
    // "C1" differs from "c1" only in case and still names another clear, so the comparison is
    // exact.
    for (const Json& params : {Json{{"clearId", "c2"}}, Json{{"clearId", "C1"}}}) {
        set_pending({"a"}, future());
        events();
        const auto reply = cancel_clip_clear(host_, params);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), OperationError::not_found("Operation failed."));
        // A refused cancel leaves the pending clear in place and queues nothing.
        ASSERT_TRUE(pending().has_value());
        EXPECT_EQ(pending()->clear_id, "c1");
        EXPECT_TRUE(events().empty());
    }
    host_.state->lock()->pending_history_clear.reset();
    // An empty object would match any clear, so this failure comes from there being none.
    const auto none = cancel_clip_clear(host_, Json::object());
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), OperationError::not_found("Operation failed."));
    EXPECT_TRUE(events().empty());
}

// Until the commit has run, the undo still works even though the deadline has passed.
TEST_F(HistoryClear, CancelAfterTheDeadlineBeforeTheCommitKeepsTheItems) {
    add("a");
    set_pending({"a"}, past());
    ASSERT_TRUE(cancel_clip_clear(host_, Json{{"clearId", "c1"}}).has_value());
    // The cancel has taken the pending clear away, so the commit finds nothing to do although the
    // deadline lies in the past.
    commit_deferred_clear(host_);
    EXPECT_EQ(fixture_.history_ids(), Strings{"a"});
    EXPECT_EQ(events().size(), 1u);  // the cancel's notice only
}

TEST_F(HistoryClear, CommitBeforeTheDeadlineDoesNothing) {
    add("a");
    set_pending({"a"}, future());
    // The tick may run at any moment, so an early commit must leave the clear, the clips and the
    // queue as they are.
    commit_deferred_clear(host_);
    EXPECT_TRUE(pending().has_value());
    EXPECT_EQ(fixture_.history_ids(), Strings{"a"});
    EXPECT_TRUE(events().empty());
}

TEST_F(HistoryClear, CommitWithoutAPendingClearDoesNothing) {
    add("a");
    commit_deferred_clear(host_);
    EXPECT_EQ(fixture_.history_ids(), Strings{"a"});
    EXPECT_TRUE(events().empty());
}

TEST_F(HistoryClear, CommitAfterTheDeadlineDeletesOnlyTheCollectedItemsOnce) {
    add("a", 100);
    add("b", 200);
    add("copied-later", 300);
    // "already-gone" has no row, which must not make the commit fail, and "copied-later" is not in
    // the list and must survive.
    set_pending({"a", "b", "already-gone"}, past());

    const std::int64_t before = unix_millis(now_utc());
    commit_deferred_clear(host_);
    EXPECT_FALSE(pending().has_value());
    EXPECT_EQ(fixture_.history_ids(), Strings{"copied-later"});
    const std::vector<HostEvent> queued = events();
    ASSERT_EQ(queued.size(), 1u);
    expect_reload_notice(queued[0], before);

    // The first commit took the pending clear, so a second one neither deletes nor announces
    // anything.
    commit_deferred_clear(host_);
    EXPECT_TRUE(events().empty());
}

TEST_F(HistoryClear, TheHiddenIdSetFollowsThePendingClear) {
    const auto hidden = [&] {
        std::shared_ptr<HiddenClipIds> handle = host_.state->lock()->pending_clear_hidden_ids;
        const std::shared_ptr<const std::set<std::string>> set = *handle->lock();
        return Strings(set->begin(), set->end());
    };
    add("a", 100);
    add("b", 200);
    EXPECT_TRUE(hidden().empty());

    const auto started = start_clip_clear(host_, false);
    ASSERT_TRUE(started.has_value());
    // The clips are hidden as soon as the clear starts, while their rows are still in the store.
    EXPECT_EQ(hidden(), (Strings{"a", "b"}));
    ASSERT_TRUE(cancel_clip_clear(host_, Json::object()).has_value());
    EXPECT_TRUE(hidden().empty());

    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    EXPECT_EQ(hidden(), (Strings{"a", "b"}));
    // Moving the deadline back makes the clear due at once, without waiting out the five seconds.
    host_.state->lock()->pending_history_clear->deadline = past();
    commit_deferred_clear(host_);
    EXPECT_TRUE(hidden().empty());
    EXPECT_TRUE(fixture_.history_ids().empty());

    // A clear that finds nothing drops the pending one and empties the set too.
    add("c", 300);
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    EXPECT_EQ(hidden(), Strings{"c"});
    // The row is removed behind the service's back, so the next start finds no clip while the
    // earlier clear is still pending.
    fixture_.run_sql("DELETE FROM clip_item;");
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    EXPECT_FALSE(pending().has_value());
    EXPECT_TRUE(hidden().empty());
}

TEST_F(HistoryClear, AFailedDeleteKeepsTheItemsEndsTheClearAndTellsTheUser) {
    struct Case {
        UiLanguageCode language;
        std::string title;
        std::string prefix;
    };
    for (const Case& c :
         {Case{UiLanguageCode::English, "Error",
               "The history could not be cleared; the items were kept: "},
          Case{UiLanguageCode::Chinese, "错误", "清空剪贴板历史失败，条目已保留："}}) {
        // Each language gets a host of its own, so the trigger, the clip and the queue start
        // fresh.
        test::ClipItemTestHost fixture;
        ClipRecord record = test::test_clip("a", ClipKind::TextClipItem);
        fixture.insert(record);
        fixture.run_sql(
            "CREATE TRIGGER refuse BEFORE DELETE ON clip_item "
            "BEGIN SELECT RAISE(ABORT, 'database is busy'); END;");
        PendingHistoryClear clear;
        clear.clear_id = "c1";
        clear.ids = {"a"};
        clear.deadline = past();
        fixture.core.state->lock()->pending_history_clear = clear;
        // The toast goes where the user placed copy toasts.
        fixture.core.state->lock()->clip_config.copy_toast_placement = "Top_Right";
        set_process_ui_language(c.language);

        const std::int64_t before = unix_millis(now_utc());
        commit_deferred_clear(fixture.core);
        EXPECT_FALSE(fixture.core.state->lock()->pending_history_clear.has_value());
        EXPECT_EQ(fixture.history_ids(), Strings{"a"});

        const std::vector<HostEvent> queued = fixture.take_events();
        // The toast comes before the reload notice, and both are queued although nothing was
        // deleted: the list must show the kept items again.
        ASSERT_EQ(queued.size(), 2u);
        EXPECT_EQ(queued[0].name, "toast");
        // The configured "Top_Right" arrives in the payload as "top-right", so the placement is
        // normalised on the way. The store's own error follows the translated prefix.
        EXPECT_EQ(dump_json_compact(queued[0].payload),
                  R"({"kind":"error","placement":"top-right","message":")" + c.prefix +
                      "sqlite: database is busy"
                      R"(","title":")" +
                      c.title + R"(","durationMs":5200})");
        expect_reload_notice(queued[1], before);

        // The commit never retries.
        commit_deferred_clear(fixture.core);
        // The failed commit dropped the pending clear, so the user gets one message and not one
        // per tick.
        EXPECT_TRUE(fixture.take_events().empty());
    }
}

TEST_F(HistoryClear, AStartedClearIsOnDiskBeforeItIsReported) {
    add("a", 100);
    add("pinned", 200, true);
    const auto all = start_clip_clear(host_, false);
    ASSERT_TRUE(all.has_value());
    std::optional<JournaledClear> on_disk = journaled();
    ASSERT_TRUE(on_disk.has_value());
    // The journal and the reply carry the same id, so the clear on disk is the one the caller was
    // told about.
    EXPECT_EQ(on_disk->clear_id, all->at("clearId").get<std::string>());
    EXPECT_FALSE(on_disk->non_top);
    EXPECT_EQ(Strings(on_disk->ids), pending()->ids);
    // A clear in the "all" mode takes the pinned clip as well, hence two ids.
    EXPECT_EQ(on_disk->ids.size(), 2u);

    // A new clear replaces the journal with its own; the pinned clip is not in it.
    const auto unpinned = start_clip_clear(host_, true);
    ASSERT_TRUE(unpinned.has_value());
    on_disk = journaled();
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_EQ(on_disk->clear_id, unpinned->at("clearId").get<std::string>());
    EXPECT_TRUE(on_disk->non_top);
    // The list holds only "a", so the ids of the earlier clear were replaced and not added to.
    EXPECT_EQ(on_disk->ids, Strings{"a"});

    // A clear that finds nothing drops the pending one and its journal.
    fixture_.run_sql("DELETE FROM clip_item WHERE id = 'a';");
    // Only the pinned clip is left, so a clear of the unpinned ones finds nothing. The call still
    // succeeds, and the earlier clear must not stay behind it.
    ASSERT_TRUE(start_clip_clear(host_, true).has_value());
    EXPECT_FALSE(pending().has_value());
    EXPECT_FALSE(journaled().has_value());
}

TEST_F(HistoryClear, AClearThatCannotBeJournaledFailsAndHidesNothing) {
    add("a", 100);
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        set_process_ui_language(language);
        block_journal();
        const auto reply = start_clip_clear(host_, false);
        ASSERT_FALSE(reply.has_value());
        const std::string message = reply.error().message;
        EXPECT_TRUE(message.starts_with(language == UiLanguageCode::Chinese
                                            ? "无法记录清空操作，未清空任何条目："
                                            : "The clear could not be recorded, so nothing was "
                                              "cleared: "))
            << message;
        // The journal comes first: when it cannot be written, no clear is set, no id is hidden and
        // no event is queued.
        EXPECT_FALSE(pending().has_value());
        EXPECT_TRUE(hidden().empty());
        EXPECT_TRUE(events().empty());
        unblock_journal();
    }

    // An earlier clear stays pending when a new one cannot be recorded.
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    const std::string first = pending()->clear_id;
    // The first clear left a real journal file, which has to go before a folder can be put in its
    // place.
    std::filesystem::remove(clear_journal_path(root()));
    block_journal();
    ASSERT_FALSE(start_clip_clear(host_, true).has_value());
    // The failed start must not replace the pending clear or change the hidden ids that belong to
    // it.
    EXPECT_EQ(pending()->clear_id, first);
    EXPECT_EQ(hidden(), Strings{"a"});
}

TEST_F(HistoryClear, UndoForgetsTheJournalOrRefusesWhileItStays) {
    add("a");
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    // The journal cannot be removed: the undo fails with its reason, and the clear goes on.
    std::filesystem::remove(clear_journal_path(root()));
    block_journal();
    events();
    const auto refused = cancel_clip_clear(host_, Json::object());
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().message.starts_with(
        "The undo could not be recorded, so the clear goes on: "))
        << refused.error().message;
    // If the undo dropped the clear while the journal stayed, a later start would still delete the
    // clips. The undo therefore refuses and leaves the clear and its hidden ids in place.
    EXPECT_TRUE(pending().has_value());
    EXPECT_EQ(hidden(), Strings{"a"});
    EXPECT_TRUE(events().empty());

    unblock_journal();
    // Unblocking left no journal at all, so a new start replaces the pending clear and writes one
    // that the undo can remove.
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    ASSERT_TRUE(journaled().has_value());
    ASSERT_TRUE(cancel_clip_clear(host_, Json::object()).has_value());
    EXPECT_FALSE(journaled().has_value());
    // Nothing is left for a later start to delete.
    commit_journaled_clear_at_start(host_);
    // This is what removing the journal is for: a start after the undo finds no clear to finish.
    EXPECT_EQ(fixture_.history_ids(), Strings{"a"});
}

TEST_F(HistoryClear, TheCommitForgetsTheJournalAfterADeleteAndAfterAFailedOne) {
    add("a", 100);
    add("b", 200);
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    host_.state->lock()->pending_history_clear->deadline = past();
    commit_deferred_clear(host_);
    EXPECT_TRUE(fixture_.history_ids().empty());
    // A journal that outlived its commit would make the next start run the same clear again.
    EXPECT_FALSE(journaled().has_value());

    // The user is told a failed delete kept the items: a later start keeps them too.
    add("c", 300);
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    // The trigger is set only now, because the first commit in this test had to delete its rows.
    refuse_deletes();
    host_.state->lock()->pending_history_clear->deadline = past();
    commit_deferred_clear(host_);
    EXPECT_EQ(fixture_.history_ids(), Strings{"c"});
    EXPECT_FALSE(journaled().has_value());
}

TEST_F(HistoryClear, TheExitCommitsAPendingClearWhateverItsDeadline) {
    add("a", 100);
    add("pinned", 200, true);
    add("b", 300);
    ASSERT_TRUE(start_clip_clear(host_, true).has_value());
    // The deadline is still ahead, so the deletion below is the work of the exit and not of a
    // clear that was already due.
    ASSERT_GT(pending()->deadline, steady_clock::now());
    events();
    commit_pending_clear_at_exit(host_);
    EXPECT_EQ(fixture_.history_ids(), Strings{"pinned"});
    EXPECT_FALSE(pending().has_value());
    EXPECT_FALSE(journaled().has_value());
    // The queue was emptied after the start, so this one event belongs to the exit's commit.
    EXPECT_EQ(events().size(), 1u);

    // Without a pending clear the exit changes nothing.
    commit_pending_clear_at_exit(host_);
    EXPECT_EQ(fixture_.history_ids(), Strings{"pinned"});
    EXPECT_TRUE(events().empty());
}

TEST_F(HistoryClear, AnExitWhoseDeleteFailsLeavesTheClearToTheNextStart) {
    add("a", 100);
    add("b", 200);
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    refuse_deletes();
    events();
    commit_pending_clear_at_exit(host_);
    EXPECT_EQ(fixture_.history_ids(), (Strings{"b", "a"}));
    // Unlike a commit during the run, a failed one at the exit keeps the journal, since it is all
    // that carries the clear over to the next process.
    ASSERT_TRUE(journaled().has_value());
    // Nobody is left to see a toast at the exit.
    EXPECT_TRUE(events().empty());

    // The next start (a new process: no clear in memory) finishes it.
    host_.state->lock()->pending_history_clear.reset();
    fixture_.run_sql("DROP TRIGGER refuse;");
    commit_journaled_clear_at_start(host_);
    EXPECT_TRUE(fixture_.history_ids().empty());
    EXPECT_FALSE(journaled().has_value());
}

TEST_F(HistoryClear, TheStartFinishesAJournaledClearOnceAndKeepsWhatItDidNotName) {
    add("a", 100);
    add("b", 200);
    // The id is only a name here: the clip is stored unpinned, since the pinned argument keeps its
    // default.
    add("pinned", 300);
    add("copied-later", 400);
    // A crash during the earlier commit deleted part of it already: the rest goes now.
    leave_journal({"a", "b", "pinned", "already-gone"}, false);
    // With "a" deleted and "already-gone" never stored, two of the four ids have no row. The start
    // must still delete "b" and "pinned", and "copied-later" stays because the journal does not
    // name it.
    fixture_.run_sql("DELETE FROM clip_item WHERE id = 'a';");
    commit_journaled_clear_at_start(host_);
    EXPECT_EQ(fixture_.history_ids(), Strings{"copied-later"});
    EXPECT_FALSE(pending().has_value());
    EXPECT_TRUE(hidden().empty());
    EXPECT_FALSE(journaled().has_value());
    // A journal that was carried out is removed; only a refused one is kept under the other name.
    EXPECT_FALSE(std::filesystem::exists(rejected_clear_journal_path(root())));

    // The journal is gone, so a second start has nothing left to do.
    commit_journaled_clear_at_start(host_);
    EXPECT_EQ(fixture_.history_ids(), Strings{"copied-later"});
}

TEST_F(HistoryClear, TheStartRefusesAJournalItCannotTrustAndKeepsTheItems) {
    struct Case {
        std::string name;
        std::function<void()> make;
    };
    const std::filesystem::path journal = clear_journal_path(root());
    // The cases cover a valid text for another root, a text cut off in the middle, a file without
    // content and a path that is no regular file. Opening a pipe for reading normally blocks until
    // a writer comes, so that case also shows that the start does not hang.
    const std::vector<Case> cases = {
        {"another data root",
         [&] {
             PendingHistoryClear clear;
             clear.clear_id = "k1";
             clear.ids = {"a"};
             // The text is complete and names "a", which exists here, so only the different root
             // keeps the clip from being deleted.
             std::ofstream(journal) << encode_clear_journal(clear, root() / "elsewhere");
         }},
        {"cut short", [&] { std::ofstream(journal) << R"({"version":1,"dataRoot":)"; }},
        {"empty", [&] { std::ofstream(journal) << ""; }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }},
    };
    add("a");
    for (const Case& c : cases) {
        // Removes what the previous case set aside, so the check at the end of the loop can only
        // be met by this case's journal.
        std::filesystem::remove(rejected_clear_journal_path(root()));
        c.make();
        commit_journaled_clear_at_start(host_);
        EXPECT_EQ(fixture_.history_ids(), Strings{"a"}) << c.name;
        EXPECT_FALSE(pending().has_value()) << c.name;
        // Set aside, so that the next start neither reads nor refuses it again.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(journal))) << c.name;
        // symlink_status looks at the entry itself without opening it or following a link, so the
        // check works for the pipe as for the plain files.
        EXPECT_TRUE(std::filesystem::exists(
            std::filesystem::symlink_status(rejected_clear_journal_path(root()))))
            << c.name;
    }
}

TEST_F(HistoryClear, AStartWhoseDeleteFailsKeepsTheItemsHiddenForTheNextTick) {
    add("a", 100);
    add("b", 200);
    leave_journal({"a"});
    refuse_deletes();
    commit_journaled_clear_at_start(host_);
    EXPECT_EQ(fixture_.history_ids(), (Strings{"b", "a"}));
    // The start has taken the clear over from the journal into memory, with the journal's id "k1",
    // and hides the clip although its row is still stored.
    ASSERT_TRUE(pending().has_value());
    EXPECT_EQ(pending()->clear_id, "k1");
    EXPECT_EQ(hidden(), Strings{"a"});
    // The journal stays until the delete has worked, so the clear would survive another exit
    // before the retry.
    EXPECT_TRUE(journaled().has_value());

    // The clear is due: the maintenance tick tries again.
    fixture_.run_sql("DROP TRIGGER refuse;");
    // The test does not touch the deadline: the clear taken from the journal is already due, so
    // the first tick after the trigger is dropped commits it.
    commit_deferred_clear(host_);
    EXPECT_EQ(fixture_.history_ids(), Strings{"b"});
    EXPECT_FALSE(journaled().has_value());
}

}  // namespace
}  // namespace qm

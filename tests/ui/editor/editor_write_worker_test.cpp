/*
 * Drives the editor's write worker through its command channel against a test host with real
 * tables: saves, exit queries, session releases, drafts kept as new items, shutdown and the end of
 * the registry. The fixture wraps the host's writes, so a test can count them, read the last
 * request, or make a call block or fail. Commands are handled in the order they were sent, so an
 * answered query also proves that the commands before it, even those without a reply, are done.
 * The tests at the end check queries and the registry on bare channels, with no worker behind
 * them.
 */
#include "ui/editor/model/editor_write_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "core/favorites/service/favorite_item_methods.h"
#include "core/history/service/item_detail.h"
#include "core/history/service/item_patch.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/host/process_mode.h"
#include "core/model/tables/favor_table.h"
#include "core/util/operation_error_text.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/uikit/ui_reply_await.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "uikit/app.h"

namespace qm {
namespace {

using test::await_ui_reply;
using test::ClipItemTestHost;
using test::test_clip;

// The save's reply and the retained entry carry this text whole, with the code before the colon;
// queries answer with the form made from it below.
constexpr std::string_view kConflictText =
    "WRITE_CONFLICT:The item was changed in another window; nothing was saved. Reload and try "
    "again.";
// The quit gate is told the text without its code.
// What the window and the quit gate are told of it, in the UI language.
std::string conflict_shown() {
    return editor_failure_text(kConflictText);
}

// A query answered with "nothing blocks the exit" (not: closed without an answer).
const std::optional<WriterQueryAnswer> kAnsweredNone{std::in_place};

// One worker over the test host, with its host calls counted.
class WriterFixture : public ::testing::Test {
protected:
    // Fills the host before any worker runs: one text clip for the history path and one link
    // favorite for the favorites path.
    WriterFixture() {
        ClipRecord text = test_clip("t1", ClipKind::TextClipItem);
        text.title = "old title";
        text.body_text = "old body";
        host.insert(text);
        FavorRecord link = test::favorite("fav", std::nullopt, false);
        link.kind = ClipKind::LinkClipItem;
        link.body_text = "https://old.test";  // a link favorite's body is its address
        link.name = "old link";
        auto inserted = insert_favor_item_row(*host.store->lock(), link, -1);
        // Googletest's fatal assertions cannot be used in a constructor, so a failed insert is
        // only recorded here.
        EXPECT_TRUE(inserted.has_value());
    }

    // Starts the worker with the host's own writes unless a test passes its own. Patch and update
    // are wrapped for counting; the write that keeps a draft as a new item is passed on uncounted.
    void start(EditorItemWrite patch = host_clip_item_write(),
               EditorItemWrite update = host_favorite_item_write(),
               EditorItemWrite keep = host_clip_keep_write()) {
        auto counted_patch = [this, patch = std::move(patch)](const EditorItemHost& core,
                                                              const Json& request) {
            // Counted before the call, so a write that the host refuses or that throws is counted
            // as well.
            ++patch_calls;
            // Written while the worker handles the save; tests read it only after that save's
            // reply has arrived.
            last_request = request;
            return patch(core, request);
        };
        auto counted_update = [this, update = std::move(update)](const EditorItemHost& core,
                                                                 const Json& request) {
            ++update_calls;
            last_request = request;
            return update(core, request);
        };
        started.emplace(start_editor_writer(core_editor_host(host.core), registry, counted_patch,
                                            counted_update, std::move(keep)));
    }

    // Reads the record as the window would, from the favorites or from the history depending on
    // the key. The revision in it is what a later save is checked against.
    Json detail(const EditorItemKey& key) {
        auto read =
            key.is_favorite
                ? with_error_text(get_favor_item(favorites_context(host.core), {{"id", key.id}}))
                : with_error_text(get_clip_item_detail(host.core, {{"id", key.id}}));
        EXPECT_TRUE(read.has_value());
        // A failed read has been reported above; a null record keeps the helper from throwing.
        return read.value_or(Json());
    }

    // Queues a save with a reply; the receiver.
    uikit::UiReplyReceiver<SaveOutcome> save(const EditorItemKey& key, const Json& record,
                                             EditorDraft draft) {
        auto reply = uikit::make_ui_reply<SaveOutcome>(app);
        // The null at the end means that no edit session hangs on this save.
        EXPECT_TRUE(send(EditorWriteCommand::Save{key, record, std::move(reply.sender),
                                                  std::move(draft), nullptr}));
        return std::move(reply.receiver);
    }

    template <typename C>
    bool send(C command) {
        // False before start() and also once the worker has ended and its channel is closed.
        return started && started->handle.send(EditorWriteCommand{std::move(command)});
    }

    // Asks what blocks the exit and waits for the answer. A reply closed without an answer becomes
    // the text "closed empty", so a test that expects no blocker cannot pass by accident.
    WriterQueryAnswer query() {
        return await_ui_reply(app, query_editor_writer(app, started->handle))
            .value_or("closed empty");
    }

    // Another window changes the text item's title after this one read it.
    void change_title_elsewhere() {
        // Goes straight to the host and past the worker, so the item gets a new revision that the
        // worker knows nothing of.
        ASSERT_TRUE(patch_clip_item(host.core, {{"id", "t1"}, {"title", "elsewhere"}}).has_value());
    }

    // A save of the body "mine" against `record` after a change elsewhere: it fails.
    void save_over_a_change_elsewhere(const EditorItemKey& key, const Json& record) {
        // The caller read the record before this change, so its revision is now out of date and
        // the save below has to conflict.
        change_title_elsewhere();
        EditorDraft draft = editor_draft_from_record(record, false);
        draft.body_text = "mine";
        // An unanswered reply makes value() throw; the assertion itself demands an answer that is
        // an error.
        ASSERT_FALSE(await_ui_reply(app, save(key, record, draft)).value().has_value());
    }

    // A copy taken under the state's lock, so the caller can look at it without holding the lock.
    std::set<std::string> web_sessions() { return host.core.state->lock()->web_sessions; }
    // Opens a real session in the host and wraps its id in a lease; tests follow it through the
    // lease's flag and the host's session list.
    SharedEditSession new_session() {
        return std::make_shared<EditSessionLease>(
            create_web_session(host.core)["sessionId"].get<std::string>(),
            core_editor_host(host.core));
    }

    ~WriterFixture() override {
        // A worker left running is held open by a failure: let it finish for the next test.
        send(EditorWriteCommand::Discard{{false, "t1"}});
        // Both keys the tests use are discarded, since one failure left behind would keep the
        // worker running after the shutdown below. Without a started worker these sends just
        // return false.
        send(EditorWriteCommand::Discard{{true, "fav"}});
        send(EditorWriteCommand::Shutdown{});
    }

    uikit::App app;
    ClipItemTestHost host;
    // Tests reset this pointer to play the end of the program, which waits for the worker to
    // finish.
    std::shared_ptr<EditorWriterRegistry> registry = std::make_shared<EditorWriterRegistry>();
    // Empty until a test calls start(), so a test can prepare its own write functions first.
    std::optional<StartedEditorWriter> started;
    // Atomic because the worker's thread counts while the test's thread reads.
    std::atomic<int> patch_calls{0};
    std::atomic<int> update_calls{0};
    Json last_request;
};

TEST_F(WriterFixture, BackToBackSavesDiffAgainstThePreviousSavesRecord) {
    start();
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    EditorDraft first = editor_draft_from_record(record, false);
    first.title = "new title";
    // Carries the new title along. Compared with the record the window holds, this draft differs
    // in title and body; compared with the result of the first save, in the body only.
    EditorDraft second = first;
    second.body_text = "new body";

    auto one = save(key, record, first);
    // Queued before the first reply is awaited, so the window cannot have passed on a newer
    // record. Using the old revision here would end in a conflict of the editor with itself.
    auto two = save(key, record, second);  // sent with the record the window still holds
    const std::optional<SaveOutcome> a = await_ui_reply(app, std::move(one));
    const std::optional<SaveOutcome> b = await_ui_reply(app, std::move(two));
    // The message prints the error only if there is one, as reading it from a success would be
    // invalid.
    ASSERT_TRUE(a && a->has_value()) << (a && !a->has_value() ? a->error() : "");
    ASSERT_TRUE(b && b->has_value()) << (b && !b->has_value() ? b->error() : "");
    // Two drafts mean two calls; the saves are not merged into one.
    EXPECT_EQ(patch_calls, 2);
    // The second sent only the body, with the first save's revision.
    EXPECT_EQ(
        last_request.dump(),
        Json({{"bodyText", "new body"}, {"id", "t1"}, {"expectedRevision", (**a)["revision"]}})
            .dump());
    EXPECT_EQ(host.read("t1").title, "new title");
    EXPECT_EQ(host.read("t1").body_text, "new body");
    EXPECT_EQ(query(), std::nullopt);
}

TEST_F(WriterFixture, UnchangedDraftMakesNoHostCallAndReportsTheRecord) {
    start();
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    const std::optional<SaveOutcome> outcome =
        await_ui_reply(app, save(key, record, editor_draft_from_record(record, false)));
    ASSERT_TRUE(outcome && outcome->has_value());
    // The reply is the record itself, revision included, so the window can treat it like any other
    // successful save.
    EXPECT_EQ(**outcome, record);
    EXPECT_EQ(patch_calls, 0);
}

// The worker remembers the record of its last save for an item and prefers it to the one in the
// command; Forget drops that memory.
TEST_F(WriterFixture, ForgetMakesTheNextSaveUseTheRecordOfItsCommand) {
    start();
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    EditorDraft draft = editor_draft_from_record(record, false);
    draft.title = "renamed";
    ASSERT_TRUE(await_ui_reply(app, save(key, record, draft)).value().has_value());

    // Without Forget the same draft against the old record is nothing new.
    ASSERT_TRUE(await_ui_reply(app, save(key, record, draft)).value().has_value());
    // The remembered record already has the title "renamed", so the second save finds no
    // difference and the count stays at 1.
    EXPECT_EQ(patch_calls, 1);

    // After Forget the old record is the base again: its revision is stale now.
    ASSERT_TRUE(send(EditorWriteCommand::Forget{key}));
    // Now the title differs from the old record again, so a request goes out with the revision
    // from before the first save.
    const std::optional<SaveOutcome> stale = await_ui_reply(app, save(key, record, draft));
    ASSERT_TRUE(stale.has_value());
    ASSERT_FALSE(stale->has_value());
    EXPECT_EQ(stale->error(), kConflictText);
    // The second call did reach the host, and it was the host that refused it.
    EXPECT_EQ(patch_calls, 2);
}

TEST_F(WriterFixture, ConflictIsRecordedUntilALaterSaveSucceeds) {
    start();
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    // Another window changed the item after this one read it.
    ASSERT_TRUE(patch_clip_item(host.core, {{"id", "t1"}, {"bodyText", "elsewhere"}}).has_value());

    EditorDraft draft = editor_draft_from_record(record, false);
    draft.title = "mine";
    const std::optional<SaveOutcome> failed = await_ui_reply(app, save(key, record, draft));
    ASSERT_TRUE(failed && !failed->has_value());
    EXPECT_EQ(failed->error(), kConflictText);
    EXPECT_EQ(query(), conflict_shown());
    // The failed draft is kept together with its error, so the text is not lost with the window.
    ASSERT_EQ(started->retained->snapshot().size(), 1u);
    EXPECT_EQ(started->retained->snapshot()[0].draft.title, "mine");
    EXPECT_EQ(started->retained->snapshot()[0].error, kConflictText);
    // A refused save must not write a part of the draft.
    EXPECT_EQ(host.read("t1").title, "old title");

    // A save against the fresh record succeeds and clears the failure.
    const Json fresh = detail(key);
    // The draft is rebuilt from the fresh record, so the foreign body is no difference and only
    // the title is sent. Reusing the old draft would write the old body over "elsewhere".
    draft = editor_draft_from_record(fresh, false);
    draft.title = "mine";
    const std::optional<SaveOutcome> saved = await_ui_reply(app, save(key, fresh, draft));
    ASSERT_TRUE(saved && saved->has_value());
    EXPECT_EQ(query(), std::nullopt);
    // The success clears both places: the answer to the query and the kept draft.
    EXPECT_TRUE(started->retained->snapshot().empty());
    EXPECT_EQ(host.read("t1").title, "mine");
    EXPECT_EQ(host.read("t1").body_text, "elsewhere");
}

TEST_F(WriterFixture, FavoritesAreSavedThroughTheFavoritesUpdate) {
    start();
    const EditorItemKey key{true, "fav"};
    const Json record = detail(key);
    EditorDraft draft = editor_draft_from_record(record, true);
    // For a link favorite the title of the link is the edited field; the fixture stored it as the
    // favorite's name.
    draft.link_title = "new link";
    const std::optional<SaveOutcome> saved = await_ui_reply(app, save(key, record, draft));
    ASSERT_TRUE(saved && saved->has_value())
        << (saved && !saved->has_value() ? saved->error() : "");
    // The flag in the key chooses the write, so the history's patch must not be touched.
    EXPECT_EQ(update_calls, 1);
    EXPECT_EQ(patch_calls, 0);
    EXPECT_EQ((**saved)["linkTitle"], "new link");
    // The reply carries the new revision; the next save would conflict if it still used the old
    // one.
    EXPECT_NE((**saved)["revision"], record["revision"]);
}

TEST_F(WriterFixture, ReleaseKeepsTheSessionOfAFailedSaveUntilItIsDiscarded) {
    start();
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    // A fatal assertion inside a helper only leaves the helper; this wrapper stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(save_over_a_change_elsewhere(key, record));

    const SharedEditSession session = new_session();
    ASSERT_TRUE(send(EditorWriteCommand::Release{key, session}));
    // Release has no reply, so the query comes first: once it is answered, the release before it
    // has been handled and the session can be checked.
    EXPECT_EQ(query(), conflict_shown());
    EXPECT_FALSE(session->released.load());
    EXPECT_EQ(web_sessions().size(), 1u);

    // Discarding gives up the failed draft. The same release sent again then finds nothing that
    // holds the session and returns it.
    ASSERT_TRUE(send(EditorWriteCommand::Discard{key}));
    ASSERT_TRUE(send(EditorWriteCommand::Release{key, session}));
    EXPECT_EQ(query(), std::nullopt);
    EXPECT_TRUE(session->released.load());
    // The flag alone could be set without the host knowing, so the host's own list is checked too.
    EXPECT_TRUE(web_sessions().empty());
}

// The final save of a released window that fails keeps the draft as a new history item and
// gives the session back; when even that fails, the session and the failure stay (the quit is
// refused with its text). A KeepAsNew does the same for a window the user leaves.
TEST_F(WriterFixture, AFailedFinalSaveKeepsTheDraftAsANewItem) {
    // Read by the worker and changed by the test, without a lock. That works because it is changed
    // only before a save is sent or after a query has shown the worker to be done.
    bool keep_fails = false;
    start(host_clip_item_write(), host_favorite_item_write(),
          [&keep_fails](const EditorItemHost& core,
                        const Json& request) -> Expected<Json, std::string> {
              // Fails only the write of the new item; the patch before it fails by itself, on the
              // stale revision.
              if (keep_fails)
                  return std::unexpected(std::string("disk full"));
              return host_clip_keep_write()(core, request);
          });
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    // Catches the log in a string by replacing the process-wide default logger.
    std::ostringstream log_text;
    const std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(
        "editor-writer-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text)));
    struct RestoreLog {
        std::shared_ptr<spdlog::logger> log;
        // Puts the old logger back on every way out, also after a failed assertion. It is declared
        // after the stream and so runs before the stream is destroyed, which keeps later logging
        // off a dead stream.
        ~RestoreLog() { spdlog::set_default_logger(log); }
    } restore{previous};
    // The history without t1, which leaves just the items made from kept drafts.
    const auto added = [&] {
        std::vector<ClipRecord> others;
        for (const ClipRecord& item : host.history()) {
            if (item.id != "t1")
                others.push_back(item);
        }
        return others;
    };

    EditorDraft draft = editor_draft_from_record(record, false);
    draft.body_text = "final";
    // The record was read before this, so both final saves below are sent with an outdated
    // revision.
    ASSERT_NO_FATAL_FAILURE(change_title_elsewhere());
    keep_fails = true;
    const SharedEditSession kept = new_session();
    // No reply sender, but a session: this is the form of a final save, whose window is no longer
    // there to hear the result.
    ASSERT_TRUE(send(EditorWriteCommand::Save{key, record, std::nullopt, draft, kept}));
    // The exit is refused with the reason why the draft could not be kept, and not with the
    // conflict that came before it.
    EXPECT_EQ(query(), "disk full");
    EXPECT_FALSE(kept->released.load());
    EXPECT_TRUE(added().empty());
    EXPECT_NE(log_text.str().find(
                  "Native editor final save failed; edit session retained: WRITE_CONFLICT:"),
              std::string::npos)
        << log_text.str();

    // The query above was answered, so the worker is idle and does not read the flag now.
    keep_fails = false;
    const SharedEditSession released = new_session();
    // The same draft with the same stale record conflicts again, but this time it can be kept,
    // which also clears the failure left by the first try.
    ASSERT_TRUE(send(EditorWriteCommand::Save{key, record, std::nullopt, draft, released}));
    EXPECT_EQ(query(), std::nullopt);
    EXPECT_TRUE(released->released.load());
    EXPECT_TRUE(started->retained->snapshot().empty());
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(added()[0].body_text, "final");
    // The original item stays as the other window left it; the kept draft goes beside it and does
    // not replace it.
    EXPECT_EQ(host.read("t1").body_text, "old body");
    EXPECT_EQ(host.read("t1").title, "elsewhere");
    EXPECT_NE(log_text.str().find("Editor draft kept as a new history item after its save "
                                  "failed: t1"),
              std::string::npos)
        << log_text.str();
    // The toast says where the text went.
    bool toast = false;
    // Takes the waiting events out of the host and looks through them for the message, so the test
    // does not depend on which other events the saves caused or on their order.
    for (const HostEvent& event : drain_host_events(*host.core.state->lock())) {
        toast = toast || (event.name == "toast" &&
                          event.payload.value("message", "") == draft_kept_as_new_item_text());
    }
    EXPECT_TRUE(toast);

    // The user leaves a window whose save failed: the reply carries the new item.
    draft.body_text = "left";
    auto reply = uikit::make_ui_reply<SaveOutcome>(app);
    // Here a reply is given, since the window still exists and shows the result; there is no
    // session to hand back.
    ASSERT_TRUE(
        send(EditorWriteCommand::KeepAsNew{key, record, std::move(reply.sender), draft, nullptr}));
    const std::optional<SaveOutcome> left = await_ui_reply(app, std::move(reply.receiver));
    ASSERT_TRUE(left && left->has_value());
    EXPECT_EQ((**left).value("bodyText", ""), "left");
    // One item from the final save and one from leaving the window.
    EXPECT_EQ(added().size(), 2u);
}

TEST_F(WriterFixture, ShutdownWithAFailedSaveKeepsTheWorkerAnswering) {
    start();
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    ASSERT_NO_FATAL_FAILURE(save_over_a_change_elsewhere(key, record));

    // The send succeeds, but the failed save keeps the worker from ending; otherwise the draft
    // would vanish before the user had decided about it.
    ASSERT_TRUE(send(EditorWriteCommand::Shutdown{}));
    EXPECT_EQ(query(), conflict_shown());
    EXPECT_FALSE(started->handle.finished->load());
    // The entry stays in the registry as long as the worker runs, and it is enough to send a query
    // without the window's own handle.
    ASSERT_EQ(registry->entries().size(), 1u);
    // The gate reaches it through the registry once the window is gone.
    EXPECT_EQ(await_ui_reply(app, query_editor_writer(app, registry->entries()[0])),
              std::optional<WriterQueryAnswer>(conflict_shown()));
}

// The registry's owner goes while a final save is still running: its end waits for the save.
TEST_F(WriterFixture, TheRegistrysEndWaitsForTheQueuedFinalSave) {
    auto hold = std::make_shared<std::promise<void>>();
    // A shared_future can be copied into the write function and waited on by each copy.
    std::shared_future<void> held = hold->get_future().share();
    start([held](const EditorItemHost& core, const Json& request) {
        // Holds the save open until the promise is set, so the registry can start to end while the
        // save still waits.
        held.wait();
        return host_clip_item_write()(core, request);
    });
    const EditorItemKey key{false, "t1"};
    EditorDraft draft = editor_draft_from_record(detail(key), false);
    draft.body_text = "final";
    ASSERT_TRUE(send(EditorWriteCommand::Save{key, detail(key), std::nullopt, draft, nullptr}));
    ASSERT_TRUE(send(EditorWriteCommand::Shutdown{}));

    // The reset waits for the worker, and the worker waits for the promise. Resetting on this
    // thread before setting the promise would block for good, so the reset gets a thread of its
    // own.
    std::thread owner_goes([this] { registry.reset(); });
    hold->set_value();
    owner_goes.join();
    EXPECT_TRUE(started->handle.finished->load());
    // The text is stored when the owner is gone, so closing the program does not cut off the last
    // save.
    EXPECT_EQ(host.read("t1").body_text, "final");
}

// A failed save holds a worker open past its window; the registry's end (the program ends)
// still ends it, and keeps the failed draft of a history item as a new item first.
TEST_F(WriterFixture, TheRegistrysEndEndsAWorkerAFailedSaveHeldOpen) {
    start();
    const EditorItemKey key{false, "t1"};
    // The record is read as an argument, before the helper changes the item, so it is outdated
    // when the save runs.
    ASSERT_NO_FATAL_FAILURE(save_over_a_change_elsewhere(key, detail(key)));
    ASSERT_TRUE(send(EditorWriteCommand::Shutdown{}));
    ASSERT_EQ(query(), conflict_shown());

    // Nothing holds a write back in this test, so the reset can run on this thread and returns
    // when the worker has ended.
    registry.reset();
    EXPECT_TRUE(started->handle.finished->load());
    // The ended worker no longer receives, so the channel refuses the command.
    EXPECT_FALSE(send(EditorWriteCommand::Shutdown{}));
    ASSERT_EQ(host.history().size(), 2u);
    EXPECT_EQ(host.read("t1").title, "elsewhere");
    EXPECT_EQ(host.read("t1").body_text, "old body");
    // Finds the new item by its id and does not rely on the order of the history.
    const ClipRecord kept = host.history()[0].id == "t1" ? host.history()[1] : host.history()[0];
    EXPECT_EQ(kept.body_text, "mine");
    // The draft was made before the title changed elsewhere, so the kept item has the old title
    // beside the body "mine".
    EXPECT_EQ(kept.title, "old title");
}

TEST_F(WriterFixture, ShutdownAnswersQueuedQueriesAndDropsEverythingElse) {
    // The first save holds the worker until the rest is queued behind it.
    auto hold = std::make_shared<std::promise<void>>();
    std::shared_future<void> held = hold->get_future().share();
    start([held](const EditorItemHost& core, const Json& request) {
        // Only the first save, with the title "hold", waits here; another save would pass through
        // and be counted.
        if (request.value("title", "") == "hold") {
            held.wait();
        }
        return host_clip_item_write()(core, request);
    });
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    EditorDraft holding = editor_draft_from_record(record, false);
    holding.title = "hold";
    EditorDraft dropped = holding;
    dropped.body_text = "never";

    auto first = save(key, record, holding);
    // These replies are made by hand because the helpers would wait for an answer while the worker
    // is still blocked.
    auto query_reply = uikit::make_ui_reply<WriterQueryAnswer>(app);
    auto save_reply = uikit::make_ui_reply<SaveOutcome>(app);
    // Queued ahead of the query and the second save, so both are found in the channel after the
    // shutdown has been taken.
    ASSERT_TRUE(send(EditorWriteCommand::Shutdown{}));
    ASSERT_TRUE(send(EditorWriteCommand::Query{std::move(query_reply.sender)}));
    ASSERT_TRUE(send(
        EditorWriteCommand::Save{key, record, std::move(save_reply.sender), dropped, nullptr}));
    // Set only when the whole queue is in place; earlier, the worker could end before the later
    // commands were sent.
    hold->set_value();

    ASSERT_TRUE(await_ui_reply(app, std::move(first)).value().has_value());
    // A queued query still gets a real answer, so the quit gate is not left with a closed reply.
    EXPECT_EQ(await_ui_reply(app, std::move(query_reply.receiver)), kAnsweredNone);
    // The save behind them closes unanswered and never reached the host.
    EXPECT_FALSE(await_ui_reply(app, std::move(save_reply.receiver)).has_value());
    EXPECT_TRUE(started->handle.finished->load());
    // A worker that ends normally takes itself out of the registry.
    EXPECT_TRUE(registry->entries().empty());
    EXPECT_EQ(patch_calls, 1);
    EXPECT_EQ(host.read("t1").body_text, "old body");

    // Finished: answered at once, without the worker.
    EXPECT_EQ(query(), std::nullopt);
}

TEST_F(WriterFixture, ExceptionOfTheHostCallBecomesTheWorkersFailure) {
    start([](const EditorItemHost&, const Json&) -> Expected<Json, std::string> {
        // Stands for a write that throws where it should return an error; uncaught on a thread,
        // the exception would end the process.
        throw std::runtime_error("store exploded");
    });
    const EditorItemKey key{false, "t1"};
    const Json record = detail(key);
    EditorDraft draft = editor_draft_from_record(record, false);
    draft.title = "x";
    const std::optional<SaveOutcome> outcome = await_ui_reply(app, save(key, record, draft));
    ASSERT_TRUE(outcome && !outcome->has_value());
    // The reply has the fixed text and not the message of the exception.
    EXPECT_EQ(outcome->error(), kEditorWriterPanicText);
    // Still running, with the failure recorded.
    EXPECT_EQ(query(), std::string(kEditorWriterPanicText));
}

TEST_F(WriterFixture, ThreadCarriesItsNameCutToFifteenBytes) {
    start();
    // Answered by the worker, so its thread is running now.
    EXPECT_EQ(query(), std::nullopt);
    std::multiset<std::string> names;
    // Linux lists the threads of the process here, each with its name in the file comm.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    // The kernel keeps at most 15 bytes of a thread's name, and this one is exactly 15 long. At
    // least one is asked for, as the test does not claim to own the only such thread.
    EXPECT_GE(names.count("clip-editor-wri"), 1u);
}

TEST(EditorWriterQuery, FinishedWorkerIsAnsweredWithoutAQuery) {
    uikit::App app;
    // A bare channel without a worker, so the test itself can see whether a query was put into it.
    auto [sender, receiver] = make_channel<EditorWriteCommand>();
    EditorWriterHandle handle{sender, std::make_shared<std::atomic<bool>>(true), 1};
    EXPECT_EQ(await_ui_reply(app, query_editor_writer(app, handle)), kAnsweredNone);
    // The flag decides before anything is sent, so the channel stays empty.
    EXPECT_FALSE(receiver.try_receive().has_value());

    // Not finished: the query is queued for the worker.
    handle.finished->store(false);
    auto pending = query_editor_writer(app, handle);
    // With the flag cleared, the query must now be waiting in the channel.
    EXPECT_TRUE(receiver.try_receive().has_value());
}

TEST(EditorWriterQuery, RefusedQueryOfAnUnfinishedWorkerIsUnavailable) {
    uikit::App app;
    std::optional<EditorWriterHandle> handle;
    {
        auto [sender, receiver] = make_channel<EditorWriteCommand>();
        // Stored outside the block so that the sending end outlives the receiver.
        handle.emplace(EditorWriterHandle{sender, std::make_shared<std::atomic<bool>>(false), 1});
    }  // the receiver is gone: the worker ended
    // A worker that is gone without having marked itself finished may have left something unsaved,
    // so the answer is a blocking text and not "nothing blocks".
    EXPECT_EQ(await_ui_reply(app, query_editor_writer(app, *handle)),
              std::optional<WriterQueryAnswer>(std::string(kEditorWriterUnavailableText)));
    // The same closed channel, now marked finished: the flag is looked at first and the exit is
    // free.
    handle->finished->store(true);
    EXPECT_EQ(await_ui_reply(app, query_editor_writer(app, *handle)), kAnsweredNone);
}

TEST(EditorWriterRegistryIds, AreNeverZeroAndNeverRepeat) {
    EditorWriterRegistry registry;
    const std::uint64_t a = registry.next_worker_id();
    const std::uint64_t b = registry.next_worker_id();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    auto [sender, receiver] = make_channel<EditorWriteCommand>();
    registry.add({sender, std::make_shared<std::atomic<bool>>(false), a});
    registry.add({sender, std::make_shared<std::atomic<bool>>(false), b});
    // The first id is registered a second time on purpose: removal has to take out both of its
    // entries and leave the other worker's alone.
    registry.add({sender, std::make_shared<std::atomic<bool>>(false), a});
    registry.remove_worker(a);
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_EQ(registry.entries()[0].worker_id, b);
}

}  // namespace
}  // namespace qm

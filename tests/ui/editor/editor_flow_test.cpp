// The save, close, switch and exit flow of a real editor window on the offscreen platform: the
// window is built as the opener builds it, over a host whose store the tests read back, and the
// user's typing, keys, buttons and the quit gate's questions go through the window's own paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/config/window_state_files.h"
#include "core/favorites/service/favorite_item_update.h"
#include "core/history/service/history_worker.h"
#include "core/history/service/item_patch.h"
#include "core/host/host_favorites_context.h"
#include "core/host/process_mode.h"
#include "core/model/tables/favor_table.h"
#include "core/util/operation_error.h"
#include "core/util/operation_error_text.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "tests/uikit/ui_reply_await.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_content.h"
#include "ui/editor/editor_events.h"
#include "ui/editor/editor_flow.h"
#include "ui/editor/editor_load_apply.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_save_request.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/model/editor_transitions.h"
#include "ui/editor/model/editor_write_worker.h"
#include "ui/html_document/html_plain_text.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm {
namespace {

using test::await_ui_reply;
using test::ClipItemTestHost;
using test::test_clip;
using uikit::App;
using uikit::Context;
using uikit::Window;

// The text as the host words it, with its code in front of the colon. The tests pass it through
// editor_failure_text to get what the window shows, so the wording here has to match the host's.
constexpr std::string_view kFlowConflictText =
    "WRITE_CONFLICT:The item was changed in another window; nothing was saved. Reload and try "
    "again.";

// Typing changes the draft and raises edit_version; a save hands the draft to a writer worker, and
// its reply comes back through the foreground queue. Nothing is stored when a call such as save()
// returns: a test has to wait for the reply or ask the writer before it reads the store.
class EditorFlowTest : public ::testing::Test {
protected:
    EditorFlowTest() {
        ClipRecord first = test_clip("a", ClipKind::TextClipItem);
        first.title = "old title";
        first.body_text = "old body";
        host.insert(first);
        ClipRecord second = test_clip("b", ClipKind::TextClipItem);
        second.title = "second";
        second.body_text = "second body";
        host.insert(second);
        for (const char* id : {"f1", "f2"}) {
            FavorRecord favorite = test::favorite(id, std::nullopt, false);
            // The lock is a temporary that lasts for this one statement, so it is released before
            // the window or a writer needs the store.
            auto inserted = insert_favor_item_row(*host.store->lock(), favorite, -1);
            // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used
            // in a constructor.
            EXPECT_TRUE(inserted.has_value());
        }
        // The fixture keeps its own copy, and with it the writer registry. TearDown can still
        // reach the writers after their window has gone.
        environment = EditorEnvironment{
            .host = core_editor_host(host.core),
            .window_states = std::make_shared<WindowStateStore>(),
            .writers = std::make_shared<EditorWriterRegistry>(),
            .editing_counter = make_editing_counter(),
            .quitting = std::make_shared<std::atomic<bool>>(false),
        };
    }

    // A window left open is destroyed (its release hands the writer a final save) and every
    // writer has handled what it was given before the host goes away.
    void TearDown() override {
        // Many tests end with the window already closed, so it is removed only if it is still
        // open.
        if (!closed())
            (void)window_.any().update(app, [](Window& w, App&) { w.remove_window(); });
        // Order matters: the queue has to run first so that what the destroyed window released is
        // on its way, and only then does asking the writers wait for it.
        EXPECT_TRUE(app.foreground().run_until_idle());
        for (const EditorWriterHandle& entry : environment.writers->entries())
            (void)writer_answer(entry);
    }

    // Opens an editor window on `key` as the opener does and waits for the item to load.
    void open(EditorItemKey key) {
        // An ASSERT that fails in here returns from open and not from the test, so the lines after
        // the call still run.
        auto opened =
            app.open_window<EditorWindow>(editor_window_options(), [&](Window& window, App& owner) {
                return owner.make<EditorWindow>([&](Context<EditorWindow>& cx) {
                    return new_editor_window(environment, tokens, false, key, window, cx);
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // The load finishes on the foreground queue. A failed load also clears the loading flag,
        // which is why the next check looks for the item itself and prints the notice if there is
        // none.
        ASSERT_TRUE(app.foreground().run_until([&] { return !editor().loading; }));
        ASSERT_TRUE(editor().item_detail.has_value()) << editor().notice.value_or("");
        draw();
    }

    // A reference into the live window, good only while the window is open. Tests that need a
    // session id or writer after the close copy it beforehand.
    const EditorWindow& editor() { return window_.root_view(app)->read(app); }

    // Runs fn with the window, the editor and its context in one update and passes on what fn
    // returns. The window must still be open.
    template <class F>
    auto with_editor(F&& fn) {
        auto result = window_.update(app, [&](EditorWindow& e, Window& w,
                                              Context<EditorWindow>& cx) { return fn(e, w, cx); });
        EXPECT_TRUE(result.has_value());
        // A callable that returns nothing has no result to hand back, so the return statement
        // exists only for the other kind.
        if constexpr (!std::is_void_v<decltype(fn(std::declval<EditorWindow&>(),
                                                  std::declval<Window&>(),
                                                  std::declval<Context<EditorWindow>&>()))>)
            return *result;
    }

    void draw() {
        (void)window_.any().update(app, [&](Window& w, App& a) { w.draw(a); });
    }

    // Types `text` at the caret of one of the window's canvases, as the user would.
    void type_into(uikit::Entity<EditorCanvas> EditorWindow::*input, std::string_view text) {
        // The canvas is chosen by a pointer to member, so title and body share one path. Without a
        // range the text goes in at the canvas's caret.
        with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>&) {
            (e.*input).update(app, [&](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
                replace_canvas_range(canvas, std::nullopt, text, w, ccx);
            });
        });
        // The canvas's Changed reaches the window after the update.
        ASSERT_TRUE(app.foreground().run_until_idle());
    }
    // The title's caret is at its end after a load: " more" turns "old title" into "old title
    // more".
    void type_title(std::string_view text) { type_into(&EditorWindow::title_input, text); }
    // The body's caret starts at the beginning after a load: typing goes to its end.
    void type_body(std::string_view text) {
        // Start and end are the same offset, which makes a caret and not a selection, so the
        // typing replaces nothing.
        with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
            e.content_canvas.update(app, [&](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
                const std::size_t end = canvas_text(canvas, app).size();
                set_canvas_selection(canvas, end, end, false, ccx);
            });
        });
        type_into(&EditorWindow::content_canvas, text);
    }

    // Inserts the HTML item "h" (with a title when one is given) and opens the window on it.
    void open_html_item(std::string html_data, std::string body_text,
                        std::optional<std::string> title = std::nullopt) {
        ClipRecord html = test_clip("h", ClipKind::HtmlClipItem);
        // Without a title the record keeps whatever test_clip gave it.
        if (title)
            html.title = std::move(title);
        html.html_data = std::move(html_data);
        html.body_text = std::move(body_text);
        host.insert(html);
        open(EditorItemKey{false, "h"});
    }
    // Types `text` on the rich editor's document canvas, as the user would: over `selection`
    // when one is given, at the caret otherwise.
    void edit_rich_canvas(std::optional<widgets::ByteRange> selection, std::string_view text) {
        // Unlike type_into, this does not run the foreground queue. The draft follows the canvas
        // only after the queue has run, so callers run it before they read the draft.
        with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
            const uikit::Entity<widgets::NativeCanvas> canvas =
                e.rich_editor.read(app).document_canvas;
            canvas.update(app, [&](widgets::NativeCanvas& c, Context<widgets::NativeCanvas>& ccx) {
                if (selection)
                    widgets::set_canvas_selection(c, selection->start, selection->end, false, ccx);
                widgets::replace_canvas_text_in_range(c, std::nullopt, text, ccx);
            });
        });
    }

    // Dispatches a key-down to the window as the platform would.
    bool key(std::string_view keystroke, bool held = false) {
        // held marks the event as a repeat of a key kept down. The result says whether the window
        // took the key; a save or close that it started is still under way on return.
        auto parsed = uikit::parse_keystroke(keystroke);
        EXPECT_TRUE(parsed.has_value()) << keystroke;
        bool handled = false;
        (void)window_.any().update(app, [&](Window& w, App& a) {
            handled = w.dispatch_input(uikit::InputEvent{uikit::KeyDownEvent{*parsed, held}}, a);
        });
        return handled;
    }

    // Starts an input-method composition in the focused input.
    void mark(std::string_view composing) {
        (void)window_.any().update(app, [&](Window& w, App& a) {
            // The text goes to whichever input has the focus. After open that is the title, as the
            // exit test shows when its composed text ends up there.
            auto handler = w.focused_input_handler();
            ASSERT_TRUE(handler != nullptr);
            handler->replace_and_mark_text_in_range(std::nullopt, composing, std::nullopt, w, a);
        });
        ASSERT_TRUE(app.foreground().run_until_idle());
    }
    // Replaces the marked text and ends the composition. An empty string ends it without leaving
    // anything behind: "x" marked and "" committed gives back the title as it was.
    void commit(std::string_view committed) {
        (void)window_.any().update(app, [&](Window& w, App& a) {
            auto handler = w.focused_input_handler();
            ASSERT_TRUE(handler != nullptr);
            handler->replace_text_in_range(std::nullopt, committed, w, a);
        });
        ASSERT_TRUE(app.foreground().run_until_idle());
    }

    // Starts the close and returns. With changes in the draft the window stays open until the save
    // has been answered.
    void request_close() {
        with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            request_editor_close(e, w, cx);
        });
    }
    void save() {
        with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            start_editor_save(e, w, cx);
        });
    }
    bool closed() { return !window_.is_open(app); }
    // Asks closed() first, since a closed window has no editor left to read.
    bool saving() { return !closed() && editor().saving; }
    // Also ends when the window has closed, so a test that expects it to stay open has to check
    // closed() afterwards.
    void wait_for_save() {
        ASSERT_TRUE(app.foreground().run_until([&] { return !saving(); }));
    }
    void wait_for_close() {
        ASSERT_TRUE(app.foreground().run_until([&] { return closed(); }));
    }

    // Every column of the item's row.
    std::string stored_row(std::string_view id) { return host.raw_row(id); }

    // Whether the host still knows the session (a delete of a known one succeeds).
    bool session_registered(const std::string& session_id) {
        // The question is not free of effects: a session that is found is deleted by it. Ask once,
        // at the point where the session should be gone.
        return delete_web_session(host.core, session_id).has_value();
    }

    // Waits until the writer has handled everything queued so far (its answer to the quit
    // gate's question comes after them).
    std::optional<std::string> writer_answer(const EditorWriterHandle& entry) {
        // Two layers of optional: the outer one says whether a reply came at all, the inner one
        // holds the text of a failure the writer still keeps. A missing reply fails the test and
        // then reads as no failure.
        std::optional<WriterQueryAnswer> answer =
            await_ui_reply(app, query_editor_writer(app, entry));
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(std::nullopt);
    }

    test::ScopedProcessLanguage language{UiLanguageCode::English};
    // Members are destroyed in reverse order, so the window handle and the environment go first
    // and the host goes before the app. TearDown has let the writers finish by then.
    App app;
    ClipItemTestHost host;
    DesignTokens tokens = widgets_test::document_tokens();
    EditorEnvironment environment;
    uikit::WindowHandle<EditorWindow> window_;
};

// The flag tells a favorite from a history item. The ids are those of the rows the constructor
// inserts.
const EditorItemKey kItemA{false, "a"};
const EditorItemKey kItemB{false, "b"};
const EditorItemKey kFavorite1{true, "f1"};
const EditorItemKey kFavorite2{true, "f2"};

TEST_F(EditorFlowTest, CloseWithNothingChangedWritesNothingAndGivesTheSessionBack) {
    open(kItemA);
    // The whole row is compared, so a save that wrote back equal text but touched another column
    // would be noticed.
    const std::string row = stored_row("a");
    const std::string session = editor().session->session_id;
    // Loading an item fills the title and the body, but does not count as an edit.
    EXPECT_EQ(editor().edit_version, 0u);
    EXPECT_TRUE(key("escape"));
    wait_for_close();
    EXPECT_EQ(stored_row("a"), row);
    EXPECT_FALSE(session_registered(session));
}

TEST_F(EditorFlowTest, TypedTitleAndBodyAreSavedOnClose) {
    open(kItemA);
    type_title(" more");
    type_body(" and more");
    EXPECT_EQ(editor().draft.title, "old title more");
    // Title and body share one counter: one step for the title and one for the body make 2.
    EXPECT_EQ(editor().edit_version, 2u);
    request_close();
    wait_for_close();
    const ClipRecord stored = host.read("a");
    EXPECT_EQ(stored.title, "old title more");
    EXPECT_EQ(stored.body_text, "old body and more");
}

TEST_F(EditorFlowTest, EditClearsTheNoticeAndCtrlSTwiceQueuesOneSave) {
    open(kItemA);
    // Set by hand so that the next edit has a notice to clear.
    with_editor([](EditorWindow& e, Window&, Context<EditorWindow>&) { e.notice = "old"; });
    type_title("!");
    EXPECT_FALSE(editor().notice.has_value());
    EXPECT_TRUE(key("ctrl-s"));
    EXPECT_TRUE(editor().saving);
    // The second finds the saving flag set: still one save in flight, no second reply.
    EXPECT_TRUE(key("ctrl-s"));
    wait_for_save();
    EXPECT_EQ(host.read("a").title, "old title!");
    EXPECT_FALSE(editor().saving);
    EXPECT_FALSE(closed());
}

// The close remembers the version at which it was asked, here 1. Typing "2" raises the version to
// 2, so the reply finds that the user went on working and drops the close. The store has what the
// save was given, "old title1", and the draft is one character ahead.
TEST_F(EditorFlowTest, TypingAfterCloseLetsTheCloseLapse) {
    open(kItemA);
    type_title("1");
    request_close();
    EXPECT_TRUE(editor().saving);
    type_title("2");
    wait_for_save();
    EXPECT_FALSE(closed());
    EXPECT_TRUE(std::holds_alternative<PostSaveNone>(editor().post_save));
    EXPECT_EQ(host.read("a").title, "old title1");
    EXPECT_EQ(editor().draft.title, "old title12");
}

// The running save holds version 1 and the close is asked at version 2. The first reply does not
// cover the "2", so a second save follows, and after it nothing is newer than the close.
TEST_F(EditorFlowTest, CloseAskedDuringASaveWithNothingTypedSinceCommitsAfterOneMoreSave) {
    open(kItemA);
    type_title("1");
    save();
    type_title("2");  // after the save started, before the close
    request_close();  // nothing typed after this
    wait_for_close();
    EXPECT_EQ(host.read("a").title, "old title12");
}

TEST_F(EditorFlowTest, CloseAskedDuringASaveThatHoldsEverythingCommitsOnItsReply) {
    open(kItemA);
    type_title("1");
    save();
    request_close();
    // The running save has everything, so the close just waits in post_save and needs no save of
    // its own.
    EXPECT_TRUE(std::holds_alternative<PostSaveClose>(editor().post_save));
    wait_for_close();
    EXPECT_EQ(host.read("a").title, "old title1");
}

// A conflict keeps the draft and shows the host's text without its code, with what leaving
// does now; leaving then, however it happens, stores the typed text as a new history item, and
// the changed item keeps what the other window wrote.
TEST_F(EditorFlowTest, AConflictingDraftIsKeptAsANewItemWhenTheEditorIsLeft) {
    const std::string conflict = editor_failure_text(kFlowConflictText);
    // The expected notice is put together from the same two functions the program offers for it,
    // so a change of their wording does not break the test.
    const std::string notice = conflict + "\n" + leave_keeps_draft_text();
    // One way of leaving the window per entry. The steps that follow are the same for all, which
    // is what the test claims: the way out makes no difference to what is kept.
    struct Case {
        const char* name;
        // Leaves the window after the conflict was shown (false: without a save before).
        std::function<void()> leave;
        // False sends the draft straight to the final save of a destroyed window, so the writer
        // meets the conflict there for the first time.
        bool saved_first = true;
    };
    const std::vector<Case> cases = {
        {"Close again",
         [this] {
             request_close();
             wait_for_close();
         }},
        {"Escape",
         [this] {
             EXPECT_TRUE(key("escape"));
             wait_for_close();
         }},
        {"quit again",
         [this] {
             const std::optional<ExitAnswer> answer =
                 await_ui_reply(app, request_editor_exit(window_.any(), app));
             ASSERT_TRUE(answer.has_value());
             EXPECT_EQ(*answer, std::nullopt);
             EXPECT_TRUE(closed());
         }},
        {"the window destroyed (the program ends)",
         [this] { (void)window_.any().update(app, [](Window& w, App&) { w.remove_window(); }); }},
        {"the window destroyed before any save",
         [this] { (void)window_.any().update(app, [](Window& w, App&) { w.remove_window(); }); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is part of the id, because the rows of earlier cases remain in the
        // store.
        ClipRecord item = test_clip(std::string("c-") + c.name, ClipKind::TextClipItem);
        item.title = "item title";
        item.body_text = "old body";
        host.insert(item);
        open(EditorItemKey{false, item.id});
        // Session and writer are copied now, since the window they belong to is gone when they are
        // checked.
        const std::string session = editor().session->session_id;
        const EditorWriterHandle writer = *editor().writer;
        // Another window changes the item meanwhile.
        auto patched =
            patch_clip_item(host.core, Json{{"id", item.id}, {"title", "changed elsewhere"}});
        ASSERT_TRUE(patched.has_value());
        type_body(" typed");
        if (c.saved_first) {
            request_close();
            wait_for_save();
            ASSERT_FALSE(closed());
            EXPECT_EQ(editor().notice, notice);
            EXPECT_TRUE(editor().save_failed);
            EXPECT_EQ(editor().draft.body_text, "old body typed");
            // The writer keeps the failure after the window has shown it, so a quit that asks the
            // writer hears of it too.
            EXPECT_EQ(writer_answer(writer), conflict);
        }
        // Taken after the failed save and before leaving, so the item found below was added by the
        // leaving itself.
        const std::vector<std::string> before = host.history_ids();
        c.leave();
        ASSERT_TRUE(app.foreground().run_until_idle());
        // No failure is left to report: the draft has found a place as a new item.
        EXPECT_EQ(writer_answer(writer), std::nullopt);
        EXPECT_FALSE(session_registered(session));
        EXPECT_EQ(host.read(item.id).title, "changed elsewhere");
        EXPECT_EQ(host.read(item.id).body_text, "old body");
        std::vector<ClipRecord> added;
        for (const ClipRecord& record : host.history()) {
            if (std::ranges::find(before, record.id) == before.end())
                added.push_back(record);
        }
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].body_text, "old body typed");
        // The copy carries the title from the draft, not "changed elsewhere", so it is the user's
        // version as a whole.
        EXPECT_EQ(added[0].title, "item title");
        EXPECT_EQ(added[0].kind, ClipKind::TextClipItem);
        EXPECT_FALSE(added[0].is_top);
    }
}

// A favorite has no history item to keep its draft in: a conflict leaves its window open with
// the host's text (without its code), and Close fails the same way again.
TEST_F(EditorFlowTest, AConflictOnAFavoriteKeepsTheWindowOpen) {
    open(kFavorite1);
    auto renamed =
        update_favor_item(favorites_context(host.core), Json{{"id", "f1"}, {"title", "elsewhere"}});
    ASSERT_TRUE(renamed.has_value());
    type_title(" typed");
    // The second round shows that a failed close leaves nothing behind that would let the next one
    // through: the notice is there again and keep_on_leave is still false.
    for (int attempt = 0; attempt < 2; ++attempt) {
        request_close();
        wait_for_save();
        ASSERT_FALSE(closed());
        ASSERT_TRUE(editor().notice.has_value());
        EXPECT_FALSE(editor().notice->starts_with("WRITE_CONFLICT:")) << *editor().notice;
        EXPECT_FALSE(editor().keep_on_leave);
    }
}

TEST_F(EditorFlowTest, ExitRequestSavesAndClosesThenAnswersNone) {
    open(kItemA);
    type_title(" for the exit");
    const ExitAnswer answer = await_ui_reply(app, request_editor_exit(window_.any(), app)).value();
    // No value means there is no objection to quitting. The answer comes after the window has
    // closed, so the next line needs no wait.
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_TRUE(closed());
    EXPECT_EQ(host.read("a").title, "old title for the exit");
}

// The save in flight holds "1" when "2" is typed. A plain close would lapse here, but an exit
// saves again and answers once "old title12" is stored.
TEST_F(EditorFlowTest, ExitRequestKeepsSavingUntilTheDraftIsStored) {
    open(kItemA);
    type_title("1");
    uikit::UiReplyReceiver<ExitAnswer> receiver = request_editor_exit(window_.any(), app);
    EXPECT_TRUE(editor().saving);
    type_title("2");  // would let a plain close lapse
    const std::optional<ExitAnswer> answer = await_ui_reply(app, std::move(receiver));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(closed());
    EXPECT_EQ(host.read("a").title, "old title12");
}

TEST_F(EditorFlowTest, ExitRequestWhileComposingIsRefusedUntilTheCompositionEnds) {
    open(kItemA);
    mark("ni");
    // The refusal reaches both sides: the caller gets it as the answer and the user sees it as the
    // notice.
    const ExitAnswer refused = await_ui_reply(app, request_editor_exit(window_.any(), app)).value();
    EXPECT_EQ(refused, "Finish composing text before exiting.");
    EXPECT_EQ(editor().notice, "Finish composing text before exiting.");
    EXPECT_FALSE(editor().saving);
    // Escape and Ctrl+S do nothing meanwhile.
    request_close();
    save();
    EXPECT_FALSE(editor().saving);
    EXPECT_TRUE(std::holds_alternative<PostSaveNone>(editor().post_save));

    // The committed text joins the title and ends the composition, after which the same request
    // goes through.
    commit("你");
    const ExitAnswer answer = await_ui_reply(app, request_editor_exit(window_.any(), app)).value();
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(host.read("a").title, "old title你");
}

TEST_F(EditorFlowTest, ExitRequestOfAGoneWindowNamesTheReason) {
    open(kItemA);
    (void)window_.any().update(app, [](Window& w, App&) { w.remove_window(); });
    ASSERT_TRUE(closed());
    // There is no editor left to ask, so the request itself has to produce the answer; a quit
    // would otherwise wait for a reply that never comes.
    const ExitAnswer answer = await_ui_reply(app, request_editor_exit(window_.any(), app)).value();
    EXPECT_EQ(answer, "Editor window is unavailable: window not found");
}

TEST_F(EditorFlowTest, ClosingWindowAnswersTheExitAtOnce) {
    open(kItemA);
    // The flag alone is set, with no close behind it. The answer can then come only from the check
    // of that flag, and TearDown removes the window.
    with_editor([](EditorWindow& e, Window&, Context<EditorWindow>&) { e.closing = true; });
    const ExitAnswer answer = await_ui_reply(app, request_editor_exit(window_.any(), app)).value();
    EXPECT_EQ(answer, std::nullopt);
}

// The exit starts the save and the switch arrives while it runs. The typed title must still reach
// the store before "b" takes the window, and the waiting exit is cancelled because it was asked
// for the item being left.
TEST_F(EditorFlowTest, HistorySwitchSavesTheDraftFirstAndCancelsAWaitingExit) {
    open(kItemA);
    type_title(" edited");
    // A waiting exit that the save has not answered yet.
    uikit::UiReplyReceiver<ExitAnswer> exit_reply = request_editor_exit(window_.any(), app);
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        switch_editor_item(e, kItemB, w, cx);
    });
    const std::optional<ExitAnswer> answer = await_ui_reply(app, std::move(exit_reply));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "Exit cancelled: the edited item changed.");
    // Waits for the key and for the end of the load together, since the key alone may change
    // before the new item's fields are in place.
    ASSERT_TRUE(app.foreground().run_until(
        [&] { return !closed() && editor().item_key == kItemB && !editor().loading; }));
    EXPECT_EQ(host.read("a").title, "old title edited");
    EXPECT_EQ(editor().draft.title, "second");
    // The counter starts again with the new item, so the edits of "a" do not make "b" look
    // changed.
    EXPECT_EQ(editor().edit_version, 0u);
    EXPECT_EQ(canvas_text(app, editor().title_input), "second");
}

// A switch to "b" is waiting when the user picks "a" again, the item already shown. The waiting
// switch is cleared and load_generation stays, so no load threw the draft away.
TEST_F(EditorFlowTest, SwitchToTheSameItemStartsNoLoad) {
    open(kItemA);
    const std::uint64_t generation = editor().load_generation;
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        e.post_save = SwitchAfterOwnSave{kItemB};
        switch_editor_item(e, kItemA, w, cx);
    });
    EXPECT_EQ(editor().load_generation, generation);
    EXPECT_TRUE(std::holds_alternative<PostSaveNone>(editor().post_save));
}

// The opposite of the history case: a favorite's unsaved title is not written when another
// favorite is opened. The session it was edited under is still given back.
TEST_F(EditorFlowTest, FavoriteSwitchWhileIdleDropsTheEdits) {
    open(kFavorite1);
    const std::string session = editor().session->session_id;
    type_title(" unsaved");
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        switch_editor_item(e, kFavorite2, w, cx);
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return !editor().loading; }));
    EXPECT_EQ(editor().item_key, kFavorite2);
    // The writer handles the release before answering.
    EXPECT_EQ(writer_answer(*editor().writer), std::nullopt);
    EXPECT_FALSE(session_registered(session));
    auto stored = select_favor_item_by_id(*host.store->lock(), "f1");
    ASSERT_TRUE(stored.has_value());
    // A favorite's title is stored in its name field, so this is where a stray save would show.
    EXPECT_EQ(stored->name, "name of f1");
}

TEST_F(EditorFlowTest, FavoriteCancelClosesWithoutWritingAndCancelsTheExit) {
    open(kFavorite1);
    type_title(" unsaved");
    const std::string session = editor().session->session_id;
    const EditorWriterHandle writer = *editor().writer;
    with_editor([](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
        // A waiting exit of the quit gate.
        uikit::UiReply<ExitAnswer> reply = uikit::make_ui_reply<ExitAnswer>(cx.app());
        e.exit_waiters.push_back(std::move(reply.sender));
        // The answer is received in a task of its own, which runs while wait_for_close pumps the
        // queue. The expectation inside it is checked there.
        cx.app()
            .spawn([receiver =
                        std::move(reply.receiver)](uikit::AsyncApp&) mutable -> uikit::Task<void> {
                const std::optional<ExitAnswer> answer = co_await receiver;
                EXPECT_EQ(answer, ExitAnswer("Exit cancelled by the editor."));
            })
            .detach();
    });
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        editor_cancel_clicked(e, w, cx);
    });
    wait_for_close();
    EXPECT_EQ(writer_answer(writer), std::nullopt);
    EXPECT_FALSE(session_registered(session));
    auto stored = select_favor_item_by_id(*host.store->lock(), "f1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, "name of f1");
}

// Nobody asked for a save: the window is removed outright. Its release hands the draft to the
// writer, and the answer below comes after that work, so the store can be read without a further
// wait.
TEST_F(EditorFlowTest, DestroyedHistoryEditorSavesItsDraftOnTheWriter) {
    open(kItemA);
    type_title(" kept");
    const std::string session = editor().session->session_id;
    const EditorWriterHandle writer = *editor().writer;
    (void)window_.any().update(app, [](Window& w, App&) { w.remove_window(); });
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(writer_answer(writer), std::nullopt);
    EXPECT_EQ(host.read("a").title, "old title kept");
    EXPECT_FALSE(session_registered(session));
}

// The same removal as for a history item with the other outcome: the edits are dropped, and the
// session still goes back.
TEST_F(EditorFlowTest, DestroyedFavoriteEditorDropsItsEdits) {
    open(kFavorite1);
    type_title(" dropped");
    const std::string session = editor().session->session_id;
    const EditorWriterHandle writer = *editor().writer;
    (void)window_.any().update(app, [](Window& w, App&) { w.remove_window(); });
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(writer_answer(writer), std::nullopt);
    EXPECT_FALSE(session_registered(session));
    auto stored = select_favor_item_by_id(*host.store->lock(), "f1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, "name of f1");
}

TEST_F(EditorFlowTest, FailedSaveHoldsThePendingOpenRequestUntilASaveSucceeds) {
    open(kItemA);
    // Changes the stored title behind the editor's back, which makes the first save below fail
    // with a conflict.
    auto patched = patch_clip_item(host.core, Json{{"id", "a"}, {"title", "elsewhere"}});
    ASSERT_TRUE(patched.has_value());
    type_title("!");
    // Composing, so that the request is kept rather than taken at once.
    mark("x");
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        queue_open_request(e, kItemB, w, cx);
    });
    EXPECT_EQ(editor().pending_open, kItemB);
    // Ends the composition without text, so the title stays "old title!" and the request has
    // nothing but the failed save to hold it back.
    commit("");
    // The save fails while the request waits: it is held back.
    with_editor(
        [](EditorWindow& e, Window& w, Context<EditorWindow>& cx) { start_editor_save(e, w, cx); });
    wait_for_save();
    ASSERT_TRUE(editor().save_failed);
    draw();  // every render advances the pending request
    // Opening "b" now would discard a draft that is not stored anywhere, so the request stays
    // queued and "a" stays in the window.
    EXPECT_EQ(editor().pending_open, kItemB);
    EXPECT_EQ(editor().item_key, kItemA);

    // The conflict is resolved by taking the stored title: the next save succeeds.
    with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        // The record as patched becomes the editor's base. It now agrees with the store, so the
        // save passes and "old title!" replaces "elsewhere".
        e.item_detail = patched.value();
        start_editor_save(e, w, cx);
    });
    wait_for_save();
    EXPECT_FALSE(editor().save_failed);
    draw();
    // With save_failed cleared, a render is free to take the request that has been waiting since
    // before the failure.
    ASSERT_TRUE(app.foreground().run_until(
        [&] { return editor().item_key == kItemB && !editor().loading; }));
    EXPECT_EQ(host.read("a").title, "old title!");
}

// The composition parks the request, and the close then throws it away. While the close waits for
// its save, a new request is not queued either, so the window cannot turn to another item on its
// way out.
TEST_F(EditorFlowTest, CloseDropsThePendingOpenRequest) {
    open(kItemA);
    mark("x");
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        queue_open_request(e, kItemB, w, cx);
    });
    EXPECT_EQ(editor().pending_open, kItemB);
    commit("");
    request_close();
    EXPECT_FALSE(editor().pending_open.has_value());
    // A close pending freezes new requests.
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        queue_open_request(e, kItemB, w, cx);
    });
    EXPECT_FALSE(editor().pending_open.has_value());
    wait_for_close();
}

// For a favorite link the title and the link title are one thing to the user, so one edit has to
// write both draft fields.
TEST_F(EditorFlowTest, TitleOfAFavoriteLinkAlsoWritesItsLinkTitle) {
    FavorRecord link = test::favorite("link", std::nullopt, false);
    link.kind = ClipKind::LinkClipItem;
    link.body_text = "https://example.test";
    link.name = "site";
    ASSERT_TRUE(insert_favor_item_row(*host.store->lock(), link, -1).has_value());
    open(EditorItemKey{true, "link"});
    type_title("s");
    EXPECT_EQ(editor().draft.title, "sites");
    EXPECT_EQ(editor().draft.link_title, editor().draft.title);
}

TEST_F(EditorFlowTest, TitleOfAHistoryLinkLeavesTheLinkTitle) {
    ClipRecord link = test_clip("hl", ClipKind::LinkClipItem);
    link.title = "site";
    host.insert(link);
    open(EditorItemKey{false, "hl"});
    // Compared with its value after the load and not with a fixed text, since the point is that
    // typing in the title does not touch it.
    const std::string link_title = editor().draft.link_title;
    type_title("s");
    EXPECT_EQ(editor().draft.title, "sites");
    EXPECT_EQ(editor().draft.link_title, link_title);
}

TEST_F(EditorFlowTest, RichEditorChangeOfATextItemMovesNothing) {
    open(kItemA);
    with_editor([](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
        // The event is made up and handed over directly, as a text item has no HTML to edit. It
        // must change neither the version nor the draft; otherwise a later save would carry HTML
        // into a text item.
        on_rich_editor_event(e, RichEditorEvent{RichEditorEvent::Kind::Changed, "<b>x</b>"},
                             uikit::AnyWindowHandle(), cx);
    });
    EXPECT_EQ(editor().edit_version, 0u);
    EXPECT_EQ(editor().draft.html_data, "");
}

TEST_F(EditorFlowTest, RichEditorErrorAnswersTheExitAndRefusesTheSave) {
    open(kItemA);
    type_title("!");
    // The receiver is moved out of the update, because waiting for it has to happen outside, where
    // the queue can run.
    uikit::UiReplyReceiver<ExitAnswer> exit_reply;
    with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
        uikit::UiReply<ExitAnswer> reply = uikit::make_ui_reply<ExitAnswer>(cx.app());
        e.exit_waiters.push_back(std::move(reply.sender));
        exit_reply = std::move(reply.receiver);
        // A close waiting at the present version: the edit failure has to cancel it, or the window
        // would close on a draft that lacks the failed edit.
        e.post_save = PostSaveClose{e.edit_version};
        on_rich_editor_event(e, RichEditorEvent{RichEditorEvent::Kind::EditFailed, "bad markup"},
                             uikit::AnyWindowHandle(), cx);
    });
    EXPECT_EQ(await_ui_reply(app, std::move(exit_reply)).value(), "bad markup");
    EXPECT_EQ(editor().notice, "bad markup");
    EXPECT_TRUE(std::holds_alternative<PostSaveNone>(editor().post_save));
    // One step for the typed "!" and one for the failure, which counts as an edit although no text
    // came of it.
    EXPECT_EQ(editor().edit_version, 2u);
}

TEST_F(EditorFlowTest, EscapeHeldDownAsksForOneClose) {
    open(kItemA);
    type_title("!");
    EXPECT_TRUE(key("escape"));
    EXPECT_TRUE(editor().saving);
    const std::uint64_t version = std::get<PostSaveClose>(editor().post_save).edit_version;
    // Repeats pass on to the window.
    key("escape", true);
    EXPECT_EQ(std::get<PostSaveClose>(editor().post_save).edit_version, version);
    wait_for_close();
}

TEST_F(EditorFlowTest, SaveWithNothingLoadedClosesAtOnce) {
    open(kItemA);
    uikit::UiReplyReceiver<ExitAnswer> exit_reply;
    with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        // As while the next item loads.
        e.item_detail.reset();
        uikit::UiReply<ExitAnswer> reply = uikit::make_ui_reply<ExitAnswer>(cx.app());
        e.exit_waiters.push_back(std::move(reply.sender));
        exit_reply = std::move(reply.receiver);
        request_editor_close(e, w, cx);
    });
    EXPECT_EQ(await_ui_reply(app, std::move(exit_reply)).value(), std::nullopt);
    wait_for_close();
}

// The platform's question gets a no even though the close is wanted: the draft has to be stored
// first. The window removes itself once the save has been answered.
TEST_F(EditorFlowTest, CloseRequestOfTheWindowIsRefusedAndStartsTheClose) {
    open(kItemA);
    type_title("!");
    bool granted = true;
    (void)window_.any().update(
        app, [&](Window& w, App& a) { granted = editor_window_should_close(w, a); });
    EXPECT_FALSE(granted);
    EXPECT_FALSE(closed());
    wait_for_close();
    EXPECT_EQ(host.read("a").title, "old title!");
}

TEST_F(EditorFlowTest, StaleLoadResultGivesItsSessionBack) {
    open(kItemA);
    const std::uint64_t generation = editor().load_generation;
    Json created = create_web_session(host.core);
    const std::string session = created["sessionId"].get<std::string>();
    // The lease holds the newly created session. Dropping the loaded item is what gives the
    // session back, so a late result must not be kept anywhere.
    LoadedEditItem late{
        .detail = Json{{"id", "a"}, {"kind", "TextClipItem"}},
        .session = std::make_shared<EditSessionLease>(session, core_editor_host(host.core))};
    with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        // The key is right and the generation is one behind, as when the same item was loaded
        // again in the meantime. The result must not replace the title, and its session has to end
        // with it.
        apply_editor_item_load(e, std::move(late), generation - 1, kItemA, w, cx);
    });
    EXPECT_FALSE(session_registered(session));
    EXPECT_EQ(editor().draft.title, "old title");
}

TEST_F(EditorFlowTest, FailedLoadBecomesTheNotice) {
    open(kItemA);
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        switch_editor_item(e, EditorItemKey{false, "missing"}, w, cx);
    });
    // The draft of "a" is saved first (nothing changed), then "missing" loads.
    ASSERT_TRUE(app.foreground().run_until(
        [&] { return editor().item_key.id == "missing" && !editor().loading; }));
    EXPECT_EQ(editor().notice, "Item not found.");
    // The old item does not stay behind the notice. With no item_detail, a later close has nothing
    // to save.
    EXPECT_FALSE(editor().item_detail.has_value());
}

// Enter in the title does what Ctrl+S does: it saves and leaves the window open.
TEST_F(EditorFlowTest, EnterInTheTitleSaves) {
    open(kItemA);
    type_title("!");
    EXPECT_TRUE(key("enter"));
    EXPECT_TRUE(editor().saving);
    wait_for_save();
    EXPECT_EQ(host.read("a").title, "old title!");
    EXPECT_FALSE(closed());
}

TEST_F(EditorFlowTest, EscapeDuringARowDragEndsTheDragOnly) {
    open(kItemA);
    // Calls the key handler directly, so that the result is the editor's own and not that of
    // whatever else handles a key during a drag.
    auto press = [&] {
        return with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            const uikit::KeyDownEvent escape{*uikit::parse_keystroke("escape"), false};
            return handle_editor_window_keys(e, escape, w, cx);
        });
    };
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        // Stands in for a row drag in progress, with the marker at a drop place and the app's
        // active drag tied to this window. The payload and the empty view play no part.
        e.path_drop_marker = PathDropMarker{1, PathDropSide::After};
        cx.app().active_drag() = uikit::AnyDrag(0, w.handle().window_id(), [](Window&, App&) {
            return uikit::AnyElement(uikit::div());
        });
    });
    // The first Escape is used up by the drag: it ends, the marker is reset, and no close or save
    // has started.
    EXPECT_TRUE(press());
    EXPECT_FALSE(app.has_active_drag());
    EXPECT_EQ(editor().path_drop_marker, PathDropMarker{});
    EXPECT_TRUE(std::holds_alternative<PostSaveNone>(editor().post_save));
    EXPECT_FALSE(editor().saving);
    // The second Escape starts the close.
    EXPECT_TRUE(press());
    wait_for_close();
}

TEST_F(EditorFlowTest, HtmlSourceSaveAdoptsTheDerivedPlainText) {
    open_html_item("<p>old</p>", "old", "page");
    EXPECT_EQ(editor().content_tab, ContentTab::Rich);
    // On the source tab the content canvas holds the HTML itself, which is why type_body below
    // types markup.
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        switch_content_tab(e, ContentTab::HtmlSource, w, cx);
    });
    ASSERT_EQ(editor().content_tab, ContentTab::HtmlSource);
    type_body("<p>new words</p>");
    const std::string html_after = "<p>old</p><p>new words</p>";
    EXPECT_EQ(editor().draft.html_data, html_after);
    // The plain text lags behind on purpose of the check: typing changes the HTML alone, and the
    // save's reply brings the text derived from it.
    EXPECT_EQ(editor().draft.body_text, "old");
    save();
    wait_for_save();
    EXPECT_EQ(editor().draft.body_text, html_to_plain_text(html_after));
    // The host stores the edit as clipboard HTML around the fragment: the draft follows it and
    // the source tab shows the fragment, without the clipboard's header.
    const std::string stored_html = editor().item_detail->value("htmlData", "");
    EXPECT_NE(stored_html.find(html_after), std::string::npos);
    EXPECT_EQ(editor().draft.html_data, stored_html);
    EXPECT_EQ(canvas_text(app, editor().content_canvas), html_after);
    // Draft and stored record have to agree after the reply. If the draft kept the bare fragment,
    // the window would look changed straight after a save.
    EXPECT_FALSE(editor_has_unsaved_changes(editor().item_detail, false, editor().draft));
    EXPECT_FALSE(editor().notice.has_value());
}

TEST_F(EditorFlowTest, TypingOnTheRichTabWritesTheHtml) {
    open_html_item("<p>x</p>", "x");
    ASSERT_EQ(editor().content_tab, ContentTab::Rich);
    // Typing "y" after the "x" on the visual canvas.
    edit_rich_canvas(widgets::ByteRange{1, 1}, "y");
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(editor().draft.html_data, "<p>xy</p>");
    // The plain text is still that of the loaded item; it is not derived while typing.
    EXPECT_EQ(editor().draft.body_text, "x");
    EXPECT_EQ(editor().edit_version, 1u);
}

TEST_F(EditorFlowTest, ASaveOnTheRichTabKeepsItsCaretAndUndo) {
    open_html_item("<p>x</p>", "x");
    ASSERT_EQ(editor().content_tab, ContentTab::Rich);
    // The canvas entity is held across the save, so the checks below read the same canvas and
    // would not be answered by a new one.
    const uikit::Entity<widgets::NativeCanvas> canvas =
        editor().rich_editor.read(app).document_canvas;
    edit_rich_canvas(widgets::ByteRange{1, 1}, "y");
    ASSERT_TRUE(app.foreground().run_until_idle());
    ASSERT_EQ(editor().rich_editor.read(app).history.undo.size(), 1u);
    // The reply changes the draft's HTML. Loading that into the rich editor as a new document
    // would lose the caret and the undo step, which is what this test guards.
    save();
    wait_for_save();
    EXPECT_FALSE(editor().notice.has_value()) << *editor().notice;
    // The host stored the fragment as a clipboard document: the draft takes that form, the rich
    // editor keeps its caret after the "y" and its undo step, and the next key types there.
    EXPECT_NE(editor().draft.html_data, "<p>xy</p>");
    EXPECT_FALSE(editor_has_unsaved_changes(editor().item_detail, false, editor().draft));
    EXPECT_EQ(editor().rich_editor.read(app).history.undo.size(), 1u);
    // Start and end are both 2, behind "xy", so there is a caret and no selection.
    EXPECT_EQ(app.read(canvas).edit.selected_range.start, 2u);
    EXPECT_EQ(app.read(canvas).edit.selected_range.end, 2u);
    // Given no selection, the "z" lands wherever the caret really is; "<p>xyz</p>" shows that it
    // had not moved.
    edit_rich_canvas(std::nullopt, "z");
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(editor().draft.html_data, "<p>xyz</p>");
    EXPECT_TRUE(editor_has_unsaved_changes(editor().item_detail, false, editor().draft));
    // Deleting the "z" shows the saved content again: the draft is the stored record's again.
    edit_rich_canvas(widgets::ByteRange{2, 3}, "");
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(app.read(canvas).text(), "xy\n");
    EXPECT_FALSE(editor_has_unsaved_changes(editor().item_detail, false, editor().draft));
}

// A table of 30,000 rows, each a row number and a word, its plain text and the words.
struct BigTable {
    std::string html;
    std::string plain;
};

// Builds the HTML and the text expected from it side by side. The words follow from the row
// number: row 12345 gives 12345 * 7 = 86415, and the last three digits make "word415". There must
// be at least one row, since the last line end is taken off the text.
BigTable big_table(std::size_t rows) {
    BigTable table{"<table>", ""};
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string number = std::to_string(row);
        const std::string word = "word" + std::to_string(row * 7 % 1000);
        table.html += "<tr><td>" + number + "</td><td>" + word + "</td></tr>";
        table.plain += number + "\t" + word + "\n";
    }
    table.html += "</table>";
    table.plain.pop_back();
    return table;
}

TEST_F(EditorFlowTest, ABigTableSavesWithOneCellChangedAndNothingElse) {
    const BigTable table = big_table(30000);
    open_html_item(table.html, table.plain);
    ASSERT_EQ(editor().content_tab, ContentTab::Rich);
    const uikit::Entity<widgets::NativeCanvas> canvas =
        editor().rich_editor.read(app).document_canvas;
    // Row 12345 is two lines of the visual canvas, one per cell: its number, then its word.
    const std::string row_line = "\n12345\nword" + std::to_string(12345 * 7 % 1000) + "\n";
    const std::size_t line = app.read(canvas).text().find(row_line);
    ASSERT_NE(line, std::string::npos);
    // A character typed after the row's number changes that cell alone.
    const std::size_t caret = line + 1 + 5;
    // The caret is found by skipping the leading line end and the five digits of 12345.
    edit_rich_canvas(widgets::ByteRange{caret, caret}, "x");
    ASSERT_TRUE(app.foreground().run_until_idle());
    std::string expected = table.html;
    // Thirteen characters reach the end of the number: eight for the two opening tags and five
    // digits.
    expected.insert(expected.find("<tr><td>12345</td>") + 13, "x");
    EXPECT_EQ(editor().draft.html_data, expected);
    EXPECT_TRUE(key("ctrl-s"));
    wait_for_save();
    ASSERT_FALSE(editor().notice.has_value()) << *editor().notice;

    // The store holds the edited document as clipboard HTML around it, byte for byte, and its
    // plain text: every row a line, the cells apart by a tab.
    const ClipRecord stored = host.read("h");
    const std::optional<ParsedCfHtml> parsed = parse_cf_html(stored.html_data.value_or(""));
    ASSERT_TRUE(parsed.has_value());
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both documents, with their 30,000
    // rows, when they differ.
    EXPECT_TRUE(parsed->fragment == expected);
    std::string expected_plain = table.plain;
    // Six characters cover the line end and the five digits, so the "x" goes in just before the
    // tab.
    expected_plain.insert(expected_plain.find("\n12345\t") + 6, "x");
    EXPECT_TRUE(stored.body_text.value_or("") == expected_plain);
    // The window shows the stored document with the caret after the typed character.
    EXPECT_FALSE(editor_has_unsaved_changes(editor().item_detail, false, editor().draft));
    // Dropping six characters from row_line leaves the line end and the word, so the search is for
    // the edited number with its own word after it.
    EXPECT_NE(app.read(canvas).text().find("\n12345x" + row_line.substr(6)), std::string::npos);
    // One further than before, behind the typed "x": the save did not move the caret back to the
    // start of a long document.
    EXPECT_EQ(app.read(canvas).edit.selected_range.start, caret + 1);
}

TEST_F(EditorFlowTest, FavoriteTitleMarkerStaysHiddenAfterASave) {
    FavorRecord marked = test::favorite("m", std::nullopt, false);
    // The marker and the spaces after it belong to the stored name and are not shown. The title
    // has to read "word" after the load and again after the save's reply.
    marked.name = "[favorites-add:42]  word";
    ASSERT_TRUE(insert_favor_item_row(*host.store->lock(), marked, -1).has_value());
    open(EditorItemKey{true, "m"});
    EXPECT_EQ(editor().draft.title, "word");
    type_body(" more");
    save();
    wait_for_save();
    EXPECT_FALSE(editor().notice.has_value()) << *editor().notice;
    EXPECT_EQ(editor().draft.title, "word");
    EXPECT_EQ(canvas_text(app, editor().title_input), "word");
    // The stored name and the draft's title may differ by the marker, and that difference must not
    // count as an unsaved change.
    EXPECT_FALSE(editor_has_unsaved_changes(editor().item_detail, true, editor().draft));
}

// A writer whose worker is gone: every command it is given is refused.
std::shared_ptr<EditorWriterHandle> flow_refusing_writer() {
    // The receiver ends with this function and just the sender lives on in the handle, so there is
    // no one to take a command.
    auto [sender, receiver] = make_channel<EditorWriteCommand>();
    return std::make_shared<EditorWriterHandle>(
        EditorWriterHandle{std::move(sender), std::make_shared<std::atomic<bool>>(false), 0});
}

// Puts a refusing writer in the window's place; the window's own worker is shut down.
void flow_replace_writer(EditorWindow& editor) {
    // The window's own handle is kept long enough to tell its worker to stop; simply overwriting
    // it would leave that worker without the order.
    std::shared_ptr<EditorWriterHandle> own = std::exchange(editor.writer, flow_refusing_writer());
    EXPECT_TRUE(own->send(EditorWriteCommand{EditorWriteCommand::Shutdown{}}));
}

// The save fails while it is being handed over, so no reply will ever come. The flow has to clear
// the saving flag and answer the exit itself, or the window would stay stuck in saving and the
// quit would wait for good.
TEST_F(EditorFlowTest, SaveOnAGoneWriterFailsWithItsTextAndKeepsTheWindow) {
    open(kItemA);
    with_editor([](EditorWindow& e, Window&, Context<EditorWindow>&) { flow_replace_writer(e); });
    type_title("!");
    uikit::UiReplyReceiver<ExitAnswer> exit_reply = request_editor_exit(window_.any(), app);
    EXPECT_EQ(await_ui_reply(app, std::move(exit_reply)).value(),
              "Editor write worker is unavailable.");
    EXPECT_FALSE(closed());
    EXPECT_FALSE(editor().saving);
    EXPECT_TRUE(editor().save_failed);
    EXPECT_EQ(editor().notice, "Editor write worker is unavailable.");
    // The typed title is still in the draft, so the user can copy it or try again.
    EXPECT_EQ(editor().draft.title, "old title!");
}

// The session normally goes back by way of the writer. With the writer refusing the command, the
// cancel still has to close the window and return the session by itself.
TEST_F(EditorFlowTest, FavoriteCancelOnAGoneWriterStillGivesTheSessionBack) {
    open(kFavorite1);
    const std::string session = editor().session->session_id;
    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        flow_replace_writer(e);
        editor_cancel_clicked(e, w, cx);
    });
    wait_for_close();
    EXPECT_FALSE(session_registered(session));
}

}  // namespace
}  // namespace qm

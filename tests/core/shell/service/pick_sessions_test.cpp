/*
 * Runs file, image and folder picks against a simulated desktop and checks how each ends: with
 * chosen paths, with a cancelled reply, with the expired error, or with no reply at all.
 * SessionHost supplies the windows and the reported surface state, and PageFixture and
 * FieldFixture add the two kinds of session on top of it. A test queues the dialog's answer before
 * it starts the pick, because the pick consumes that answer while it runs. The queued answer can
 * carry a callback that changes windows, flags or surface state while the dialog is open, which is
 * how the checks made after the dialog are reached. Tests then compare the reply and the dialog
 * requests that the desktop recorded.
 */
#include "core/shell/service/pick_sessions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/shell/file_dialogs/file_dialogs.h"
#include "core/util/hash.h"
#include "tests/core/shell/service/files_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

constexpr platform::WindowId kManagementWindow = 10;            // the management / settings window
constexpr platform::WindowId kSessionHistoryWindow = 20;  // the clipboard-history window
constexpr platform::WindowId kEditorWindow = 30;
// Its entry names kEditorWindow as parent, so it belongs to this process and exists but is not
// top-level.
constexpr platform::WindowId kEditorChild = 31;
constexpr UiTextPair kExpired = kPickSessionExpiredMessage;

// A host whose main window is shown and whose history window is active, with the state the
// surfaces report kept where a test can change it (as the user would while a dialog is open).
struct SessionHost : test::FilesHost {
    // Shown, history active, surface request 7 and counter 3 are the starting values; tests that
    // fill in a captured state by hand use the same {7, 3}. The state is behind a shared pointer
    // so that the callback installed below and the test work on one object.
    std::shared_ptr<ManagementWindowPickState> surfaces =
        std::make_shared<ManagementWindowPickState>(ManagementWindowPickState{true, true, 7, 3});

    SessionHost() {
        // Ownership by this process is one of the conditions for a pick, so the standard windows
        // carry this id; tests use 4242 for a foreign one.
        const auto own = platform::SimDesktop::kOwnProcessId;
        desktop.add_window({kManagementWindow, 0, {}, true, own, 1, "main", "Main"});
        desktop.add_window({kSessionHistoryWindow, 0, {}, true, own, 1, "history", "History"});
        desktop.add_window({kEditorWindow, 0, {}, true, own, 2, "editor", "Editor"});
        desktop.add_window({kEditorChild, kEditorWindow, {}, true, own, 2, "child", ""});
        {
            // The inner block releases the state lock before the rest of the setup runs.
            auto state = host.state->lock();
            state->management_window = kManagementWindow;
            state->history_window = kSessionHistoryWindow;
        }
        // The lambda holds its own reference to the state and copies it on each call, so a change
        // made through surfaces shows up at the next read, even in the middle of a pick.
        fakes.surfaces->on_management_window_pick_state = [surfaces = surfaces](const HostState&) {
            return *surfaces;
        };
        allow_dialogs();
    }

    std::string make_file(const std::string& name, std::string_view bytes = "x") {
        test::write_test_file(folder / name, bytes);
        return (folder / name).string();
    }
    // Queues one answer for the next open dialog. The while_open callback runs before the pick
    // sees the result, so what it changes is already in place when the session is checked again.
    void answer_open_dialog(std::vector<std::string> paths, std::function<void()> while_open = {}) {
        std::vector<platform::DialogItem> items(paths.begin(), paths.end());
        desktop.queue_open_dialog_answer({std::move(items), std::move(while_open)});
    }
};

struct PageFixture : SessionHost {
    // Must be declared before session, which is initialised from this pointer. Sharing the state
    // lets a test deactivate the page or move its generation while the session still holds the old
    // values.
    std::shared_ptr<PageSessionState> page = std::make_shared<PageSessionState>();
    // The 0 agrees with the page's starting generation. The empty last member is the captured
    // surface state, which the pick fills in when it starts.
    PagePickSession session{page, 0, kManagementWindow, {}};
};

struct FieldFixture : SessionHost {
    // Must also come before session, which shares this flag; clearing it ends the session.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    FieldPickSession session{alive, kManagementWindow, {}};
};

// True selects the single-path shape with a null path, false the list shape with an empty array.
// Comparing the compact text fixes the key order as well, and that order differs between the two.
TEST(CancelledPickReply, HasTheShapeOfItsKind) {
    EXPECT_EQ(dump_json_compact(cancelled_pick_reply(true)), R"({"path":null,"cancelled":true})");
    EXPECT_EQ(dump_json_compact(cancelled_pick_reply(false)), R"({"cancelled":true,"paths":[]})");
}

TEST(PickFilesForWindow, AnswersTheChosenFilesWithCancelledFirst) {
    // The dialog's title follows the UI language.
    const test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
    SessionHost fx;
    auto alive = std::make_shared<std::atomic<bool>>(true);
    // Listed in non-alphabetical order, so a reply that sorted the paths would fail.
    const std::vector<std::string> files = {fx.make_file("b.txt"), fx.make_file("a.txt")};
    // Three items go in and two paths come out: the padding around the first is trimmed and the
    // blank second one is dropped.
    fx.answer_open_dialog({" " + files[0] + " ", "   ", files[1]});
    const auto reply = pick_files_for_window(*fx.host.services->shell, alive, kEditorWindow);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              dump_json_compact(Json{{"cancelled", false}, {"paths", files}}));

    const auto requests = fx.desktop.open_dialog_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].owner, kEditorWindow);
    EXPECT_EQ(requests[0].title, "选择文件");
    EXPECT_EQ(requests[0].start_folder, std::nullopt);
}

// The window and the flag are checked again after the dialog closes. A file was chosen in each
// case, yet the result is the expired error, not a cancelled reply and not the paths.
TEST(PickFilesForWindow, WindowGoneWhileTheDialogIsOpenGetsNoPaths) {
    struct Case {
        const char* name;
        std::function<void(SessionHost&, std::atomic<bool>&)> while_open;
    };
    const std::vector<Case> cases = {
        {"window closed",
         [](SessionHost& fx, std::atomic<bool>&) { fx.desktop.remove_window(kEditorWindow); }},
        {"window replaced by another process's",
         [](SessionHost& fx, std::atomic<bool>&) {
             // Reuses the same window id under another process, so a check that merely asked
             // whether the id still exists would pass wrongly.
             fx.desktop.add_window({kEditorWindow, 0, {}, true, 4242, 2, "editor", "Editor"});
         }},
        {"flag cleared", [](SessionHost&, std::atomic<bool>& alive) { alive = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHost fx;
        auto alive = std::make_shared<std::atomic<bool>>(true);
        // Capturing by reference is fine here because the pick runs the callback before it
        // returns, while c, fx and alive are still in scope.
        fx.answer_open_dialog({fx.make_file("a.txt")}, [&] { c.while_open(fx, *alive); });
        const auto reply = pick_files_for_window(*fx.host.services->shell, alive, kEditorWindow);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), kExpired);
    }
}

TEST(PickFilesForWindow, OnlyALiveTopLevelWindowOfThisProcessOpensASession) {
    SessionHost fx;
    fx.desktop.add_window({77, 0, {}, true, 4242, 9, "foreign", ""});
    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto dead = std::make_shared<std::atomic<bool>>(false);
    // One broken condition per entry: a child window, a window of process 4242, an id that was
    // never added, the zero id, and a valid window whose flag is already false.
    const std::vector<std::pair<platform::WindowId, std::shared_ptr<std::atomic<bool>>>> cases = {
        {kEditorChild, alive}, {77, alive}, {999, alive}, {0, alive}, {kEditorWindow, dead}};
    for (const auto& [window, flag] : cases) {
        const auto reply = pick_files_for_window(*fx.host.services->shell, flag, window);
        ASSERT_FALSE(reply.has_value()) << window;
        EXPECT_EQ(reply.error(), kExpired);
    }
    // The refusal comes before the dialog, so the user is never asked for a choice that would be
    // thrown away.
    EXPECT_TRUE(fx.desktop.open_dialog_requests().empty());
}

// The session itself is valid here, so being unable to show a dialog counts as a cancelled pick
// and not as an expired one.
TEST(PickFilesForWindow, RefusedDialogsAnswerCancelled) {
    SessionHost fx;
    fx.host.process_mode->set_headless();
    auto alive = std::make_shared<std::atomic<bool>>(true);
    const auto reply = pick_files_for_window(*fx.host.services->shell, alive, kEditorWindow);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(dump_json_compact(*reply), R"({"cancelled":true,"paths":[]})");
    EXPECT_TRUE(fx.desktop.open_dialog_requests().empty());
}

TEST(PickForPageSession, FilesPickOwnedByTheManagementWindow) {
    PageFixture fx;
    const std::string file = fx.make_file("a.txt");
    fx.answer_open_dialog({file});
    const auto reply =
        pick_for_page_session(*fx.host.services->shell, fx.session, PagePickKind::Files);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              dump_json_compact(Json{{"cancelled", false}, {"paths", {file}}}));
    // The pick writes the surface state it saw at the start into the caller's session. Later
    // checks compare the current state with this pair.
    EXPECT_EQ(fx.session.captured, (CapturedManagementWindow{7, 3}));
    const auto requests = fx.desktop.open_dialog_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].owner, kManagementWindow);
}

// Two files are chosen but an image pick takes one, and the reply has a single path instead of a
// list.
TEST(PickForPageSession, ImagePickStagesTheFirstChosenFile) {
    const test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
    PageFixture fx;
    fx.answer_open_dialog({fx.make_file("one.WEBP", "webp"), fx.make_file("two.png", "png")});
    const auto reply =
        pick_for_page_session(*fx.host.services->shell, fx.session, PagePickKind::Image);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // The staged name is the hash of the file's bytes plus the extension in lower case, so
    // one.WEBP holding "webp" becomes sha256("webp") + ".webp". The second file's different bytes
    // would give another name.
    const auto staged = fx.data_root() / "WindowBackground" / (sha256_hex("webp") + ".webp");
    EXPECT_EQ(*reply, (Json{{"path", staged.string()}, {"cancelled", false}}));
    EXPECT_EQ(fx.desktop.open_dialog_requests().at(0).title, "选择背景图片");
}

// Covers four reasons for not starting: page inactive, generation moved on, main window not shown,
// and no reported state. Each gives a successful reply in the cancelled shape of the requested
// kind, so the image pick has a null path and the file picks have an empty list.
TEST(PickForPageSession, InactiveSessionAnswersCancelledWithoutADialog) {
    PageFixture fx;
    fx.page->active = false;
    auto reply = pick_for_page_session(*fx.host.services->shell, fx.session, PagePickKind::Files);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, cancelled_pick_reply(false));

    PageFixture stale;
    stale.page->generation = 5;  // the page moved on since the pick was queued
    reply = pick_for_page_session(*stale.host.services->shell, stale.session, PagePickKind::Image);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, cancelled_pick_reply(true));

    PageFixture hidden;
    hidden.surfaces->management_window_shown = false;
    reply =
        pick_for_page_session(*hidden.host.services->shell, hidden.session, PagePickKind::Files);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, cancelled_pick_reply(false));

    PageFixture unreported;  // no window layer reports the main window
    unreported.fakes.surfaces->on_management_window_pick_state = nullptr;
    reply = pick_for_page_session(*unreported.host.services->shell, unreported.session,
                                  PagePickKind::Files);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, cancelled_pick_reply(false));

    for (const auto* f : {&fx, &stale, &hidden, &unreported}) {
        EXPECT_TRUE(f->desktop.open_dialog_requests().empty());
    }
}

// The page's end outranks the other outcomes: neither a staging error nor the expired error
// reaches the caller, and no background folder is created. Compare the read step on its own, which
// reports an inactive page as expired.
TEST(PickForPageSession, PageGoneByTheEndAnswersCancelledEvenAfterAFailure) {
    PageFixture fx;
    // A text file would fail staging; the page goes away while the dialog is open.
    fx.answer_open_dialog({fx.make_file("notes.txt")}, [&] { fx.page->active = false; });
    const auto reply =
        pick_for_page_session(*fx.host.services->shell, fx.session, PagePickKind::Image);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, cancelled_pick_reply(true));
    EXPECT_FALSE(std::filesystem::exists(fx.data_root() / "WindowBackground"));
}

TEST(PickForPageSession, NewSurfaceRequestWhileOpenExpiresThePick) {
    PageFixture fx;
    // The counter moves from the captured 3 to 4. The page is still active, so this gives the
    // expired error and not a cancelled reply.
    fx.answer_open_dialog({fx.make_file("a.txt")}, [&] { fx.surfaces->surface_counter = 4; });
    const auto reply =
        pick_for_page_session(*fx.host.services->shell, fx.session, PagePickKind::Files);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), kExpired);
}

// Unlike a hidden main window, which answers cancelled, these two conditions make the start fail
// with the expired error.
TEST(PickForPageSession, StartFailsWhenTheOwnerIsNotTheManagementWindowOrHistoryIsInactive) {
    PageFixture inactive;
    inactive.surfaces->history_window_active = false;
    auto reply = pick_for_page_session(*inactive.host.services->shell, inactive.session,
                                       PagePickKind::Files);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), kExpired);

    // The main window is the history window: the owner may not be it.
    PageFixture same;
    // The temporary lock lasts until the end of this statement, so it is free again before the
    // pick needs the state.
    same.host.state->lock()->history_window = kManagementWindow;
    reply = pick_for_page_session(*same.host.services->shell, same.session, PagePickKind::Files);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), kExpired);
    EXPECT_TRUE(same.desktop.open_dialog_requests().empty());
}

TEST(PickForPageSession, RefusedDialogsAnswerCancelledOfTheKind) {
    PageFixture fx;
    // Withdraws the permission while the process is not headless, which makes this a second way
    // for dialogs to be refused besides set_headless.
    fx.desktop.unset_environment_variable("STOWLARK_VEYRO_ALLOW_DIALOGS");
    const auto reply =
        pick_for_page_session(*fx.host.services->shell, fx.session, PagePickKind::Image);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, cancelled_pick_reply(true));
}

TEST(PickForSettingsField, DeadSessionProducesNoReply) {
    FieldFixture fx;
    *fx.alive = false;
    // The result has two layers: an optional that says whether to reply at all, and inside it
    // either the reply or an error. A session that is dead before the start leaves the optional
    // empty, for both kinds of field.
    EXPECT_FALSE(pick_for_settings_field(*fx.host.services->shell, fx.session, "/x",
                                         FieldPickerKind::Folder));
    EXPECT_FALSE(pick_for_settings_field(*fx.host.services->shell, fx.session, "/x",
                                         FieldPickerKind::BackgroundImage));
    EXPECT_TRUE(fx.desktop.folder_browser_requests().empty());
}

TEST(PickForSettingsField, FolderFieldUsesTheHostFolderBrowser) {
    FieldFixture fx;
    std::filesystem::create_directories(fx.folder / "current");
    std::filesystem::create_directories(fx.folder / "chosen");
    fx.desktop.queue_folder_browser_answer({(fx.folder / "chosen").string(), {}});
    // The settings window is the active one; the browser is still the history window's.
    fx.desktop.set_foreground(kManagementWindow);
    const auto reply =
        pick_for_settings_field(*fx.host.services->shell, fx.session,
                                (fx.folder / "current").string(), FieldPickerKind::Folder);
    // Tests the outer layer first, since reading the inner one is valid only when the optional
    // holds something.
    ASSERT_TRUE(reply && reply->has_value());
    EXPECT_EQ(**reply, (Json{{"path", (fx.folder / "chosen").string()}, {"cancelled", false}}));
    const auto requests = fx.desktop.folder_browser_requests();
    ASSERT_EQ(requests.size(), 1U);
    // The folder browser is owned by the history window even though the session's owner is the
    // management window, and the field's current value becomes the preselected folder.
    EXPECT_EQ(requests[0].owner, kSessionHistoryWindow);
    EXPECT_EQ(requests[0].selected_folder, (fx.folder / "current").string());
}

TEST(PickForSettingsField, BackgroundImageFieldStagesUnderTheSession) {
    FieldFixture fx;
    // The picture is written inside this folder, and the same folder is passed as the field's
    // current value, which the dialog then uses as its start folder.
    std::filesystem::create_directories(fx.folder / "pictures");
    fx.answer_open_dialog({fx.make_file("pictures/bg.JPEG", "jpeg")});
    const auto reply = pick_for_settings_field(*fx.host.services->shell, fx.session,
                                               (fx.folder / "pictures").string(),
                                               FieldPickerKind::BackgroundImage);
    ASSERT_TRUE(reply && reply->has_value());
    // The same naming as for a page's image pick: .JPEG is lowered to .jpeg but not shortened to
    // .jpg.
    const auto staged = fx.data_root() / "WindowBackground" / (sha256_hex("jpeg") + ".jpeg");
    EXPECT_EQ(**reply, (Json{{"path", staged.string()}, {"cancelled", false}}));
    const auto requests = fx.desktop.open_dialog_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].owner, kManagementWindow);
    EXPECT_EQ(requests[0].start_folder, (fx.folder / "pictures").string());
}

// Three endings for an image field: refused dialogs answer cancelled, a flag cleared while the
// dialog is open gives the expired error, and a wrong owner gives the same error before any
// dialog. The second differs from a page session, where a page that goes away answers cancelled.
TEST(PickForSettingsField, BackgroundImageFieldChecksTheSession) {
    FieldFixture headless;
    headless.host.process_mode->set_headless();
    auto reply = pick_for_settings_field(*headless.host.services->shell, headless.session, "",
                                         FieldPickerKind::BackgroundImage);
    ASSERT_TRUE(reply && reply->has_value());
    EXPECT_EQ(dump_json_compact(**reply), R"({"path":null,"cancelled":true})");

    FieldFixture closed;
    closed.answer_open_dialog({closed.make_file("bg.png")}, [&] { *closed.alive = false; });
    reply = pick_for_settings_field(*closed.host.services->shell, closed.session, "",
                                    FieldPickerKind::BackgroundImage);
    ASSERT_TRUE(reply && !reply->has_value());
    EXPECT_EQ(reply->error(), kExpired);
    EXPECT_FALSE(std::filesystem::exists(closed.data_root() / "WindowBackground"));

    FieldFixture elsewhere;
    // This is a live top-level window of this process, enough for pick_files_for_window but not
    // for a settings field.
    elsewhere.session.owner = kEditorWindow;  // not the host's main window
    reply = pick_for_settings_field(*elsewhere.host.services->shell, elsewhere.session, "",
                                    FieldPickerKind::BackgroundImage);
    ASSERT_TRUE(reply && !reply->has_value());
    EXPECT_EQ(reply->error(), kExpired);
    EXPECT_TRUE(elsewhere.desktop.open_dialog_requests().empty());
}

TEST(CheckPickSessions, CompareTheCapturedManagementWindowState) {
    PageFixture fx;
    // No pick has run to record the state, so the test fills it in with the values the fixture
    // reports.
    fx.session.captured = {7, 3};
    EXPECT_TRUE(check_pick_session_owner(*fx.host.services->shell, fx.session).has_value());
    // One changed value is enough: request 8 no longer matches the captured 7, though the counter
    // is still 3.
    fx.surfaces->surface_request_id = 8;
    EXPECT_EQ(check_pick_session_owner(*fx.host.services->shell, fx.session).error(), kExpired);

    FieldFixture field;
    field.session.captured = {7, 3};
    EXPECT_TRUE(check_pick_session_flag(*field.host.services->shell, field.session).has_value());
    // The reported surface state still matches here. What fails is the owner, because the session
    // names window 10 and the host's main window is now 30.
    field.host.state->lock()->management_window = kEditorWindow;
    EXPECT_EQ(check_pick_session_flag(*field.host.services->shell, field.session).error(),
              kExpired);
}

// The check reads the host in three lock periods (shown main window; every condition; shown
// main window again): a main window hidden before any one of them expires the session.
TEST(CheckPickSessions, ManagementWindowHiddenBetweenTheLockPeriodsExpiresTheSession) {
    // shown_reads is how many reads report the window as shown before it is hidden. With 2, the
    // reads give shown, shown, hidden, so only the third period can catch it; with 0 the first
    // already does.
    for (int shown_reads = 0; shown_reads < 3; ++shown_reads) {
        SCOPED_TRACE(shown_reads);
        PageFixture fx;
        fx.session.captured = {7, 3};
        FieldFixture field;
        field.session.captured = {7, 3};
        // The casts give both pointers one type, which the braced list needs for its element type
        // to be deduced.
        for (auto* host : {static_cast<SessionHost*>(&fx), static_cast<SessionHost*>(&field)}) {
            // Each host gets its own counter, so the check on one does not use up the other's
            // reads. Keeping it behind a pointer lets the lambda advance it without being mutable.
            auto reads = std::make_shared<int>(0);
            host->fakes.surfaces->on_management_window_pick_state = [reads,
                                                               shown_reads](const HostState&) {
                return ManagementWindowPickState{(*reads)++ < shown_reads, true, 7, 3};
            };
        }
        EXPECT_EQ(check_pick_session_owner(*fx.host.services->shell, fx.session).error(), kExpired);
        EXPECT_EQ(check_pick_session_flag(*field.host.services->shell, field.session).error(),
                  kExpired);
    }
}

TEST(ReadPickResults, StopAtTheFirstFailedCheck) {
    PageFixture fx;
    fx.session.captured = {7, 3};
    // The blank item sits between two real files, so the expected size of 2 shows that it is
    // skipped without ending the read.
    const std::vector<platform::DialogItem> items = {fx.make_file("a.txt"), std::string("  "),
                                                     fx.make_file("b.txt")};
    const auto read = read_pick_results_for_page(items, *fx.host.services->shell, fx.session);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 2U);
    // The same items now give an error and no partial list, because the session is checked during
    // the read and not just when the pick starts.
    fx.page->active = false;
    EXPECT_EQ(read_pick_results_for_page(items, *fx.host.services->shell, fx.session).error(),
              kExpired);
}

}  // namespace
}  // namespace qm

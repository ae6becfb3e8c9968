// The favorites page's command jobs against a real host with a store of favorites and the
// in-memory desktop: each reaches its core operation with the parameters its command gives, and
// the dialog jobs come from the dialogs' own submit selection, so that a folder made, renamed
// (once with a stale revision, which is refused), filled one text per line and deleted goes the
// way the page takes it.

#include "core/host/host_core.h"
#include "ui/favorites/favorites_command_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/favorites/service/collect_drafts.h"
#include "core/favorites/service/host_favorites.h"
#include "core/host/host_favorites_context.h"
#include "core/host/process_mode.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "platform/api/file_dialogs.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/shell_test_context.h"
#include "ui/app/window_hosts/core_favorites_host.h"
#include "ui/favorites/favorites_dialogs.h"
#include "ui/favorites/favorites_outcomes.h"

namespace qm::favorites_jobs_test {
namespace {

namespace fs = std::filesystem;

// Compared as a whole string with the error of the refused rename, so a change to that wording has
// to be made here too.
const std::string kConflict =
    "The item was changed in another window; nothing was saved. Reload and try again.";
// The fake session check returns this very text, so finding it in a job's error shows that the
// refusal was passed on unchanged.
const std::string kSessionEnded = "剪贴板操作会话已失效，已停止复制。";

// A file dialog that answers every open dialog with the paths it holds (none: cancelled) and
// remembers what it was asked.
class ScriptedFileDialogs final : public platform::FileDialogs {
public:
    std::optional<std::vector<platform::DialogItem>> answer;
    std::vector<platform::OpenDialogRequest> asked;

    std::optional<std::vector<platform::DialogItem>> show_open_dialog(
        const platform::OpenDialogRequest& request) override {
        // Cancelled dialogs are recorded too, so a test can look at the request even when nothing
        // was picked.
        asked.push_back(request);
        return answer;
    }
    // Answers as cancelled. The directory test goes through the open dialog with pick_folders set,
    // not through this browser.
    std::optional<std::string> browse_for_folder(const platform::FolderBrowserRequest&) override {
        return std::nullopt;
    }
};

// The store holds the folders "F" (children a, b) and "G", the items "a", "b" and the top-level
// item "x"; the favorites service is the process's own; the history window's session is live
// while `session_live`; opens and reveals are logged instead of reaching the desktop.
struct JobsHost : test::ClipItemTestHost {
    // Builds a changed copy of the core's services, puts it in place, then installs the hooks and
    // fills the store. The members that the lambdas capture have initializers of their own, so
    // they exist before this body runs.
    JobsHost() {
        core.process_mode = std::make_shared<ProcessMode>(core.platform->system);
        auto services = std::make_shared<HostServices>(*core.services);
        // The favorites service is given the new services object, not the one that the core still
        // holds at this moment.
        services->favorites = std::make_shared<const HostFavorites>(core, services);
        auto sessions = std::make_shared<test::FakeClipboardSessions>();
        // The lambda shares the flag with the host, so a test can end the session later by writing
        // false through the pointer. The snapshot it is handed plays no part in the answer.
        sessions->on_check_clipboard_copy_session =
            [live = session_live](const HostCore&, const HostState&,
                                  const ClipboardSessionSnapshot&) -> Expected<void, std::string> {
            if (!*live)
                return std::unexpected(kSessionEnded);
            return {};
        };
        services->clipboard_sessions = sessions;
        core.services = services;
        test::install_shell_test_context(core);
        // Opens end up in the log, in call order and mixed with the reveals below, so a test can
        // check which way a path took.
        core.operation_hooks = OperationHooks(
            ActionHooks{.open = std::make_shared<const OpenHook>(
                            [log = log](std::string_view text) -> Expected<void, std::string> {
                                log->push_back("open " + std::string(text));
                                return {};
                            })});
        fakes.shell_desktop->on_reveal_item = [log = log](std::string_view path) {
            log->push_back("reveal " + std::string(path));
            return Expected<void, std::string>{};
        };
        // The clipboard starts with a known text, so a test can tell a copy that happened from one
        // that was refused, and can collect that text as a favorite.
        desktop.clipboard().copy_from(
            7, {{std::string(platform::kUnicodeTextFormat), test::wide_nul("before")}});
        // The creation times lie one millisecond apart, which fixes the order in which the rows
        // are listed. F names its children itself, and a and b name F as their parent, so both
        // sides of the link agree.
        for (const FavorRecord& record :
             {test::favorite("F", std::nullopt, true, 1'700'000'000'000, {"a", "b"}),
              test::favorite("a", "F", false, 1'700'000'000'001),
              test::favorite("b", "F", false, 1'700'000'000'002),
              test::favorite("G", std::nullopt, true, 1'700'000'000'003),
              test::favorite("x", std::nullopt, false, 1'700'000'000'004)}) {
            store_favorite(record);
        }
    }

    // A method of its own because a fatal GoogleTest check needs a function returning void and
    // cannot stand in the constructor.
    void store_favorite(const FavorRecord& record) {
        auto stored = insert_favor_item_row(*store->lock(), record, -1);
        ASSERT_TRUE(stored.has_value()) << display_core_error(stored.error());
    }
    // Reads the row afresh on each call, so a test sees what a job has written. The store's lock
    // is held only for the select statement, which leaves it free for the next job.
    std::optional<FavorRecord> favorite(const std::string& id) {
        auto record = select_favor_item_by_id(*store->lock(), id);
        return record ? std::optional<FavorRecord>(std::move(*record)) : std::nullopt;
    }
    std::vector<FavorRecord> favorites() {
        auto all = select_all_favor_items(*store->lock());
        // A failed read marks the test as failed and goes on with an empty list instead of reading
        // a missing value.
        EXPECT_TRUE(all.has_value());
        return all.value_or(std::vector<FavorRecord>{});
    }
    // The favorites whose parent is `parent`, in creation order.
    std::vector<FavorRecord> inside(const std::string& parent) {
        // Goes by the parent named in each row, not by the folder's list of children. The two are
        // stored separately, and the tests check both.
        std::vector<FavorRecord> found;
        for (FavorRecord& record : favorites()) {
            if (record.parent_id == parent)
                found.push_back(std::move(record));
        }
        return found;
    }
    bool modal_open() { return core.state->lock()->input_routing.clipboard_spa_modal_open; }
    std::string clipboard_text() { return read_clipboard_unicode_text(desktop.clipboard(), false); }

    // Shared with the session hook and true from the start, so jobs run unless a test turns it
    // off.
    std::shared_ptr<bool> session_live = std::make_shared<bool>(true);
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    // Handed to jobs that need a session. Apart from the host state its fields keep their
    // defaults, and the fake check does not look at them.
    ClipboardSessionSnapshot snapshot{.host = core.state.get()};
};

// GoogleTest derives a class from this fixture for each test, so protected inheritance still lets
// the bodies use the host's members. Each test starts with a host and a store of its own.
class FavoritesCommandJobs : public ::testing::Test, protected JobsHost {
protected:
    // The job a save of `dialog` starts with these texts (the submit selection must start one).
    FavoritesDialogJob submit(const FavoritesDialog& dialog, std::string_view name,
                              std::string_view body = {},
                              std::optional<std::string> shown_folder = std::nullopt) {
        const FavoritesDialogSubmit chosen = select_favorites_dialog_submit(
            dialog,
            FavoritesDialogSubmitInput{
                .name_text = name, .body_text = body, .current_folder = std::move(shown_folder)});
        // A check that does not stop the test, because a fatal one cannot be used in a function
        // that returns a value. If no job was chosen, the notice is printed and a default job is
        // returned.
        EXPECT_EQ(chosen.kind, FavoritesDialogSubmit::Kind::Start) << chosen.notice;
        return chosen.job.value_or(FavoritesDialogJob{});
    }
};

TEST_F(FavoritesCommandJobs, AFolderIsMadeRenamedFilledAndDeleted) {
    const auto created =
        run_favorites_dialog_job(*core_favorites_host(core),
                                 submit(FavoritesDialog{FavoritesDialog::NewFolder{}}, "  Work  "));
    ASSERT_TRUE(created) << created.error();
    const std::string id = created->at("id").get<std::string>();
    ASSERT_TRUE(favorite(id));
    // The name was typed with blanks around it and is stored without them.
    EXPECT_EQ(favorite(id)->name, "Work");
    EXPECT_TRUE(favorite(id)->is_folder);
    // No shown folder was passed to submit, so the new folder lies at the top level.
    EXPECT_FALSE(favorite(id)->parent_id.has_value());

    // The rename preparation reads the title and revision into the rename dialog.
    const auto read = read_favorite_for_rename_job(favorites_context(core), id);
    ASSERT_TRUE(read) << read.error();
    const FavoritesDialogOpening rename = read_rename_dialog(*read);
    EXPECT_EQ(rename.name_text, "Work");
    const auto& opened = std::get<FavoritesDialog::Rename>(rename.dialog.state);
    EXPECT_EQ(opened.id, id);
    // The stale save further down depends on this: without a revision in the dialog there would be
    // nothing to compare with the stored row.
    EXPECT_FALSE(opened.revision.empty());

    // The dialog still holds the revision just read, so this write is accepted, and the row moves
    // on to a new one.
    const auto renamed =
        run_favorites_dialog_job(*core_favorites_host(core), submit(rename.dialog, "Projects"));
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_EQ(favorite(id)->name, "Projects");

    // The same dialog saved again: its revision is stale now, the write is refused with the
    // conflict's own text, and the page keeps the dialog open with it.
    const auto stale =
        run_favorites_dialog_job(*core_favorites_host(core), submit(rename.dialog, "Archive"));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), kConflict);
    // The refused write must leave the earlier name, not just report an error.
    EXPECT_EQ(favorite(id)->name, "Projects");
    // The two generations are equal and the page is active, so the result is treated as belonging
    // to the page as it stands and not as a late one.
    const FavoritesCommandOutcome outcome =
        favorites_command_outcome({.kind = FavoritesCommandKind::DialogSubmit,
                                   .captured_generation = 4,
                                   .current_generation = 4,
                                   .page_active = true},
                                  stale);
    EXPECT_EQ(outcome.notice, kConflict);
    EXPECT_TRUE(outcome.enable_dialog_inputs);
    EXPECT_FALSE(outcome.close_dialog);
    EXPECT_FALSE(outcome.reload);

    // One favorite per non-empty line, trimmed, in the folder shown.
    const auto added = run_favorites_dialog_job(
        *core_favorites_host(core),
        submit(FavoritesDialog{FavoritesDialog::AddText{.one_per_line = true}}, "",
               "\n first \n\n  second\nthird\n", id));
    ASSERT_TRUE(added) << added.error();
    // Blank lines are passed over: the text has content on three lines, and the blanks around
    // "first" and before "second" are dropped.
    EXPECT_EQ(added->at("count"), 3);
    std::vector<std::string> texts;
    // Copied into a local first, because favorite returns a temporary, and the list has to live
    // through the loop.
    const std::vector<std::string> children = favorite(id)->children;
    for (const std::string& child : children)
        texts.push_back(favorite(child).value_or(FavorRecord{}).body_text.value_or(""));
    // The folder's list keeps the order of the lines in the text.
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));

    const auto deleted = run_favorites_dialog_job(
        *core_favorites_host(core),
        submit(FavoritesDialog{FavoritesDialog::Delete{.folder_id = id, .title = "Projects"}}, ""));
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(*deleted, Json({{"ok", true}}));
    EXPECT_FALSE(favorite(id));
    // The folder held three favorites, so this shows that no row is left behind naming the deleted
    // folder as its parent.
    EXPECT_TRUE(inside(id).empty());

    // Calls the job directly this time, without a dialog: a second delete of the same id is an
    // error, not a silent success.
    const auto again = delete_favorite_job(favorites_context(core), id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Item not found.");
}

TEST_F(FavoritesCommandJobs, AWholeTextBecomesAHistoryItemAndThenAFavorite) {
    // The store starts with the host's own favorites, so the test compares against this number
    // instead of a fixed one.
    const std::size_t before = favorites().size();
    const auto added = run_favorites_dialog_job(
        *core_favorites_host(core),
        submit(FavoritesDialog{FavoritesDialog::AddText{}}, "", "line one\nline two", "G"));
    ASSERT_TRUE(added) << added.error();
    ASSERT_EQ(history().size(), 1u);
    // The text passes through the history on its way: one add leaves one history item there as
    // well as the favorite.
    EXPECT_EQ(history().front().body_text, "line one\nline two");
    const std::vector<FavorRecord> after = favorites();
    ASSERT_EQ(after.size(), before + 1);
    // Together with the size check this shows that the one new row is the one holding the text.
    EXPECT_EQ(std::ranges::count_if(
                  after, [](const FavorRecord& r) { return r.body_text == "line one\nline two"; }),
              1);
}

TEST_F(FavoritesCommandJobs, APickedListOfPathsBecomesFavoritesAndACancelAddsNothing) {
    // No answer is set yet, which makes the first dialog a cancelled one.
    auto dialogs = std::make_shared<ScriptedFileDialogs>();
    core.platform->file_dialogs = dialogs;
    desktop.set_environment_variable(kAllowDialogsVariable, "1");
    auto window_states = std::make_shared<WindowStateStore>();
    const fs::path folder_path = folder.path() / "picked";
    fs::create_directories(folder_path);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a job looks at it.
    std::ofstream(folder_path / "notes.txt") << "n";

    // Cancelled: nothing added, {"ok": true}, and the modal mark the view set is cleared.
    (void)handle_window_state_command(core, *window_states, "setSpaModalOpen", true, "clipboard");
    // Without this check the later one could pass simply because the mark was never set.
    ASSERT_TRUE(modal_open());
    const std::size_t before = favorites().size();
    const auto cancelled =
        add_favorite_paths_job(*core_favorites_host(core), window_states, "G", "add-files");
    // A cancelled dialog counts as success, so the page has no error to report.
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_EQ(*cancelled, Json({{"ok", true}}));
    EXPECT_EQ(favorites().size(), before);
    EXPECT_FALSE(modal_open());

    // Two picked folders: one favorite each, in the folder; the folder picker for directories.
    fs::create_directories(folder_path / "inner");
    // From here on each dialog returns these two folders. The second lies inside the first, yet
    // both are added as picks of their own.
    dialogs->answer =
        std::vector<platform::DialogItem>{folder_path.string(), (folder_path / "inner").string()};
    (void)handle_window_state_command(core, *window_states, "setSpaModalOpen", true, "clipboard");
    const auto added =
        add_favorite_paths_job(*core_favorites_host(core), window_states, "G", "add-directories");
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->at("count"), 2);
    // Counted through the rows' parent, so both favorites really lie in G and were not merely
    // reported.
    EXPECT_EQ(inside("G").size(), 2u);
    EXPECT_FALSE(modal_open());
    // Fatal, because the checks that follow index into this list.
    ASSERT_EQ(dialogs->asked.size(), 2u);
    // The action name chooses the kind of dialog: files for add-files, folders for
    // add-directories.
    EXPECT_FALSE(dialogs->asked[0].pick_folders);
    EXPECT_TRUE(dialogs->asked[1].pick_folders);
    EXPECT_TRUE(dialogs->asked[1].multiple_selection);

    // An add that fails (the folder is gone) still clears the mark.
    (void)handle_window_state_command(core, *window_states, "setSpaModalOpen", true, "clipboard");
    // The scripted answer is still in place, so paths are picked and the failure comes from the
    // target folder, which does not exist.
    const auto refused = add_favorite_paths_job(*core_favorites_host(core), window_states, "gone",
                                                "add-directories");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Favorite folder not found: gone");
    // The mark has to go on this way out too, or the window would go on counting as showing a
    // modal dialog.
    EXPECT_FALSE(modal_open());
}

TEST_F(FavoritesCommandJobs, MovesAndMissingReferencesReachTheirOperations) {
    const auto moved = move_favorite_job(favorites_context(core), "x", "G");
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(favorite("x")->parent_id, "G");

    // Putting a folder under itself would cut it off from the tree in a loop, so the move is
    // refused, and the folder stays at the top level.
    const auto into_itself = move_favorite_job(favorites_context(core), "F", "F");
    ASSERT_FALSE(into_itself);
    EXPECT_EQ(into_itself.error(), "A folder cannot be moved into itself or one of its folders.");
    EXPECT_FALSE(favorite("F")->parent_id.has_value());

    FavorRecord with_ghost = *favorite("G");
    // An id without a row behind it is what makes a missing reference. It is written straight into
    // the folder's row.
    with_ghost.children.push_back("ghost");
    auto updated = update_favor_item_row(*store->lock(), with_ghost);
    ASSERT_TRUE(updated.has_value());
    const auto removed = remove_missing_reference_job(favorites_context(core), "G", "ghost");
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->at("removedMissing"), true);
    const std::vector<std::string> children = favorite("G")->children;
    // Only the ghost is counted, not the whole list compared, because the item moved into G
    // earlier in the test may be listed there as well.
    EXPECT_EQ(std::ranges::count(children, "ghost"), 0);

    // The item a has a row, so the job refuses to drop it, and the folder's list stays as it was.
    const auto still_there = remove_missing_reference_job(favorites_context(core), "F", "a");
    ASSERT_FALSE(still_there);
    EXPECT_EQ(still_there.error(), "The favorite still exists; it is not a missing reference.");
    EXPECT_EQ(favorite("F")->children, (std::vector<std::string>{"a", "b"}));
}

TEST_F(FavoritesCommandJobs, ACollectDraftIsReadIntoItsDialogCommittedAndThenGone) {
    FavorRecord record = test::favorite("draft", "G", false);
    record.name = "Clip title";
    record.body_text = "clip body";
    // The returned id names the draft and is what the later reads, the dialog and the discard use.
    const std::string draft = create_collect_draft(favorites_context(core), record);

    const auto read = read_collect_draft_job(favorites_context(core), draft);
    ASSERT_TRUE(read) << read.error();
    FavoritesDialogOpening opening = read_collect_dialog(*read, draft);
    EXPECT_EQ(opening.name_text, "Clip title");
    EXPECT_EQ(opening.body_text, "clip body");
    // A reference into the dialog itself, not a copy.
    auto& collect = std::get<FavoritesDialog::Collect>(opening.dialog.state);
    EXPECT_EQ(collect.draft_id, draft);
    EXPECT_EQ(collect.selected_folder_id, "G");  // the draft's own folder
    // The host's store has two folders, F and G, and both should be on offer.
    ASSERT_GE(collect.choices.size(), 2u);

    // Changes the dialog in place, so the submit below carries F although the draft was made for
    // G.
    ASSERT_TRUE(choose_collect_folder(opening.dialog, false, "F"));
    const auto committed = run_favorites_dialog_job(*core_favorites_host(core),
                                                    submit(opening.dialog, "Kept", "edited body"));
    ASSERT_TRUE(committed) << committed.error();
    // At the first position of the chosen folder, with the dialog's texts.
    const std::vector<std::string> children = favorite("F")->children;
    // F held a and b, so a third child is the committed draft, expected at the front.
    ASSERT_EQ(children.size(), 3u);
    const std::optional<FavorRecord> kept = favorite(children.front());
    ASSERT_TRUE(kept);
    // The texts submitted with the dialog win over those stored in the draft.
    EXPECT_EQ(kept->name, "Kept");
    EXPECT_EQ(kept->body_text, "edited body");
    EXPECT_EQ(kept->parent_id, "F");

    // Committing uses the draft up: reading it again gives the same kind of answer as an expired
    // one.
    const auto reread = read_collect_draft_job(favorites_context(core), draft);
    ASSERT_FALSE(reread);
    EXPECT_EQ(reread.error(), "Draft not found or expired.");

    // A second draft from the same record shows the other way out: a discarded draft cannot be
    // read again either.
    const std::string dropped = create_collect_draft(favorites_context(core), record);
    ASSERT_TRUE(discard_collect_draft_job(favorites_context(core), dropped));
    EXPECT_FALSE(read_collect_draft_job(favorites_context(core), dropped));
}

TEST_F(FavoritesCommandJobs, PathsAreOpenedOrShownOrRefusedWithTheReason) {
    // The reason for the refusal is compared in Chinese below, so the language stays set until the
    // test ends.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const fs::path file = folder.path() / "shown.txt";
    std::ofstream(file) << "s";

    // Three actions, two ways out: open-file opens the file, reveal-file shows it through the
    // desktop, and reveal-folder opens the folder itself.
    ASSERT_TRUE(open_favorite_path_job(*core_favorites_host(core), file.string(), "open-file"));
    ASSERT_TRUE(open_favorite_path_job(*core_favorites_host(core), file.string(), "reveal-file"));
    ASSERT_TRUE(open_favorite_path_job(*core_favorites_host(core), folder.path().string(),
                                       "reveal-folder"));
    EXPECT_EQ(*log, (std::vector<std::string>{"open " + file.string(), "reveal " + file.string(),
                                              "open " + folder.path().string()}));

    // A relative path is refused before it reaches the open hook; the length of the log at the end
    // confirms it.
    const auto relative =
        open_favorite_path_job(*core_favorites_host(core), "relative/notes.txt", "open-file");
    ASSERT_FALSE(relative);
    const std::string missing = (folder.path() / "missing.txt").string();
    const auto gone = open_favorite_path_job(*core_favorites_host(core), missing, "reveal-file");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "路径不存在或无法访问：" + missing);
    // Still the three entries from before, so neither refused path got as far as the desktop.
    EXPECT_EQ(log->size(), 3u);
}

TEST_F(FavoritesCommandJobs, CopiesAndLinksRunOnlyWhileTheSessionLives) {
    const auto copied = copy_favorite_only_job(*core_favorites_host(core), "a", snapshot);
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(clipboard_text(), "text of a");
    // A folder has no content to put on the clipboard and is answered like an unknown id.
    const auto folder_copy = copy_favorite_only_job(*core_favorites_host(core), "F", snapshot);
    ASSERT_FALSE(folder_copy);
    EXPECT_EQ(folder_copy.error(), "Item not found.");

    // Links of both kinds, addresses and paths, go out through the same open hook, as the log
    // shows.
    ASSERT_TRUE(open_favorite_link_job(
        *core_favorites_host(core), {FavoriteLink::Kind::Uri, "https://example.com/a"}, snapshot));
    const fs::path file = folder.path() / "linked.txt";
    std::ofstream(file) << "l";
    ASSERT_TRUE(open_favorite_link_job(*core_favorites_host(core),
                                       {FavoriteLink::Kind::Path, file.string()}, snapshot));
    EXPECT_EQ(*log,
              (std::vector<std::string>{"open https://example.com/a", "open " + file.string()}));
    // The session is still live here, so the refusal is due to the address and its scheme.
    const auto refused_link = open_favorite_link_job(
        *core_favorites_host(core), {FavoriteLink::Kind::Uri, "ftp://example.com"}, snapshot);
    EXPECT_FALSE(refused_link);

    *session_live = false;
    const auto late = copy_favorite_only_job(*core_favorites_host(core), "b", snapshot);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), kSessionEnded);
    // The clipboard still holds the first copy, so the late job was stopped before it wrote
    // anything.
    EXPECT_EQ(clipboard_text(), "text of a");
    const auto late_link = open_favorite_link_job(
        *core_favorites_host(core), {FavoriteLink::Kind::Uri, "https://example.com/b"}, snapshot);
    ASSERT_FALSE(late_link);
    EXPECT_EQ(late_link.error(), kSessionEnded);
    // Neither the ftp address nor the late link was added to the two earlier entries.
    EXPECT_EQ(log->size(), 2u);

    // A paste whose session was never resolved for this showing sends nothing.
    const auto pasted =
        paste_favorite_job(*core_favorites_host(core), "a", ClipboardPasteSession{});
    // A default-made session has not been resolved, and the job reports it as stale although the
    // item exists.
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error(), std::string(kPasteSessionStaleText));
    EXPECT_EQ(clipboard_text(), "text of a");
}

TEST_F(FavoritesCommandJobs, TheBrowserTabAndTheClipboardAreAddedToTheFolder) {
    // The fake launcher has no session to offer yet, so the job fails with the text for
    // unavailable tabs.
    const auto unavailable = add_favorite_link_job(favorites_context(core), "G");
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error(), open_tabs_unavailable_text());

    fakes.launcher_sessions->on_pick_launcher_session = []() {
        return std::optional<std::string>("pipe");
    };
    // Answers any method with the same tab, whatever was asked, so the test depends on the
    // returned address and title and not on the call.
    fakes.launcher_sessions->on_call_launcher_method = [](std::string_view, std::string_view,
                                                          const Json&, std::chrono::milliseconds) {
        return Expected<Json, std::string>(
            Json{{"url", "https://example.com/tab"}, {"title", "The tab"}});
    };
    const auto linked = add_favorite_link_job(favorites_context(core), "G");
    ASSERT_TRUE(linked) << linked.error();
    ASSERT_EQ(inside("G").size(), 1u);
    // The tab's title becomes the name and its address the body of the favorite.
    EXPECT_EQ(inside("G").front().name, "The tab");
    EXPECT_EQ(inside("G").front().body_text, "https://example.com/tab");

    // The clipboard still holds the text put there by the host's constructor, since adding the
    // link did not touch it.
    const auto collected = collect_clipboard_to_favorites_job(favorites_context(core), "G");
    ASSERT_TRUE(collected) << collected.error();
    EXPECT_EQ(*collected, Json({{"ok", true}, {"count", 1}}));
    ASSERT_EQ(inside("G").size(), 2u);
    // The rows come in creation order, so the last one is the favorite just collected and the link
    // stays ahead of it.
    EXPECT_EQ(inside("G").back().body_text, "before");
}

}  // namespace
}  // namespace qm::favorites_jobs_test

// The panel's dialogs at work against a host with real favorites: which menu command opens
// which dialog, the blank-text refusal, the saves with their guards (a dialog changed meanwhile,
// inputs edited after the save began, a write conflict), cancel during a save, removals that
// stop at the first failure, and the rename fetch dropped when another dialog opened first.
#include "ui/panel/panel_dialog_editing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/history/items/item_requests.h"
#include "tests/ui/panel/panel_command_test_host.h"

namespace qm::test {
namespace {

class PanelDialogEditing : public PanelCommandTest {
protected:
    // "home" holds the text favorite a and the folders F and G.
    void SetUp() override {
        PanelCommandTest::SetUp();
        favorite(test::favorite("home", std::nullopt, true, 1000, {"a", "F", "G"}));
        favorite(test::favorite("a", "home", false, 2000));
        favorite(test::favorite("F", "home", true, 3000));
        favorite(test::favorite("G", "home", true, 4000));
    }
    void open(PanelDialog dialog, std::string name = {}) {
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            open_panel_dialog(p, std::move(dialog), std::move(name), w, cx);
        });
    }
    void menu(std::string_view command, std::vector<std::string> targets) {
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            open_panel_menu_dialog(p, command, std::move(targets), p.presentation_key(), w, cx);
        });
    }
    void submit() {
        with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            submit_panel_dialog(p, w, cx);
        });
    }
    const std::optional<PanelDialog>& dialog() { return view().command.dialog; }
    // The folders the test made (their ids are new).
    std::vector<FavorRecord> new_folders() {
        std::vector<FavorRecord> found;
        const auto records = select_all_favor_items(*store->lock());
        for (const FavorRecord& record : records.value()) {
            if (record.is_folder && record.id != "home" && record.id != "F" && record.id != "G")
                found.push_back(record);
        }
        return found;
    }
};

TEST_F(PanelDialogEditing, MenuCommandsOpenTheirDialogs) {
    const std::pair<const char*, PanelDialog> cases[] = {
        {"move", {PanelDialog::MoveToFolder{{"a"}}}},
        {"new-folder", {PanelDialog::AddFolder{"a"}}},
        {"new-root-folder", {PanelDialog::AddFolder{std::nullopt}}},
        {"add-text", {PanelDialog::AddText{"home", false}}},
        {"add-batch-text", {PanelDialog::AddText{"home", true}}},
    };
    for (const auto& [command, expected] : cases) {
        menu(command, {"a"});
        ASSERT_TRUE(dialog().has_value()) << command;
        EXPECT_EQ(*dialog(), expected) << command;
        EXPECT_TRUE(overlay_open());
        EXPECT_EQ(name_text(), "");
    }
    // From the add menu (no target) the folder shown is the parent.
    menu("new-folder", {});
    EXPECT_EQ(*dialog(), (PanelDialog{PanelDialog::AddFolder{"home"}}));

    // A key taken for an older presentation opens nothing.
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        close_panel_dialog(p, w, cx);
        PanelPresentationKey old = p.presentation_key();
        ++old.load_generation;
        open_panel_menu_dialog(p, "move", {"a"}, old, w, cx);
        EXPECT_FALSE(p.command.dialog.has_value());
    });
    EXPECT_FALSE(overlay_open());
    // "rename" without a target does nothing.
    menu("rename", {});
    settle();
    EXPECT_FALSE(dialog().has_value());
}

TEST_F(PanelDialogEditing, BlankTextIsRefusedWithoutARequest) {
    open(PanelDialog{PanelDialog::AddText{"home", true}});
    type_text("  \n \t\n");
    submit();
    EXPECT_EQ(view().notice, std::optional<std::string>("Enter content"));
    EXPECT_FALSE(view().command.in_flight);
    EXPECT_TRUE(dialog().has_value());

    open(PanelDialog{PanelDialog::AddFolder{"home"}});
    type_name("   ");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    submit();
    EXPECT_EQ(view().notice, std::optional<std::string>("请输入内容"));
    EXPECT_FALSE(view().command.in_flight);
}

TEST_F(PanelDialogEditing, AddingTextSavesClosesAndReloads) {
    open(PanelDialog{PanelDialog::AddText{"G", true}});
    type_text("one\ntwo");
    submit();
    EXPECT_TRUE(view().command.in_flight);
    EXPECT_TRUE(app_.read(*view().text_input).read_only());
    settle();
    EXPECT_FALSE(dialog().has_value());
    EXPECT_FALSE(overlay_open());
    EXPECT_FALSE(app_.read(*view().text_input).read_only());
    EXPECT_EQ(calls_->reloads, 1);
    EXPECT_EQ(stored_record("G").children.size(), 2U);
}

TEST_F(PanelDialogEditing, ANewRootFolderIsMadeAtTheTopLevel) {
    menu("new-root-folder", {});
    type_name("Top");
    submit();
    settle();
    const std::vector<FavorRecord> made = new_folders();
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0].name, "Top");
    EXPECT_EQ(made[0].parent_id, std::nullopt);
    for (const char* holder : {"home", "F", "G"}) {
        const std::vector<std::string> children = stored_record(holder).children;
        EXPECT_EQ(std::find(children.begin(), children.end(), made[0].id), children.end());
    }
    EXPECT_FALSE(dialog().has_value());
}

TEST_F(PanelDialogEditing, AnEmptyTitleIsSentAndAStaleRevisionIsAWriteConflict) {
    open(PanelDialog{PanelDialog::EditTitle{"a", "not the revision"}}, "name of a");
    EXPECT_EQ(name_text(), "name of a");
    type_name("");
    submit();
    settle();
    ASSERT_TRUE(view().notice.has_value());
    // The message without the code its text begins with.
    EXPECT_EQ(*view().notice, write_conflict_message());
    EXPECT_TRUE(dialog().has_value());
    EXPECT_EQ(name_text(), "");
    EXPECT_EQ(calls_->reloads, 0);
    // After the failure the dialog can be cancelled.
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        close_panel_dialog(p, w, cx);
    });
    EXPECT_FALSE(dialog().has_value());
}

TEST_F(PanelDialogEditing, RenameFetchesTheTitleAndSavesAgainstTheRevisionItRead) {
    menu("rename", {"a"});
    settle();
    ASSERT_TRUE(dialog().has_value());
    const auto* edit = std::get_if<PanelDialog::EditTitle>(&dialog()->kind);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->item_id, "a");
    EXPECT_FALSE(edit->revision.empty());
    EXPECT_EQ(name_text(), "name of a");

    // An edit made while the save runs stays: the dialog keeps it and the new revision.
    type_name("renamed");
    submit();
    type_name("renamed again");
    settle();
    EXPECT_EQ(view().notice, std::optional<std::string>(
                                 "Submitted content was saved; later edits are still unsaved."));
    ASSERT_TRUE(dialog().has_value());
    EXPECT_TRUE(view().page.reload_pending);
    EXPECT_EQ(stored_record("a").name, "renamed");
    // The next confirm saves against the revision the first save wrote, then closes.
    submit();
    settle();
    EXPECT_FALSE(dialog().has_value());
    EXPECT_EQ(stored_record("a").name, "renamed again");
    EXPECT_EQ(calls_->reloads, 1);
}

TEST_F(PanelDialogEditing, ATitleArrivingAfterAnotherDialogOpenedIsDropped) {
    menu("rename", {"a"});
    menu("add-text", {});
    settle();
    ASSERT_TRUE(dialog().has_value());
    EXPECT_EQ(*dialog(), (PanelDialog{PanelDialog::AddText{"home", false}}));
}

TEST_F(PanelDialogEditing, ASaveForADialogThatChangedMeanwhileIsDropped) {
    open(PanelDialog{PanelDialog::AddFolder{"F"}});
    type_name("Inner");
    submit();
    // The panel was reset and another dialog opened: nothing of the old save is applied.
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        ++p.command.dialog_generation;
    });
    settle();
    EXPECT_TRUE(dialog().has_value());
    EXPECT_FALSE(view().notice.has_value());
    EXPECT_EQ(calls_->reloads, 0);
    EXPECT_FALSE(app_.read(*view().name_input).edit.read_only);
}

TEST_F(PanelDialogEditing, CancelWhileSavingIsIgnored) {
    open(PanelDialog{PanelDialog::AddFolder{"F"}});
    type_name("Inner");
    submit();
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        close_panel_dialog(p, w, cx);
        handle_panel_name_input_event(p, {widgets::SearchInputEvent::Kind::Escape, {}}, w, cx);
        EXPECT_TRUE(p.command.dialog.has_value());
        // Nor can another dialog replace it.
        open_panel_dialog(p, PanelDialog{PanelDialog::AddText{"home", false}}, {}, w, cx);
        EXPECT_TRUE(std::holds_alternative<PanelDialog::AddFolder>(p.command.dialog->kind));
    });
    settle();
    EXPECT_FALSE(dialog().has_value());
    EXPECT_EQ(stored_record("F").children.size(), 1U);
}

TEST_F(PanelDialogEditing, RemovalsStopAtTheFirstFailure) {
    open(PanelDialog{PanelDialog::RemoveFolders{{"F", "missing", "G"}, 0}});
    submit();
    settle();
    EXPECT_EQ(view().notice, std::optional<std::string>("Item not found."));
    EXPECT_FALSE(stored("F"));
    EXPECT_TRUE(stored("G"));
    EXPECT_TRUE(dialog().has_value());
    EXPECT_EQ(calls_->reloads, 0);
}

TEST_F(PanelDialogEditing, AFolderRowMovesTheFavorites) {
    open(PanelDialog{PanelDialog::MoveToFolder{{"a"}}});
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        submit_move_to_folder(p, {"a"}, "G", w, cx);
        EXPECT_TRUE(p.command.in_flight);
        // A second row clicked while the move runs is ignored.
        submit_move_to_folder(p, {"a"}, "F", w, cx);
    });
    settle();
    EXPECT_EQ(stored_record("a").parent_id, std::optional<std::string>("G"));
    EXPECT_FALSE(dialog().has_value());
    EXPECT_EQ(calls_->reloads, 1);
}

TEST(PanelDialogRequests, EachDialogBuildsItsRequest) {
    using Request = PanelDialogRequest;
    EXPECT_EQ(build_panel_dialog_request({PanelDialog::EditTitle{"a", "r"}}, "", "x").value(),
              (Request{Request::UpdateTitle{"a", "", "r"}}));
    EXPECT_EQ(build_panel_dialog_request({PanelDialog::AddFolder{}}, " N ", "").value(),
              (Request{Request::CreateFolder{std::nullopt, " N "}}));
    EXPECT_EQ(build_panel_dialog_request({PanelDialog::AddText{"P", true}}, "", "t\n").value(),
              (Request{Request::AddText{"P", "t\n", true}}));
    EXPECT_EQ(build_panel_dialog_request({PanelDialog::RemoveFolders{{"F"}, 2}}, "", "").value(),
              (Request{Request::RemoveFolders{{"F"}}}));
    EXPECT_EQ(build_panel_dialog_request({PanelDialog::MoveToFolder{{"a"}}}, "", "").value(),
              std::nullopt);
    EXPECT_FALSE(build_panel_dialog_request({PanelDialog::AddFolder{}}, "\u3000 ", "").has_value());
}

}  // namespace
}  // namespace qm::test

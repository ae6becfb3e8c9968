// The panel's dialog as drawn in an offscreen window: the title and body of each kind, the
// removal warning, the move dialog's folder rows (their indents, the folders left out), the
// confirm button while a save runs, and the dimmed area that keeps the pointer.
#include "ui/panel/panel_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/panel/panel_command_test_host.h"

namespace qm::test {
namespace {

// Fixture that writes dialog state straight into the panel and reads the result back from the
// drawn elements. A change made through with_panel needs a draw() before the elements are read;
// open() and press_at() draw by themselves.
class PanelDialogs : public PanelCommandTest {
protected:
    void open(PanelDialog dialog) {
        with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>& cx) {
            p.command.dialog = std::move(dialog);
            cx.notify();
        });
        draw();
    }
    void draw() {
        (void)window_.any().update(app_, [](uikit::Window& w, uikit::App& a) { w.draw(a); });
    }
    std::vector<uikit::InspectedElement> elements() {
        return window_.any()
            .update(app_, [](uikit::Window& w, uikit::App&) { return w.inspect(); })
            .value();
    }
    // The element whose own id (the last part of its global id) is `id`.
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        // The first match wins, so an id that several rows share must be given with its parent
        // part, as in "panel-move-G/panel-move-title".
        for (uikit::InspectedElement& e : elements()) {
            // Equality is tested first, so a suffix match means a longer id and the index of the
            // character before it cannot wrap below zero. Requiring '/' there keeps "panel-dialog"
            // from matching an id that ends in "x-panel-dialog".
            if (e.id == id || (e.id.ends_with(id) && e.id[e.id.size() - id.size() - 1] == '/'))
                return e;
        }
        return std::nullopt;
    }
    std::string text_of(std::string_view id) {
        const auto found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        // A missing element fails the test without stopping it and reads as empty text; an element
        // that is present without text also gives "", with no failure of its own.
        return found ? found->text.value_or("") : std::string();
    }
    void press_at(uikit::Point p) {
        // A full left click: move, press, release. Drawing after each event lets the next one meet
        // the elements as the previous one left them.
        for (const uikit::InputEvent& event :
             {uikit::InputEvent{uikit::MouseMoveEvent{p, std::nullopt, {}}},
              uikit::InputEvent{uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false}},
              uikit::InputEvent{uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1}}}) {
            (void)window_.any().update(
                app_, [&](uikit::Window& w, uikit::App& a) { return w.dispatch_input(event, a); });
            draw();
        }
    }
    void click(std::string_view id) {
        const auto found = element(id);
        // A fatal failure here leaves only click(); the calling test goes on.
        ASSERT_TRUE(found.has_value()) << id;
        press_at(found->bounds.center());
    }
    // The navigation rows the page would build: every folder row with its depth.
    void serve_rows(std::vector<PanelMoveFolderRow> rows) {
        with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            // The handler keeps its own copy of the rows and ignores the expanded set it is
            // passed. Call this before open(), whose draw builds the dialog.
            p.command.handlers.navigation_rows =
                [rows](const PanelWindow&, const std::set<std::string>&) { return rows; };
        });
    }
};

TEST_F(PanelDialogs, EachKindHasItsTitleAndBody) {
    struct Case {
        PanelDialog dialog;
        const char* english;
        const char* chinese;
    };
    // The two AddText cases differ only in their flag, which selects the line-by-line title.
    const Case cases[] = {
        {{PanelDialog::EditTitle{"a", "r1"}}, "Edit title", "编辑标题"},
        {{PanelDialog::AddFolder{}}, "Add favorite folder", "添加收藏夹"},
        {{PanelDialog::AddText{"home", true}}, "Add text line by line", "批量添加文本"},
        {{PanelDialog::AddText{"home", false}}, "Add text", "添加文本"},
        {{PanelDialog::MoveToFolder{{"a"}}}, "Move to favorite folder", "移动到收藏夹"},
        {{PanelDialog::RemoveFolders{{"F"}, 0}},
         "Remove folders and their contents",
         "移除收藏夹及其内容"},
    };
    for (const Case& c : cases) {
        // The language is process-wide and read when the title is asked for, so the same dialog
        // value gives both texts.
        set_process_resolved_ui_language(UiLanguageCode::English);
        EXPECT_EQ(panel_dialog_title(c.dialog), c.english);
        set_process_resolved_ui_language(UiLanguageCode::Chinese);
        EXPECT_EQ(panel_dialog_title(c.dialog), c.chinese);
    }
    set_process_resolved_ui_language(UiLanguageCode::English);
    // A count of zero still gets the full sentence with its number.
    EXPECT_EQ(panel_remove_folders_warning(0),
              "This also removes 0 descendants. This cannot be undone.");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(panel_remove_folders_warning(12), "将同时移除 12 个子项。此操作不可撤销。");
    EXPECT_EQ(panel_dialog_confirm_label(true), "保存中…");
    EXPECT_EQ(panel_dialog_confirm_label(false), "确定");
}

TEST_F(PanelDialogs, TheCardShowsTitleWarningErrorAndButtons) {
    open(PanelDialog{PanelDialog::RemoveFolders{{"F"}, 0}});
    EXPECT_EQ(text_of("panel-dialog-title"), "Remove folders and their contents");
    EXPECT_EQ(text_of("panel-dialog-warning"),
              "This also removes 0 descendants. This cannot be undone.");
    EXPECT_EQ(text_of("panel-dialog-cancel"), "Cancel");
    EXPECT_EQ(text_of("panel-dialog-submit"), "Confirm");
    EXPECT_FALSE(element("panel-dialog-error").has_value());
    const auto card = element("panel-dialog");
    ASSERT_TRUE(card.has_value());
    EXPECT_LE(card->bounds.size.width, 360.0f);

    // The notice becomes the dialog's error line and in_flight changes the confirm label; neither
    // was set in the first frame.
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>& cx) {
        p.notice = "Item not found.";
        p.command.in_flight = true;
        cx.notify();
    });
    draw();
    EXPECT_EQ(text_of("panel-dialog-error"), "Item not found.");
    EXPECT_EQ(text_of("panel-dialog-submit"), "Saving…");
    // Cancel is ignored while the save runs.
    click("panel-dialog-cancel");
    EXPECT_TRUE(view().command.dialog.has_value());
}

TEST_F(PanelDialogs, TheMoveListIndentsByDepthAndLeavesOutTheMovedAndTheDetached) {
    // G has depth 3 right after a row of depth 1, so its indent must come from its own depth and
    // not from the row above.
    serve_rows({{"home", "Home", 0},
                {"F", "Folder F", 1},
                {"G", "Deep G", 3},
                {"moved", "Moved", 1},
                {"__oru:detached-orphans", "Detached favorites", 0}});
    // Of the two moved ids only "moved" has a folder row; "a" matches none and removes nothing.
    open(PanelDialog{PanelDialog::MoveToFolder{{"moved", "a"}}});
    EXPECT_FALSE(element("panel-dialog-submit").has_value());
    EXPECT_EQ(text_of("panel-dialog-cancel"), "Cancel");
    ASSERT_TRUE(element("panel-move-folders").has_value());
    EXPECT_FALSE(element("panel-move-moved").has_value());
    // Left out by its own id, as it is not among the moved ones.
    EXPECT_FALSE(element("panel-move-__oru:detached-orphans").has_value());

    // A row's text starts at its left padding: depth × 12 + 6 from the list's left edge.
    const float list_left = element("panel-move-folders")->bounds.origin.x;
    // Depths 0, 1 and 3 give 0 × 12 + 6 = 6, 1 × 12 + 6 = 18 and 3 × 12 + 6 = 42.
    const std::pair<const char*, float> paddings[] = {
        {"panel-move-home", 6}, {"panel-move-F", 18}, {"panel-move-G", 42}};
    for (const auto& [id, padding] : paddings) {
        const auto row = element(id);
        const auto title = element(std::string(id) + "/panel-move-title");
        ASSERT_TRUE(row.has_value() && title.has_value()) << id;
        // The row itself is not shifted: the indent lies inside it, between its left edge and the
        // title.
        EXPECT_EQ(row->bounds.origin.x, list_left) << id;
        EXPECT_FLOAT_EQ(title->bounds.origin.x - row->bounds.origin.x, padding) << id;
    }
    EXPECT_EQ(text_of("panel-move-G/panel-move-title"), "Deep G");
    // The same filter without a window: the detached row goes whatever its title, here "D".
    const std::vector<PanelMoveFolderRow> kept = panel_move_folder_rows(
        {{"home", "Home", 0}, {"moved", "Moved", 1}, {"__oru:detached-orphans", "D", 0}},
        {"moved"});
    EXPECT_EQ(kept, (std::vector<PanelMoveFolderRow>{{"home", "Home", 0}}));
}

TEST_F(PanelDialogs, TheExpandedSetIsEveryFolderOfTheTree) {
    // Only a boolean true marks a folder: the string "true" in "s" and the null entry "n" are
    // passed over without an error.
    EXPECT_EQ(panel_tree_folder_ids(Json{{"items",
                                          {{"F", {{"isFolder", true}}},
                                           {"a", {{"isFolder", false}}},
                                           {"s", {{"isFolder", "true"}}},
                                           {"n", nullptr},
                                           {"G", {{"isFolder", true}}}}}}),
              (std::set<std::string>{"F", "G"}));
    // A tree without items, or with an array in their place, gives an empty set.
    EXPECT_TRUE(panel_tree_folder_ids(Json::object()).empty());
    EXPECT_TRUE(panel_tree_folder_ids(Json{{"items", Json::array()}}).empty());
}

TEST_F(PanelDialogs, APressOnTheDimmedAreaLeavesTheDialogOpen) {
    open(PanelDialog{PanelDialog::AddFolder{}});
    const auto overlay = element("panel-dialog-overlay");
    ASSERT_TRUE(overlay.has_value());
    // Four units in from the overlay's corner, to hit the dimmed area and not the card.
    press_at({overlay->bounds.origin.x + 4, overlay->bounds.origin.y + 4});
    EXPECT_TRUE(view().command.dialog.has_value());
    // With no command in flight Cancel does close the dialog, which shows that the press above
    // left it open because of where it landed.
    click("panel-dialog-cancel");
    EXPECT_FALSE(view().command.dialog.has_value());
    draw();
    EXPECT_FALSE(element("panel-dialog-overlay").has_value());
}

}  // namespace
}  // namespace qm::test

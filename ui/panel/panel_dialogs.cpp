/*
 * Builds the element tree for the favorite panel's open dialog and holds the texts and folder
 * filtering it needs. render_panel_dialog reads the panel's command state on each call, picks the
 * palette, and stacks title, body, notice and buttons in a card centred on an overlay. Title and
 * body are chosen by visiting the dialog's variant, so the kind decides both what is shown and
 * which input view is reused. Nothing here changes the dialog itself: click listeners pass cancel,
 * confirm and folder choices on to the editing functions, which act on the panel as it is at click
 * time.
 */
#include "ui/panel/panel_dialogs.h"
#include "ui/panel/panel_icon_button.h"

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/service/favorite_adding.h"
#include "ui/panel/panel_commands.h"
#include "ui/panel/panel_dialog_editing.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::text;
using uikit::Window;

// Merges one lambda per dialog kind into a single overload set for std::visit. Because no generic
// fallback is given, a kind added to the variant stops the visits below from compiling until it is
// handled.
template <class... F>
struct DialogKindVisitor : F... {
    using F::operator()...;
};

constexpr float kTitleTextSize = 15;
constexpr float kOverlayPadding = 16;
// Black at 112 of 255.
constexpr float kOverlayAlpha = 0.4392157f;
constexpr float kCardMaxWidth = 360;
constexpr float kCardPadding = 16;
constexpr float kCardRadius = 10;
constexpr float kCardGap = 12;
constexpr float kMoveListMaxHeight = 240;
constexpr float kMoveListGap = 2;
constexpr float kMoveRowPaddingY = 4;
// Left padding of a row is depth * 12 + 6, so a top row at depth 0 starts at 6 and one at depth 2
// starts at 30.
constexpr float kMoveRowIndent = 12;
constexpr float kMoveRowBaseIndent = 6;
constexpr float kButtonGap = 8;
// Error texts of the panel have one colour, whatever the theme.
constexpr uikit::Hsla kPanelErrorColor{0.98765427f, 0.5335969f, 0.5039216f, 1.0f};

// Returns an owned string, which also gives the lambdas of panel_dialog_title the single common
// return type std::visit requires.
std::string ui_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

uikit::Rgba theme_color(std::string_view token) {
    return theme_color_hsla(token);
}

std::vector<uikit::BoxShadow> card_shadow() {
    const uikit::Rgba shade{0, 0, 0, 0.1f};
    return {uikit::BoxShadow{shade, {0, 10}, 15, -3}, uikit::BoxShadow{shade, {0, 4}, 6, -4}};
}

// The rows are rebuilt on each render from the current tree, so the list follows changes to the
// folders. Clicking a row submits the move at once; there is no separate selection to keep.
AnyElement move_folder_list(PanelWindow& panel, const PanelDialog::MoveToFolder& move,
                            const ThemeTokens& palette, Context<PanelWindow>& cx) {
    const uikit::ElementId list_id = uikit::element_id("panel-move-folders");
    Div list = div()
                   .id(list_id)
                   .max_h(px(kMoveListMaxHeight))
                   .overflow_y_scroll()
                   .track_scroll(panel.command.move_list_scroll)
                   .flex()
                   .flex_col()
                   .gap(px(kMoveListGap));
    // The wheel handler gets the same id and scroll handle as the list above, so both work on one
    // scroll position. The handle lives in the panel's command state, outside this short-lived
    // element, and so outlasts a rebuild.
    list = install_smooth_wheel_with_handle(std::move(list), list_id,
                                            panel.command.move_list_scroll, cx);
    // The handler is optional and must be tested before the call below. Without it the list holds
    // just the unavailable text and no clickable row.
    if (!panel.command.handlers.navigation_rows) {
        list.child(div().child(text(std::string(kPanelStepUnavailableText))));
        return list;
    }
    // Three steps: collect the folder ids of the tree, let the handler turn them into rows with
    // titles and depths, then drop the rows that may not be a target.
    const std::vector<PanelMoveFolderRow> rows = panel_move_folder_rows(
        panel.command.handlers.navigation_rows(panel, panel_tree_folder_ids(panel.page.tree)),
        move.item_ids);
    const uikit::Rgba hover = theme_color(palette.hover);
    for (const PanelMoveFolderRow& row : rows) {
        // Ids and folder are captured by value because the click comes after this function has
        // returned, when its row vector is gone.
        auto click = cx.listener(
            [ids = move.item_ids, folder = row.folder_id](PanelWindow& p, const uikit::ClickEvent&,
                                                          Window& w, Context<PanelWindow>& pcx) {
                submit_move_to_folder(p, ids, folder, w, pcx);
            });
        list.child(
            div()
                .id(uikit::element_id("panel-move-" + row.folder_id))
                .pt(px(kMoveRowPaddingY))
                .pb(px(kMoveRowPaddingY))
                .pl(px(static_cast<float>(row.depth) * kMoveRowIndent + kMoveRowBaseIndent))
                .cursor(uikit::CursorStyle::PointingHand)
                .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); })
                .on_click(std::move(click))
                .child(div().id(uikit::element_id("panel-move-title")).child(text(row.title))));
    }
    return list;
}

// The two name dialogs show the same input view, so the typed text lives in that view and not in
// the dialog. A view that does not exist yet is replaced by an empty div. The lambdas name
// AnyElement explicitly because std::visit needs one return type from all of them.
AnyElement dialog_body(PanelWindow& panel, const PanelDialog& dialog, const ThemeTokens& palette,
                       Context<PanelWindow>& cx) {
    return std::visit(
        DialogKindVisitor{
            [&](const PanelDialog::EditTitle&) -> AnyElement {
                return panel.name_input ? AnyElement(uikit::AnyView(*panel.name_input))
                                        : AnyElement(div());
            },
            [&](const PanelDialog::AddFolder&) -> AnyElement {
                return panel.name_input ? AnyElement(uikit::AnyView(*panel.name_input))
                                        : AnyElement(div());
            },
            [&](const PanelDialog::AddText&) -> AnyElement {
                return panel.text_input ? AnyElement(uikit::AnyView(*panel.text_input))
                                        : AnyElement(div());
            },
            [&](const PanelDialog::MoveToFolder& move) -> AnyElement {
                return move_folder_list(panel, move, palette, cx);
            },
            [](const PanelDialog::RemoveFolders& remove) -> AnyElement {
                return div()
                    .id(uikit::element_id("panel-dialog-warning"))
                    .child(text(panel_remove_folders_warning(remove.descendant_count)));
            },
        },
        dialog.kind);
}

Div button_row(PanelWindow& panel, const PanelDialog& dialog, const ThemeTokens& palette,
               Context<PanelWindow>& cx) {
    Div row = div().flex().flex_row().justify_end().gap(px(kButtonGap));
    row.child(panel_text_button("panel-dialog-cancel", ui_text("取消", "Cancel"), palette.hover)
                  .on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w,
                                           Context<PanelWindow>& pcx) {
                      // The cancel of a running save does nothing; the save decides.
                      if (p.command.in_flight)
                          return;
                      close_panel_dialog(p, w, pcx);
                  })));
    // The move dialog gets Cancel alone, since its folder rows do the submitting.
    if (!std::holds_alternative<PanelDialog::MoveToFolder>(dialog.kind)) {
        // While a command is in flight just the label changes; the click is still forwarded to
        // submit_panel_dialog.
        row.child(panel_text_button("panel-dialog-submit",
                                    panel_dialog_confirm_label(panel.command.in_flight),
                                    palette.hover)
                      .on_click(cx.listener(
                          [](PanelWindow& p, const uikit::ClickEvent&, Window& w,
                             Context<PanelWindow>& pcx) { submit_panel_dialog(p, w, pcx); })));
    }
    return row;
}

}  // namespace

std::string panel_dialog_title(const PanelDialog& dialog) {
    return std::visit(
        DialogKindVisitor{
            [](const PanelDialog::EditTitle&) { return ui_text("编辑标题", "Edit title"); },
            [](const PanelDialog::AddFolder&) {
                return ui_text("添加收藏夹", "Add favorite folder");
            },
            [](const PanelDialog::AddText& add) {
                return add.line_by_line ? ui_text("批量添加文本", "Add text line by line")
                                        : ui_text("添加文本", "Add text");
            },
            [](const PanelDialog::MoveToFolder&) {
                return ui_text("移动到收藏夹", "Move to favorite folder");
            },
            [](const PanelDialog::RemoveFolders&) {
                return ui_text("移除收藏夹及其内容", "Remove folders and their contents");
            },
        },
        dialog.kind);
}

// The number sits inside the sentence, so the language is probed with a pair of marker words and
// the sentence is put together here. A count of 3 gives "This also removes 3 descendants." in
// English.
std::string panel_remove_folders_warning(std::uint64_t descendant_count) {
    const std::string count = std::to_string(descendant_count);
    if (process_ui_text("zh", "en") == "zh")
        return "将同时移除 " + count + " 个子项。此操作不可撤销。";
    return "This also removes " + count + " descendants. This cannot be undone.";
}

std::string panel_dialog_confirm_label(bool in_flight) {
    return in_flight ? ui_text("保存中…", "Saving…") : ui_text("确定", "Confirm");
}

// Malformed input gives an empty or smaller set, not an error. The id is the key within items, so
// {"items": {"a": {"isFolder": true}, "b": {"isFolder": 1}}} yields just "a".
std::set<std::string> panel_tree_folder_ids(const Json& tree) {
    std::set<std::string> folders;
    if (!tree.is_object())
        return folders;
    const auto items = tree.find("items");
    // The end test has to come first, as the iterator may not be dereferenced when the key is
    // missing.
    if (items == tree.end() || !items->is_object())
        return folders;
    for (const auto& [id, item] : items->items()) {
        if (!item.is_object())
            continue;
        const auto is_folder = item.find("isFolder");
        // The type is checked before get<bool>, so a number or string under this key counts as no
        // folder and is never converted.
        if (is_folder != item.end() && is_folder->is_boolean() && is_folder->get<bool>())
            folders.insert(id);
    }
    return folders;
}

// Works on its own copy of the rows and keeps their order: rows A, B, C with B being moved become
// A, C. An empty moved_ids removes just the detached pseudo-folder.
std::vector<PanelMoveFolderRow> panel_move_folder_rows(std::vector<PanelMoveFolderRow> rows,
                                                       const std::vector<std::string>& moved_ids) {
    std::erase_if(rows, [&](const PanelMoveFolderRow& row) {
        return row.folder_id == kDetachedOrphansFolderId ||
               std::find(moved_ids.begin(), moved_ids.end(), row.folder_id) != moved_ids.end();
    });
    return rows;
}

std::optional<AnyElement> render_panel_dialog(PanelWindow& panel, Window& /*window*/,
                                              Context<PanelWindow>& cx) {
    if (!panel.command.dialog)
        return std::nullopt;
    // A copy, so the references handed to the body and button builders do not depend on the
    // panel's optional staying set while they run with a mutable panel.
    const PanelDialog dialog = *panel.command.dialog;
    const ThemeTokens& palette = panel.dark ? panel.tokens.themes.dark : panel.tokens.themes.light;

    // The card fills a narrow window up to 360 wide, and its height is capped at that of its
    // container.
    Div card = div()
                   .id(uikit::element_id("panel-dialog"))
                   .w_full()
                   .max_w(px(kCardMaxWidth))
                   .max_h(uikit::relative(1.0f))
                   .p(px(kCardPadding))
                   .rounded(kCardRadius)
                   .bg(theme_color(palette.surface))
                   .border(1.0f)
                   .border_color(theme_color(palette.border))
                   .shadow(card_shadow())
                   .flex()
                   .flex_col()
                   .gap(px(kCardGap));
    card.child(div()
                   .id(uikit::element_id("panel-dialog-title"))
                   .text_size(kTitleTextSize)
                   .child(text(panel_dialog_title(dialog))));
    card.child(dialog_body(panel, dialog, palette, cx));
    // The notice is read from the panel, not the dialog, so a refusal appears at the next render
    // without the dialog being reopened.
    if (panel.notice) {
        card.child(div()
                       .id(uikit::element_id("panel-dialog-error"))
                       .text_color(kPanelErrorColor)
                       .child(text(*panel.notice)));
    }
    card.child(button_row(panel, dialog, palette, cx));

    // The overlay is positioned absolutely with no inset, so it covers its whole container, and
    // occlude keeps the pointer from what lies beneath.
    return div()
        .id(uikit::element_id("panel-dialog-overlay"))
        .absolute()
        .inset(px(0))
        .p(px(kOverlayPadding))
        .bg(uikit::Rgba{0, 0, 0, kOverlayAlpha})
        .flex()
        .items_center()
        .justify_center()
        .text_color(theme_color(palette.text))
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, Window& window, uikit::App&) {
                           // Nothing under the dialog reacts; the dimmed area does not close it.
                           window.stop_propagation();
                       })
        .child(std::move(card));
}

}  // namespace qm

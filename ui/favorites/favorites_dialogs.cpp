#include "ui/favorites/favorites_dialogs.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::rems;
using uikit::text;

// The layer's shade over the list: black at 40 %.
constexpr std::uint32_t kDialogLayerShade = 0x00000066;
constexpr float kDialogCardWidth = 360;
constexpr float kDialogSmallText = 12;
// Taller move lists scroll inside the card.
constexpr float kMoveListMaxHeight = 320;

std::string dialog_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

template <class... F>
struct DialogVisitor : F... {
    using F::operator()...;
};

uikit::Rgba palette_color(std::string_view token) {
    return theme_color_hsla(token);
}

// The left press of the card and the layer stays there: it neither reaches the list behind the
// dialog nor anything else below.
uikit::MouseDownListener keep_dialog_press() {
    return [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
        window.stop_propagation();
    };
}

uikit::ClickListener dialog_click(uikit::ClickListener listener) {
    if (listener)
        return listener;
    return [](const uikit::ClickEvent&, uikit::Window&, uikit::App&) {};
}

uikit::ClickListener folder_click(
    const std::function<void(const std::string&, uikit::Window&, uikit::App&)>& handler,
    std::string folder_id) {
    return [handler, folder_id = std::move(folder_id)](const uikit::ClickEvent&,
                                                       uikit::Window& window, uikit::App& app) {
        if (handler)
            handler(folder_id, window, app);
    };
}

Div small_dialog_text(std::string id, std::string content, uikit::Rgba tint) {
    return div()
        .id(std::move(id))
        .text_size(kDialogSmallText)
        .text_color(tint)
        .child(text(std::move(content)));
}

Div add_text_lines_row(const FavoritesDialogView& view, const ThemeTokens& palette,
                       bool one_per_line) {
    Div box = div()
                  .id("favorite-add-text-lines-box")
                  .w(px(14))
                  .h(px(14))
                  .flex_shrink_0()
                  .flex()
                  .items_center()
                  .justify_center()
                  .rounded(3.0f)
                  .border(1.0f);
    if (one_per_line) {
        box.bg(palette_color(palette.text)).border_color(palette_color(palette.text));
        if (auto check = token_icon(view.tokens, "check", palette_color(palette.surface), 10))
            box.child(std::move(*check));
    } else {
        box.border_color(palette_color(palette.border_secondary));
    }
    const uikit::Rgba hover = palette_color(palette.hover);
    return div()
        .id("favorite-add-text-lines")
        .flex()
        .flex_row()
        .items_center()
        .rounded(6.0f)
        .pt(px(3))
        .pb(px(3))
        .pl(px(4))
        .pr(px(4))
        .gap(px(8))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); })
        .on_click(dialog_click(view.handlers.toggle_lines))
        .child(std::move(box))
        .child(div()
                   .text_color(palette_color(palette.text))
                   .child(text(dialog_text("每行一条", "One per line"))))
        .child(div()
                   .text_color(palette_color(palette.text_muted))
                   .child(text(dialog_text("每个非空行各存为一条收藏",
                                           "Each nonempty line becomes its own favorite"))));
}

Div collect_choices(const FavoritesDialogView& view, const ThemeTokens& palette,
                    const FavoritesDialog::Collect& collect) {
    Div row = div().id("favorite-collect-folders").flex().flex_row().flex_wrap().gap(rems(0.25f));
    for (std::size_t i = 0; i < collect.choices.size(); ++i) {
        const FavoriteFolderChoice& choice = collect.choices[i];
        Div entry = div()
                        .id("collect-folder", i)
                        .pt(rems(0.25f))
                        .pb(rems(0.25f))
                        .pl(rems(0.5f))
                        .pr(rems(0.5f))
                        .cursor(uikit::CursorStyle::PointingHand)
                        .on_click(folder_click(view.handlers.choose_folder, choice.id))
                        .child(text(choice.label));
        if (choice.id == collect.selected_folder_id)
            entry.bg(palette_color(palette.tab_active)).text_color(palette_color(palette.accent));
        row.child(std::move(entry));
    }
    return row;
}

AnyElement move_rows(const FavoritesDialogView& view, const ThemeTokens& palette) {
    if (view.move_destinations.empty()) {
        return small_dialog_text(
            "favorite-move-empty",
            dialog_text("没有可用的目标收藏夹", "No destination folder is available"),
            palette_color(palette.text_muted));
    }
    const uikit::Rgba hover = palette_color(palette.hover);
    Div list = div()
                   .id("favorite-move-list")
                   .flex()
                   .flex_col()
                   .max_h(px(kMoveListMaxHeight))
                   .overflow_y_scroll();
    for (std::size_t i = 0; i < view.move_destinations.size(); ++i) {
        const FavoriteMoveDestination& destination = view.move_destinations[i];
        list.child(
            div()
                .id("move-folder", i)
                .pt(rems(0.25f))
                .pb(rems(0.25f))
                .pl(px(8.0f + 12.0f * static_cast<float>(destination.depth)))
                .cursor(uikit::CursorStyle::PointingHand)
                .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); })
                .on_click(folder_click(view.handlers.move_to, destination.id))
                .child(text(destination.title)));
    }
    return list;
}

Div dialog_body(const FavoritesDialogView& view, const ThemeTokens& palette) {
    Div body = div().id("favorite-dialog-body").flex().flex_col().gap(rems(0.5f));
    std::visit(
        DialogVisitor{
            [](const FavoritesDialog::None&) {},
            [&](const FavoritesDialog::NewFolder&) {
                body.child(uikit::AnyView(view.inputs.name));
            },
            [&](const FavoritesDialog::Rename&) { body.child(uikit::AnyView(view.inputs.name)); },
            [&](const FavoritesDialog::AddText& add) {
                body.child(uikit::AnyView(view.inputs.text));
                body.child(add_text_lines_row(view, palette, add.one_per_line));
            },
            [&](const FavoritesDialog::Collect& collect) {
                body.child(uikit::AnyView(view.inputs.name));
                body.child(uikit::AnyView(view.inputs.text));
                body.child(collect_choices(view, palette, collect));
            },
            [&](const FavoritesDialog::Delete& remove) {
                body.child(small_dialog_text("favorite-dialog-message",
                                             favorites_delete_warning(remove.inside),
                                             palette_color(palette.error)));
            },
            [&](const FavoritesDialog::Move&) { body.child(move_rows(view, palette)); },
        },
        view.dialog.state);
    return body;
}

Div dialog_footer(const FavoritesDialogView& view, const ThemeTokens& palette) {
    Div footer = div().id("favorite-dialog-footer").flex().flex_row().justify_end().gap(rems(0.5f));
    footer.child(div()
                     .id("favorite-dialog-cancel")
                     .pt(rems(0.25f))
                     .pb(rems(0.25f))
                     .pl(rems(0.75f))
                     .pr(rems(0.75f))
                     .cursor(uikit::CursorStyle::PointingHand)
                     .on_click(dialog_click(view.handlers.cancel))
                     .child(text(dialog_text("取消", "Cancel"))));
    if (std::optional<std::string> label = favorites_dialog_confirm_label(view.dialog, view.busy)) {
        footer.child(div()
                         .id("favorite-dialog-save")
                         .pt(rems(0.25f))
                         .pb(rems(0.25f))
                         .pl(rems(0.75f))
                         .pr(rems(0.75f))
                         .rounded(rems(0.375f))
                         .bg(palette_color(palette.tab_active))
                         .text_color(palette_color(palette.accent))
                         .cursor(uikit::CursorStyle::PointingHand)
                         .on_click(dialog_click(view.handlers.save))
                         .child(text(std::move(*label))));
    }
    return footer;
}

// Sorts siblings by title, then id (bytewise).
bool folder_sorts_before(const FavoriteFolderNode* a, const FavoriteFolderNode* b) {
    return std::tie(a->title, a->id) < std::tie(b->title, b->id);
}

}  // namespace

std::string favorites_dialog_title(const FavoritesDialog& dialog) {
    return std::visit(
        DialogVisitor{
            [](const FavoritesDialog::None&) { return std::string(); },
            [](const FavoritesDialog::NewFolder&) {
                return dialog_text("新建收藏夹", "New favorite folder");
            },
            [](const FavoritesDialog::Rename&) { return dialog_text("重命名", "Rename"); },
            [](const FavoritesDialog::AddText&) { return dialog_text("添加文本", "Add text"); },
            [](const FavoritesDialog::Collect&) {
                return dialog_text("收藏剪贴板内容", "Collect clipboard content");
            },
            [](const FavoritesDialog::Delete& remove) {
                return process_ui_is_chinese() ? "删除收藏夹「" + remove.title + "」？"
                                               : "Delete folder \"" + remove.title + "\"?";
            },
            [](const FavoritesDialog::Move&) {
                return dialog_text("移动到收藏夹", "Move to favorite folder");
            },
        },
        dialog.state);
}

std::optional<std::string> favorites_dialog_confirm_label(const FavoritesDialog& dialog,
                                                          bool busy) {
    if (!dialog.open() || std::holds_alternative<FavoritesDialog::Move>(dialog.state))
        return std::nullopt;
    if (busy)
        return dialog_text("处理中…", "Working…");
    if (std::holds_alternative<FavoritesDialog::Delete>(dialog.state))
        return dialog_text("删除", "Delete");
    return dialog_text("保存", "Save");
}

std::string favorites_delete_warning(std::uint64_t inside) {
    // The folder itself is one of them, so the count is never one.
    return dialog_text("将删除共", "This deletes") + " " + std::to_string(inside + 1) + " " +
           dialog_text("项（含全部内容），且无法撤销。",
                       "items including all contents. This cannot be undone.");
}

FavoritesDialogFocus favorites_dialog_focus_target(const FavoritesDialog& dialog) {
    if (std::holds_alternative<FavoritesDialog::NewFolder>(dialog.state) ||
        std::holds_alternative<FavoritesDialog::Rename>(dialog.state) ||
        std::holds_alternative<FavoritesDialog::Collect>(dialog.state))
        return FavoritesDialogFocus::Name;
    if (std::holds_alternative<FavoritesDialog::AddText>(dialog.state))
        return FavoritesDialogFocus::Text;
    return FavoritesDialogFocus::None;
}

std::optional<std::string> favorites_dialog_draft_to_discard(const FavoritesDialog& dialog) {
    if (const auto* collect = std::get_if<FavoritesDialog::Collect>(&dialog.state))
        return collect->draft_id;
    return std::nullopt;
}

bool toggle_add_text_lines(FavoritesDialog& dialog) {
    auto* add = std::get_if<FavoritesDialog::AddText>(&dialog.state);
    if (add == nullptr)
        return false;
    add->one_per_line = !add->one_per_line;
    return true;
}

bool choose_collect_folder(FavoritesDialog& dialog, bool busy, std::string_view folder_id) {
    auto* collect = std::get_if<FavoritesDialog::Collect>(&dialog.state);
    if (busy || collect == nullptr)
        return false;
    collect->selected_folder_id = std::string(folder_id);
    return true;
}

std::optional<FavoriteMoveRequest> select_favorite_move(const FavoritesDialog& dialog, bool busy,
                                                        std::string_view folder_id) {
    const auto* move = std::get_if<FavoritesDialog::Move>(&dialog.state);
    if (busy || move == nullptr)
        return std::nullopt;
    return FavoriteMoveRequest{move->item_id, std::string(folder_id)};
}

FavoritesDialogSubmit select_favorites_dialog_submit(const FavoritesDialog& dialog,
                                                     const FavoritesDialogSubmitInput& input) {
    FavoritesDialogSubmit submit;
    if (input.busy || input.composing || !dialog.open())
        return submit;
    const std::string name(trim_unicode(input.name_text));
    const std::string body(trim_unicode(input.body_text));
    const auto refuse = [&](std::string notice) {
        submit.kind = FavoritesDialogSubmit::Kind::Notice;
        submit.notice = std::move(notice);
        return submit;
    };
    const auto start = [&](auto operation) {
        submit.kind = FavoritesDialogSubmit::Kind::Start;
        submit.job = FavoritesDialogJob{std::move(operation)};
        return submit;
    };
    return std::visit(
        DialogVisitor{
            [&](const FavoritesDialog::None&) { return submit; },
            [&](const FavoritesDialog::Move&) { return submit; },
            [&](const FavoritesDialog::NewFolder&) {
                if (name.empty())
                    return refuse(dialog_text("请输入收藏夹名称", "Enter a folder name"));
                return start(FavoritesDialogJob::CreateFolder{input.current_folder, name});
            },
            [&](const FavoritesDialog::Rename& rename) {
                return start(FavoritesDialogJob::Rename{rename.id, name, rename.revision});
            },
            [&](const FavoritesDialog::AddText& add) {
                if (body.empty())
                    return refuse(
                        dialog_text("请输入要收藏的文本", "Enter text to add to favorites"));
                return start(
                    FavoritesDialogJob::AddText{input.current_folder, body, add.one_per_line});
            },
            [&](const FavoritesDialog::Collect& collect) {
                return start(FavoritesDialogJob::CommitCollect{
                    collect.draft_id, collect.selected_folder_id, name, body});
            },
            [&](const FavoritesDialog::Delete& remove) {
                return start(FavoritesDialogJob::DeleteFolder{remove.folder_id});
            },
        },
        dialog.state);
}

std::set<std::string, std::less<>> collect_favorite_subtree(const FavoriteChildrenById& children,
                                                            std::string_view id) {
    std::set<std::string, std::less<>> seen;
    std::vector<std::string> stack{std::string(id)};
    while (!stack.empty()) {
        std::string next = std::move(stack.back());
        stack.pop_back();
        if (seen.contains(next))
            continue;
        const auto listed = children.find(next);
        seen.insert(std::move(next));
        if (listed == children.end())
            continue;
        for (const std::string& child : listed->second)
            stack.push_back(child);
    }
    return seen;
}

std::vector<FavoriteMoveDestination> favorite_move_destinations(
    std::span<const FavoriteFolderNode> folders, const FavoriteChildrenById& children,
    std::string_view moved_id) {
    const std::set<std::string, std::less<>> excluded =
        collect_favorite_subtree(children, moved_id);
    std::set<std::string_view> folder_ids;
    for (const FavoriteFolderNode& folder : folders)
        folder_ids.insert(folder.id);
    // Each folder under its parent; the top level under the empty id.
    std::map<std::string_view, std::vector<const FavoriteFolderNode*>> by_parent;
    for (const FavoriteFolderNode& folder : folders) {
        const bool top = folder.parent_id.empty() || !folder_ids.contains(folder.parent_id);
        by_parent[top ? std::string_view() : std::string_view(folder.parent_id)].push_back(&folder);
    }
    for (auto& [parent, list] : by_parent)
        std::sort(list.begin(), list.end(), folder_sorts_before);

    std::vector<FavoriteMoveDestination> destinations;
    std::set<std::string_view> listed;
    struct Step {
        const FavoriteFolderNode* folder;
        std::size_t depth;
    };
    std::vector<Step> stack;
    const auto push_children = [&](std::string_view parent, std::size_t depth) {
        const auto found = by_parent.find(parent);
        if (found == by_parent.end())
            return;
        // Reversed, so that the first sibling is popped first.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
            stack.push_back(Step{*it, depth});
    };
    push_children(std::string_view(), 0);
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const FavoriteFolderNode& folder = *step.folder;
        if (excluded.contains(folder.id) || !listed.insert(folder.id).second)
            continue;
        destinations.push_back(FavoriteMoveDestination{folder.id, folder.title, step.depth});
        if (!folder.id.empty())
            push_children(folder.id, step.depth + 1);
    }
    return destinations;
}

std::optional<AnyElement> render_favorites_dialog(const FavoritesDialogView& view) {
    if (!view.dialog.open())
        return std::nullopt;
    const ThemeTokens& palette = view.dark ? view.tokens.themes.dark : view.tokens.themes.light;
    const TypographyTokens& type = view.tokens.typography;

    Div card = div()
                   .id("favorite-dialog")
                   .w(px(kDialogCardWidth))
                   .max_w(uikit::relative(1.0f))
                   .p(rems(1.0f))
                   .flex()
                   .flex_col()
                   .gap(rems(0.75f))
                   .bg(palette_color(palette.surface))
                   .border(1.0f)
                   .border_color(palette_color(palette.border))
                   .rounded(view.tokens.layout.row_radius)
                   .on_mouse_down(uikit::MouseButton::Left, keep_dialog_press());
    card.child(div()
                   .id("favorite-dialog-title")
                   .text_color(palette_color(palette.text))
                   .child(text(favorites_dialog_title(view.dialog))));
    card.child(dialog_body(view, palette));
    card.child(dialog_footer(view, palette));
    if (view.notice)
        card.child(small_dialog_text("favorite-dialog-notice", *view.notice,
                                     palette_color(palette.error)));

    return div()
        .id("favorite-dialog-layer")
        .absolute()
        .inset(px(0))
        .flex()
        .items_center()
        .justify_center()
        .bg(uikit::rgba(kDialogLayerShade))
        .font_family(type.font_family)
        .text_size(type.font_size)
        .text_color(palette_color(palette.text))
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, keep_dialog_press())
        .child(std::move(card));
}

}  // namespace qm

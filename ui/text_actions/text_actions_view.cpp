// The text-actions page's list view: header, description, notice, delete confirmation, group
// chips and the scrolling list of action cards. The editor form is text_action_form.cpp.
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/text_actions/text_actions_page.h"
#include "ui/text_actions/text_actions_view.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/theme_button.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::ClickEvent;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;

// The page's fixed parts keep their height; only the list shrinks and scrolls.
uikit::Div text_line(std::string text) {
    return div().flex_none().child(uikit::text(std::move(text)));
}

Div render_page_header(const TextActionsPage& page, const ThemeTokens& theme,
                       TextActionsPageContext& cx) {
    const bool add_enabled = !page.loading && !page.deleting;
    return div()
        .id("text-actions-header")
        .flex()
        .flex_none()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(px(8))
        .child(text_line(std::string(process_ui_text("文本操作", "Text actions")))
                   .font_weight(uikit::FontWeight::Semibold))
        .child(action_button("add-action", std::string(process_ui_text("添加", "Add")), add_enabled,
                             theme)
                   .on_click(cx.listener([](TextActionsPage& p, const ClickEvent&, Window&,
                                            TextActionsPageContext& pcx) {
                       if (!p.loading && !p.deleting)
                           open_text_action_draft(p, nullptr, pcx);
                   })));
}

Div render_delete_confirmation(const TextActionsPage& page, const Json& target,
                               const ThemeTokens& theme, TextActionsPageContext& cx) {
    const bool enabled = !page.deleting;
    return div()
        .id("delete-confirmation")
        .flex()
        .flex_none()
        .flex_col()
        .border(1.0f)
        .border_color(theme_color_hsla(theme.error))
        .p(px(10))
        .gap(px(8))
        .child(text_line(text_action_delete_confirmation(target)))
        .child(
            div()
                .flex()
                .flex_row()
                .gap(px(8))
                .child(action_button("cancel-delete",
                                     std::string(process_ui_text("取消", "Cancel")), enabled, theme)
                           .on_click(cx.listener([](TextActionsPage& p, const ClickEvent&, Window&,
                                                    TextActionsPageContext& pcx) {
                               if (!p.deleting)
                                   clear_text_action_delete_target(p, pcx);
                           })))
                .child(action_button("confirm-delete",
                                     std::string(process_ui_text("确认删除", "Delete")), enabled,
                                     theme)
                           .on_click(cx.listener([](TextActionsPage& p, const ClickEvent&, Window&,
                                                    TextActionsPageContext& pcx) {
                               confirm_text_action_delete(p, pcx);
                           }))));
}

Div render_group_chips(const TextActionsPage& page, const ThemeTokens& theme,
                       TextActionsPageContext& cx) {
    Div row = div();
    row.id("text-action-groups").flex().flex_row().flex_wrap().flex_none().gap(px(5));
    for (TextActionFilterEntry& entry : text_action_filter_entries(page.actions)) {
        Div chip = widgets::theme_chip("group:" + entry.key, std::move(entry.label), theme);
        if (entry.key == page.group_filter)
            chip.bg(theme_color_hsla(theme.tab_active));
        chip.on_click(cx.listener([key = entry.key](TextActionsPage& p, const ClickEvent&, Window&,
                                                    TextActionsPageContext& pcx) {
            set_text_actions_group_filter(p, key, pcx);
        }));
        row.child(std::move(chip));
    }
    return row;
}

Div render_action_list(const TextActionsPage& page, const ThemeTokens& theme,
                       TextActionsPageContext& cx) {
    const SmoothWheelHandles wheel = install_smooth_wheel_text_actions(kTextActionListId, cx);
    Div list = div();
    // Sized by its cards (auto basis): in a host of definite height it grows into the room left
    // and shrinks to scroll, and in a host that is itself a scrolling column (the settings
    // window's content) it keeps every card and the host scrolls. A zero basis would take no
    // room at all there.
    list.id(std::string(kTextActionListId))
        .flex()
        .flex_col()
        .flex_grow()
        .flex_shrink()
        .min_h(px(0))
        .overflow_y_scroll()
        .gap(px(8));
    const std::vector<std::size_t> visible = visible_text_actions(page.actions, page.group_filter);
    if (page.loading)
        list.child(text_line(std::string(process_ui_text("加载中…", "Loading…"))));
    else if (visible.empty())
        list.child(text_line(std::string(
            process_ui_text("当前分组暂无文本操作。", "No text actions in this group."))));
    for (const std::size_t index : visible)
        list.child(render_text_action_row(page.actions[index], page, theme, cx));
    return attach_smooth_wheel(std::move(list), kTextActionListId, wheel.handle, cx);
}

}  // namespace

uikit::Div action_button(std::string id, std::string label, bool enabled,
                         const ThemeTokens& theme) {
    return widgets::theme_button(std::move(id), std::move(label), enabled, theme);
}

SmoothWheelHandles install_smooth_wheel_text_actions(std::string_view id,
                                                     TextActionsPageContext& cx) {
    return smooth_wheel_handles(uikit::element_id(std::string(id)), cx);
}

uikit::Div attach_smooth_wheel(uikit::Div element, std::string_view id,
                               const uikit::ScrollHandle& handle, TextActionsPageContext& cx) {
    element.track_scroll(handle);
    return install_smooth_wheel_with_handle(std::move(element), uikit::element_id(std::string(id)),
                                            handle, cx);
}

uikit::AnyElement render_text_action_row(const Json& entry, const TextActionsPage& page,
                                         const ThemeTokens& theme, TextActionsPageContext& cx) {
    const TextActionCardLines lines = text_action_card_lines(entry);
    const std::string id = text_action_entry_text(entry, "id");
    const bool edit_enabled = !page.deleting && !page.delete_target.has_value();
    const bool delete_enabled = !page.deleting;
    return AnyElement(
        div()
            .id("text-action:" + id)
            .flex()
            .flex_col()
            .flex_none()
            .p(px(10))
            .border(1.0f)
            .border_color(theme_color_hsla(theme.border))
            .rounded(6)
            .gap(px(5))
            .child(text_line(lines.title).font_weight(uikit::FontWeight::Semibold))
            .child(text_line(lines.detail).text_color(theme_color_hsla(theme.text_secondary)))
            .child(text_line(lines.meta).text_color(theme_color_hsla(theme.text_muted)))
            .child(
                div()
                    .flex()
                    .flex_row()
                    .justify_end()
                    .gap(px(8))
                    .child(action_button("edit:" + id, std::string(process_ui_text("编辑", "Edit")),
                                         edit_enabled, theme)
                               .on_click(cx.listener([entry](TextActionsPage& p, const ClickEvent&,
                                                             Window&, TextActionsPageContext& pcx) {
                                   if (!p.deleting && !p.delete_target)
                                       open_text_action_draft(p, &entry, pcx);
                               })))
                    .child(action_button("delete:" + id,
                                         std::string(process_ui_text("删除", "Delete")),
                                         delete_enabled, theme)
                               .on_click(cx.listener([entry](TextActionsPage& p, const ClickEvent&,
                                                             Window&, TextActionsPageContext& pcx) {
                                   if (!p.deleting)
                                       set_text_action_delete_target(p, entry, pcx);
                               })))));
}

uikit::AnyElement render_text_actions_page(TextActionsPage& page, uikit::Window& window,
                                           TextActionsPageContext& cx) {
    focus_pending_text_action_input(page, window, cx.app());
    renew_text_action_messages(page);
    const ThemeTokens& theme = text_actions_theme(page);
    if (page.draft)
        return render_text_action_editor(page, theme, window, cx);

    Div column = div();
    column.id("text-actions-page")
        .size_full()
        .flex()
        .flex_col()
        .gap(px(10))
        .text_color(theme_color_hsla(theme.text))
        .text_size(px(13))
        .child(render_page_header(page, theme, cx))
        .child(text_line(std::string(process_ui_text(
                             "配置超级菜单中的文本处理动作，对当前选中文本执行替换、表达式或 "
                             "Ulvoran 动作。",
                             "Configure Super Menu actions for replacing selected text, "
                             "expressions and Ulvoran actions.")))
                   .text_color(theme_color_hsla(theme.text_muted)));
    if (page.notice) {
        const std::string& colour =
            page.notice->level == TextActionNotice::Level::Error ? theme.error : theme.accent;
        column.child(div()
                         .id("text-action-notice")
                         .flex_none()
                         .text_color(theme_color_hsla(colour))
                         .child(uikit::text(page.notice->text)));
    }
    if (page.delete_target)
        column.child(render_delete_confirmation(page, *page.delete_target, theme, cx));
    column.child(render_group_chips(page, theme, cx)).child(render_action_list(page, theme, cx));
    return AnyElement(std::move(column));
}

uikit::AnyElement TextActionsPage::render(uikit::Window& window,
                                          uikit::Context<TextActionsPage>& cx) {
    return render_text_actions_page(*this, window, cx);
}

}  // namespace qm

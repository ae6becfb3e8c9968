// What the category-tab editor draws: the bar preview, the column header, one row per category,
// the add and restore buttons, the hint, the undo notice, the error line and the footer, plus
// the row drag preview and the open choice popup. Rebuilt from the editor on every redraw.

#include <string>
#include <utility>

#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/filters/category_bar_preview.h"
#include "ui/filters/category_tab_builder.h"
#include "ui/filters/filter_tabs_editor.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/choice_popup.h"
#include "ui/widgets/theme_tooltip.h"
#include "uikit/canvas.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Rgba;

// Builds the editor's panel as an element tree, from the bar preview at the top down to the footer
// and the open popup. A redraw first lets `apply_render_adjustments` settle the state, then reads
// palette, texts and editability once and builds the sections from them. Row listeners carry a row
// key and forward to the editor operations, which change the draft. Layout results travel the
// other way through invisible layers: button bounds go into the anchor cells and the open popup,
// and the panel's width goes to `track_width`, so the widths and icons chosen here depend on an
// earlier layout.
constexpr float kTabsViewBreakpoint = 430;

// Both language tables fill this struct by position. All fields have the same type, so a text
// inserted or swapped in one table still compiles and puts the wrong words on screen; change the
// field order and both tables together.
struct TabsViewTexts {
    std::string_view preview_label, name_column, type_column, add, restore, hint, removed, restored,
        undo, error_prefix, saving, saved, unsaved, cancel, save, drag_tooltip, more_tooltip, badge;
};

// Only 2 selects English; any other value falls back to Chinese. The tables are function statics
// over string literals, so the returned reference and its views stay valid, and callers copy into
// a `std::string` only where an element needs to own its text.
const TabsViewTexts& tabs_view_texts(std::uint8_t language) {
    static const TabsViewTexts kChinese{"分类栏预览",     "自定义名称（可选）",
                                        "内容类型",       "＋ 添加分类",
                                        "恢复默认",       "名称留空时，随类型与界面语言自动显示。",
                                        "已移除：",       "已恢复默认分类",
                                        "撤销",           "保存失败：",
                                        "保存中…",        "已保存",
                                        "有未保存的修改", "取消",
                                        "保存",           "拖动排序，或按 Alt + ↑ / ↓",
                                        "更多操作",       "自动"};
    static const TabsViewTexts kEnglish{
        "Category bar preview",
        "Custom name (optional)",
        "Content type",
        "+ Add category",
        "Restore defaults",
        "Leave the name empty to follow the type and interface language.",
        "Removed: ",
        "Default categories restored",
        "Undo",
        "Save failed: ",
        "Saving…",
        "Saved",
        "Unsaved changes",
        "Cancel",
        "Save",
        "Drag to reorder, or press Alt + Up / Down",
        "More actions",
        "Auto"};
    return language == 2 ? kEnglish : kChinese;
}

// Space, Enter or Down (any modifiers, not held) on a menu button.
bool tabs_view_opens_menu(const uikit::KeyDownEvent& event) {
    // Auto-repeat is dropped so that one long press counts as a single toggle instead of a series
    // of them.
    if (event.is_held)
        return false;
    const std::string& key = event.keystroke.key;
    // The space bar is accepted under both spellings, as a key name and as the character itself.
    return key == "space" || key == " " || key == "enter" || key == "down";
}

// A type or more button's menu listeners: click, keys, and a press that keeps the focus.
Div tabs_view_menu_button(Div button, std::uint64_t key, CategoryPopupKind kind,
                          Context<FilterTabsEditor>& cx) {
    // The listeners capture the row key instead of an index or a row reference, because rows can
    // be moved or removed between this redraw and the click.
    button
        .on_click(cx.listener([key, kind](FilterTabsEditor& self, const uikit::ClickEvent&,
                                          uikit::Window& w, Context<FilterTabsEditor>& ecx) {
            toggle_category_popup(self, key, kind, w, ecx);
        }))
        .on_key_down(
            cx.listener([key, kind](FilterTabsEditor& self, const uikit::KeyDownEvent& event,
                                    uikit::Window& w, Context<FilterTabsEditor>& ecx) {
                // Other keys leave here unconsumed, so Alt+Up can still reach the row's handler
                // and Escape the panel's.
                if (!tabs_view_opens_menu(event))
                    return;
                toggle_category_popup(self, key, kind, w, ecx);
                // Once the menu has been toggled the press is used up; without this the row and
                // panel handlers would be offered the same key as well.
                w.stop_propagation();
                w.prevent_default();
            }))
        .on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, uikit::Window& w,
                                                    uikit::App&) { w.prevent_default(); });
    return button;
}

// A full-size invisible layer that hands the laid-out bounds to `report` after every layout.
uikit::AnyElement tabs_view_bounds_layer(std::function<void(uikit::Bounds, uikit::App&)> report) {
    // The absolute layer with zero inset takes no space in the flow and stretches over its parent,
    // so the parent has to be `relative()`, as the two menu buttons and the panel are. `report`
    // also runs when nothing moved, so receivers must filter out unchanged values or each redraw
    // could trigger the next.
    return uikit::AnyElement(
        uikit::canvas([](uikit::Bounds, uikit::Window&, uikit::App&) {},
                      [report = std::move(report)](uikit::Bounds bounds, uikit::Window&,
                                                   uikit::App& app) { report(bounds, app); })
            .absolute()
            .inset(px(0)));
}

}  // namespace

float category_type_column_width(float editor_width) {
    // The comparison is strict: 429.5 gives 104 and 430 gives 136. A new editor starts at width
    // 400 and so draws the narrow column first. The column header and the rows both call this,
    // which keeps them aligned.
    return editor_width < kTabsViewBreakpoint ? 104 : 136;
}

// `enabled` governs only the look: pointer cursor and hover colour, or reduced opacity. It blocks
// no events, so callers must attach their listeners only when the button is enabled. Callers also
// override the defaults by calling setters again afterwards, such as `px_(px(0))` for the
// icon-sized buttons.
Div editor_button(std::string id, std::string label, bool enabled, const ThemeTokens& palette) {
    using namespace uikit;
    Div button = div();
    button.id(element_id(std::move(id)))
        .flex()
        .flex_row()
        .items_center()
        .h(px(30))
        .px_(px(8))
        .flex_none()
        .rounded(6)
        .text_size(px(12))
        .text_color(theme_color_hsla(palette.text_secondary));
    // An empty label adds no text child, which lets the type and more buttons supply their own
    // contents.
    if (!label.empty())
        button.child(text(std::move(label)));
    if (enabled) {
        const Rgba hover = theme_color_hsla(palette.secondary);
        button.cursor(CursorStyle::PointingHand).hover([hover](Style& s) {
            s.background = solid_background(hover);
        });
    } else {
        button.opacity(0.4F);
    }
    return button;
}

uikit::AnyElement popup_anchor_layer(const FilterTabsEditor& editor, AnchorCell cell,
                                     std::uint64_t target, CategoryPopupKind kind,
                                     Context<FilterTabsEditor>& cx) {
    (void)editor;
    // The cell is shared with the row, so the bounds written here are the ones the row's own
    // pointer sees, even after the row vector has been rearranged. The weak handle keeps a drawn
    // layer from holding the editor alive.
    return tabs_view_bounds_layer([cell = std::move(cell), target, kind, weak = cx.weak_entity()](
                                      uikit::Bounds bounds, uikit::App& app) {
        // The comparison has to come before the overwrite. An empty cell counts as changed on the
        // first layout; a second layout with equal bounds stops at the check below, so an open
        // popup is not notified on every frame.
        const bool changed = !cell->has_value() || !(**cell == bounds);
        *cell = bounds;
        if (!changed)
            return;
        (void)weak.update(app, [&](FilterTabsEditor& self, Context<FilterTabsEditor>&) {
            // Each row's buttons report through their own layers, but the popup may follow only
            // the one it was opened from. The key alone is not enough, since a row's type and more
            // buttons share it; the kind tells them apart.
            if (!self.popup || self.popup->target != target || self.popup->kind != kind)
                return;
            self.popup->view.update(
                app, [&](widgets::ChoicePopup& popup, Context<widgets::ChoicePopup>& pcx) {
                    // Notifying the popup's own context redraws it at the new anchor, for example
                    // after the rows above its button have changed.
                    popup.anchor = bounds;
                    pcx.notify();
                });
        });
    });
}

uikit::AnyElement render_category_row_drag(const CategoryRowDrag& drag) {
    using namespace uikit;
    // The outer element is bare padding that shifts the visible label by the grab offset: with an
    // offset of (10, 12) the label starts 10 to the right of and 12 below the preview's origin.
    return AnyElement(div()
                          .pl(px(drag.offset.x))
                          .pt(px(drag.offset.y))
                          .child(div()
                                     .bg(drag.surface_color)
                                     .rounded(6)
                                     .py(px(6))
                                     .px_(px(10))
                                     .text_size(px(12))
                                     .text_color(drag.text_color)
                                     .child(text(drag.display_name))));
}

// `index` must be a valid row; it is not checked. The row reference is used only while building,
// and the listeners copy the key, because they run later when the vector may have changed.
uikit::AnyElement render_category_row(FilterTabsEditor& editor, std::size_t index,
                                      uikit::Window& window, Context<FilterTabsEditor>& cx) {
    using namespace uikit;
    const CategoryRow& row = editor.rows[index];
    const ThemeTokens& palette = editor_palette(editor);
    const SettingsControlPalette controls = derive_settings_control_palette(palette);
    const TabsViewTexts& texts = tabs_view_texts(editor.language);
    const bool editable = editor_editable(editor, cx.app());
    const TooltipLook tooltip = widgets::theme_tooltip_look(palette);
    const std::string key_text = std::to_string(row.key);
    const widgets::SearchInput& input = row.name_input.read(cx.app());
    const bool input_focused = input.focus_handle.contains_focused(window);
    const Rgba secondary = theme_color_hsla(palette.secondary);
    const Rgba accent = theme_color_hsla(palette.accent);
    const Rgba muted = theme_color_hsla(palette.text_muted);
    // The last row keeps its 1 px bottom border but draws it transparent, so it has the same inner
    // height as the others. With three rows this is index 2.
    const bool last = index + 1 == editor.rows.size();

    Div container = div();
    container.id("tab-row-" + key_text)
        .flex()
        .flex_row()
        .w_full()
        .h(px(42))
        .min_w(px(0))
        .flex_none()
        .items_center()
        .gap(px(3))
        .rounded(6)
        .border_b(1.0F)
        .border_color(last ? Rgba{0, 0, 0, 0} : controls.rgba(kControlDivider));
    // A row whose name input has the focus keeps the highlight permanently, so it needs no hover
    // style.
    if (input_focused)
        container.bg(secondary);
    else
        container.hover([secondary](Style& s) { s.background = solid_background(secondary); });
    // The drop line shows only during a drag and only on the target row. Its colour is set after
    // the divider's and replaces it; otherwise the line would be invisible on the last row, whose
    // border is transparent.
    if (cx.app().has_active_drag() && editor.drop_position != DropPosition::None &&
        editor.drop_target == row.key) {
        container.border_color(accent);
        if (editor.drop_position == DropPosition::Before)
            container.border_t(2.0F);
        else
            container.border_b(2.0F);
    }
    container
        .on_key_down(cx.listener([key = row.key](FilterTabsEditor& self, const KeyDownEvent& event,
                                                 Window& w, Context<FilterTabsEditor>& ecx) {
            // The row is offered every key press that reaches it, typing included. Only a press
            // that really moved the row is consumed; the rest must pass on.
            if (move_row_by_key(self, key, event.keystroke.modifiers.alt, event.keystroke.key,
                                ecx)) {
                w.stop_propagation();
                w.prevent_default();
            }
        }))
        .on_drag_move<CategoryRowDrag>(cx.listener(
            [key = row.key](FilterTabsEditor& self, const DragMoveEvent<CategoryRowDrag>& event,
                            Window&, Context<FilterTabsEditor>& ecx) {
                // The pointer and this row's bounds are passed together, so the landing position
                // can be worked out relative to the row without a separate layout lookup.
                update_drop_indicator(self, key, event.event.position, event.bounds, ecx);
            }))
        .on_drop<CategoryRowDrag>(
            cx.listener([key = row.key](FilterTabsEditor& self, const CategoryRowDrag& drag,
                                        Window&, Context<FilterTabsEditor>& ecx) {
                drop_category_row(self, key, drag, ecx);
            }));

    // Drag handle.
    Div handle = editor_button("tab-drag-" + key_text, "⠿", editable, palette);
    // The widths 26 here and 28 on the more button repeat the blank spacers of the column header,
    // which also uses the same gap of 3. Changing one side alone moves the header texts off their
    // columns.
    handle.w(px(26)).px_(px(0)).justify_center().track_focus(row.drag_focus);
    if (editable) {
        // The payload is a snapshot: the name and colours are copied because the preview is drawn
        // from the payload alone, without the editor. The editor's entity id travels with the row
        // key, so a drop can tell which editor the row came from.
        handle.cursor(CursorStyle::OpenHand)
            .on_drag(CategoryRowDrag{cx.entity().id(), row.key,
                                     row_display_name(row, editor.language, cx.app()),
                                     theme_color_hsla(palette.text), controls.rgba(kControlSurface),
                                     Point{}},
                     [](const CategoryRowDrag& drag, Point offset, Window&, App&) {
                         // The grab offset is known only once the drag starts, so the payload was
                         // built with a zero point. It arrives const, hence the copy that receives
                         // the real offset.
                         CategoryRowDrag at = drag;
                         at.offset = offset;
                         return render_category_row_drag(at);
                     });
    }
    container.child(
        widgets::attach_theme_tooltip(std::move(handle), tooltip, std::string(texts.drag_tooltip)));

    // Name cell.
    Div name_cell = div();
    name_cell.flex().flex_row().flex_1().min_w(px(0)).items_center().gap(px(4));
    // The type icon is left out below the breakpoint to leave more room for the name. If
    // `token_icon` yields nothing, the cell is simply drawn without one.
    if (editor.width >= kTabsViewBreakpoint) {
        const std::string_view icon =
            category_icon_name(row.type, static_cast<std::int32_t>(row.item_type));
        if (auto element = token_icon(editor.tokens, icon, muted, 14))
            name_cell.child(std::move(*element));
    }
    Div box = div();
    // The border is always 1 px thick and merely transparent without focus, so the text does not
    // shift when the input gains or loses it.
    box.id("tab-name-" + key_text)
        .flex()
        .flex_row()
        .flex_1()
        .min_w(px(0))
        .items_center()
        .rounded(5)
        .border(1.0F)
        .border_color(input_focused ? accent : Rgba{0, 0, 0, 0})
        .child(div().flex_1().min_w(px(0)).child(AnyView(row.name_input)));
    // The test trims first, so a name of spaces also gets the badge. This agrees with
    // `row_display_name`, which uses the built-in name whenever the typed text is blank.
    if (trim_unicode(input.text()).empty())
        box.child(div()
                      .id("tab-auto-" + key_text)
                      .flex_none()
                      .pr(px(4))
                      .text_size(px(10))
                      .text_color(muted)
                      .child(text(std::string(texts.badge))));
    name_cell.child(std::move(box));
    container.child(std::move(name_cell));

    // Type button.
    const BuiltinCategoryType& entry =
        resolve_builtin_category(row.type, static_cast<std::int32_t>(row.item_type));
    // The label is passed empty because the text needs a shrinking child with an ellipsis; a long
    // type name is then cut short instead of pushing the arrow icon out of the fixed width.
    Div type_button = editor_button("tab-type-" + key_text, "", editable, palette);
    type_button.w(px(category_type_column_width(editor.width)))
        .min_w(px(0))
        .justify_between()
        .gap(px(4))
        .relative()
        .track_focus(row.type_focus)
        .child(
            div().flex_1().min_w(px(0)).whitespace_nowrap().text_ellipsis().overflow_hidden().child(
                text(std::string(editor.language == 2 ? entry.label_en : entry.label_zh))));
    if (auto icon = token_icon(editor.tokens, "collapse", muted, 10))
        type_button.child(std::move(*icon));
    // The anchor layer is added even when the button is disabled, so the cell keeps following the
    // layout. Only the menu listeners depend on editability.
    type_button.child(
        popup_anchor_layer(editor, row.type_anchor, row.key, CategoryPopupKind::ContentType, cx));
    if (editable)
        type_button = tabs_view_menu_button(std::move(type_button), row.key,
                                            CategoryPopupKind::ContentType, cx);
    container.child(std::move(type_button));

    // More button.
    const bool more_enabled = editable && editor.rows.size() >= 2;
    // With a single row the button is dimmed and gets no listeners, so the row menu cannot be
    // opened on the only category left. From two rows on it follows the editor's editability.
    Div more = editor_button("tab-more-" + key_text, "", more_enabled, palette);
    more.w(px(28)).px_(px(0)).justify_center().relative().track_focus(row.more_focus);
    if (auto icon = token_icon(editor.tokens, "more", muted, 15))
        more.child(std::move(*icon));
    more.child(
        popup_anchor_layer(editor, row.more_anchor, row.key, CategoryPopupKind::RowActions, cx));
    if (more_enabled)
        more = tabs_view_menu_button(std::move(more), row.key, CategoryPopupKind::RowActions, cx);
    container.child(
        widgets::attach_theme_tooltip(std::move(more), tooltip, std::string(texts.more_tooltip)));
    return AnyElement(std::move(container));
}

// Also the entry point for hosts that draw the panel themselves; the entity's own `render` takes
// the same path.
uikit::AnyElement render_filter_tabs_editor(FilterTabsEditor& editor, uikit::Window& window,
                                            Context<FilterTabsEditor>& cx) {
    using namespace uikit;
    // This has to run first. It can change the language, close the popup and clear the drop
    // indicator, all of which are read below; run later, it would leave this frame with texts or a
    // popup that no longer match the state.
    apply_render_adjustments(editor, window, cx);
    const ThemeTokens& palette = editor_palette(editor);
    const SettingsControlPalette controls = derive_settings_control_palette(palette);
    const TabsViewTexts& texts = tabs_view_texts(editor.language);
    // One value decides both the dimmed look and the presence of listeners for the whole toolbar,
    // notice and footer, so a button cannot look enabled without reacting.
    const bool editable = editor_editable(editor, cx.app());
    const Rgba muted = theme_color_hsla(palette.text_muted);

    Div panel = div();
    panel.id("tab-editor")
        .flex()
        .flex_col()
        .w_full()
        .min_w(px(0))
        .flex_none()
        .gap(px(8))
        .relative();

    // 1. Preview.
    panel.child(div()
                    .id("tab-preview-section")
                    .flex()
                    .flex_col()
                    .w_full()
                    .min_w(px(0))
                    .p(px(12))
                    .gap(px(6))
                    .rounded(8)
                    .bg(controls.rgba(kControlSurface))
                    .child(div()
                               .id("tab-preview-label")
                               .text_size(px(11))
                               .text_color(muted)
                               .child(text(std::string(texts.preview_label))))
                    .child(render_category_bar_preview(editor, window, cx)));

    // 2. Column header.
    panel.child(div()
                    .id("tab-columns")
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(px(3))
                    .text_size(px(11))
                    .text_color(muted)
                    .child(div().w(px(26)).flex_none())
                    .child(div()
                               .id("tab-column-name")
                               .flex_1()
                               .min_w(px(0))
                               .child(text(std::string(texts.name_column))))
                    .child(div()
                               .id("tab-column-type")
                               .w(px(category_type_column_width(editor.width)))
                               .flex_none()
                               .px_(px(8))
                               .child(text(std::string(texts.type_column))))
                    .child(div().w(px(28)).flex_none()));

    // 3. Rows.
    Div rows = div();
    rows.id("tab-rows").flex().flex_col().w_full().min_w(px(0));
    // The rows are drawn in vector order, and that order is the one a reorder changes. Nothing in
    // the loop may add or remove rows, since each call holds a reference into the vector.
    for (std::size_t i = 0; i < editor.rows.size(); ++i)
        rows.child(render_category_row(editor, i, window, cx));
    panel.child(std::move(rows));

    // 4. Toolbar.
    Div add = editor_button("tab-add", std::string(texts.add), editable, palette);
    Div restore = editor_button("tab-defaults", std::string(texts.restore), editable, palette);
    // A disabled button gets no listener at all, because its dimmed look alone would not stop a
    // click.
    if (editable) {
        add.on_click(
            cx.listener([](FilterTabsEditor& self, const ClickEvent&, Window& w,
                           Context<FilterTabsEditor>& ecx) { add_category(self, w, ecx); }));
        restore.on_click(cx.listener(
            [](FilterTabsEditor& self, const ClickEvent&, Window&, Context<FilterTabsEditor>& ecx) {
                restore_default_categories(self, ecx);
            }));
    }
    panel.child(div()
                    .id("tab-toolbar")
                    .flex()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .child(std::move(add))
                    .child(std::move(restore)));

    // 5. Hint.
    panel.child(div()
                    .id("tab-hint")
                    .text_size(px(11))
                    .text_color(muted)
                    .child(text(std::string(texts.hint))));

    // 6. Notice.
    if (!editor.notice.is_none()) {
        std::string notice_text;
        // With the empty case excluded above, whatever is not a removal is a restore of the
        // defaults. A removal must hold a non-null row, as it is dereferenced unchecked. The name
        // is looked up at each redraw, so a removed row with a blank name shows its type's name in
        // the current language.
        if (const auto* removed = std::get_if<EditorNotice::Removed>(&editor.notice.value))
            notice_text = std::string(texts.removed) +
                          row_display_name(*removed->row, editor.language, cx.app());
        else
            notice_text = std::string(texts.restored);
        Div undo = editor_button("tab-undo-remove", std::string(texts.undo), editable, palette);
        if (editable)
            undo.on_click(cx.listener(
                [](FilterTabsEditor& self, const ClickEvent&, Window& w,
                   Context<FilterTabsEditor>& ecx) { undo_last_change(self, w, ecx); }));
        panel.child(div()
                        .id("tab-notice")
                        .flex()
                        .flex_row()
                        .flex_wrap()
                        .items_center()
                        .gap(px(4))
                        .text_size(px(11))
                        .text_color(muted)
                        .child(div().id("tab-notice-text").child(text(std::move(notice_text))))
                        .child(std::move(undo)));
    }

    // 7. Error line.
    if (editor.save_error)
        panel.child(div()
                        .id("tab-error")
                        .text_size(px(12))
                        .text_color(theme_color_hsla(palette.error))
                        .child(text(std::string(texts.error_prefix) + *editor.save_error)));

    // 8. Footer.
    std::string_view status = texts.saving;
    // Each of the three states sets its own text; the starting value only keeps `status` defined
    // should the switch match none of them.
    switch (editor_status(editor, cx.app())) {
        case EditorStatus::Saving:
            status = texts.saving;
            break;
        case EditorStatus::Saved:
            status = texts.saved;
            break;
        case EditorStatus::Unsaved:
            status = texts.unsaved;
            break;
    }
    Div cancel = editor_button("tab-cancel", std::string(texts.cancel), editable, palette);
    // While a save runs, the button itself reads as saving and is dimmed, since a saving editor is
    // not editable. That also leaves it without a listener, so a second click cannot start another
    // save.
    Div save = editor_button("tab-save", std::string(editor.saving ? texts.saving : texts.save),
                             editable, palette);
    // These setters come after `editor_button` on purpose: they replace its padding of 8 and its
    // secondary text colour.
    save.px_(px(14))
        .bg(theme_color_hsla(palette.accent))
        .text_color(Rgba{1, 1, 1, 1})
        .font_weight(FontWeight::Medium);
    if (editable) {
        // Cancel is withheld under the same condition as Save, so neither button reacts while a
        // save is running or a name is being composed.
        cancel.on_click(
            cx.listener([](FilterTabsEditor& self, const ClickEvent&, Window&,
                           Context<FilterTabsEditor>& ecx) { cancel_editing(self, ecx); }));
        save.on_click(
            cx.listener([](FilterTabsEditor& self, const ClickEvent&, Window&,
                           Context<FilterTabsEditor>& ecx) { save_categories(self, ecx); }));
    }
    panel.child(div()
                    .id("tab-footer")
                    .flex()
                    .flex_row()
                    .flex_wrap()
                    .items_center()
                    .gap(px(8))
                    .border_t(1.0F)
                    .border_color(controls.rgba(kControlDivider))
                    .pt(px(8))
                    .child(div()
                               .id("tab-status")
                               .flex_1()
                               .min_w(px(0))
                               .text_size(px(11))
                               .text_color(muted)
                               .child(text(std::string(status))))
                    .child(std::move(cancel))
                    .child(std::move(save)));

    // 9. The open popup.
    if (editor.popup)
        panel.child(AnyView(editor.popup->view));

    // The width is known only after layout, so it takes effect one redraw later. An editor
    // starting at 400 and laid out at 520 first draws the 104 column without type icons;
    // `track_width` then sees a move of 120, well over half a pixel, and the next redraw uses 136
    // with icons.
    panel.child(tabs_view_bounds_layer([weak = cx.weak_entity()](Bounds bounds, App& app) {
        (void)weak.update(app, [&](FilterTabsEditor& self, Context<FilterTabsEditor>& ecx) {
            track_width(self, bounds.size.width, ecx);
        });
    }));
    panel.on_key_down(cx.listener([](FilterTabsEditor& self, const KeyDownEvent& event, Window& w,
                                     Context<FilterTabsEditor>& ecx) {
        // Escape belongs to the panel only while a drag is active. At other times it is left
        // unconsumed for whatever else handles it, such as the host.
        if (event.keystroke.key != "escape" || !ecx.app().has_active_drag())
            return;
        cancel_row_drag(self, w, ecx);
        w.stop_propagation();
        w.prevent_default();
    }));
    // The capture phase sees a press before the children do. This matters for the name inputs,
    // which bring their own mouse handling, while the buttons have already lost their listeners.
    // Only the lock blocks presses this way; during a save they still reach the inputs, which are
    // then read-only.
    if (editor.locked) {
        for (MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle})
            panel.capture_mouse_down(button, [](const MouseDownEvent&, Window& w, App&) {
                w.stop_propagation();
                w.prevent_default();
            });
    }
    return AnyElement(std::move(panel));
}

uikit::AnyElement FilterTabsEditor::render(uikit::Window& window, Context<FilterTabsEditor>& cx) {
    return render_filter_tabs_editor(*this, window, cx);
}

}  // namespace qm

/*
 * Draws a settings form afresh from its current state: the shown fields are split into groups, a
 * group becomes a titled card or, when embedded, a bare list, and a row pairs a label block with
 * the editor of its kind. The width left inside a row is worked out from the viewport once per
 * draw and decides, with the editor kind, whether the editor stands beside its label or under it.
 * The lock, the status and the open popups are drawn around the rows from the same form, and a
 * text-actions page replaces the whole layout. Keys come back through the root element to one
 * handler.
 */
#include "ui/settings/settings_form_body.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/commands/command_runner.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/field_editors.h"
#include "ui/settings/field_headings.h"
#include "ui/settings/line_list.h"
#include "ui/settings/scroll_anchor.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/color_picker_popup.h"
#include "ui/widgets/settings_controls.h"
#include "ui/widgets/text_measure.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;
namespace palette_names = settings_palette;

// A row's hover fade.
constexpr std::chrono::milliseconds kBodyRowHoverFade{120};
// Narrow windows use a narrower page column and padding.
constexpr float kBodyNarrowWindow = 700;
constexpr float kBodyNarrowSidebar = 122;
// The total for both sides, unlike content_padding_x, which is doubled for a wide window.
constexpr float kBodyNarrowPadding = 28;
// Beside its label an editor takes at most this share of the row.
constexpr float kBodyEditorShare = 0.46f;
constexpr float kBodyColorEditorWidth = 188;

// A field that is not an object, a missing member and a member that is not a string all read as
// empty text, so callers need no checks of their own on the JSON.
std::string body_string_member(const Json& field, const char* name) {
    const auto it = field.is_object() ? field.find(name) : field.end();
    return it != field.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Asks for the process-wide UI language at each call instead of using form.language, which belongs
// to the labels the form holds.
std::string body_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

// Keeps every press inside `element` from reaching its controls (a locked form).
Div body_block_presses(Div element) {
    // The capture phase runs from the outside in, so a press stopped here never gets down to the
    // children. Just the presses of these three buttons are held; keys are not touched.
    for (const uikit::MouseButton button :
         {uikit::MouseButton::Left, uikit::MouseButton::Right, uikit::MouseButton::Middle})
        element.capture_mouse_down(button, [](const uikit::MouseDownEvent&, Window& w,
                                              uikit::App&) { w.stop_propagation(); });
    return element;
}

// The text of a notice or busy line.
Div body_line(std::string text, uikit::Rgba color) {
    Div line = uikit::div();
    line.text_size(px(12)).text_color(color).child(uikit::text(std::move(text)));
    return line;
}

Div body_notice_box(const FormStatusNotice& notice, const ThemeTokens& theme) {
    Div box = uikit::div();
    box.id("settings-form-notice")
        .border(1.0f)
        .border_color(theme_color_hsla(notice.problem ? theme.error : theme.accent))
        .rounded(6)
        .px_(px(12))
        .py(px(8))
        .text_size(px(12))
        .text_color(theme_color_hsla(notice.problem ? theme.error : theme.text_secondary))
        .child(uikit::text(notice.text));
    return box;
}

Div body_busy_line(const ThemeTokens& theme) {
    return body_line(body_text("正在保存设置…", "Saving settings…"),
                     theme_color_hsla(theme.text_muted));
}

// The failure text of the super-menu test button.
std::string body_super_menu_failure(std::string cause) {
    static constexpr std::string_view kChinese = "无法打开超级菜单";
    static constexpr std::string_view kEnglish = "Could not open Super menu";
    // A cause that already opens with either wording is kept, so the failure is not announced
    // twice. Both languages are tested because the cause need not be in the current one. In
    // English "no window" becomes "Could not open Super menu: no window".
    if (cause.starts_with(kChinese) || cause.starts_with(kEnglish))
        return cause;
    return body_text(kChinese, kEnglish) + ": " + cause;
}

Div body_super_menu_test(SettingsForm& form, const ThemeTokens& theme,
                         const widgets::SettingsControlScope& scope, Context<SettingsForm>& cx) {
    Div button = render_settings_button(form, "settings-test-super-menu",
                                        body_text("打开超级菜单", "Open Super menu"), theme, cx);
    button.on_click(cx.listener([](SettingsForm& f, const uikit::ClickEvent&, Window&,
                                   Context<SettingsForm>& c) {
        const Expected<void, std::string> opened = f.host->open_super_menu();
        // The result goes into form.status, the same slot the other notices use: success clears
        // whatever notice stood there, and failure shows up in the notice box on the redraw that
        // notify asks for.
        f.status = opened ? FormStatus::empty()
                          : FormStatus::input_notice(true, body_super_menu_failure(opened.error()));
        c.notify();
    }));
    Div column = uikit::div();
    column.flex()
        .flex_col()
        .w_full()
        .min_w(px(0))
        .flex_none()
        .items_start()
        .gap(px(8))
        .child(std::move(button))
        .child(Div(uikit::div()
                       .text_size(px(12))
                       .line_height(px(18))
                       .text_color(scope.palette.hsla(palette_names::kDescriptionText))
                       .child(uikit::text(
                           body_text("可直接打开测试；独立唤起的全局快捷键可在“触发”设置中修改。",
                                     "Open it here to test. Change its global shortcut on the "
                                     "Triggers page.")))));
    return column;
}

// How the user holds a row: the keyboard focus in one of its editors, or the pointer on it.
ScrollAnchorHold body_row_hold(const SettingsForm& form, const Json& field,
                               const std::string& row_id, const Window& window, uikit::App& app) {
    // Focus is tested before the pointer, so a row that has both counts as Focus.
    for (const uikit::FocusHandle& handle : field_editor_focus_handles(form, field, app))
        if (window.contains_focus(handle))
            return ScrollAnchorHold::Focus;
    return form.motion.hovered_ids.contains(row_id) ? ScrollAnchorHold::Pointer
                                                    : ScrollAnchorHold::None;
}

// One field row: the label block and the editor container in the row frame.
AnyElement body_field_row(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                          float inner, bool first_in_group,
                          const widgets::SettingsControlScope& scope, Window& window,
                          Context<SettingsForm>& cx) {
    const std::string key = body_string_member(field, "key");
    const FieldEditorKind kind = settings_field_editor_kind(field);
    const bool english = !process_ui_is_chinese();
    // One answer serves the label block, the editor container, the editor itself and the row
    // frame; if they were given different ones, the row would mix the two layouts.
    const bool stacked =
        settings_field_stacked(kind, inner, form.embedded, form.config_id, key, english);
    const float label_size = form.embedded ? 13 : 14;
    const std::string label = body_string_member(field, "label");
    const std::string description(trim_unicode(body_string_member(field, "description")));
    // Joins config id and key, as in "clip-PlainTextPasteByDefault", so that forms with different
    // config ids in one window do not share element ids even when their keys are the same.
    const std::string suffix = form.config_id + "-" + key;

    Div label_element = uikit::div();
    label_element.id("field-label-" + suffix).flex_1().min_w(px(0)).child(uikit::text(label));
    // flex_1 alone would stretch the label and push the help badge to the far end; the cap at the
    // measured width keeps the badge next to the text. Rounding up and adding a pixel keeps a
    // fraction from wrapping the label: 83.2 measured gives 85.
    if (!form.embedded)
        label_element.max_w(px(std::ceil(widgets::measure_text_width(
                                   window, label, form.tokens.typography.font_family, label_size)) +
                               1));
    // This one field spells its description out under the title. Other fields of a standalone form
    // put it behind the question mark badge, and an embedded form hangs it on the label, having no
    // badge.
    const bool description_lines =
        !form.embedded && form.config_id == "clip" && key == "PlainTextPasteByDefault";
    if (!description.empty() && form.embedded)
        label_element = widgets::attach_settings_help(std::move(label_element), description, theme);

    Div title = uikit::div();
    title.flex()
        .flex_row()
        .items_center()
        .gap(px(6))
        .min_w(px(0))
        .flex_none()
        .text_size(px(label_size))
        .line_height(1.45f)
        .text_color(theme_color_hsla(theme.text))
        .child(std::move(label_element));
    if (!description.empty() && !form.embedded && !description_lines) {
        Div badge = uikit::div();
        badge.id("field-help-" + suffix)
            .size(px(16))
            .flex_none()
            .flex()
            .items_center()
            .justify_center()
            .border(1.0f)
            .border_color(scope.palette.hsla(palette_names::kControlBorder))
            .rounded(9999)
            .text_size(px(11))
            .text_color(theme_color_hsla(theme.text_muted))
            .cursor(uikit::CursorStyle::PointingHand)
            .child(uikit::text("?"));
        title.child(widgets::attach_settings_help(std::move(badge), description, theme));
    }

    Div label_block = uikit::div();
    label_block.flex().flex_col().min_w(px(0)).gap(px(2));
    // Side by side, the editor does not shrink (flex_none), so the label block is the part that
    // gives way in a narrow row.
    if (stacked)
        label_block.w_full().flex_none();
    else
        label_block.flex_1();
    label_block.child(std::move(title));
    if (!description.empty() && description_lines) {
        Div lines = uikit::div();
        lines.flex().flex_col().text_size(px(12)).line_height(px(18)).text_color(
            scope.palette.hsla(palette_names::kDescriptionText));
        for (AnyElement& line : description_line_elements(description))
            lines.child(std::move(line));
        label_block.child(std::move(lines));
    }

    Div editor = uikit::div();
    editor.min_w(px(0)).flex_none();
    if (stacked) {
        editor.w_full();
    } else if (const auto width = settings_editor_width(kind, false, inner, form.tokens.settings)) {
        // Stacked rows never get here, hence the plain false passed above. A switch gets no width
        // and keeps its natural size.
        editor.w(px(*width));
    }
    editor.child(render_field_editor(form, field, theme, stacked, window, cx));

    // The same id keys the hover fade, the hover handler, the hovered-id lookup in body_row_hold
    // and the scroll anchor, so it has to stay the same from one draw to the next.
    const std::string row_id = "settings-row-" + suffix;
    Div row = widgets::settings_row_frame(stacked, form.embedded, form.tokens.settings);
    row.id(row_id);
    if (!form.embedded) {
        // The blend starts from a transparent colour: at 0 the card shows through, at 1 the row
        // has the full hover background. The clamp keeps the factor inside that range.
        const float h = std::clamp(animate_hover(form, row_id, kBodyRowHoverFade, cx), 0.0f, 1.0f);
        row.bg(widgets::blend_settings_colors(
            uikit::Hsla{0, 0, 0, 0}, scope.palette.hsla(palette_names::kRowHoverBackground), h));
        row = attach_settings_hover_handler(std::move(row), row_id, cx);
    } else if (!first_in_group) {
        // Embedded rows carry their own divider as a top border, while in a card body_group puts
        // the line between rows. The first row is counted per group, so no line is drawn where two
        // embedded groups meet.
        row.border_t(1.0f).border_color(scope.palette.hsla(palette_names::kDividerColor));
    }
    row.child(std::move(label_block)).child(std::move(editor));
    if (form.embedded)
        return AnyElement(std::move(row));
    // The settings window keeps the row the user holds where it is when something above it
    // (the notice of a refused write) comes or goes.
    const ScrollAnchorHold hold = body_row_hold(form, field, row_id, window, cx.app());
    return scroll_anchor_mark(AnyElement(std::move(row)), row_id, hold);
}

// The groups of the shown fields: runs of consecutive fields with the same group name.
struct BodyGroup {
    std::string name;
    // These point into form.fields, so the groups must not outlive a change to that vector; they
    // are built anew for each draw.
    std::vector<const Json*> fields;
};

std::vector<BodyGroup> body_groups(const SettingsForm& form) {
    std::vector<BodyGroup> groups;
    for (const Json& field : form.fields) {
        const std::string key = body_string_member(field, "key");
        // No set shows every field, an empty set shows none. A field without a string key counts
        // as the key "" here.
        if (form.visible_keys && !form.visible_keys->contains(key))
            continue;
        const std::string group = body_string_member(field, "group");
        // Only the last group is compared, which keeps the display order and lets a name come
        // back: fields of groups A, A, B, A give three groups. A hidden field was skipped before
        // this test and so does not split a run.
        if (groups.empty() || groups.back().name != group)
            groups.push_back(BodyGroup{group, {}});
        groups.back().fields.push_back(&field);
    }
    return groups;
}

Div body_group(SettingsForm& form, const BodyGroup& group, const ThemeTokens& theme, float inner,
               const widgets::SettingsControlScope& scope, Window& window,
               Context<SettingsForm>& cx) {
    const SettingsTokens& metrics = form.tokens.settings;
    Div column = uikit::div();
    column.flex().flex_col().w_full().min_w(px(0)).flex_none();
    // Embedded groups show neither title nor card; a change of group leaves no mark except the
    // missing divider.
    if (form.embedded) {
        bool first = true;
        for (const Json* field : group.fields) {
            column.child(body_field_row(form, *field, theme, inner, first, scope, window, cx));
            first = false;
        }
        return column;
    }
    column.gap(px(8));
    if (!group.name.empty())
        column.child(Div(uikit::div()
                             .text_size(px(metrics.group_title_font_size))
                             .font_weight(uikit::FontWeight::Semibold)
                             .text_color(theme_color_hsla(theme.text))
                             .child(uikit::text(group.name))));
    Div card = uikit::div();
    card.flex()
        .flex_col()
        .w_full()
        .min_w(px(0))
        .flex_none()
        .p(px(4))
        .border(1.0f)
        .border_color(scope.palette.hsla(palette_names::kCardBorder))
        .rounded(metrics.card_radius)
        .bg(scope.palette.hsla(palette_names::kCardBackground));
    bool first = true;
    for (const Json* field : group.fields) {
        if (!first)
            card.child(Div(uikit::div()
                               .h(px(1))
                               .flex_none()
                               .mx(px(std::max(metrics.row_padding_x - 4, 0.0f)))
                               .bg(scope.palette.hsla(palette_names::kDividerColor))));
        card.child(body_field_row(form, *field, theme, inner, first, scope, window, cx));
        first = false;
    }
    column.child(std::move(card));
    return column;
}

// The text-actions page in place of the fields.
AnyElement body_text_actions(SettingsForm& form, const ThemeTokens& theme,
                             Context<SettingsForm>& cx) {
    // The page must be set; render_settings_form tests that before it calls this.
    const uikit::Entity<TextActionsPage>& page = *form.text_actions_page;
    // The page is an entity with a dark flag of its own, so a change of look is passed on at the
    // next draw. Comparing first avoids updating the page on each draw.
    if (page.read(cx.app()).dark != form.dark)
        page.update(cx.app(), [&](TextActionsPage& p, TextActionsPageContext& pcx) {
            apply_text_actions_theme(p, form.dark, pcx);
        });
    Div column = uikit::div();
    column.flex().flex_col().w_full().gap(px(8));
    if (form.locked)
        column = body_block_presses(std::move(column));
    if (const auto notice = form_status_notice(form))
        column.child(
            Div(uikit::div()
                    .px_(px(12))
                    .py(px(8))
                    .text_color(theme_color_hsla(notice->problem ? theme.error : theme.text_muted))
                    .child(uikit::text(notice->text))));
    column.child(uikit::AnyView(page));
    return AnyElement(std::move(column));
}

}  // namespace

// The text and editor width inside a row. With a sidebar of 200, content padding 24 and row
// padding 12, a window of 1000 leaves 1000 - 200 - 48 = 752, less 24 and 2, so 726. A window of
// 600 is narrow: 600 - 122 - 28 = 450, which gives 424. Exactly 700 still counts as narrow, and a
// window too small for the sidebar and padding gives 0, not a negative width.
float settings_form_inner_width(const SettingsTokens& metrics, float window_width) {
    const bool wide = window_width > kBodyNarrowWindow;
    // The narrow value is an upper limit: a sidebar token below 122 is used as it is.
    const float side =
        wide ? metrics.sidebar_width : std::min(metrics.sidebar_width, kBodyNarrowSidebar);
    const float pad = wide ? 2 * metrics.content_padding_x : kBodyNarrowPadding;
    return std::max(std::max(window_width - side - pad, 0.0f) - 2 * metrics.row_padding_x - 2,
                    0.0f);
}

// The order of the tests matters: embedding overrides the kind, the kind and the width come next,
// and the language is looked at last, for choices alone.
bool settings_field_stacked(FieldEditorKind kind, float inner, bool embedded,
                            std::string_view config_id, std::string_view key, bool english) {
    if (embedded && kind != FieldEditorKind::Switch)
        return true;
    switch (kind) {
        case FieldEditorKind::Slider:
        case FieldEditorKind::Text:
        case FieldEditorKind::Folder:
        case FieldEditorKind::ImageFile:
        case FieldEditorKind::PathList:
        case FieldEditorKind::CategoryTabs:
        case FieldEditorKind::Unavailable:
            return true;
        case FieldEditorKind::Choice:
        case FieldEditorKind::Number:
        case FieldEditorKind::Hotkey:
            // The two limits differ at the edge: these kinds still stack at exactly 380, while a
            // colour field at exactly 320 stays beside its label.
            if (inner <= 380)
                return true;
            break;
        case FieldEditorKind::Color:
            if (inner < 320)
                return true;
            break;
        default:
            break;
    }
    // A choice gets here only when the row is wider than 380. In English it is stacked regardless;
    // otherwise just the theme mode of the global form is.
    if (kind == FieldEditorKind::Choice)
        return (config_id == "global" && key == "UiThemeMode") || english;
    return false;
}

std::optional<float> settings_editor_width(FieldEditorKind kind, bool stacked, float inner,
                                           const SettingsTokens& metrics) {
    if (stacked || kind == FieldEditorKind::Switch)
        return std::nullopt;
    // The colour editor is exempt from the share limit: at 320, the narrowest row where it stands
    // beside its label, 46% would be about 147 px, less than the 188 it is given.
    if (kind == FieldEditorKind::Color)
        return kBodyColorEditorWidth;
    // The smaller of the token and the share wins. With a control width of 240, a row of 450 gives
    // 207 and a row of 700, whose share would be 322, gives 240.
    return std::min(metrics.control_width, inner * kBodyEditorShare);
}

std::optional<FormStatusNotice> form_status_notice(const SettingsForm& form) {
    switch (form.status.kind) {
        case FormStatusKind::InputNotice:
        case FormStatusKind::FormNotice:
            return FormStatusNotice{form.status.problem, form.status.text};
        // This wording and the prefix of a failed save are chosen at draw time, so they follow a
        // change of the UI language; text held in form.status is shown as it was stored.
        case FormStatusKind::CategoryTabsSaved:
            return FormStatusNotice{false, body_text("分类标签已保存。", "Category tabs saved.")};
        case FormStatusKind::SaveFailed:
            return FormStatusNotice{true,
                                    body_text("保存失败：", "Save failed: ") + form.status.text};
        case FormStatusKind::Empty:
            break;
    }
    return std::nullopt;
}

void handle_settings_form_key(SettingsForm& form, const uikit::KeyDownEvent& event, Window& window,
                              Context<SettingsForm>& cx) {
    const uikit::Keystroke& key = event.keystroke;
    // Escape ends a row drag before any editor sees it.
    if (cancel_line_drag_on_escape(form, event, window, cx)) {
        window.stop_propagation();
        return;
    }
    // Comes after the drag test, so Escape can end a row drag even while the form is busy. A busy
    // form returns without stopping the event, which leaves the key to whatever handles it next.
    if (settings_form_is_busy(form, window, cx.app()))
        return;
    const uikit::Modifiers& m = key.modifiers;
    // Shift is left out of the test because it picks the direction. Tab with another modifier
    // passes through untouched.
    if (equals_ascii_ci(key.key, "tab") && !m.control && !m.alt && !m.platform && !m.function) {
        // Both calls are needed: one drops the default action for Tab, the other keeps handlers
        // further out from acting on the same press.
        window.prevent_default();
        window.stop_propagation();
        move_editor_focus(form, m.shift, window, cx);
    }
}

AnyElement render_settings_form(SettingsForm& form, Window& window, Context<SettingsForm>& cx) {
    register_settings_form_window(window, cx);
    // A drag can end without the form clearing its own state, so that state is matched to the
    // app's at each draw. A leftover line_drag would keep sending Escape through the capture
    // handler below.
    if (!cx.app().has_active_drag() && form.line_drag) {
        form.line_drag = false;
        form.line_drop.reset();
    }
    const ThemeTokens& theme = settings_form_theme(form);
    // The page takes the place of the whole body, so the root's key handlers, the popups and the
    // removal dialog below are not part of such a draw.
    if (form.text_actions_page)
        return body_text_actions(form, theme, cx);
    const widgets::SettingsControlScope scope =
        settings_control_scope(form, theme, settings_form_palette(form), cx);

    Div root = uikit::div();
    root.id("settings-form")
        .flex()
        .flex_col()
        .w_full()
        .min_w(px(0))
        .flex_none()
        .gap(px(form.embedded ? 0 : 20))
        .capture_key_down(cx.listener([](SettingsForm& f, const uikit::KeyDownEvent& event,
                                         Window& w, Context<SettingsForm>& c) {
            // In the capture phase Escape gets here before the focused input can use it up. Other
            // keys, and Escape without a row drag, wait for the bubbling handler below, which lets
            // the editors go first.
            if (f.line_drag && event.keystroke.key == "escape")
                handle_settings_form_key(f, event, w, c);
        }))
        .on_key_down(cx.listener(
            [](SettingsForm& f, const uikit::KeyDownEvent& event, Window& w,
               Context<SettingsForm>& c) { handle_settings_form_key(f, event, w, c); }));
    if (form.locked) {
        // No control reacts while the writes are held back.
        root = body_block_presses(std::move(root));
        root.child(body_busy_line(theme));
    }
    if (const auto notice = form_status_notice(form))
        root.child(body_notice_box(*notice, theme));
    // Added ahead of the early returns, so the button is there even while the form has no fields.
    if (form.config_id == "menu_global")
        root.child(body_super_menu_test(form, theme, scope, cx));

    // A form still waiting for its document (the settings window fills it from its background
    // load) shows nothing yet rather than claiming that its page has no settings.
    if (!form.loaded && form.fields.empty() && form.status.kind == FormStatusKind::Empty)
        return AnyElement(std::move(root));
    // After the test above this means a loaded form. When a status such as a load error is set,
    // its notice already stands in the root and the claim that the page has no settings is left
    // out.
    if (form.fields.empty() && form.status.kind == FormStatusKind::Empty) {
        // A "textAction" form comes this far only without a text-actions page; with one it was
        // drawn further up.
        const std::string text =
            form.config_id == "textAction"
                ? body_text("文本动作列表暂不能在此界面中编辑，请先使用早先的版本。",
                            "The text-action list cannot be edited here yet; use the earlier "
                            "edition for now.")
                : body_text("此页没有可调整的设置。",
                            "There are no settings to adjust on this page.");
        root.child(Div(uikit::div()
                           .py(px(24))
                           .text_size(px(12))
                           .text_color(theme_color_hsla(theme.text_muted))
                           .child(uikit::text(text))));
        return AnyElement(std::move(root));
    }

    // For an embedded form the number changes nothing: its editors are stacked whatever the width,
    // except switches, which take no width.
    const float inner =
        settings_form_inner_width(form.tokens.settings, window.viewport_size().width);
    // When the search hides every field there are no groups, and nothing is drawn here, not even
    // the empty-page text.
    for (const BodyGroup& group : body_groups(form))
        root.child(body_group(form, group, theme, inner, scope, window, cx));

    // Building the rows is what calls animate_hover, so the test follows them. Another frame is
    // requested only while something is still moving; otherwise an idle form would redraw without
    // end.
    if (settings_form_animating(form, cx))
        window.request_animation_frame();
    // The popups and the removal dialog are the root's last children, after the rows. The early
    // returns above leave them out, so a form with no fields and an empty status draws none of
    // them.
    if (form.choice_popup)
        root.child(uikit::AnyView(form.choice_popup->popup));
    if (form.color_popup)
        root.child(uikit::AnyView(form.color_popup->popup));
    if (auto confirmation = render_removal_confirmation(form, window, cx))
        root.child(std::move(*confirmation));
    return AnyElement(std::move(root));
}

uikit::AnyElement SettingsHelp::render(Window&, Context<SettingsHelp>&) {
    return widgets::settings_help_box(tokens, text);
}

}  // namespace qm

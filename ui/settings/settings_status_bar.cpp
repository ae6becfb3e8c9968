/*
 * Builds the settings window's status bar: a coloured dot, one line of state, the undo control and
 * a help glyph. The state is worked out afresh from the window and its forms by
 * settings_status_line, a failed save ranking above a pending one and that above the idle hint.
 * Whether a search is on changes both the wording and the controls, because search results stand
 * in for the active page. The undo control only asks can_undo_settings_page whether it is enabled
 * and calls undo_settings_page on a click; the undo itself is done there.
 */
#include "ui/settings/settings_window_render.h"

#include <string>
#include <utility>

#include "ui/settings/settings_undo.h"
#include "ui/settings/settings_window_search.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

// Applied to the whole control, so border and text fade together with the fill and the disabled
// state needs no colours of its own.
constexpr float kDisabledUndoOpacity = 0.45f;

// The data-location page saves only through its own Save and confirmation.
bool data_location_shown(const SettingsWindow& window, bool searching) {
    // The active category can still be "dataLocation" while a search is on, so the category alone
    // does not tell what is on screen.
    return !searching && window.active_category == "dataLocation";
}

// The history category tabs are on screen: the Clipboard page, or a search result of the
// "clip" form that lists them (within the scope). They save only through their own editor.
bool category_tabs_visible(const SettingsWindow& window, bool searching) {
    if (!searching)
        return window.active_category == "clip";
    // An unset scope lets the matches of every form through; a scope naming another form settles
    // the answer before the matches are walked.
    if (window.scope && *window.scope != "clip")
        return false;
    // A "clip" match alone is not enough. One whose field_keys lack "FilterItems" is passed over,
    // and the walk goes on to the next match.
    for (const SearchMatch& match : window.matches) {
        if (match.config_id == "clip" && match.field_keys.contains("FilterItems"))
            return true;
    }
    return false;
}

// The bar speaks for the whole page: only the data-location page saves nothing by itself. The
// category tabs, the one field of the Clipboard page with a Save of its own, say so beside
// themselves (category_tabs_field.h), not under the fields that save at once.
std::string page_hint(const SettingsWindow& window, bool searching) {
    if (data_location_shown(window, searching))
        return settings_window_text("数据位置需点击保存并确认",
                                    "Save and confirm data location changes");
    return settings_window_text("修改后自动保存", "Changes save automatically");
}

// The cases run from the most particular to the general. With "dataLocation" active and a search
// that lists "FilterItems", the first test fails because of the search, and the category text is
// chosen.
std::string save_help_text(const SettingsWindow& window, bool searching) {
    if (data_location_shown(window, searching)) {
        return settings_window_text(
            "数据位置仅在点击保存并确认后更改。切换分类保留本次设置会话的路径草稿；"
            "关闭不会自动提交目录更改。",
            "Data location changes only after Save and confirmation. Switching "
            "categories retains the path draft for this settings session; closing "
            "does not submit it.");
    }
    if (category_tabs_visible(window, searching)) {
        return settings_window_text(
            "分类标签仅在点击分类编辑器的保存按钮后更新。其余选项自动保存；"
            "关闭设置不会自动提交分类草稿。",
            "Category tabs update only when you click Save in the category editor. "
            "Other options save automatically; closing settings does not submit "
            "category drafts.");
    }
    return settings_window_text(
        "每个字段独立保存。输入框失去焦点时保存；切换分类、关闭或退出时等待所有已"
        "打开设置保存完成。",
        "Each field saves separately. Text saves when it loses focus. Switching "
        "categories, closing or exiting waits for all opened settings to save.");
}

// The same id names the element, its hover progress and its hover listener; if they differed, the
// fade would follow another control.
Div render_undo_control(SettingsWindow& window, const SettingsFrame& frame,
                        Context<SettingsWindow>& cx) {
    const std::string id = "settings-undo";
    const uikit::Hsla surface = frame.palette.hsla(SettingsPaletteEntry::ControlSurface);
    Div control = uikit::div();
    control.id(id)
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .h(px(26))
        .px_(px(9))
        .rounded(7)
        .border(1.0f)
        .border_color(frame.palette.hsla(SettingsPaletteEntry::ControlBorder))
        .text_color(theme_color_hsla(frame.theme.text_secondary))
        .child(uikit::text(settings_window_text("撤销修改", "Undo changes")));
    // Only the enabled branch attaches the hover, cursor and click handlers, so the dimmed control
    // does not react at all. The state can still change between this render and a click, which is
    // why undo_settings_page tests its own conditions again.
    if (can_undo_settings_page(window, cx.app())) {
        const float fade = settings_hover_progress(window, id, cx.app());
        control
            .bg(widgets::blend_settings_colors(
                surface, frame.palette.hsla(SettingsPaletteEntry::HoverFill), fade))
            .on_hover(settings_window_hover_listener(id, cx))
            .cursor(uikit::CursorStyle::PointingHand)
            .on_click(cx.listener(
                [](SettingsWindow& self, const uikit::ClickEvent&, Window& w,
                   Context<SettingsWindow>& scx) { undo_settings_page(self, w, scx); }));
    } else {
        control.opacity(kDisabledUndoOpacity).bg(surface);
    }
    // The help wraps the control in both states, so the explanation can be read while the undo is
    // disabled too.
    return widgets::attach_settings_help(
        std::move(control),
        settings_window_text(
            "恢复为进入当前分类时的配置，包含已自动保存的修改；切换分类后更新基准。",
            "Restore settings from when this category was opened, including saved changes. "
            "Switching categories resets the baseline."),
        frame.theme);
}

}  // namespace

// Failure is tested before saving: with one form failed and another still writing, the line reads
// as failed. Of several failures, the first in page order is the one shown.
SettingsStatusLine settings_status_line(const SettingsWindow& window, const uikit::App& app) {
    for (const uikit::Entity<SettingsForm>& form : settings_forms_in_page_order(window)) {
        if (std::optional<std::string> failure = outstanding_write_failure(form.read(app)))
            return {SettingsStatusCase::Failed,
                    settings_window_text("保存失败：", "Save failed: ") + *failure};
    }
    // A window that is leaving counts as saving even when no write is pending, so the idle hint
    // does not return while it goes away.
    if (!window.leaving() && !settings_has_pending_writes(window, app))
        return {SettingsStatusCase::Idle, page_hint(window, settings_searching(window))};
    return {SettingsStatusCase::Saving, settings_window_text("正在保存…", "Saving…")};
}

uikit::Div render_status_bar(SettingsWindow& window, const SettingsFrame& frame, uikit::Window&,
                             uikit::Context<SettingsWindow>& cx) {
    const SettingsStatusLine line = settings_status_line(window, cx.app());
    const std::string& error = frame.theme.error;
    const std::string& text_color =
        line.status == SettingsStatusCase::Failed ? error : frame.theme.text_muted;
    // The dot tells three states apart: error colour for a failure, accent when idle, muted while
    // saving. The text has only two colours, since idle and saving are both muted.
    const std::string& dot_color = line.status == SettingsStatusCase::Failed ? error
                                   : line.status == SettingsStatusCase::Idle
                                       ? frame.theme.accent
                                       : frame.theme.text_muted;

    Div bar = uikit::div();
    // The height is a minimum and not fixed, so the bar can grow when the status text wraps to its
    // second line.
    bar.flex()
        .flex_row()
        .flex_none()
        .min_h(px(44))
        .gap(px(8))
        .py(px(8))
        .px_(px(frame.layout.content_padding_x))
        .items_center()
        .border_t(1.0f)
        .border_color(frame.palette.hsla(SettingsPaletteEntry::CardBorder))
        .bg(frame.palette.hsla(SettingsPaletteEntry::Canvas))
        .text_size(12)
        .text_color(theme_color_hsla(text_color))
        .child(uikit::div().w(px(5)).h(px(5)).flex_none().rounded(9999).bg(
            theme_color_hsla(dot_color)))
        // A long message (a save failure naming its file) keeps to two lines beside the undo
        // control; the form's notice above shows it whole.
        .child(uikit::div()
                   .id("settings-status-text")
                   .flex_1()
                   .min_w(px(0))
                   .overflow_hidden()
                   .line_clamp(2)
                   .text_ellipsis()
                   .child(uikit::text(line.text)));
    // can_undo_settings_page refuses on this page as well; the control is left out here instead of
    // being shown permanently dimmed.
    if (!data_location_shown(window, frame.searching))
        bar.child(render_undo_control(window, frame, cx));
    bar.child(widgets::attach_settings_help(uikit::div()
                                                .id("settings-save-help")
                                                .flex_none()
                                                .cursor(uikit::CursorStyle::PointingHand)
                                                .child(uikit::text("ⓘ")),
                                            save_help_text(window, frame.searching), frame.theme));
    return bar;
}

}  // namespace qm

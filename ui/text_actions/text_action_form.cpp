// The text-actions page's editor form: drawn instead of the list while the page holds a draft.
// It only draws the draft and forwards clicks; the values live in the draft and in the inputs
// the page model keeps per field key.
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/text_actions/text_actions.h"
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

std::string form_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

// Everything inside the scrolling body keeps its own height (the body scrolls instead).
Div form_line(std::string text) {
    return div().flex_none().child(uikit::text(std::move(text)));
}

Div chip_row(std::string id) {
    Div row = div();
    row.id(std::move(id)).flex().flex_row().flex_wrap().flex_none().gap(px(5));
    return row;
}

std::string draft_string(const Json& value, std::string_view key) {
    return text_action_entry_text(value, key);
}

const Json& draft_data(const Json& value) {
    static const Json kEmpty = Json::object();
    if (!value.is_object())
        return kEmpty;
    const auto found = value.find("data");
    return found != value.end() && found->is_object() ? *found : kEmpty;
}

Div render_type_chips(const TextActionsPage& page, std::string_view type, const ThemeTokens& theme,
                      TextActionsPageContext& cx) {
    Div row = chip_row("text-action-kinds");
    for (const Json& entry : page.types) {
        const std::string id = text_action_entry_text(entry, "id");
        Div chip =
            widgets::theme_chip("text-action-kind:" + id,
                                text_action_shown_label(entry, text_action_type_label(id)), theme);
        if (id == type)
            chip.bg(theme_color_hsla(theme.tab_active));
        chip.on_click(
            cx.listener([id](TextActionsPage& p, const ClickEvent&, Window&,
                             TextActionsPageContext& pcx) { change_draft_type(p, id, pcx); }));
        row.child(std::move(chip));
    }
    return row;
}

Div render_internal_chips(const TextActionsPage& page, const Json& data, const ThemeTokens& theme,
                          TextActionsPageContext& cx) {
    const std::string selected = text_action_entry_text(data, "Type");
    const bool has_selected = data.contains("Type") && data.at("Type").is_string();
    Div row = chip_row("internal-types");
    for (const Json& entry : page.internal_types) {
        const std::string id = text_action_entry_text(entry, "id");
        Div chip = widgets::theme_chip(
            "internal:" + id, text_action_shown_label(entry, internal_text_action_label(id)),
            theme);
        if (has_selected && selected == id)
            chip.bg(theme_color_hsla(theme.tab_active));
        chip.on_click(cx.listener(
            [id](TextActionsPage& p, const ClickEvent&, Window&, TextActionsPageContext& pcx) {
                set_draft_field(p, "data:Type", Json(id), pcx);
            }));
        row.child(std::move(chip));
    }
    return row;
}

Div render_regex_option_chips(const TextActionsPage& page, const Json& data,
                              const ThemeTokens& theme, TextActionsPageContext& cx) {
    const std::uint64_t options = text_action_regex_options(data);
    Div row = chip_row("regex-options");
    for (const Json& entry : page.regex_options) {
        const std::string id = text_action_entry_text(entry, "id");
        const std::uint64_t bit = text_action_regex_option_bit(id);
        const bool checked = (options & bit) != 0;
        const std::uint64_t next = toggle_text_action_regex_option(options, bit);
        row.child(widgets::theme_chip(
                      "regex:" + id,
                      text_action_check_label(
                          checked, text_action_shown_label(entry, regex_option_label(id))),
                      theme)
                      .on_click(cx.listener([next](TextActionsPage& p, const ClickEvent&, Window&,
                                                   TextActionsPageContext& pcx) {
                          set_draft_field(p, "data:Options", Json(next), pcx);
                      })));
    }
    return row;
}

// The fields, toggles and chips of the draft's type (compared exactly).
void add_parameter_block(Div& body, const TextActionsPage& page, std::string_view type,
                         const Json& data, const ThemeTokens& theme, TextActionsPageContext& cx) {
    if (type == "Pair") {
        body.child(labelled_input_field(page, form_text("前缀", "Prefix"), "data:Prefix"))
            .child(labelled_input_field(page, form_text("后缀", "Suffix"), "data:Suffix"))
            .child(draft_toggle("pair-lines", process_ui_text("多行模式", "Multiline mode"),
                                "data:MultiLines", text_action_flag(data, "MultiLines"), theme, cx))
            .child(draft_toggle("pair-trim", process_ui_text("去除前后空白符", "Trim whitespace"),
                                "data:Trim", text_action_flag(data, "Trim"), theme, cx));
    } else if (type == "Send") {
        body.child(labelled_input_field(page, form_text("文本内容", "Text"), "data:Text"));
    } else if (type == "Internal") {
        body.child(render_internal_chips(page, data, theme, cx));
    } else if (type == "ZExpression") {
        body.child(
                labelled_input_field(page, form_text("表达式", "Expression"), "data:Expresstion"))
            .child(form_line(
                       form_text("可用变量：{text}、{list}", "Available variables: {text}, {list}"))
                       .text_color(theme_color_hsla(theme.text_muted)));
    } else if (type == "SingleReplace") {
        body.child(labelled_input_field(page, form_text("查找内容", "Find"), "data:Pattern"))
            .child(labelled_input_field(page, form_text("替换为", "Replace with"),
                                        "data:ReplaceMent"));
        struct Toggle {
            const char* key;
            std::string_view chinese;
            std::string_view english;
        };
        for (const Toggle& t : {Toggle{"EscapePattern", "转义查找内容（\\t \\r \\n）",
                                       "Unescape find text (\\t \\r \\n)"},
                                Toggle{"EscapeReplaceMent", "转义替换为（\\t \\r \\n）",
                                       "Unescape replacement (\\t \\r \\n)"},
                                Toggle{"UseRegex", "使用正则替换", "Use regular expressions"}}) {
            body.child(draft_toggle(t.key, process_ui_text(t.chinese, t.english),
                                    std::string(kDraftDataKeyPrefix) + t.key,
                                    text_action_flag(data, t.key), theme, cx));
        }
        if (text_action_flag(data, "UseRegex"))
            body.child(render_regex_option_chips(page, data, theme, cx));
    } else if (type == "UlvoranAction") {
        body.child(labelled_input_field(page, form_text("动作 ID", "Action ID"), "data:Id"));
    }
}

Div render_form_footer(const TextActionDraft& draft, const ThemeTokens& theme,
                       TextActionsPageContext& cx) {
    const bool enabled = !draft.saving;
    // The validation or save message sits beside the buttons, where the eyes are after a click
    // on Save: a host that scrolls the whole form (the settings window) may have scrolled the top
    // of the body out of view.
    Div message = div();
    message.flex_1().min_w(px(0)).self_center();
    if (draft.error)
        message.id("text-action-error")
            .text_color(theme_color_hsla(theme.error))
            .child(uikit::text(*draft.error));
    return div()
        .id("text-action-editor-footer")
        .flex()
        .flex_row()
        .flex_none()
        .justify_end()
        .border_t(1.0f)
        .border_color(theme_color_hsla(theme.border))
        .p(px(12))
        .gap(px(8))
        .child(std::move(message))
        .child(action_button("cancel-action", form_text("取消", "Cancel"), enabled, theme)
                   .on_click(cx.listener(
                       [](TextActionsPage& p, const ClickEvent&, Window&,
                          TextActionsPageContext& pcx) { close_text_action_editor(p, pcx); })))
        .child(action_button(
                   "save-action",
                   draft.saving ? form_text("保存中…", "Saving…") : form_text("保存", "Save"),
                   enabled, theme)
                   .on_click(cx.listener(
                       [](TextActionsPage& p, const ClickEvent&, Window&,
                          TextActionsPageContext& pcx) { submit_text_action_draft(p, pcx); })));
}

}  // namespace

uikit::Div labelled_input_field(const TextActionsPage& page, std::string label,
                                std::string_view key) {
    const std::string name(key);
    Div field = div();
    field.flex().flex_col().flex_none().gap(px(5)).child(form_line(std::move(label)));
    // The input's box is named by the field key ("text-action-field:data:Pattern"); the label
    // stays the text of the form around it. The single-line input grows along its parent's main
    // axis: give it a row to fill.
    // The inputs draw no border of their own: the frame is what shows where a field lies on the
    // form's background, in the light theme above all.
    Div input = div();
    input.id("text-action-field:" + name)
        .flex()
        .flex_none()
        .border(1.0f)
        .rounded(6)
        .overflow_hidden()
        .border_color(theme_color_hsla(text_actions_theme(page).border_secondary));
    if (const auto line = page.line_inputs.find(name); line != page.line_inputs.end())
        field.child(std::move(input).flex_row().child(uikit::AnyView(line->second)));
    else if (const auto multi = page.multiline_inputs.find(name);
             multi != page.multiline_inputs.end())
        field.child(std::move(input).flex_col().child(uikit::AnyView(multi->second)));
    return field;
}

uikit::Div draft_toggle(std::string id, std::string_view label, std::string key, bool checked,
                        const ThemeTokens& theme, TextActionsPageContext& cx) {
    return widgets::theme_chip(std::move(id), text_action_check_label(checked, label), theme)
        .self_start()
        .flex_none()
        .on_click(
            cx.listener([key = std::move(key), checked](TextActionsPage& p, const ClickEvent&,
                                                        Window&, TextActionsPageContext& pcx) {
                set_draft_field(p, key, Json(!checked), pcx);
            }));
}

uikit::AnyElement render_text_action_editor(TextActionsPage& page, const ThemeTokens& theme,
                                            uikit::Window&, TextActionsPageContext& cx) {
    const TextActionDraft& draft = *page.draft;
    const Json& value = draft.value;
    const bool is_new = !value.is_object() || !value.contains("id") || value.at("id").is_null();
    const std::string type = draft_string(value, "type");
    const Json& data = draft_data(value);

    const SmoothWheelHandles wheel = install_smooth_wheel_text_actions(kTextActionEditorBodyId, cx);
    Div body = div();
    // Sized by its fields, growing and shrinking in a host of definite height (as the list).
    body.id(std::string(kTextActionEditorBodyId))
        .flex()
        .flex_col()
        .flex_grow()
        .flex_shrink()
        .min_h(px(0))
        .overflow_y_scroll()
        .p(px(14))
        .gap(px(10));
    body.child(labelled_input_field(page, form_text("标题", "Title"), "title"))
        .child(labelled_input_field(page, form_text("分组", "Group"), "group"))
        .child(form_line(form_text("类型", "Type")))
        .child(render_type_chips(page, type, theme, cx))
        .child(labelled_input_field(page, form_text("描述", "Description"), "description"))
        .child(form_line(form_text("操作参数", "Action parameters"))
                   .font_weight(uikit::FontWeight::Semibold));
    add_parameter_block(body, page, type, data, theme, cx);
    if (text_action_shows_simulate(page.types, type)) {
        const bool simulate = text_action_flag(value, "simulate");
        body.child(
            draft_toggle("simulate",
                         process_ui_text("模拟输入（不写入剪贴板）",
                                         "Simulate input (without writing to the clipboard)"),
                         "simulate", simulate, theme, cx));
        if (simulate)
            body.child(labelled_input_field(
                page, form_text("输入延迟（毫秒）", "Input delay (milliseconds)"),
                "simulateDelay"));
    }

    return AnyElement(
        div()
            .id("text-action-editor")
            .size_full()
            .flex()
            .flex_col()
            .text_color(theme_color_hsla(theme.text))
            .text_size(px(13))
            .child(form_line(is_new ? form_text("添加文本操作", "Add text action")
                                    : form_text("编辑文本操作", "Edit text action"))
                       .id("text-action-editor-header")
                       .flex_none()
                       .py(px(10))
                       .px_(px(14))
                       .font_weight(uikit::FontWeight::Semibold))
            .child(attach_smooth_wheel(std::move(body), kTextActionEditorBodyId, wheel.handle, cx))
            .child(render_form_footer(draft, theme, cx)));
}

}  // namespace qm

// The rich editor's view: the first toolbar row (inline, value and block formats, indentation
// and clear formatting in HTML mode; adding text and moving an object in messenger mode), the
// document box with the document canvas, the value box with the value input, the second row
// (references and the selected object), and under them the content's parse error and the
// editor's error message. Tool buttons fade their hover and active states in and out; the sizes
// come from the "editorDock" design tokens at every render and the colours from the editor's
// theme copy.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/editor/editor_controls.h"
#include "ui/editor/model/rich_command_model.h"
#include "ui/editor/model/rich_html_helpers.h"
#include "ui/editor/model/rich_im_edit.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_commands.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/editor/rich_editor_references.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tween.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm::rich {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::px;
using uikit::Window;
using widgets::NativeCanvas;

namespace {

constexpr std::chrono::milliseconds kToolHoverFade{120};
constexpr std::chrono::milliseconds kToolActiveFade{160};

const ThemeTokens& toolbar_palette(const RichEditor& editor) {
    return editor.dark ? editor.theme.themes.dark : editor.theme.themes.light;
}

// Gives the value input the text the selection scheduled, unless the user is typing there.
void toolbar_apply_value_text(RichEditor& editor, Window& window, Context<RichEditor>& cx) {
    if (!editor.value_text) {
        return;
    }
    PendingValueText value = std::move(*editor.value_text);
    editor.value_text.reset();
    const NativeCanvas& input = cx.app().read(editor.value_input);
    if (input.composing()) {
        editor.value_text = std::move(value);
        return;
    }
    if (!value.target_changed) {
        if (input.focus_handle.is_focused(window)) {
            editor.value_text = std::move(value);
            return;
        }
        if (input.text() == value.text) {
            return;
        }
    }
    editor.value_input.update(cx.app(), [&value](NativeCanvas& canvas, Context<NativeCanvas>& ccx) {
        widgets::replace_canvas_text(canvas, value.text, ccx);
    });
}

// The blocks the selection touches, resolved once per render for all block buttons; nothing
// when the content is not HTML, no block is touched or a reference no longer resolves (no block
// button is then active).
std::optional<std::vector<HtmlBlock>> toolbar_touched_blocks(const RichEditor& editor,
                                                             const HtmlCanvasText& flat,
                                                             const App& app) {
    const auto* html = std::get_if<HtmlEditDocument>(&editor.content);
    if (html == nullptr) {
        return std::nullopt;
    }
    const NativeCanvas& canvas = app.read(editor.document_canvas);
    const std::vector<HtmlBlockRef> refs =
        block_refs_at_range(flat, canvas.edit.selected_range.start, canvas.edit.selected_range.end);
    if (refs.empty()) {
        return std::nullopt;
    }
    std::vector<HtmlBlock> blocks;
    for (const HtmlBlockRef& ref : refs) {
        std::optional<HtmlBlock> block = resolve_html_block_ref(*html, ref);
        if (!block) {
            return std::nullopt;
        }
        blocks.push_back(std::move(*block));
    }
    return blocks;
}

// `flat` is the document's canvas text, flattened once per render for all inline buttons.
bool toolbar_button_active(const RichEditor& editor, const RichToolButton& button,
                           const std::optional<std::vector<HtmlBlock>>& blocks,
                           const HtmlCanvasText& flat, const App& app) {
    switch (button.active) {
        case RichToolActiveRule::Never:
            return false;
        case RichToolActiveRule::InlineFormat:
            return is_inline_format_active(editor, InlineFormat{button.format, std::nullopt}, app,
                                           flat);
        case RichToolActiveRule::Blocks:
            return blocks && std::ranges::all_of(*blocks, [&](const HtmlBlock& block) {
                       return rich_block_button_active(block, button.block_command,
                                                       button.parameter);
                   });
    }
    return false;
}

// What a click on the button does.
void toolbar_click(RichEditor& editor, const RichToolButton& button, Window& window,
                   Context<RichEditor>& cx) {
    switch (button.action) {
        case RichToolAction::InlineFormat: {
            InlineFormat format{button.format, std::nullopt};
            if (button.format == InlineFormatKind::Color ||
                button.format == InlineFormatKind::Background ||
                button.format == InlineFormatKind::Link) {
                format.text = cx.app().read(editor.value_input).text();
            }
            apply_inline_format(editor, std::move(format), window, cx);
            return;
        }
        case RichToolAction::BlockCommand:
            apply_rich_block_command(editor, button.block_command, button.parameter, window, cx);
            return;
        case RichToolAction::ShiftIndent:
            shift_block_indent(editor, button.delta, window, cx);
            return;
        case RichToolAction::FocusDocument:
            focus_document_canvas(editor, window, cx);
            return;
        case RichToolAction::MoveObject:
            move_im_object(editor, button.delta, window, cx);
            return;
        case RichToolAction::InsertImageReference:
            insert_rich_reference(editor, true, &window, cx);
            return;
        case RichToolAction::InsertFileReference:
            insert_rich_reference(editor, false, &window, cx);
            return;
        case RichToolAction::UpdateReference:
            update_reference_path(editor, window, cx);
            return;
        case RichToolAction::RemoveObject:
            remove_selected_object(editor, window, cx);
            return;
    }
}

uikit::Div toolbar_row(float gap) {
    uikit::Div row = uikit::div();
    row.flex().flex_row().flex_wrap().flex_none().items_center().gap(px(gap));
    return row;
}

uikit::Div toolbar_message(std::string text, uikit::Hsla color) {
    uikit::Div line = uikit::div();
    line.w_full().flex_none().text_color(color).child(uikit::text(std::move(text)));
    return line;
}

}  // namespace

uikit::Div render_rich_tool_button(RichEditor& editor, const std::string& id, std::string label,
                                   bool active, Context<RichEditor>& cx) {
    const RichToolbarTokens tokens = read_rich_toolbar_tokens();
    const ThemeTokens& palette = toolbar_palette(editor);
    const uikit::Instant now = cx.app().now();
    const bool motion_off = reduced_motion(cx.app());
    const float hovered = std::clamp(
        animate_hover_value(editor.toolbar.hover_tweens, id, kToolHoverFade, now,
                            editor.toolbar.hovered.contains(id) ? 1.0f : 0.0f, motion_off),
        0.0f, 1.0f);
    const float shown_active =
        std::clamp(animate_hover_value(editor.toolbar.active_tweens, id, kToolActiveFade, now,
                                       active ? 1.0f : 0.0f, motion_off),
                   0.0f, 1.0f);
    const uikit::Hsla background = rich_tool_background(
        theme_color_hsla(palette.secondary), theme_color_hsla(palette.selected),
        theme_color_hsla(palette.hover), shown_active, hovered);

    uikit::Div button = uikit::div();
    button.id(id)
        .flex()
        .items_center()
        .justify_center()
        .h(px(tokens.tool_height))
        .min_w(px(tokens.tool_width))
        .px_(px(tokens.tool_padding_x))
        .py(px(tokens.tool_padding_y))
        .rounded(tokens.tool_radius)
        .text_color(theme_color_hsla(palette.text))
        .cursor(uikit::CursorStyle::PointingHand)
        .bg(background)
        .child(uikit::text(std::move(label)));
    // A press on a tool button leaves the keyboard focus where it was (the document canvas or
    // the value input): the window around the editor would otherwise take it.
    button.on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, Window& w,
                                                      uikit::App&) { w.prevent_default(); });
    button.on_hover(
        cx.listener([id](RichEditor& e, bool is_hovered, Window&, Context<RichEditor>& ecx) {
            if (is_hovered) {
                e.toolbar.hovered.insert(id);
            } else {
                e.toolbar.hovered.erase(id);
            }
            ecx.notify();
        }));
    // Recorded for the probe, as the window's own buttons are, so that a desktop test finds
    // the tools.
    return record_control_paint(std::move(button), editor.paint, "rich-tool-" + id, true);
}

AnyElement RichEditor::render(Window& window, Context<RichEditor>& cx) {
    toolbar_apply_value_text(*this, window, cx);
    const RichToolbarTokens tokens = read_rich_toolbar_tokens();
    const ThemeTokens& palette = toolbar_palette(*this);
    const uikit::Hsla border = theme_color_hsla(palette.border);
    const bool html = mode == RichContentMode::Html;

    // One flattening of the document (the one it keeps, usually from the last edit) serves every
    // button's state.
    static const HtmlCanvasText kNoCanvasText;
    std::shared_ptr<const HtmlCanvasText> kept;
    if (auto* document = std::get_if<HtmlEditDocument>(&content))
        kept = html_canvas_text(*document);
    const HtmlCanvasText& flat = kept ? *kept : kNoCanvasText;
    const std::optional<std::vector<HtmlBlock>> touched =
        html ? toolbar_touched_blocks(*this, flat, cx.app()) : std::nullopt;
    const auto add_buttons = [&](uikit::Div& row, int which) {
        for (RichToolButton& button : rich_toolbar_buttons(which, html)) {
            const bool active = toolbar_button_active(*this, button, touched, flat, cx.app());
            uikit::Div element =
                render_rich_tool_button(*this, button.id, button.label, active, cx);
            element.on_click(cx.listener(
                [button](RichEditor& e, const uikit::ClickEvent&, Window& w,
                         Context<RichEditor>& ecx) { toolbar_click(e, button, w, ecx); }));
            row.child(std::move(element));
        }
    };

    uikit::Div first = toolbar_row(tokens.group_gap);
    first.px_(px(tokens.padding_x))
        .py(px(tokens.padding_y))
        .border(1.0f)
        .border_color(border)
        .rounded(tokens.control_radius);
    if (html) {
        first.bg(theme_color_hsla(palette.secondary));
    }
    add_buttons(first, 1);

    uikit::Div second = toolbar_row(tokens.control_gap);
    add_buttons(second, 2);

    uikit::Div root = uikit::div();
    root.id("rich-editor")
        .w_full()
        .flex_1()
        .flex()
        .flex_col()
        .gap(px(tokens.field_gap))
        .capture_key_down(cx.listener(&rich_editor_key_down))
        .child(std::move(first))
        .child(uikit::div()
                   .id("rich-document")
                   .w_full()
                   .flex_1()
                   .min_h(px(tokens.body_min_height))
                   .border(1.0f)
                   .border_color(border)
                   .rounded(tokens.control_radius)
                   .overflow_hidden()
                   .child(uikit::AnyView(document_canvas)))
        .child(uikit::div()
                   .id("rich-value")
                   .w_full()
                   .flex_none()
                   .h(px(tokens.control_height))
                   .border(1.0f)
                   .border_color(border)
                   .rounded(tokens.control_radius)
                   .overflow_hidden()
                   .child(uikit::AnyView(value_input)))
        .child(std::move(second));
    const uikit::Hsla error_color = theme_color_hsla(palette.error);
    if (const auto* invalid = std::get_if<InvalidRichContent>(&content)) {
        root.child(toolbar_message(rich_edit_error_text(invalid->error), error_color));
    }
    if (error_message) {
        root.child(toolbar_message(*error_message, error_color));
    }

    const uikit::Instant now = cx.app().now();
    if (hover_animations_running(toolbar.hover_tweens, now) ||
        hover_animations_running(toolbar.active_tweens, now)) {
        window.request_animation_frame();
    }
    return AnyElement(std::move(root));
}

}  // namespace qm::rich

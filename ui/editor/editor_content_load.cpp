/*
 * Fills the editor window's inputs from the loaded detail and the draft, and colours the content
 * canvas. A content load works out the item's kind, then either hands the draft to the rich editor
 * and stops, or derives a text and a mode and applies both to the canvas in one update.
 * `last_content_key` links the loads: a canvas load leaves its generation, tab and panel state
 * there, and the next one compares against it to choose between replacing, recording and keeping
 * the text.
 */
#include "ui/editor/editor_content_load.h"

#include <algorithm>
#include <string>

#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_content.h"
#include "ui/editor/editor_file_paths.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_content_model.h"
#include "ui/editor/model/editor_frame_model.h"
#include "ui/editor/model/editor_style.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

using Cx = Context<EditorWindow>;

// The one-row layout's vertical padding.
constexpr float kContentRowPaddingY = 6;

// The rich editor gets the draft HTML or messenger XML; the next load into the content canvas
// then counts as new content.
void load_rich_content(EditorWindow& editor, std::string_view kind, Window& window,
                       uikit::App& app) {
    // An existing key keeps the values of the last canvas load and only gains the flag. Without
    // the flag, going to Rich and back to the same source tab would match the old key and pass for
    // a repeat load.
    if (editor.last_content_key)
        editor.last_content_key->rich_loaded = true;
    else
        editor.last_content_key = EditorContentKey{editor.load_generation, editor.content_tab,
                                                   editor.bulk_panel_open, true};
    RichLoadRequest request = rich_load_request(kind, editor.item_detail, editor.draft);
    editor.rich_editor.update(app, [&](rich::RichEditor& rich, Context<rich::RichEditor>& rcx) {
        load_rich_document(rich, request.messenger, request.source, request.origin, window, rcx);
    });
}

}  // namespace

// Both title inputs are overwritten without a comparison, so the draft must already hold what was
// typed in them; load_content_editors alone leaves them untouched.
void load_editors_from_draft(EditorWindow& editor, Window& window, Cx& cx) {
    uikit::App& app = cx.app();
    replace_canvas_text(app, editor.title_input, editor.draft.title);
    replace_canvas_text(app, editor.link_title_input, editor.draft.link_title);
    load_content_editors(editor, window, cx);
    rebuild_file_path_inputs(editor, window, cx);
}

void load_content_editors(EditorWindow& editor, Window& window, Cx& cx) {
    uikit::App& app = cx.app();
    const std::string kind = editor_detail_kind(editor.item_detail);
    const bool favorite = editor.item_key.is_favorite;
    const bool has_detail = editor.item_detail.has_value();
    // On this tab the load sends the canvas no text, mode or colours.
    if (editor.content_tab == ContentTab::Rich) {
        load_rich_content(editor, kind, window, app);
        cx.notify();
        return;
    }

    // Source and mode are looked up from the same four values, which keeps the text and the way it
    // is shown in step.
    const ContentSource source =
        content_canvas_source(kind, favorite, has_detail, editor.content_tab);
    const std::string text =
        content_canvas_text(source, editor.item_detail, editor.draft, editor.bulk_paths_text);
    const ContentCanvasMode mode =
        content_canvas_mode(kind, favorite, has_detail, editor.content_tab);
    // Must run before the key is overwritten below: compared with its own values, a load would
    // never look new.
    const bool fresh = content_load_is_new(editor.last_content_key, editor.load_generation,
                                           editor.content_tab, editor.bulk_panel_open);
    editor.last_content_key =
        EditorContentKey{editor.load_generation, editor.content_tab, editor.bulk_panel_open, false};

    // Tokens are bounded before use: a padding of -4 becomes 0 and a row height of 0 becomes 1.
    const float padding_x = std::max(editor_dock_token("controlPaddingX", 10), 0.0f);
    const float padding_y = mode.multi_line
                                ? std::max(editor_dock_token("contentInputPaddingY", 9), 0.0f)
                                : kContentRowPaddingY;
    const float text_size = editor.effective_theme.typography.font_size;
    const float row_height = std::max(editor_dock_token("contentInputHeight", 34), 1.0f);
    editor.content_canvas.update(app, [&](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
        set_canvas_read_only(canvas, mode.read_only, ccx);
        set_canvas_monospace(canvas, mode.monospace, ccx);
        // The two flags are opposites, so equal values mean the layout has to flip: `single_line`
        // true with `multi_line` true sets it to false.
        if (canvas.single_line == mode.multi_line)
            set_canvas_single_line(canvas, !mode.multi_line, ccx);
        set_canvas_padding(canvas, padding_x, padding_y, ccx);
        if (!mode.multi_line) {
            set_canvas_text_size(canvas, text_size, ccx);
            set_canvas_row_height(canvas, row_height, ccx);
        }
        // The comparison uses the canvas's present text, so typing since the last load counts.
        switch (content_text_update(fresh, canvas_text(canvas, ccx.app()), text)) {
            case CanvasTextUpdate::Replace:
                replace_canvas_text(canvas, text, ccx);
                break;
            case CanvasTextUpdate::Record:
                set_canvas_text_recorded(canvas, text, ccx);
                break;
            case CanvasTextUpdate::Keep:
                break;
        }
    });
    apply_content_canvas_colors(editor, cx);
    cx.notify();
}

void apply_content_canvas_colors(EditorWindow& editor, Cx& cx) {
    const ThemeTokens& p = editor.palette();
    const ThemeTokens& snapshot =
        editor.dark ? editor.theme_snapshot.themes.dark : editor.theme_snapshot.themes.light;
    const std::string kind = editor_detail_kind(editor.item_detail);
    uikit::Hsla background;
    // There is no default case: an enumerator added without one would leave `background` as
    // constructed.
    switch (content_canvas_background(kind, editor.background != nullptr, editor.content_tab)) {
        case ContentCanvasBackground::SearchBackground:
            background = theme_color_hsla(p.search_background);
            break;
        case ContentCanvasBackground::SnapshotTertiary:
            background = theme_color_hsla(snapshot.tertiary);
            break;
        case ContentCanvasBackground::Paper:
            background = theme_color_hsla(content_paper_color(editor.dark));
            break;
    }
    // Filled by position with seven values of one type, so a swapped pair would compile and colour
    // the wrong slots.
    const CanvasColors colors{background,
                              theme_color_hsla(p.text),
                              theme_color_hsla(p.text_muted),
                              theme_color_hsla(p.border),
                              theme_color_hsla(p.selected),
                              theme_color_hsla(p.accent),
                              theme_color_hsla(p.secondary)};
    editor.content_canvas.update(cx.app(), [&](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
        set_canvas_colors(canvas, colors, ccx);
    });
}

}  // namespace qm

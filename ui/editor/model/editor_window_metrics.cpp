// The editor window's opening sizes and one-line input metrics from the editorDock tokens.

#include "ui/editor/model/editor_window_metrics.h"

#include <algorithm>
#include <cmath>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/editor/model/editor_style.h"

namespace qm {

// Only the widths come from tokens; height and min_height keep the struct's defaults. A document
// without the two tokens gives 480 x 600 with a minimum of 320 x 250.
EditorWindowSizes editor_window_sizes_in(const Json& document) {
    EditorWindowSizes sizes;
    sizes.width = editor_dock_token_in(document, "width", 480);
    sizes.min_width = editor_dock_token_in(document, "minWidth", 320);
    return sizes;
}

EditorWindowSizes editor_window_sizes() {
    return editor_window_sizes_in(editor_design_token_document());
}

EditorLineInputMetrics editor_line_input_metrics_in(const Json& document, float base_font_size) {
    EditorLineInputMetrics metrics;
    // The finite check comes first because max alone would let infinity through. So 0.5, NaN and
    // infinity all give 1, while 16 stays 16.
    metrics.text_size = std::isfinite(base_font_size) ? std::max(1.0f, base_font_size) : 1.0f;
    // A token of 0 is a valid value and gets no fallback, so the maximum lifts it to 1; the
    // paddings below may stay 0.
    metrics.row_height = std::max(1.0f, editor_dock_token_in(document, "controlHeight", 30));
    metrics.padding_x = editor_dock_token_in(document, "controlPaddingX", 10);
    metrics.padding_y = editor_dock_token_in(document, "fieldGap", 4);
    return metrics;
}

EditorLineInputMetrics editor_line_input_metrics(float base_font_size) {
    return editor_line_input_metrics_in(editor_design_token_document(), base_font_size);
}

bool editor_request_id_blank(std::string_view id) {
    return is_blank(id);
}

std::string_view editor_no_item_selected_text() {
    return process_ui_text("未选择条目", "No item is selected");
}

}  // namespace qm

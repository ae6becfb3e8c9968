#pragma once
// The sizes the editor window is opened with and the metrics of its one-line inputs, read from
// the editorDock tokens (a token that is missing, negative or not a finite number falls back to
// the built-in value), and the emptiness check of an open request's id.

#include <string_view>

#include "core/util/json.h"

namespace qm {

// The size of a newly opened window and its smallest size, in logical pixels.
struct EditorWindowSizes {
    float width = 480;       // "width"
    float height = 600;      // always
    float min_width = 320;   // "minWidth"
    float min_height = 250;  // always

    bool operator==(const EditorWindowSizes&) const = default;
};

EditorWindowSizes editor_window_sizes_in(const Json& document);
// From the built-in tokens.
EditorWindowSizes editor_window_sizes();

// The title and link-title inputs: text size, row height and paddings.
struct EditorLineInputMetrics {
    float text_size = 14;   // the typography base size, at least 1
    float row_height = 30;  // "controlHeight", at least 1
    float padding_x = 10;   // "controlPaddingX"
    float padding_y = 4;    // "fieldGap"

    bool operator==(const EditorLineInputMetrics&) const = default;
};

EditorLineInputMetrics editor_line_input_metrics_in(const Json& document, float base_font_size);
EditorLineInputMetrics editor_line_input_metrics(float base_font_size);

// Whether an open request's id is empty once Unicode white space is trimmed from both ends.
bool editor_request_id_blank(std::string_view id);

// "未选择条目" / "No item is selected" by the UI language.
std::string_view editor_no_item_selected_text();

}  // namespace qm

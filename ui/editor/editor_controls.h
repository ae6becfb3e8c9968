#pragma once
// The small building blocks every view of the editor window shares: the editor button (a
// bordered control with a pointing hand whose background fades between two colours while the
// pointer rests on it) and its primary and secondary variants, the per-window store of eased
// hover values behind those fades, the composition guard that keeps editor commands from running
// while an input method composes, the probe hook through which a control records where it was
// painted, and the drag preview of a file-path row.
//
// A fade runs 120 ms along the ease curve from the value it shows toward 1 (hovered) or 0; a
// reversal half-way continues from the value reached. With the motion-off preference the colour
// switches at once. The frame asks for further frames only while some fade still runs.
//
// UI thread only, inside a render or an event handler of one EditorWindow.

#include <chrono>
#include <string>
#include <string_view>

#include "ui/editor/editor_window.h"
#include "ui/widgets/tween.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/executor.h"

namespace qm {

// How long a button's hover fade runs.
inline constexpr std::chrono::milliseconds kEditorHoverFade{120};

// The eased value for `id` moving toward `target`: an id seen for the first time, and every id
// while `motion_off`, stands at the target at once; a target that changed (by more than 2^-23)
// restarts the tween from the value shown now over `duration`.
float animate_hover_value(KeyedTweens<std::string>& animations, const std::string& id,
                          std::chrono::nanoseconds duration, uikit::Instant now, float target,
                          bool motion_off);

// Whether some record of `animations` still moves at `now`: its two ends differ and the time
// since its start (zero before it) is shorter than its non-zero duration.
bool hover_animations_running(const KeyedTweens<std::string>& animations, uikit::Instant now);

// The editor button `id`: a centred flex box `controlHeight` high with `controlPaddingX` on both
// sides, a 1 px border in `border`, radius `controlRadius`, text at the typography's font size in
// `text`, a pointing hand, and the background faded between `background` and `hover` by the
// pointer's presence. Entering or leaving updates the window's hovered buttons and re-renders.
// `label` becomes the text child when it is not empty (icon buttons add their own child). The
// caller adds the click listener and any overrides.
uikit::Div editor_button(EditorWindow& editor, const std::string& id, std::string label,
                         uikit::Hsla text, uikit::Hsla background, uikit::Hsla hover,
                         uikit::Context<EditorWindow>& cx);

// The primary (text `surface` on `accent`, hovering to the accent lightened by 8 %) or the
// secondary (text `text` on `surface`, hovering to `hover`) editor button.
uikit::Div editor_action_button(EditorWindow& editor, const std::string& id, std::string label,
                                bool primary, uikit::Context<EditorWindow>& cx);

// Makes `control` record its element id, painted bounds and `enabled` flag in the window's
// last-paint record each time it is painted (an invisible layer over the control).
uikit::Div record_control_paint(uikit::Div control, const EditorWindow& editor, std::string id,
                                bool enabled);
// The same into `paint` (the control is returned as it was without one).
uikit::Div record_control_paint(uikit::Div control, std::shared_ptr<EditorPaintShared> paint,
                                std::string id, bool enabled);

// Whether any text input of the window has an open input-method session or marked text, tested
// in this order up to the first hit: the title input, the content canvas, the rich editor's
// surfaces, the link-title input, the file-path inputs in list order.
bool any_input_composing(const EditorWindow& editor, const uikit::App& app);

// What the drag preview of a file-path row shows: where the row was grabbed (so the preview
// keeps its place under the pointer), the chip's colours and its label.
struct FilePathDragPreview {
    float grab_x = 0;
    float grab_y = 0;
    uikit::Hsla background;
    uikit::Hsla text;
    std::string label;
};

// The preview: a transparent box with the grab offsets as left and top padding, holding a chip
// with 6 px padding, radius 4, the stored colours and the label.
uikit::AnyElement render_file_path_drag_preview(const FilePathDragPreview& preview);

}  // namespace qm

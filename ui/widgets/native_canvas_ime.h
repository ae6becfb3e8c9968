#pragma once
// The text canvas as the input method's text element, and its caret and hit-test geometry
// (native_canvas.h declares the operations the other files call).
//
// While the canvas is focused and painted, its element registers the input handler made here;
// the window then routes typed text, the input method's composition and its queries (text,
// selection, marked text, geometry) to the canvas. The input method speaks UTF-16 code units;
// every range is converted at this boundary (text_edit.h), so a range that splits a surrogate
// pair is clamped to the code point.
//
// A composition is the input method's unfinished text. While it runs the canvas text already
// holds the marked text, but neither the owner nor the undo history has seen any of it, and the
// node lists keep the positions of the text from before it (readers map them through the
// composition). When it ends, the whole composition becomes one `Edited` and one undo step.
// A read-only canvas ignores both replacements; unmarking still ends a composition.
//
// The geometry reads the canvas's layout only: the caret point of a byte offset in a line, and
// the offset nearest to a point. UI thread only.

#include <cstddef>
#include <memory>
#include <optional>

#include "ui/widgets/native_canvas.h"
#include "uikit/entity.h"
#include "uikit/input_handler.h"

namespace qm::widgets {

// The input handler of a canvas, registered by its element while the canvas is focused. It holds
// the canvas weakly: once the canvas is released it answers none and does nothing.
std::shared_ptr<uikit::InputHandler> make_native_canvas_input_handler(
    uikit::WeakEntity<NativeCanvas> canvas);

// The selection in UTF-16 offsets with its direction (also while composing).
Utf16Selection canvas_selected_utf16_range(const NativeCanvas& canvas);
// The marked text in UTF-16 offsets; none when there is none.
std::optional<Utf16Range> canvas_marked_utf16_range(const NativeCanvas& canvas);
// Ends the composition: the marked text stays as typed and is recorded as one edit.
void unmark_canvas_text(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
// The UTF-16 offset at a window point; none while the canvas has not been painted.
std::optional<std::size_t> canvas_character_index_for_point(const NativeCanvas& canvas,
                                                            uikit::Point point);

}  // namespace qm::widgets

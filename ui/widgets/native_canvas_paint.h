#pragma once
// The text canvas's frame: its element, the prepaint that loads the objects' pictures, brings
// the cached layout up to date for the element's width, scrolls the caret into view and builds
// one child element per visible object, and the paint that draws, in this order, the block
// decorations (code background, quote bar, rule, list marker), the text backgrounds, the
// selection, the text and objects, and the caret; then it records what it painted. Also the
// window rectangle of a range (the input method's candidate window), the canvas's probe for the
// editor window's paint probe, and whether the last paint is still current.
//
// A long plain text is laid out over frames: a prepaint lays out the lines it shows (and the
// caret's, when the caret is to be scrolled into view) and kCanvasLayoutFrameBytes of text more,
// and asks for the next frame while lines are missing. The lines it paints are those of the
// whole layout; the scroll clamp, hit tests, caret moves and range bounds lay out the lines they
// reach first, and the probe reports the layout as not ready until every line is laid out. The
// canvas shows no scroll bar, so no estimated extent is ever shown.
//
// Pictures are read by path on the background executor, once per path for the whole App, and
// shared by every canvas that shows them until the last one lets go (or is dropped); a canvas
// whose picture finishes loading is notified and picks it up at its next prepaint. A picture
// that cannot be read or decoded keeps its placeholder box and shows the object's label instead.
//
// Every declaration of the frame cycle that other files call is in native_canvas.h; this header
// adds the element's own steps. UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/widgets/native_canvas.h"
#include "ui/widgets/native_canvas_layout.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm::widgets {

// What the prepaint hands to the paint: the colours and the prepainted child element of every
// visible object item (by item index). The paint reads the layout from the canvas's cache,
// which nothing changes between the two phases of one frame.
struct CanvasPrepaintState {
    CanvasColors colors;
    std::vector<std::pair<std::size_t, uikit::AnyElement>> children;
};

// The prepaint of the canvas inside `bounds` (window logical pixels): image requests and sizes,
// the layout (through `memo` when given), the scroll, the recorded bounds, the child elements.
CanvasPrepaintState prepaint_native_canvas(NativeCanvas& canvas, uikit::Bounds bounds,
                                           uikit::Window& window, uikit::Context<NativeCanvas>& cx,
                                           CanvasLayoutMemo* memo = nullptr);
// The paint after that prepaint.
void paint_native_canvas(NativeCanvas& canvas, uikit::Bounds bounds, CanvasPrepaintState& state,
                         uikit::Window& window, uikit::Context<NativeCanvas>& cx);
// The child elements of the visible objects (part of the prepaint).
void build_canvas_image_elements(const NativeCanvas& canvas, uikit::Bounds bounds,
                                 CanvasPrepaintState& state, uikit::Window& window,
                                 uikit::App& app);

// The line of a byte offset: the last line whose start is at or before it (the first line when
// it precedes all); none without lines.
const LayoutLine* canvas_line_at(const CanvasLayout& layout, std::size_t offset);
// The caret point of an offset in its line; x 0, top 0, height 20 without lines. `text` is the
// text the layout was made from.
CanvasCaretPoint canvas_caret_point_at(const CanvasLayout& layout, std::string_view text,
                                       std::size_t offset);

// The picture at `path` as the App's shared loads know it: loaded, still loading, or failed.
enum class CanvasImageState : std::uint8_t { Loading, Loaded, Failed };
// Asks for the picture at `path` on behalf of `canvas` (the first request starts reading it);
// the canvas is notified once the read ends. The picture when loaded.
std::optional<uikit::Image> request_canvas_image(uikit::App& app, const std::string& path,
                                                 uikit::WeakEntity<NativeCanvas> canvas);
// `canvas` no longer shows the picture; the last release forgets it.
void release_canvas_image(uikit::App& app, const std::string& path,
                          const uikit::WeakEntity<NativeCanvas>& canvas);
// Lets go of the pictures of canvases that no longer exist (every prepaint does this first).
void release_dropped_canvas_images(uikit::App& app);
// Where the load of `path` stands; none when no canvas asked for it.
std::optional<CanvasImageState> canvas_image_state(uikit::App& app, const std::string& path);

}  // namespace qm::widgets

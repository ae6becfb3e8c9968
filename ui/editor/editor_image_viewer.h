#pragma once
// The Content page of an image item: the stored image in a viewport that zooms and pans (the
// wheel zooms about the pointer, a left-button drag pans, a double click fits and centres) over
// a checkerboard, with a toolbar of Fit, 1:1, - and + and the zoom percentage. Nothing of the
// image is edited here: saving an image item changes only its title.
//
// The viewport takes the height the window frame leaves (model/editor_image_math.h), at least
// "imageViewportMinHeight". A newly loaded image opens fitted (never above 100 %); once set, the
// zoom stays when the window is resized. Without image bytes the page shows that the image is
// unavailable; with bytes but no usable size, the image alone, fitted into the viewport's box
// without controls. The zoom and pan live in the window (EditorWindow::image_view); the
// viewport's laid-out bounds are shared with the wheel listener through their lock. UI thread
// only.

#include "ui/editor/editor_window.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {

// The element id of the viewport.
inline constexpr std::string_view kImageViewportId = "image-pan-zoom";

// The page for the editor window's drawable area of `drawable_width` x `drawable_height`.
uikit::AnyElement render_image_viewer(EditorWindow& editor, uikit::Window& window,
                                      float drawable_width, float drawable_height,
                                      uikit::Context<EditorWindow>& cx);

// The viewport's wheel listener: zooms by the vertical delta (16 px a line) about the pointer
// when the viewport has been laid out, else about its centre, and re-renders.
void image_viewer_wheel(EditorWindow& editor, const uikit::ScrollWheelEvent& event,
                        uikit::Window& window, uikit::Context<EditorWindow>& cx);

}  // namespace qm

#pragma once
// The geometry of the editor window's image viewer: the viewport's size in the window, the fit
// zoom, where the zoomed and panned image lies in the viewport, the toolbar's zoom steps, the
// wheel zoom about the pointer, the left-button panning and the zoom percentage text.
//
// Units are logical pixels; the zoom is the display scale (1 = one image pixel per pixel), kept
// within [kImageMinZoom, kImageMaxZoom] by the wheel and the - and + steps. The pan is the offset
// of the image's centre from the viewport's centre. All pure; the viewer (editor_image_viewer.h)
// calls it on the UI thread.

#include <cstdint>
#include <optional>
#include <string>

#include "ui/editor/model/editor_types.h"

namespace qm {

inline constexpr float kImageMinZoom = 0.02f;
inline constexpr float kImageMaxZoom = 32.0f;
inline constexpr float kImageZoomStep = 1.2f;

struct ImageVector {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const ImageVector&) const = default;
};

// The sizes of the window frame around the viewport (the editorDock tokens of the frame, read
// by the caller) and the typography's small font size.
struct ImageFrameMetrics {
    float header_height = 36.0f;
    float page_tabs_height = 40.0f;
    float footer_height = 50.0f;
    float content_padding_x = 16.0f;
    float content_padding_y = 12.0f;
    float control_height = 30.0f;
    float content_gap = 10.0f;
    float small_font_size = 12.0f;
    float viewport_min_height = 100.0f;
};

// The viewport width for a drawable width W: W less both content paddings, at least 100.
float image_viewport_width(float drawable_width, const ImageFrameMetrics& metrics);

// The viewport height for a drawable height H: what the frame, the title field, the hint and
// the gaps leave, at least the viewport's minimum height.
float image_viewport_height(float drawable_height, const ImageFrameMetrics& metrics);

// The zoom that shows the whole image, never above 1.
float image_fit_zoom(float viewport_width, float viewport_height, std::uint32_t image_width,
                     std::uint32_t image_height);

// Where the image is drawn, relative to the viewport's origin.
struct ImagePlacement {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

ImagePlacement place_image(float viewport_width, float viewport_height, float zoom, ImageVector pan,
                           std::uint32_t image_width, std::uint32_t image_height);

// The toolbar's - and + steps: divide or multiply by 1.2 within the bounds; from an absent zoom
// 1 / 1.2 and 1.2.
float image_zoom_out(std::optional<float> zoom);
float image_zoom_in(std::optional<float> zoom);

// A wheel step: the vertical delta in pixels (16 per line for line deltas, converted by the
// caller) zooms by e^(0.002 dy) within the bounds: a positive delta (the wheel turned away from
// the user, up) zooms in, as a wheel does over a picture in other viewers.
float image_wheel_zoom(std::optional<float> zoom, float delta_y);

// The pan after a zoom from z0 to z1 that keeps the image point under the pointer in place;
// `pointer` is relative to the viewport's origin.
ImageVector image_pan_after_zoom(ImageVector pan, ImageVector pointer, float viewport_width,
                                 float viewport_height, float from_zoom, float to_zoom);

// Applies a wheel event to the state (ImageViewState of editor_types.h); without valid viewport
// bounds (`pointer` absent) the pan stays.
void image_wheel(ImageViewState& state, float delta_y, std::optional<ImageVector> pointer,
                 float viewport_width, float viewport_height);

// A left-button press: a double click fits and centres (zoom = fit, pan 0, panning off); any
// other click starts panning from the pointer.
void image_press(ImageViewState& state, int click_count, ImageVector pointer, float fit_zoom);

// A pointer move: with the left button held the pointer becomes the last pointer and panning
// turns on, and when it already was on the image follows the pointer. Without the button
// panning turns off. True when the pan changed (the window then re-renders).
bool image_move(ImageViewState& state, bool left_button_held, ImageVector pointer);

// A release of the button.
void image_release(ImageViewState& state);

// The zoom as a percentage without decimals, the exact half going to the even integer: "13%".
std::string image_zoom_percent_text(float zoom);

}  // namespace qm

#include "ui/editor/model/editor_image_math.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace qm {

float image_viewport_width(float drawable_width, const ImageFrameMetrics& metrics) {
    return std::max(drawable_width - 2.0f * metrics.content_padding_x, 100.0f);
}

float image_viewport_height(float drawable_height, const ImageFrameMetrics& metrics) {
    const float left = drawable_height - metrics.header_height - metrics.page_tabs_height -
                       metrics.footer_height - 2.0f * metrics.content_padding_y -
                       metrics.control_height - 3.5f * metrics.small_font_size -
                       3.0f * metrics.content_gap;
    return std::max(left, metrics.viewport_min_height);
}

float image_fit_zoom(float viewport_width, float viewport_height, std::uint32_t image_width,
                     std::uint32_t image_height) {
    if (image_width == 0 || image_height == 0) {
        return 1.0f;
    }
    return std::min({viewport_width / static_cast<float>(image_width),
                     viewport_height / static_cast<float>(image_height), 1.0f});
}

ImagePlacement place_image(float viewport_width, float viewport_height, float zoom, ImageVector pan,
                           std::uint32_t image_width, std::uint32_t image_height) {
    ImagePlacement placement;
    placement.width = zoom * static_cast<float>(image_width);
    placement.height = zoom * static_cast<float>(image_height);
    placement.left = (viewport_width - placement.width) / 2.0f + pan.x;
    placement.top = (viewport_height - placement.height) / 2.0f + pan.y;
    return placement;
}

float image_zoom_out(std::optional<float> zoom) {
    return std::max(zoom.value_or(1.0f) / kImageZoomStep, kImageMinZoom);
}

float image_zoom_in(std::optional<float> zoom) {
    return std::min(zoom.value_or(1.0f) * kImageZoomStep, kImageMaxZoom);
}

float image_wheel_zoom(std::optional<float> zoom, float delta_y) {
    const float next = zoom.value_or(1.0f) * std::exp(0.002f * delta_y);
    return std::clamp(next, kImageMinZoom, kImageMaxZoom);
}

ImageVector image_pan_after_zoom(ImageVector pan, ImageVector pointer, float viewport_width,
                                 float viewport_height, float from_zoom, float to_zoom) {
    const float ratio = to_zoom / from_zoom;
    const ImageVector p{pointer.x - viewport_width / 2.0f, pointer.y - viewport_height / 2.0f};
    return ImageVector{p.x - (p.x - pan.x) * ratio, p.y - (p.y - pan.y) * ratio};
}

void image_wheel(ImageViewState& state, float delta_y, std::optional<ImageVector> pointer,
                 float viewport_width, float viewport_height) {
    const float from = state.zoom.value_or(1.0f);
    const float to = image_wheel_zoom(state.zoom, delta_y);
    if (pointer) {
        const ImageVector pan = image_pan_after_zoom({state.pan_x, state.pan_y}, *pointer,
                                                     viewport_width, viewport_height, from, to);
        state.pan_x = pan.x;
        state.pan_y = pan.y;
    }
    state.zoom = to;
}

void image_press(ImageViewState& state, int click_count, ImageVector pointer, float fit_zoom) {
    if (click_count == 2) {
        state.zoom = fit_zoom;
        state.pan_x = 0.0f;
        state.pan_y = 0.0f;
        state.panning = false;
        return;
    }
    state.panning = true;
    state.last_pointer_x = pointer.x;
    state.last_pointer_y = pointer.y;
}

bool image_move(ImageViewState& state, bool left_button_held, ImageVector pointer) {
    if (!left_button_held) {
        state.panning = false;
        return false;
    }
    const ImageVector previous{state.last_pointer_x, state.last_pointer_y};
    const bool was_panning = state.panning;
    state.last_pointer_x = pointer.x;
    state.last_pointer_y = pointer.y;
    state.panning = true;
    if (!was_panning) {
        return false;
    }
    state.pan_x += pointer.x - previous.x;
    state.pan_y += pointer.y - previous.y;
    return true;
}

void image_release(ImageViewState& state) {
    state.panning = false;
}

std::string image_zoom_percent_text(float zoom) {
    // The product is the exact 32-bit value; halves go to the even integer.
    const double percent = static_cast<double>(zoom * 100.0f);
    double rounded = std::floor(percent);
    const double fraction = percent - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) {
        rounded += 1.0;
    }
    return fmt::format("{}%", static_cast<long long>(rounded));
}

}  // namespace qm

/*
 * Draws pictures and icons through three calls per frame: request_layout, then prepaint, then
 * paint. For a picture, the first call fetches the decoded image or builds the fallback, the
 * second picks the animation frame, and the third draws from what those two left in the members,
 * so the order matters. Prepaint and paint compute the drawn rectangle with the same helper. The
 * start time of an animation lives in the window's element state, not in the element. Icons keep
 * no per-frame results and are painted straight from style and source.
 */
#include "uikit/img_element.h"

#include <algorithm>
#include <span>
#include <utility>

#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// The rectangle an image of `image` size takes in `box` under `fit`.
Bounds fitted_bounds(Bounds box, Size image, ObjectFit fit) {
    // Both divisions below need a nonzero image side, so an empty image simply gets the box.
    if (image.is_empty() || box.size.is_empty())
        return box;
    float sx = box.size.width / image.width;
    float sy = box.size.height / image.height;
    float scale = 1;
    switch (fit) {
        case ObjectFit::Fill:
            return box;
        case ObjectFit::Contain:
            // The smaller ratio keeps both sides inside the box: a 200 x 100 image in a 100 x 100
            // box has ratios 0.5 and 1, so Contain gives 100 x 50, while Cover takes 1 and gives
            // 200 x 100, 50 past the box on the left and right.
            scale = std::min(sx, sy);
            break;
        case ObjectFit::Cover:
            scale = std::max(sx, sy);
            break;
        case ObjectFit::ScaleDown:
            scale = std::min({sx, sy, 1.0f});
            break;
        case ObjectFit::None:
            scale = 1;
            break;
    }
    return Bounds::centered_at(box.center(), image * scale);
}

// A single known side sets the other by the image's proportions: 200 x 100 with a known width of
// 50 measures 50 x 25. A zero image side gives 0 instead of a division by zero.
MeasureResult measure_image(Size image, const MeasureInput& input) {
    Size size = image;
    if (input.known_width && input.known_height) {
        size = {*input.known_width, *input.known_height};
    } else if (input.known_width) {
        size = {*input.known_width,
                image.width > 0 ? *input.known_width * image.height / image.width : 0};
    } else if (input.known_height) {
        size = {image.height > 0 ? *input.known_height * image.width / image.height : 0,
                *input.known_height};
    }
    return {size, std::nullopt};
}

}  // namespace

// ----- Img

Img::Img(Image image) : source_(std::move(image)) {}
Img::Img(std::shared_ptr<const RenderImage> image) : source_(std::move(image)) {}
Img::Img(Img&&) noexcept = default;
Img& Img::operator=(Img&&) noexcept = default;
Img::~Img() = default;

Img& Img::id(ElementId value) & {
    id_ = std::move(value);
    return *this;
}

Img& Img::object_fit(ObjectFit fit) & {
    fit_ = fit;
    return *this;
}

Img& Img::grayscale(bool on) & {
    tint_.grayscale = on;
    return *this;
}

Img& Img::tint(Rgba color) & {
    tint_.tint = color;
    return *this;
}

Img& Img::with_fallback(ImageFallback fallback) & {
    fallback_ = std::move(fallback);
    return *this;
}

LayoutId Img::request_layout(Window& window, App& app) {
    // Results of the previous frame are dropped first, so a failed decode leaves decoded_ null,
    // which the later calls test.
    decoded_.reset();
    frame_ = 0;
    if (const auto* image = std::get_if<Image>(&source_)) {
        auto decoded = app.image_cache().get(*image);
        if (decoded)
            decoded_ = *decoded;
    } else {
        decoded_ = std::get<std::shared_ptr<const RenderImage>>(source_);
    }
    if (!decoded_ && fallback_) {
        // The fallback is laid out inside the image's own box, so the box keeps the size the
        // caller gave it whether or not the image decodes.
        if (replacement_.is_empty())
            replacement_ = fallback_();
        const LayoutId child = replacement_.request_layout(window, app);
        return window.request_layout(style_, std::span<const LayoutId>(&child, 1));
    }
    // Prepaint and paint take a non-empty replacement_ as the sign to draw the fallback, so it
    // must be cleared once there is an image to show.
    replacement_ = AnyElement();
    // This is the picture's own size even when its frame was decoded smaller, so the decode limit
    // doesn't change the layout.
    Size intrinsic = decoded_ ? decoded_->size() : Size{};
    return window.request_measured_layout(
        style_, [intrinsic](const MeasureInput& input) { return measure_image(intrinsic, input); });
}

void Img::prepaint(Bounds bounds, Window& window, App& app) {
    if (style_.visibility == Visibility::Hidden)
        return;
    if (!replacement_.is_empty()) {
        replacement_.prepaint(window, app);
        return;
    }
    if (!decoded_ || !decoded_->is_animated())
        return;
    // Playback follows the time since this element (by id, else by image) was first drawn.
    GlobalElementId key = window.global_element_id();
    // Elements without an id that show the same image under the same parent path get the same key,
    // and so play in step.
    if (!id_)
        key.path.push_back(element_id("img", static_cast<std::size_t>(decoded_->id())));
    auto state = window.element_state<ImageAnimationState>(key);
    Instant now = app.now();
    if (!state->started)
        state->started = now;
    // With delays of 0 and 50 ms the loop lasts 100 + 50 = 150 ms; at 270 ms it is 120 ms in,
    // which is frame 1.
    frame_ = decoded_->frame_at(now - *state->started);
    // Frames are asked for only while some of the image can be seen: not when it is clipped
    // away (scrolled out of its container, outside the window) or transparent.
    const Bounds drawn = fitted_bounds(bounds, decoded_->size(), fit_).intersect(bounds);
    // While no frames are requested the start time stays as it is, so playback later picks up at
    // the frame due by then, not where it stopped.
    if (style_.opacity > 0 && !drawn.size.is_empty() &&
        drawn.intersects(window.content_mask().bounds))
        window.request_animation_frame();
}

void Img::paint(Bounds bounds, Window& window, App& app) {
    if (style_.visibility == Visibility::Hidden)
        return;
    if (!replacement_.is_empty()) {
        window.with_element_opacity(style_.opacity, [&] { replacement_.paint(window, app); });
        return;
    }
    if (!decoded_)
        return;
    Bounds target = fitted_bounds(bounds, decoded_->size(), fit_);
    // Only Cover and None can reach past the box; the mask then cuts the picture at its edges.
    bool overflows = target.left() < bounds.left() || target.top() < bounds.top() ||
                     target.right() > bounds.right() || target.bottom() > bounds.bottom();
    window.with_element_opacity(style_.opacity, [&] {
        window.with_content_mask(
            overflows ? std::optional<ContentMask>(ContentMask{bounds}) : std::nullopt,
            [&] { window.paint_image(target, style_.corner_radii, decoded_, frame_, tint_); });
    });
}

Img img(Image image) {
    return Img(std::move(image));
}
Img img(std::shared_ptr<const RenderImage> image) {
    return Img(std::move(image));
}

// ----- Svg

Svg::Svg() = default;
Svg::Svg(Svg&&) noexcept = default;
Svg& Svg::operator=(Svg&&) noexcept = default;
Svg::~Svg() = default;

Svg& Svg::path(SvgSource source) & {
    source_ = std::move(source);
    return *this;
}

// No children and no measure function are passed, so the icon's own size has no say in the layout.
LayoutId Svg::request_layout(Window& window, App&) {
    return window.request_layout(style_, {});
}

void Svg::prepaint(Bounds, Window&, App&) {}

void Svg::paint(Bounds bounds, Window& window, App&) {
    // An element without a source still takes its place in the layout but paints nothing; the test
    // also guards the dereference below.
    if (!source_ || bounds.size.is_empty() || style_.visibility == Visibility::Hidden)
        return;
    // The inherited text colour unless the element sets its own.
    Rgba color = style_.text.color.value_or(window.text_style().color);
    window.with_element_opacity(style_.opacity, [&] { window.paint_svg(bounds, *source_, color); });
}

Svg svg() {
    return Svg();
}

}  // namespace qm::uikit

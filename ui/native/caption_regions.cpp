/*
 * Remembers for each window which painted area drags it and which parts of that area stay
 * clickable, and classifies points against that memory. The paint callbacks of two canvas elements
 * feed it: their bounds are clipped to the content mask and stored as edges in logical pixels in
 * an App-wide registry. A caption registration replaces the window's entry, so exclusions have to
 * come after it in the same frame. Hit tests take physical pixels, compare client size and DPI
 * with the stored ones, then convert the point to logical pixels.
 */
#include "ui/native/caption_regions.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "uikit/native_window.h"

namespace qm {
namespace {

// IEEE total order of floats (-NaN < -inf < ... < +inf < +NaN): the visible part of an
// element is then defined for every input, and a NaN shows up as a non-finite result.
std::int32_t total_order_key(float v) {
    auto bits = std::bit_cast<std::int32_t>(v);
    // A negative float grows in magnitude as its lower 31 bits grow, so those bits are flipped to
    // reverse the order: -0.0 becomes -1, just below the 0 of +0.0, and -2.0 lands below -1.0.
    return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}
float total_max(float a, float b) {
    return total_order_key(a) >= total_order_key(b) ? a : b;
}
float total_min(float a, float b) {
    return total_order_key(a) <= total_order_key(b) ? a : b;
}

// The element's rectangle intersected with the clip; its size is negative when they do not
// overlap.
uikit::Bounds visible_part(uikit::Bounds element, uikit::Bounds clip) {
    const float left = total_max(element.left(), clip.left());
    const float top = total_max(element.top(), clip.top());
    const float right = total_min(element.right(), clip.right());
    const float bottom = total_min(element.bottom(), clip.bottom());
    // An element from 10 to 50 under a clip from 60 to 100 gives left 60, right 50 and width -10;
    // callers test the sign.
    return {{left, top}, {right - left, bottom - top}};
}

bool is_finite(uikit::Bounds b) {
    return std::isfinite(b.origin.x) && std::isfinite(b.origin.y) && std::isfinite(b.size.width) &&
           std::isfinite(b.size.height);
}

struct WindowScale {
    std::uint32_t client_width = 0;
    std::uint32_t client_height = 0;
    std::uint32_t dpi = 0;
};

// The client size in physical pixels and the DPI, when the viewport and scale are usable.
std::optional<WindowScale> window_scale(uikit::Size viewport, float scale) {
    if (!std::isfinite(viewport.width) || !std::isfinite(viewport.height) ||
        !(viewport.width > 0) || !(viewport.height > 0)) {
        return std::nullopt;
    }
    if (!std::isfinite(scale) || !(scale > 0) || scale > 16)
        return std::nullopt;
    // Halves round away from zero: 801 at scale 1.5 is 1201.5 and becomes 1202. hit_test compares
    // this exactly with the client size it is given, so a difference of one pixel there means
    // Unknown.
    const double width = std::round(double(viewport.width) * double(scale));
    const double height = std::round(double(viewport.height) * double(scale));
    constexpr double kMax = 2147483647.0;
    // Tested before the casts below, because converting a double outside the target's range is
    // undefined behaviour.
    if (width < 1 || width > kMax || height < 1 || height > kMax)
        return std::nullopt;
    const double dpi = std::round(double(scale) * 96.0);
    // A scale under 1/192 rounds to 0 DPI; refusing it keeps hit_test from dividing by a zero
    // scale.
    if (dpi < 1)
        return std::nullopt;
    return WindowScale{std::uint32_t(width), std::uint32_t(height), std::uint32_t(dpi)};
}

CaptionPaintContext paint_context(uikit::Window& window) {
    const uikit::Size viewport = window.viewport_size();
    uikit::Bounds clip = window.content_mask().bounds;
    // Outside any clip the mask is unbounded: the viewport from (0, 0) is the clip then.
    if (window.content_mask() == uikit::ContentMask{})
        clip = {{0, 0}, viewport};
    return {clip, viewport, window.scale_factor()};
}

}  // namespace

void CaptionRegistry::register_caption(uikit::WindowId window, uikit::Bounds bounds,
                                       const CaptionPaintContext& context) {
    const auto scale = window_scale(context.viewport, context.scale_factor);
    if (!scale) {
        // Dropping the entry makes hit_test answer Unknown instead of using an earlier frame's
        // layout, and this frame's exclusions then find nothing to attach to.
        remove(window);
        return;
    }
    const uikit::Bounds visible = visible_part(bounds, context.clip);
    // A size of exactly zero gets past this test: the entry is stored as valid with has_caption
    // false, so points get NotCaption, not Unknown.
    if (!is_finite(visible) || visible.size.width < 0 || visible.size.height < 0) {
        remove(window);
        return;
    }
    CaptionRegistration registration;
    // The edges are limited to the viewport as well as the clip. A caption starting at 900 in a
    // viewport 800 wide ends up with left 900 and right 800, hence has_caption false.
    registration.caption.left = std::fmax(double(visible.origin.x), 0.0);
    registration.caption.top = std::fmax(double(visible.origin.y), 0.0);
    registration.caption.right = std::fmin(double(visible.origin.x) + double(visible.size.width),
                                           double(context.viewport.width));
    registration.caption.bottom = std::fmin(double(visible.origin.y) + double(visible.size.height),
                                            double(context.viewport.height));
    registration.has_caption = registration.caption.left < registration.caption.right &&
                               registration.caption.top < registration.caption.bottom;
    registration.client_width = scale->client_width;
    registration.client_height = scale->client_height;
    registration.dpi = scale->dpi;
    registration.valid = true;
    registrations_[window] = std::move(registration);
}

void CaptionRegistry::register_exclusion(uikit::WindowId window, uikit::Bounds bounds,
                                         const CaptionPaintContext& context) {
    const uikit::Bounds visible = visible_part(bounds, context.clip);
    if (!(visible.size.width > 0) || !(visible.size.height > 0))
        return;
    const auto it = registrations_.find(window);
    if (it == registrations_.end())
        return;
    CaptionRegistration& registration = it->second;
    if (!is_finite(visible)) {
        // This makes hit_test answer Unknown for the whole window, not just for this area, until
        // register_caption replaces the entry.
        registration.valid = false;
        return;
    }
    if (!registration.has_caption)
        return;
    const CaptionRect& c = registration.caption;
    // With a caption from 0 to 800, a button from 760 to 820 is stored as 760 to 800. One that
    // merely touches the caption's edge has no area left and is not stored.
    const CaptionRect clipped{
        std::fmax(c.left, double(visible.origin.x)), std::fmax(c.top, double(visible.origin.y)),
        std::fmin(c.right, double(visible.origin.x) + double(visible.size.width)),
        std::fmin(c.bottom, double(visible.origin.y) + double(visible.size.height))};
    if (clipped.right > clipped.left && clipped.bottom > clipped.top)
        registration.no_drag.push_back(clipped);
}

CaptionHit CaptionRegistry::hit_test(uikit::WindowId window, std::int32_t x, std::int32_t y,
                                     std::uint32_t client_width, std::uint32_t client_height,
                                     std::uint32_t dpi) const {
    const CaptionRegistration* r = find(window);
    // The exact comparison also catches a resize or scale change that nobody reported through
    // invalidate.
    if (r == nullptr || !r->valid || r->client_width != client_width ||
        r->client_height != client_height || r->dpi != dpi) {
        return CaptionHit::Unknown;
    }
    // Widening to 64 bits compares the signed coordinate and the unsigned size by value. A point
    // at x equal to the width is already outside.
    if (x < 0 || y < 0 || std::int64_t(x) >= std::int64_t(client_width) ||
        std::int64_t(y) >= std::int64_t(client_height)) {
        return CaptionHit::NotCaption;
    }
    if (!r->has_caption)
        return CaptionHit::NotCaption;
    // The DPI equals the registered one here, so it is at least 1. At 120 DPI the scale is 1.25,
    // and physical x 100 becomes logical 80.
    const float scale = float(dpi) / 96.0f;
    const double lx = double(float(x) / scale);
    const double ly = double(float(y) / scale);
    const CaptionRect& c = r->caption;
    if (!(c.left <= lx && lx < c.right && c.top <= ly && ly < c.bottom))
        return CaptionHit::NotCaption;
    for (const CaptionRect& n : r->no_drag) {
        // Both edges count as inside, unlike the caption's right and bottom: for a button from 10
        // to 50, a point at exactly 50 still does not drag.
        if (n.left <= lx && lx <= n.right && n.top <= ly && ly <= n.bottom)
            return CaptionHit::NotCaption;
    }
    return CaptionHit::Caption;
}

void CaptionRegistry::invalidate(uikit::WindowId window) {
    const auto it = registrations_.find(window);
    if (it == registrations_.end())
        return;
    // The entry stays, so later exclusions may still be added to it, but it answers Unknown until
    // register_caption stores a new one.
    it->second.valid = false;
    it->second.no_drag.clear();
}

void CaptionRegistry::remove(uikit::WindowId window) {
    // The watched mark is left in place: the window may still be open with its teardown listener
    // attached, and must not get a second one.
    registrations_.erase(window);
}

const CaptionRegistration* CaptionRegistry::find(uikit::WindowId window) const {
    // The pointer refers into the map and is good until this window's entry is erased.
    const auto it = registrations_.find(window);
    return it == registrations_.end() ? nullptr : &it->second;
}

CaptionRegistry& caption_registry(uikit::App& app) {
    if (!app.has_global<CaptionRegistry>())
        app.set_global(CaptionRegistry{});
    return app.global<CaptionRegistry>();
}

namespace {

// The registration is keyed by the window id; it goes with the window.
void forget_on_close(uikit::Window& window, CaptionRegistry& registry) {
    // Runs at each caption paint, but just the first call for a window gets past this line and
    // adds a listener.
    if (!registry.start_watching(window.id()))
        return;
    uikit::App* app = &window.app();
    const uikit::WindowId id = window.id();
    // The listener keeps the app and the id, not the window or registry, and looks the registry up
    // again so that teardown never creates one.
    window.native().add_teardown_listener([app, id] {
        if (app->has_global<CaptionRegistry>())
            app->global<CaptionRegistry>().forget(id);
    });
}

}  // namespace

void register_caption_region(uikit::Window& window, uikit::Bounds bounds) {
    CaptionRegistry& registry = caption_registry(window.app());
    forget_on_close(window, registry);
    registry.register_caption(window.id(), bounds, paint_context(window));
}

void register_caption_exclusion(uikit::Window& window, uikit::Bounds bounds) {
    // No close watch is needed here: an exclusion can only extend an entry, and
    // register_caption_region arranges the watch before making one.
    caption_registry(window.app()).register_exclusion(window.id(), bounds, paint_context(window));
}

CaptionHit caption_hit_test(uikit::Window& window, std::int32_t x, std::int32_t y,
                            std::uint32_t client_width, std::uint32_t client_height,
                            std::uint32_t dpi) {
    return caption_registry(window.app())
        .hit_test(window.id(), x, y, client_width, client_height, dpi);
}

void invalidate_caption_layout(uikit::Window& window) {
    caption_registry(window.app()).invalidate(window.id());
}

namespace {

uikit::Canvas filling(uikit::Canvas canvas) {
    canvas.absolute().top(uikit::px(0)).left(uikit::px(0)).size_full();
    return canvas;
}

}  // namespace

uikit::Canvas caption_area() {
    // The first callback does nothing; the second receives the final bounds and only registers
    // them, so the element draws nothing itself.
    return filling(uikit::canvas([](uikit::Bounds, uikit::Window&, uikit::App&) {},
                                 [](uikit::Bounds bounds, uikit::Window& window, uikit::App&) {
                                     register_caption_region(window, bounds);
                                 }));
}

uikit::Canvas no_drag_area() {
    // Painted before the caption, its rectangle would be lost: ignored when the window has no
    // entry, otherwise wiped when the caption replaces the entry.
    return filling(uikit::canvas([](uikit::Bounds, uikit::Window&, uikit::App&) {},
                                 [](uikit::Bounds bounds, uikit::Window& window, uikit::App&) {
                                     register_caption_exclusion(window, bounds);
                                 }));
}

}  // namespace qm

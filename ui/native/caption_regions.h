#pragma once
// Caption regions of frameless windows. The view that draws a title bar registers, while it
// paints, the rectangle that drags the window and the interactive rectangles inside it that
// must stay clickable; a left press is later classified from what the last paint registered,
// without asking the element tree.
//
// The registry belongs to the App (one per UI thread, an App global); entries are keyed by
// window id and dropped when the window closes. A registration records the client size and DPI
// it was made for and answers Unknown for any other size or DPI, and after a resize or a scale
// change until the next paint registers the new layout.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "uikit/canvas.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm {

// The answer for a client point.
enum class CaptionHit : std::uint8_t { NotCaption = 0, Caption = 1, Unknown = 2 };

// A rectangle by its edges, logical pixels in client coordinates.
struct CaptionRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool operator==(const CaptionRect&) const = default;
};

// What the last paint of a window registered.
struct CaptionRegistration {
    bool has_caption = false;  // the clipped caption rectangle is not empty
    CaptionRect caption;
    std::vector<CaptionRect> no_drag;  // clickable areas inside the caption
    std::uint32_t client_width = 0;    // physical pixels at registration
    std::uint32_t client_height = 0;
    std::uint32_t dpi = 0;  // scale factor × 96 at registration
    bool valid = false;     // false after a resize or DPI change, until the next registration

    bool operator==(const CaptionRegistration&) const = default;
};

// What a registration is computed from: the element's painted bounds, the clip in force (the
// viewport from (0, 0) when there is none), the viewport size and the scale factor.
struct CaptionPaintContext {
    uikit::Bounds clip;
    uikit::Size viewport;
    float scale_factor = 1;
};

// The caption registrations of an App's windows.
class CaptionRegistry {
public:
    // Registers the caption rectangle of a frame (the first registration of a frame: it empties
    // the no-drag list); removes the window's registration when the viewport or scale is
    // unusable or the element is clipped away with a negative size.
    void register_caption(uikit::WindowId window, uikit::Bounds bounds,
                          const CaptionPaintContext& context);
    // Adds a no-drag rectangle (clipped to the caption); ignored before the frame's caption
    // registration; marks the registration invalid for a non-finite rectangle.
    void register_exclusion(uikit::WindowId window, uikit::Bounds bounds,
                            const CaptionPaintContext& context);
    // Classifies a client point (physical pixels) for the current client size and DPI.
    CaptionHit hit_test(uikit::WindowId window, std::int32_t x, std::int32_t y,
                        std::uint32_t client_width, std::uint32_t client_height,
                        std::uint32_t dpi) const;
    // After a resize or scale change: queries answer Unknown until the next registration.
    void invalidate(uikit::WindowId window);
    // Forgets a window.
    void remove(uikit::WindowId window);
    const CaptionRegistration* find(uikit::WindowId window) const;
    // True the first time it is asked for a window (the caller then arranges the window's
    // removal when it closes).
    bool start_watching(uikit::WindowId window) { return watched_.insert(window).second; }
    // Forgets a closed window altogether.
    void forget(uikit::WindowId window) {
        registrations_.erase(window);
        watched_.erase(window);
    }

private:
    std::unordered_map<uikit::WindowId, CaptionRegistration> registrations_;
    std::unordered_set<uikit::WindowId> watched_;
};

// The App's registry (made on first use; a closing window's entry is dropped with it).
CaptionRegistry& caption_registry(uikit::App& app);

// Called from the paint phase of the caption element with its painted bounds.
void register_caption_region(uikit::Window& window, uikit::Bounds bounds);
// Called from the paint phase of each no-drag element inside the caption, after the caption.
void register_caption_exclusion(uikit::Window& window, uikit::Bounds bounds);
// Classifies a client point of a window (physical pixels) with its current size and DPI.
CaptionHit caption_hit_test(uikit::Window& window, std::int32_t x, std::int32_t y,
                            std::uint32_t client_width, std::uint32_t client_height,
                            std::uint32_t dpi);
// Marks a window's registration stale (its size or scale changed).
void invalidate_caption_layout(uikit::Window& window);

// An element that fills its parent (which must be relative) and registers the parent's
// painted area as the window's caption: the first child of a title bar.
uikit::Canvas caption_area();
// The same for a clickable element inside the caption (a search box, a tool button).
uikit::Canvas no_drag_area();

}  // namespace qm

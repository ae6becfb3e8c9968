#pragma once
// Where the host's toast window goes on a monitor and how large it is: work area, display scale
// and anchor in, window rectangle out (physical pixels). Pure geometry.

#include <cstdint>
#include <string_view>

namespace qm {

// The screen edge a toast sits at; the numbers are the stored setting's values.
enum class ToastAnchor : std::uint8_t {
    kBottomCentre = 0,
    kTopRight = 1,
    kBottomRight = 2,
};

// A monitor's work area in physical pixels.
struct ToastWorkArea {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const ToastWorkArea&) const = default;
};

// The toast window on one monitor: the area and scales it was placed for, its top-left corner
// and its size (each side at least 1).
struct ToastPlacement {
    ToastWorkArea work_area;
    double scale_x = 1.0;
    double scale_y = 1.0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 1;
    std::int32_t height = 1;
    ToastAnchor anchor = ToastAnchor::kBottomCentre;

    bool operator==(const ToastPlacement&) const = default;
};

// The anchor a setting text names: "-" and "_" ignored, ASCII letters in any case;
// "bottomright" and "topright", anything else is bottom centre.
ToastAnchor parse_toast_placement(std::string_view text);
// The rectangle of a new toast: 452 x 140 device-independent pixels (the height grown to
// `content_height` when `fit_content` asks for it), 14 from the area's edges, inside the area.
// A scale that is not a positive finite number counts as 1.0.
ToastPlacement place_toast(ToastAnchor anchor, const ToastWorkArea& area, double scale_x,
                           double scale_y, bool fit_content, std::int32_t content_height);
// The rectangle of a toast already shown, moved to another monitor or scale: its size kept,
// rescaled when the scale changed, and placed by `anchor` inside the new area.
ToastPlacement replace_toast_on_monitor(const ToastPlacement& previous, ToastAnchor anchor,
                                        const ToastWorkArea& area, double scale_x, double scale_y);

// The window grown to content `content_height` device-independent pixels high (plus an 8 px
// allowance), never shrunk, at most the area's height less one margin, then placed again by its
// anchor inside the area. `scale_hint` above 0.1 stands for both scales (the stored ones stay);
// otherwise the stored scales are used.
ToastPlacement grow_toast_height(const ToastPlacement& current, double content_height,
                                 double scale_hint);
// The window sized to its content (`content_width` x `content_height` device-independent
// pixels, each within the area less both margins, at least 1) and placed again by its anchor.
// A usable `scale_hint` (finite, above 0) becomes both stored scales. A width or height that is
// not a finite number above 0 leaves the window as it was.
ToastPlacement fit_toast_to_content(const ToastPlacement& current, double content_width,
                                    double content_height, double scale_hint);

}  // namespace qm

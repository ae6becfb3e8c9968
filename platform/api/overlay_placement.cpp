#include "platform/api/overlay_placement.h"

#include <cstdint>

namespace qm::platform {
namespace {

// The current rectangle as left, top, width and height; all 0 when it cannot be read, so that a
// visible overlay of unknown size counts as resized and is drawn again.
struct CurrentRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

CurrentRect current_rect(const OverlayWindow& overlay) {
    const std::optional<PixelRect> rect = overlay.window_rect();
    if (!rect) {
        return {};
    }
    return {rect->left, rect->top, std::int64_t{rect->right} - rect->left,
            std::int64_t{rect->bottom} - rect->top};
}

}  // namespace

OverlayWindow::~OverlayWindow() = default;

Expected<void, std::string> place_overlay_window(const OverlayPlacement& placement,
                                                 OverlayWindow& overlay, bool chinese) {
    // 1. Arguments: nothing is touched when the owner or the size is refused.
    if (!overlay.owner_is_own_window(placement.owner) || placement.width < 1 ||
        placement.height < 1) {
        return std::unexpected(
            std::string(chinese ? kOverlayPlacementInvalidZh : kOverlayPlacementInvalidEn));
    }

    // 2. What the overlay is now.
    const bool visible = overlay.is_visible();
    const CurrentRect now = current_rect(overlay);
    const bool same_size = now.width == placement.width && now.height == placement.height;

    if (visible) {
        // 3. Same size: moved, or at the same place only kept on top; nothing to redraw.
        if (same_size) {
            const bool same_position = now.x == placement.x && now.y == placement.y;
            return overlay.move_topmost(placement.x, placement.y, placement.width, placement.height,
                                        same_position ? kMoveTopmostOnly : kMovePlace);
        }
        // 4. Resized: placed, then drawn at its new size.
        QM_TRY(overlay.move_topmost(placement.x, placement.y, placement.width, placement.height,
                                    kMovePlace));
        overlay.redraw_now();
        return {};
    }

    // 5. Hidden: styles, frame and owner first, so that the overlay is never seen without them.
    QM_TRY(overlay.apply_tool_window_style());
    QM_TRY(overlay.set_noactivate(true));
    QM_TRY(overlay.strip_overlay_frame());
    QM_TRY(overlay.set_owner(placement.owner));
    QM_TRY(overlay.move_topmost(placement.x, placement.y, placement.width, placement.height,
                                kMovePlaceRestyled));
    // Drawn before it shows, so that its first frame on screen has its content.
    overlay.redraw_now();
    if (placement.show) {
        QM_TRY(overlay.move_topmost(0, 0, 0, 0, kMoveShow));
    }
    return {};
}

}  // namespace qm::platform

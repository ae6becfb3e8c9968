#pragma once
// Internal: what a reused subtree (uikit/reused_subtree.h) added to the frame it was last drawn
// in, and what it was drawn with. The window fills it while the subtree is drawn and moves the
// recorded outputs into the next frame when the subtree is reused there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

#include "uikit/element.h"
#include "uikit/focus.h"
#include "uikit/scene.h"
#include "uikit/scroll_handle.h"
#include "uikit/style.h"
#include "uikit/window.h"

namespace qm::uikit::detail {

// A scrolling div's prepaint inside the subtree: replayed so that the handle records the frame
// as a fresh prepaint would.
struct SubtreeScroll {
    ScrollHandle handle;
    Bounds bounds;
    Size content_size;
    std::vector<Bounds> child_layout;
    bool scroll_x = false;
    bool scroll_y = false;
    Point offset;  // what the prepaint returned
};

// A half-open range [begin, end) of one of the frame's lists.
struct SubtreeRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct SubtreeRecord {
    // False until a frame drew the subtree without anything that reuse cannot reproduce.
    bool reusable = false;
    std::uint64_t frame = 0;  // the frame count while the subtree was last prepainted
    std::optional<std::uint64_t> painted_frame;  // and painted (none: not since)

    // What the subtree was drawn with.
    Bounds bounds;
    ContentMask content_mask;
    float opacity = 1;
    std::vector<TextStyleRefinement> text_styles;
    GlobalElementId ids;
    float rem_size = 0;
    float scale_factor = 0;
    std::optional<FocusId> focus;

    // What it added to that frame.
    SubtreeRange hitboxes;
    SubtreeRange inspector;
    SubtreeRange primitives;
    SubtreeRange mouse_listeners;
    SubtreeRange cursor_requests;
    SubtreeRange images;
    HitboxId first_hitbox = 0;  // its hitboxes' ids run from first_hitbox to last_hitbox
    HitboxId last_hitbox = 0;
    std::vector<std::pair<GlobalElementId, std::type_index>> states;
    std::vector<SubtreeScroll> scrolls;

    // The frame's counts when the phase began, to notice what reuse cannot reproduce.
    std::size_t deferred_at = 0;
    std::size_t views_at = 0;
    std::size_t dispatch_nodes_at = 0;
    std::size_t input_handlers_at = 0;
    std::size_t next_frame_callbacks_at = 0;
    std::uint64_t animation_requests_at = 0;
};

}  // namespace qm::uikit::detail

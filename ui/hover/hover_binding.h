#pragma once
// The hover bindings of a list view: one binding per rendered row ties the row to the preview
// that hovering it should produce. Each frame the view prepaints the binding (a new
// generation), records the images drawn inside the row and where the row is visible, and hands
// the binding every pointer event over the row. A change of what the pointer is over (the
// content's hit test) withdraws the binding's previous request and asks the registry for the
// new target; leaving the row withdraws it; a row that moves, resizes or loses the image under
// the pointer withdraws it at its next paint. While a binding holds a ticket it keeps a
// reference to the owner registration the ticket was granted to. UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "ui/hover/hover_content.h"
#include "ui/hover/hover_registry.h"

namespace qm {

// The request a binding holds in the registry: the owner it was granted to (a reference kept
// for as long as the ticket is held) and the ticket.
struct HoverIssuedTicket {
    HoverOwner owner;
    std::uint64_t ticket = 0;
};

// One row's binding, shared by the view's map and the row's element.
struct HoverBinding {
    HoverBindingState state;  // content, regions, visible bounds, generation, hit, retired
    std::optional<HoverIssuedTicket> issued;
};

// The key of a row in a view's bindings: the row element's id, its index, and two values the
// view chooses to name the list instance the row belongs to (its current load).
struct HoverBindingKey {
    std::string element_id;
    std::uint64_t row_index = 0;
    std::uintptr_t list_identity_a = 0;
    std::uintptr_t list_identity_b = 0;

    auto operator<=>(const HoverBindingKey&) const = default;
};

using HoverBindings = std::map<HoverBindingKey, std::shared_ptr<HoverBinding>>;

// The row's binding for this render: the existing one when it is not retired and its content
// equals `content` (its hit and request are kept), else a new one (the old one retired).
// Stores the image-previews flag either way.
std::shared_ptr<HoverBinding> bind_hover_target(HoverBindings& bindings, HoverBindingKey key,
                                                HoverContent content, bool image_previews_enabled);

// Retires every binding of the map (cancelling their tickets) and empties it.
void clear_hover_bindings(HoverBindings& bindings);

// Marks the binding retired for good: its hit, visibility and regions are cleared and its
// ticket cancelled. A retired binding ignores every later event and paint.
void retire_hover_binding(HoverBinding& binding);

// Cancels the ticket with its owner; the reference the binding kept goes with `issued`.
void cancel_binding_ticket(HoverIssuedTicket issued);

// Applies a hit change of the binding: nothing when a newer hit superseded it (retired, another
// generation, no longer the current hit); else the previous ticket is cancelled and, unless the
// pointer left, the hit's target requested for `owner`. The request's error text when it
// failed; the binding then holds no ticket.
std::optional<std::string> apply_hover_event(HoverBinding& binding, const HoverHitChange& change,
                                             const HoverOwner& owner, bool dark, double scale);

// A pointer event over the row in the given frame: the content's hit test, and the change (if
// any) applied for `owner`. The request's error text when it failed.
std::optional<std::string> handle_hover_pointer(HoverBinding& binding, std::uint64_t generation,
                                                const HoverPointerEvent& event,
                                                const HoverOwner& owner, bool dark, double scale);

// Before the row is painted: forgets the last frame's visibility and regions and starts the
// next generation, which the frame's hits carry. A retired binding keeps its generation.
std::uint64_t prepaint_hover_binding(HoverBinding& binding);

// An image of the candidate with that origin (and index, for the origins that carry one) was
// drawn inside the row at `image_bounds`: records the part inside the content mask, when the
// content has that candidate and the part is not empty.
void record_hover_image_region(HoverBinding& binding, HoverImageOrigin origin, std::uint64_t index,
                               HoverRect image_bounds, HoverRect content_mask);

// After the row was painted in frame `generation`: records where it is visible (its bounds
// inside the content mask) and withdraws the current hit, and its ticket, when the hit is no
// longer on screen exactly where it was (the row or its image moved, resized or went away, or
// image previews were turned off).
void paint_hover_binding(HoverBinding& binding, std::uint64_t generation, HoverRect bounds,
                         HoverRect content_mask);

// The intersection of two rectangles; none when it is not finite or has no area.
std::optional<HoverRect> intersect_hover_rects(HoverRect a, HoverRect b);

}  // namespace qm

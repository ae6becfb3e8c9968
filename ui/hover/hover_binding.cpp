/*
 * Runs the life of a row's hover binding from bind to retirement. Each frame goes in order:
 * prepaint_hover_binding hands out a generation, record_hover_image_region fills the regions, and
 * paint_hover_binding stores the visible bounds and checks the current hit against both. Pointer
 * events of that generation then pass through handle_hover_pointer to the hit test and on to
 * apply_hover_event. The ticket in `issued` belongs to the hit in `state.current`, so code that
 * drops the hit also cancels the ticket.
 */
#include "ui/hover/hover_binding.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm {

namespace {

// A hit of nothing matches only a current hit of nothing.
bool is_current_hit(const HoverBindingState& state, const HoverHit& hit) {
    // hover_hit_equals expects two real hits, so a nothing on either side is settled here first:
    // nothing against whole_row gives false.
    const bool hit_none = hit.region == HoverHitRegion::nothing;
    const bool current_none = state.current.region == HoverHitRegion::nothing;
    if (hit_none || current_none)
        return hit_none && current_none;
    return hover_hit_equals(hit, state.current);
}

// The index counts only for origins that carry one: file_path 2 and file_path 3 differ, while two
// item_image entries match whatever their indices.
bool same_origin(HoverImageOrigin origin, std::uint64_t index, HoverImageOrigin other_origin,
                 std::uint64_t other_index) {
    return origin == other_origin && (!hover_origin_has_index(origin) || index == other_index);
}

// Whether the current hit is still on screen exactly where it was produced.
bool hit_still_painted(const HoverBindingState& state) {
    const HoverHit& hit = state.current;
    if (hit.region == HoverHitRegion::whole_row)
        return state.visible_bounds && *state.visible_bounds == hit.rect;
    // With previews off an image hit counts as gone, even if its region was recorded this frame.
    if (!state.image_regions_enabled)
        return false;
    // The cast holds because values 0 to 3 of both enums name the same origins. whole_row has
    // returned above, and paint_hover_binding filters out nothing before calling.
    const auto origin = static_cast<HoverImageOrigin>(hit.region);
    return std::any_of(state.regions.begin(), state.regions.end(),
                       [&](const HoverPaintedRegion& region) {
                           return same_origin(region.origin, region.index, origin, hit.index) &&
                                  region.rect == hit.rect;
                       });
}

void cancel_issued(HoverBinding& binding) {
    // The member is emptied before the cancel call, so code run by that call finds no ticket here
    // to cancel a second time.
    if (auto issued = std::exchange(binding.issued, std::nullopt))
        cancel_binding_ticket(std::move(*issued));
}

}  // namespace

std::optional<HoverRect> intersect_hover_rects(HoverRect a, HoverRect b) {
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    // {0, 0, 100, 40} and {60, 10, 100, 100} give edges 60, 10, 100, 40, hence {60, 10, 40, 30}.
    // Disjoint inputs give a negative width or height and touching ones a zero, both turned away
    // below.
    const HoverRect visible{left, top, right - left, bottom - top};
    // Written as !(width > 0) so that a NaN fails as well as zero and negative sizes.
    if (!std::isfinite(visible.x) || !std::isfinite(visible.y) || !std::isfinite(visible.width) ||
        !std::isfinite(visible.height) || !(visible.width > 0) || !(visible.height > 0))
        return std::nullopt;
    return visible;
}

std::shared_ptr<HoverBinding> bind_hover_target(HoverBindings& bindings, HoverBindingKey key,
                                                HoverContent content, bool image_previews_enabled) {
    std::shared_ptr<HoverBinding> binding;
    if (const auto found = bindings.find(key); found != bindings.end()) {
        if (!found->second->state.retired && found->second->state.content == content) {
            binding = found->second;
        } else {
            // The entry leaves the map before its binding is retired, so the cancel never runs
            // with the old binding still listed. `old` keeps it alive until then, and a row
            // element still sharing it sees it as retired.
            const std::shared_ptr<HoverBinding> old = std::move(found->second);
            bindings.erase(found);
            retire_hover_binding(*old);
        }
    }
    if (!binding) {
        binding = std::make_shared<HoverBinding>();
        binding->state.content = std::move(content);
        bindings.emplace(std::move(key), binding);
    }
    // On a reused binding, switching the flag off takes effect on an image hit at the next
    // paint_hover_binding.
    binding->state.image_regions_enabled = image_previews_enabled;
    return binding;
}

void clear_hover_bindings(HoverBindings& bindings) {
    // The map is already empty while the tickets are cancelled, so the loop walks a private copy
    // that nothing else can alter.
    HoverBindings taken = std::exchange(bindings, {});
    for (auto& [key, binding] : taken)
        retire_hover_binding(*binding);
}

void retire_hover_binding(HoverBinding& binding) {
    HoverBindingState& state = binding.state;
    // The flag and the cleared hit come before the cancel, so a pointer event or paint arriving
    // during it is ignored. The generation and content stay as they were.
    state.retired = true;
    state.current = HoverHit{};
    state.visible_bounds.reset();
    state.regions.clear();
    cancel_issued(binding);
}

// Taken by value so that this call holds its own owner reference until the registry has returned.
void cancel_binding_ticket(HoverIssuedTicket issued) {
    issued.owner.registry().cancel_hover_ticket(issued.owner, issued.ticket);
}

std::optional<std::string> apply_hover_event(HoverBinding& binding, const HoverHitChange& change,
                                             const HoverOwner& owner, bool dark, double scale) {
    const HoverHit& hit = change.hit;
    // These checks precede the cancel: a stale change must leave alone the ticket that a newer hit
    // may have obtained.
    if (binding.state.retired || binding.state.generation != change.generation ||
        !is_current_hit(binding.state, hit))
        return std::nullopt;
    cancel_issued(binding);
    if (hit.region == HoverHitRegion::nothing || !hit.target)
        return std::nullopt;

    const HoverRequest request{.target = clone_hover_target(*hit.target),
                               .x = hit.rect.x,
                               .y = hit.rect.y,
                               .width = hit.rect.width,
                               .height = hit.rect.height,
                               .scale = scale,
                               .dark = dark};
    auto requested = owner.registry().request_hover(owner, request);
    // After an error or a refusal `state.current` still holds the hit, so further events with the
    // same hit ask for nothing; a new request needs a changed hit.
    if (!requested)
        return std::move(requested.error());
    if (!*requested)
        return std::nullopt;  // refused: an image target while the owner is suppressed
    HoverIssuedTicket issued{owner, **requested};
    // The request may have run code that changed the binding (a hide reaching the view): the
    // ticket is kept only while the hit it was made for is still the binding's.
    if (!binding.state.retired && binding.state.generation == change.generation &&
        is_current_hit(binding.state, hit))
        binding.issued = std::move(issued);
    else
        cancel_binding_ticket(std::move(issued));
    return std::nullopt;
}

std::optional<std::string> handle_hover_pointer(HoverBinding& binding, std::uint64_t generation,
                                                const HoverPointerEvent& event,
                                                const HoverOwner& owner, bool dark, double scale) {
    // This is the owner the held ticket was granted to, which may differ from the `owner`
    // argument. The pointer leads into `binding.issued`, so it must not be used after
    // apply_hover_event, which empties that member.
    const HoverOwner* held = binding.issued ? &binding.issued->owner : nullptr;
    const std::optional<HoverHitChange> change =
        hit_test_hover_binding(binding.state, generation, event, held);
    if (!change)
        return std::nullopt;
    return apply_hover_event(binding, *change, owner, dark, scale);
}

std::uint64_t prepaint_hover_binding(HoverBinding& binding) {
    HoverBindingState& state = binding.state;
    if (state.retired)
        return state.generation;
    state.visible_bounds.reset();
    state.regions.clear();
    // The increment makes events of the previous frame stale: after 7 becomes 8, a pointer event
    // carrying 7 is dropped. `current` is kept on purpose, so that a row painted again in place
    // keeps its hit and ticket.
    return ++state.generation;
}

void record_hover_image_region(HoverBinding& binding, HoverImageOrigin origin, std::uint64_t index,
                               HoverRect image_bounds, HoverRect content_mask) {
    HoverBindingState& state = binding.state;
    if (state.retired)
        return;
    const auto& candidates = state.content.images;
    const bool known = std::any_of(
        candidates.begin(), candidates.end(), [&](const HoverImageCandidate& candidate) {
            return same_origin(candidate.origin, candidate.index, origin, index);
        });
    // A region without a candidate could never yield a target, so it isn't stored.
    if (!known)
        return;
    if (const auto visible = intersect_hover_rects(image_bounds, content_mask))
        state.regions.push_back(
            HoverPaintedRegion{.origin = origin,
                               .index = hover_origin_has_index(origin) ? index : 0,
                               .rect = *visible});
}

void paint_hover_binding(HoverBinding& binding, std::uint64_t generation, HoverRect bounds,
                         HoverRect content_mask) {
    HoverBindingState& state = binding.state;
    if (state.retired || state.generation != generation)
        return;
    // Must be set before hit_still_painted, which compares a whole_row hit with it. Image hits
    // need their regions recorded by now, too.
    state.visible_bounds = intersect_hover_rects(bounds, content_mask);
    if (state.current.region == HoverHitRegion::nothing || hit_still_painted(state))
        return;
    // Only withdraws. With the hit back at nothing, the next pointer event over the row counts as
    // a change and requests the target at its new place.
    state.current = HoverHit{};
    cancel_issued(binding);
}

}  // namespace qm

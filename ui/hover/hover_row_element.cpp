#include "ui/hover/hover_row_element.h"

#include <utility>

#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {

HoverRect hover_rect_of(uikit::Bounds bounds) {
    return HoverRect{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

HoverRowElement::HoverRowElement(std::shared_ptr<HoverBinding> binding, uikit::AnyElement row,
                                 HoverRowPointerHandler handler)
    : binding_(std::move(binding)), row_(std::move(row)), handler_(std::move(handler)) {}

uikit::LayoutId HoverRowElement::request_layout(uikit::Window& window, uikit::App& app) {
    return row_.request_layout(window, app);
}

void HoverRowElement::prepaint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) {
    generation_ = prepaint_hover_binding(*binding_);
    row_.prepaint(window, app);
    // Above the row's own hitboxes, and not opaque: the row counts as hovered over its buttons
    // and pictures too, which keep their own hover.
    hitbox_ = window.insert_hitbox(bounds, false);
}

void HoverRowElement::paint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) {
    row_.paint(window, app);
    paint_hover_binding(*binding_, generation_, hover_rect_of(bounds),
                        hover_rect_of(window.content_mask().bounds));
    if (!handler_ || !hitbox_)
        return;
    // Capture phase: what the row's children do with the event does not hide it from the row.
    auto pointer = [binding = binding_, generation = generation_, hitbox = *hitbox_,
                    handler = handler_](uikit::Point position, bool left, uikit::Window& w,
                                        uikit::App& a) {
        const HoverPointerEvent event{!left && hitbox.is_hovered(w), position.x, position.y};
        handler(*binding, generation, event, w, a);
    };
    window.on_mouse_event<uikit::MouseMoveEvent>([pointer](const uikit::MouseMoveEvent& e,
                                                           uikit::DispatchPhase phase,
                                                           uikit::Window& w, uikit::App& a) {
        if (phase == uikit::DispatchPhase::Capture)
            pointer(e.position, false, w, a);
    });
    window.on_mouse_event<uikit::MouseExitEvent>([pointer](const uikit::MouseExitEvent& e,
                                                           uikit::DispatchPhase phase,
                                                           uikit::Window& w, uikit::App& a) {
        if (phase == uikit::DispatchPhase::Capture)
            pointer(e.position, true, w, a);
    });
}

HoverImageRegionElement::HoverImageRegionElement(std::shared_ptr<HoverBinding> binding,
                                                 HoverImageOrigin origin, std::uint64_t index,
                                                 uikit::AnyElement image)
    : binding_(std::move(binding)), origin_(origin), index_(index), image_(std::move(image)) {}

uikit::LayoutId HoverImageRegionElement::request_layout(uikit::Window& window, uikit::App& app) {
    return image_.request_layout(window, app);
}

void HoverImageRegionElement::prepaint(uikit::Bounds, uikit::Window& window, uikit::App& app) {
    image_.prepaint(window, app);
}

void HoverImageRegionElement::paint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) {
    image_.paint(window, app);
    record_hover_image_region(*binding_, origin_, index_, hover_rect_of(bounds),
                              hover_rect_of(window.content_mask().bounds));
}

}  // namespace qm

#pragma once
// The elements of a bound row in a uikit view: the row element wraps the row with its binding
// (each frame: the binding's prepaint, a hitbox over the row inserted above its children, the
// row painted, the binding's paint with the row's bounds and content mask, and listeners for the
// pointer moving over the window or leaving it), and the image element wraps an image drawn
// inside the row so that the binding records where it was drawn. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/hover/hover_binding.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// The view's part of a pointer event over a bound row: its own checks, then (when they pass)
// handle_hover_pointer with its owner, dark flag and scale, and the showing of an error text.
using HoverRowPointerHandler =
    std::function<void(HoverBinding& binding, std::uint64_t generation,
                       const HoverPointerEvent& event, uikit::Window& window, uikit::App& app)>;

class HoverRowElement final : public uikit::Element {
public:
    HoverRowElement(std::shared_ptr<HoverBinding> binding, uikit::AnyElement row,
                    HoverRowPointerHandler handler);

    std::optional<uikit::ElementId> id() const override { return std::nullopt; }
    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override;
    void prepaint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override;
    void paint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override;

private:
    std::shared_ptr<HoverBinding> binding_;
    uikit::AnyElement row_;
    HoverRowPointerHandler handler_;
    std::uint64_t generation_ = 0;
    std::optional<uikit::Hitbox> hitbox_;
};

class HoverImageRegionElement final : public uikit::Element {
public:
    HoverImageRegionElement(std::shared_ptr<HoverBinding> binding, HoverImageOrigin origin,
                            std::uint64_t index, uikit::AnyElement image);

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override;
    void prepaint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override;
    void paint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override;

private:
    std::shared_ptr<HoverBinding> binding_;
    HoverImageOrigin origin_;
    std::uint64_t index_;
    uikit::AnyElement image_;
};

// A rectangle of window coordinates as the bindings take it.
HoverRect hover_rect_of(uikit::Bounds bounds);

}  // namespace qm

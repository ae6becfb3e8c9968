#pragma once
// The element protocol. Each frame a view builds a tree of elements; the window runs three
// phases over it: request_layout (register boxes with the layout engine), prepaint (final
// bounds known: hitboxes, child positioning, deferred draws) and paint (primitives and
// listeners). Elements live for one frame; state that must persist lives in entities or in
// element state keyed by the global element id.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "uikit/geometry.h"

namespace qm::uikit {

class App;
class Window;

using LayoutId = std::uint32_t;

// The id of an element among its siblings: a name, or a name and an index ("row", 3).
struct ElementId {
    std::string name;
    std::optional<std::size_t> index;

    bool operator==(const ElementId&) const = default;
    // "name" or "name.3".
    std::string to_string() const;
};

ElementId element_id(std::string name);
ElementId element_id(std::string name, std::size_t index);

// The ids of an element and of its ancestors that have ids, outermost first.
struct GlobalElementId {
    std::vector<ElementId> path;

    bool operator==(const GlobalElementId&) const = default;
    // "a/b/c.3".
    std::string to_string() const;
};

struct GlobalElementIdHash {
    std::size_t operator()(const GlobalElementId& id) const;
};

class Element {
public:
    virtual ~Element() = default;
    virtual std::optional<ElementId> id() const { return std::nullopt; }
    // Registers the element's box (and its children's) with the window's layout engine.
    virtual LayoutId request_layout(Window& window, App& app) = 0;
    // Bounds are final (window coordinates): insert hitboxes, position children.
    virtual void prepaint(Bounds bounds, Window& window, App& app) = 0;
    // Adds primitives to the scene and registers listeners.
    virtual void paint(Bounds bounds, Window& window, App& app) = 0;
};

class AnyElement;

// A component: a value that turns into an element.
template <class T>
concept IntoElement = requires(T&& value) {
    { std::move(value).into_element() } -> std::same_as<AnyElement>;
};

// The move-only owner of one element. It runs the element's phases with the element's id pushed
// on the window's id stack, and remembers the layout id and bounds between the phases.
class AnyElement {
public:
    AnyElement() = default;
    template <class E>
    requires(std::derived_from<std::remove_cvref_t<E>, Element> && !std::is_lvalue_reference_v<E>)
        AnyElement(E&& element)  // NOLINT(google-explicit-constructor)
        : element_(std::make_unique<std::remove_cvref_t<E>>(std::move(element))) {}
    template <class C>
    requires(IntoElement<C> && !std::derived_from<std::remove_cvref_t<C>, Element> &&
             !std::is_same_v<std::remove_cvref_t<C>, AnyElement> && !std::is_lvalue_reference_v<C>)
        AnyElement(C&& component)  // NOLINT(google-explicit-constructor)
        : AnyElement(std::move(component).into_element()) {}
    explicit AnyElement(std::unique_ptr<Element> element) : element_(std::move(element)) {}

    AnyElement(AnyElement&&) noexcept = default;
    AnyElement& operator=(AnyElement&&) noexcept = default;
    AnyElement(const AnyElement&) = delete;
    AnyElement& operator=(const AnyElement&) = delete;
    ~AnyElement();

    bool is_empty() const { return element_ == nullptr; }
    Element* get() const { return element_.get(); }
    std::optional<ElementId> id() const;

    LayoutId request_layout(Window& window, App& app);
    // Bounds = window.layout_bounds(layout id) under the current element offset.
    void prepaint(Window& window, App& app);
    void paint(Window& window, App& app);
    // Lays this element out as a root in `available` space; returns its size.
    Size layout_as_root(Size available, Window& window, App& app);
    // Lays it out as a root (unless already laid out in the same space) and prepaints it with
    // its top-left corner at `origin` (window coordinates).
    void prepaint_as_root(Point origin, Size available, Window& window, App& app);
    // The bounds given to prepaint (window coordinates), once prepainted.
    std::optional<Bounds> bounds() const { return bounds_; }
    std::optional<LayoutId> layout_id() const { return layout_id_; }

private:
    std::unique_ptr<Element> element_;
    std::optional<LayoutId> layout_id_;
    std::optional<Size> root_available_;
    std::optional<Bounds> bounds_;
    std::optional<std::size_t> inspector_record_;
};

}  // namespace qm::uikit

#include "uikit/element.h"

#include <functional>

#include "uikit/window.h"

namespace qm::uikit {

std::string ElementId::to_string() const {
    if (!index)
        return name;
    return name + "." + std::to_string(*index);
}

ElementId element_id(std::string name) {
    return ElementId{std::move(name), std::nullopt};
}

ElementId element_id(std::string name, std::size_t index) {
    return ElementId{std::move(name), index};
}

std::string GlobalElementId::to_string() const {
    std::string out;
    for (const auto& id : path) {
        if (!out.empty())
            out += '/';
        out += id.to_string();
    }
    return out;
}

std::size_t GlobalElementIdHash::operator()(const GlobalElementId& id) const {
    std::size_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](std::size_t value) {
        hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    };
    for (const auto& part : id.path) {
        mix(std::hash<std::string>{}(part.name));
        mix(part.index ? *part.index + 1 : 0);
    }
    return hash;
}

AnyElement::~AnyElement() = default;

std::optional<ElementId> AnyElement::id() const {
    return element_ ? element_->id() : std::nullopt;
}

LayoutId AnyElement::request_layout(Window& window, App& app) {
    if (!element_) {
        layout_id_ = window.request_layout(Style{}, {});
        return *layout_id_;
    }
    auto id = element_->id();
    const bool has_id = id.has_value();
    layout_id_ = window.with_element_id(std::move(id), [&] {
        window.begin_element(has_id, std::nullopt, std::nullopt);
        LayoutId layout = element_->request_layout(window, app);
        window.end_element();
        return layout;
    });
    return *layout_id_;
}

void AnyElement::prepaint(Window& window, App& app) {
    if (!layout_id_)
        request_layout(window, app);
    Bounds bounds = window.layout_bounds(*layout_id_);
    bounds_ = bounds;
    if (!element_)
        return;
    auto id = element_->id();
    const bool has_id = id.has_value();
    window.with_element_id(std::move(id), [&] {
        inspector_record_ = window.begin_element(has_id, bounds, std::nullopt);
        element_->prepaint(bounds, window, app);
        window.end_element();
    });
}

void AnyElement::paint(Window& window, App& app) {
    if (!element_ || !bounds_)
        return;
    auto id = element_->id();
    const bool has_id = id.has_value();
    window.with_element_id(std::move(id), [&] {
        window.begin_element(has_id, std::nullopt, inspector_record_);
        element_->paint(*bounds_, window, app);
        window.end_element();
    });
}

Size AnyElement::layout_as_root(Size available, Window& window, App& app) {
    if (!layout_id_ || root_available_ != available) {
        request_layout(window, app);
        window.layout_engine().compute_layout(*layout_id_, available);
        root_available_ = available;
    }
    return window.layout_engine().layout_bounds(*layout_id_).size;
}

void AnyElement::prepaint_as_root(Point origin, Size available, Window& window, App& app) {
    layout_as_root(available, window, app);
    window.with_absolute_element_offset(origin, [&] { prepaint(window, app); });
}

}  // namespace qm::uikit

#pragma once
// canvas(): an element that draws with code. It takes space like a box of its style; once its
// bounds are known, `prepaint(bounds, window, app)` computes a state of any type (hitboxes,
// shaped text, child elements prepainted as roots, ...), and `paint(bounds, state, window,
// app)` draws with it.
//
// Elements with more behaviour are plain Element subclasses (see element.h).

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/style.h"
#include "uikit/styled.h"

namespace qm::uikit {

class Canvas : public Element, public Styled<Canvas> {
public:
    // The state is passed between the steps type-erased.
    using PrepaintFn = std::function<std::shared_ptr<void>(Bounds, Window&, App&)>;
    using PaintFn = std::function<void(Bounds, void* state, Window&, App&)>;

    Canvas(PrepaintFn prepaint, PaintFn paint);

    Style& style() { return style_; }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    Style style_;
    PrepaintFn prepaint_;
    PaintFn paint_;
    std::shared_ptr<void> state_;
};

// A canvas: `prepaint` returns the state (any movable type, or nothing) that `paint` receives:
// paint(Bounds, State&, Window&, App&), or paint(Bounds, Window&, App&) when prepaint returns
// void.
template <class Prepaint, class Paint>
Canvas canvas(Prepaint prepaint, Paint paint) {
    using State = std::invoke_result_t<Prepaint&, Bounds, Window&, App&>;
    if constexpr (std::is_void_v<State>) {
        return Canvas(
            [prepaint = std::move(prepaint)](Bounds bounds, Window& window, App& app) mutable {
                prepaint(bounds, window, app);
                return std::shared_ptr<void>();
            },
            [paint = std::move(paint)](Bounds bounds, void*, Window& window, App& app) mutable {
                paint(bounds, window, app);
            });
    } else {
        return Canvas(
            [prepaint = std::move(prepaint)](Bounds bounds, Window& window,
                                             App& app) mutable -> std::shared_ptr<void> {
                return std::make_shared<State>(prepaint(bounds, window, app));
            },
            [paint = std::move(paint)](Bounds bounds, void* state, Window& window,
                                       App& app) mutable {
                paint(bounds, *static_cast<State*>(state), window, app);
            });
    }
}

}  // namespace qm::uikit

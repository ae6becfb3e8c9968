#pragma once
// A subtree that is drawn again from what it added to the last frame while nothing it is drawn
// from changed: for a large part of a window that stays the same while the frames around it
// change (a long column of rows beside a list under a drag).
//
// reused_subtree(id, key, element) stands for `element`. Its own box is laid out
// from the style given to it alone (give it a size that does not depend on its content, such as
// w_full/h_full or fixed lengths), and the element is laid out as a root in that box's size. The
// id keeps what the window remembers of the subtree; it is not pushed on the id stack (the
// subtree's elements keep their global ids). Each frame compares
// `key` with the key of the frame before; when they are equal, the window drew the subtree in
// the frame before with nothing that reuse cannot reproduce, its box, masks, inherited styles,
// ids, scale and focus are the same, and the pointer is over none of its hitboxes, the element
// is neither laid out, prepainted nor painted: the hitboxes, inspector records, element states,
// primitives, listeners and cursor requests of the last frame move into this one (see Window's
// reused subtrees). The element is built by the view's render as any other (its listeners may
// hold what the render lends them); it is dropped unused when the subtree is reused.
//
// The key must therefore hold everything the subtree's elements are drawn from, the view behind
// its listeners included; state the elements keep themselves is covered for uikit's own elements
// (a press that keeps an element active, a group hover from outside, deferred draws such as
// tooltips, virtual lists and key listeners are drawn afresh every frame). UI thread only.

#include <memory>
#include <utility>

#include "uikit/element.h"
#include "uikit/style.h"
#include "uikit/styled.h"

namespace qm::uikit {

namespace detail {
struct SubtreeRecord;
}

class ReusedSubtree : public Element, public Styled<ReusedSubtree> {
public:
    // `same(a, b)` compares two keys of the type `key` holds.
    ReusedSubtree(ElementId id, std::shared_ptr<const void> key,
                  bool (*same)(const void*, const void*), AnyElement element);

    Style& style() { return style_; }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    // What a window keeps of the subtree between frames (element state under its id).
    struct Kept;

private:
    ElementId id_;
    Style style_;
    std::shared_ptr<const void> key_;
    bool (*same_)(const void*, const void*);
    AnyElement child_;
    std::shared_ptr<Kept> kept_;
    bool reused_ = false;
};

// `element`, reused while `key` (a value with ==) stays equal.
template <class Key>
ReusedSubtree reused_subtree(ElementId id, Key key, AnyElement element) {
    return ReusedSubtree(
        std::move(id), std::make_shared<const Key>(std::move(key)),
        [](const void* a, const void* b) {
            return *static_cast<const Key*>(a) == *static_cast<const Key*>(b);
        },
        std::move(element));
}

}  // namespace qm::uikit

/*
 * Wraps a child element, forwards its layout, prepaint and paint unchanged, and runs the callback
 * as the last act of each paint.
 */
#include "ui/widgets/after_paint.h"

#include <utility>

namespace qm {
namespace {

class AfterPaintElement final : public uikit::Element {
public:
    AfterPaintElement(uikit::AnyElement child, AfterPaintFn after)
        : child_(std::move(child)), after_(std::move(after)) {}

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        return child_.request_layout(window, app);
    }
    void prepaint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        child_.prepaint(window, app);
    }
    void paint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override {
        child_.paint(window, app);
        // If the child reports no bounds, this element's own are used; both share one layout id.
        // after_ must hold a callable, since invoking an empty std::function throws.
        after_(child_.bounds().value_or(bounds), window, app);
    }

private:
    uikit::AnyElement child_;
    AfterPaintFn after_;
};

}  // namespace

uikit::AnyElement after_paint(uikit::AnyElement child, AfterPaintFn after) {
    return AfterPaintElement(std::move(child), std::move(after));
}

}  // namespace qm

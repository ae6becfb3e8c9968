#pragma once
// A fixture for tests of elements: an offscreen window whose root view renders a function of
// the test, with access to the Window inside an update.

#include <functional>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::uikit::test_support {

using BuildFn = std::function<AnyElement(Window&, App&)>;

struct FnView {
    BuildFn build;
    AnyElement render(Window& window, Context<FnView>& cx) { return build(window, cx.app()); }
};

class ViewWindowTest : public ::testing::Test {
protected:
    // Opens a window of `size` (not focused) whose root view renders `build`; does not draw.
    void open_view(BuildFn build, Size size, bool show = false) {
        WindowOptions options;
        options.centered_size = size;
        options.show = show;
        options.focus = false;
        auto opened = app_.open_window<FnView>(options, [build](Window&, App& owner) {
            return owner.make<FnView>([build](Context<FnView>&) { return FnView{build}; });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }

    // Runs `fn(Window&)` inside an update of the window and returns what it returns.
    template <class F>
    auto with_window(F&& fn) {
        auto result = window_.update(app_, [&](Window& window, App&) { return fn(window); });
        EXPECT_TRUE(result.has_value());
        if constexpr (!std::is_void_v<decltype(fn(std::declval<Window&>()))>)
            return *result;
    }

    void draw_window() {
        with_window([&](Window& window) { window.draw(app_); });
    }

    App app_;
    AnyWindowHandle window_;
};

}  // namespace qm::uikit::test_support

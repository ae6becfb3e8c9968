#pragma once
// A panel view for the tests of its tiles, folder column and icon buttons: a PanelWindow entity
// on a bare host with the built-in design tokens, drawn in an offscreen window whose root view
// renders what the test builds from the panel (inside an update of the panel entity, so that the
// listeners of the render update the panel as they do in the program), with helpers to find
// elements by id and to press and click them.

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "tests/support/blank_host.h"
#include "tests/uikit/rgba_near.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/panel/panel_window.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::panel_test {

using PanelBuild =
    std::function<uikit::AnyElement(PanelWindow&, uikit::Window&, uikit::Context<PanelWindow>&)>;

class PanelViewTest : public uikit::test_support::ViewWindowTest {
protected:
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        panel_ = app_.make<PanelWindow>([&](uikit::Context<PanelWindow>&) {
            PanelWindow panel(core_favorite_panel_host(core_));
            panel.tokens = tokens_;
            panel.window_tokens = tokens_;
            return panel;
        });
    }

    // Runs fn(PanelWindow&) inside an update of the panel.
    template <class F>
    auto with_panel(F&& fn) {
        return panel_->update(
            app_, [&](PanelWindow& panel, uikit::Context<PanelWindow>&) { return fn(panel); });
    }
    const PanelWindow& panel() { return panel_->read(app_); }

    // Opens the window (`size`) drawing `build`, and draws it.
    void show(PanelBuild build, uikit::Size size = {420, 400}) {
        build_ = std::move(build);
        open_view(
            [this](uikit::Window& window, uikit::App& app) {
                return panel_->update(
                    app, [&](PanelWindow& panel, uikit::Context<PanelWindow>& cx) {
                        return uikit::AnyElement(uikit::div().size_full().flex().flex_col().child(
                            build_(panel, window, cx)));
                    });
            },
            size);
        draw_window();
    }

    std::vector<uikit::InspectedElement> elements() {
        return with_window([](uikit::Window& w) { return w.inspect(); });
    }
    // The element whose id, or the last part of whose global id, is `id`.
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        for (const uikit::InspectedElement& e : elements())
            if (e.id == id || e.id.ends_with("/" + std::string(id)))
                return e;
        return std::nullopt;
    }
    // The first element inside `outer` whose last id part is `id`.
    std::optional<uikit::InspectedElement> inside(std::string_view outer, std::string_view id) {
        const auto box = element(outer);
        if (!box)
            return std::nullopt;
        for (const uikit::InspectedElement& e : elements())
            if (e.id.starts_with(box->id + "/") && e.id.ends_with("/" + std::string(id)))
                return e;
        return std::nullopt;
    }

    void move_to(uikit::Point p) {
        with_window([&](uikit::Window& w) {
            w.dispatch_input(uikit::MouseMoveEvent{p, std::nullopt, {}}, app_);
        });
    }
    void press(std::string_view id, uikit::MouseButton button, uikit::Modifiers modifiers = {}) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        move_to(p);
        with_window([&](uikit::Window& w) {
            w.dispatch_input(uikit::MouseDownEvent{button, p, modifiers, 1, false}, app_);
            w.dispatch_input(uikit::MouseUpEvent{button, p, modifiers, 1}, app_);
        });
        draw_window();
    }
    void click(std::string_view id, uikit::Modifiers modifiers = {}) {
        press(id, uikit::MouseButton::Left, modifiers);
    }

    static uikit::Rgba rgba(std::string_view colour) { return theme_color_hsla(colour); }

    // The host the panel reads its presentation from (a test changes it to present the panel).
    HostCore core_ = test::blank_host_core();
    DesignTokens tokens_;
    std::optional<uikit::Entity<PanelWindow>> panel_;
    PanelBuild build_;
};

inline ::testing::AssertionResult colours_near(uikit::Rgba actual, uikit::Rgba expected,
                                               float tolerance = 1.5f / 255) {
    return test::rgba_near(actual, expected, tolerance);
}

}  // namespace qm::panel_test

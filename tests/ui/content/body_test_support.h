#pragma once
// What the offscreen tests of item bodies share: small PNG pictures to hold as images, the
// colour comparisons they read rendered pixels with, a sink that records hover-target reports,
// and a window fixture with the design tokens loaded.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/image/rgba_image.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/content/content_image.h"
#include "ui/content/inline_flow_element.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/geometry.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm::content_test {

// A PNG of `width` x `height` pixels of one RGBA colour (0xRRGGBBAA), the left half transparent
// when `half_clear`, held as a content image.
inline ImageHolder solid_png(std::uint32_t width, std::uint32_t height, std::uint32_t rgba,
                             bool half_clear = false) {
    RgbaImage image{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t value = half_clear && x < width / 2 ? 0 : rgba;
            for (const int shift : {24, 16, 8, 0})
                image.pixels.push_back(static_cast<char>(value >> shift));
        }
    }
    const auto png = png_from_rgba(image);
    EXPECT_TRUE(png.has_value());
    const std::string bytes = png.value_or(std::string());
    return make_image_holder(uikit::Image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                          uikit::ImageFormat::Png));
}

// The largest channel distance of two colours on the 0..255 scale (alpha not compared).
inline int distance(uikit::Rgba a, uikit::Rgba b) {
    return static_cast<int>(std::round(
        255 * std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)})));
}

// The pixel of `box` (layout pixels, `scale` device pixels each) farthest from `background`.
inline uikit::Rgba strongest_ink(const uikit::RgbaImage& image, uikit::Bounds box,
                                 uikit::Rgba background, float scale) {
    uikit::Rgba best = background;
    int best_distance = -1;
    for (int y = int(box.top() * scale); y < int(box.bottom() * scale); ++y) {
        for (int x = int(box.left() * scale); x < int(box.right() * scale); ++x) {
            const uikit::Rgba c = image.color_at(x, y);
            if (const int d = distance(c, background); d > best_distance) {
                best_distance = d;
                best = c;
            }
        }
    }
    return best;
}

// One hover-target report: the fragment's name and index, its flag and visible bounds.
struct HoverReport {
    std::string name;
    std::size_t index = 0;
    bool flag = false;
    uikit::Bounds bounds;
};

// Keeps every report it is given, in order.
class RecordingSink : public HoverTargetSink {
public:
    void report_hover_target(std::string_view name, std::size_t index, bool flag,
                             uikit::Bounds visible) override {
        reports.push_back({std::string(name), index, flag, visible});
    }
    // The first report of `name` at `index`.
    std::optional<HoverReport> find(std::string_view name, std::size_t index) const {
        for (const auto& report : reports)
            if (report.name == name && report.index == index)
                return report;
        return std::nullopt;
    }
    // The reports of `name`, in order.
    std::vector<HoverReport> named(std::string_view name) const {
        std::vector<HoverReport> out;
        for (const HoverReport& report : reports)
            if (report.name == name)
                out.push_back(report);
        return out;
    }
    std::vector<HoverReport> reports;
};

// An offscreen window test with the design tokens loaded (the light palette at hand) and the UI
// language English at the start and the end of every test.
class BodyWindowTest : public uikit::test_support::ViewWindowTest {
protected:
    void SetUp() override {
        set_process_resolved_ui_language(UiLanguageCode::English);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        palette_ = tokens_.themes.light;
    }
    void TearDown() override { set_process_resolved_ui_language(UiLanguageCode::English); }

    // The root a body is shown in: a column from the top left, `padding` in, on the palette's
    // surface.
    uikit::Div surface_column(float padding = 10, std::string id = "root") const {
        return uikit::div()
            .id(std::move(id))
            .size_full()
            .flex()
            .flex_col()
            .items_start()
            .p(uikit::px(padding))
            .bg(theme_color_hsla(palette_.surface));
    }

    // The root of a body in a list row: white, `padding` in, counting in `row_presses_` the left
    // presses that reach it.
    uikit::Div pressable_row(float padding = 10) {
        return uikit::div()
            .id("row")
            .size_full()
            .bg(uikit::rgb(0xffffff))
            .p(uikit::px(padding))
            .on_mouse_down(uikit::MouseButton::Left,
                           [this](const uikit::MouseDownEvent&, uikit::Window&, uikit::App&) {
                               ++row_presses_;
                           });
    }

    std::vector<uikit::InspectedElement> elements() {
        return with_window([](uikit::Window& window) { return window.inspect(); });
    }
    // The element whose global id is `id` or ends with "/" + `id`.
    std::optional<uikit::InspectedElement> element(const std::string& id) {
        for (auto& e : elements())
            if (e.id == id || e.id.ends_with("/" + id))
                return e;
        return std::nullopt;
    }
    // The elements whose own id (the last part of the global id) starts with `prefix`.
    std::vector<uikit::InspectedElement> elements_with(const std::string& prefix) {
        std::vector<uikit::InspectedElement> found;
        for (auto& e : elements())
            if (e.id.substr(e.id.rfind('/') + 1).starts_with(prefix))
                found.push_back(e);
        return found;
    }
    uikit::RgbaImage picture() {
        return with_window([](uikit::Window& window) { return window.render_to_image(); });
    }

    // Feeds `event` to the window and draws the next frame.
    void send(const uikit::InputEvent& event) {
        with_window([&](uikit::Window& window) { window.dispatch_input(event, app_); });
        draw_window();
    }
    void move_to(uikit::Point p) { send(uikit::MouseMoveEvent{p, std::nullopt, {}}); }
    // A press and release of the left button at `p` (the pointer is not moved first).
    void click(uikit::Point p, std::size_t count = 1) {
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, count, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, count});
    }

    DesignTokens tokens_;
    ThemeTokens palette_;
    int row_presses_ = 0;
};

}  // namespace qm::content_test

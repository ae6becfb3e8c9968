#pragma once
// Shared by the context-menu tests: the design tokens' palette, colour and element lookups on
// a drawn window, clicks and pointer moves fed through the window's own input path, and a host
// over the service fakes and the simulated desktop whose clipboard window owns the input route.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "ui/context_menu/context_menu_card.h"
#include "ui/native/native_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::context_menu_test {

// `text` `count` times over.
inline std::string repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

inline DesignTokens design_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? *tokens : DesignTokens{};
}

// The palette a requester hands over: the design tokens' colour sets.
inline ContextMenuPalette token_palette() {
    const DesignTokens tokens = design_tokens();
    return ContextMenuPalette{"", tokens.themes.light, tokens.themes.dark};
}

// A theme colour as 0xRRGGBBAA.
inline std::uint32_t rgba8(std::string_view hex) {
    return uikit::to_rgba8(theme_color_hsla(hex));
}

// Whether two colours differ by at most `tolerance` (0..255) in every channel.
inline bool near(uikit::Rgba a, uikit::Rgba b, int tolerance) {
    const auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return std::abs(channel(a.r) - channel(b.r)) <= tolerance &&
           std::abs(channel(a.g) - channel(b.g)) <= tolerance &&
           std::abs(channel(a.b) - channel(b.b)) <= tolerance;
}

// The pixels of `image` inside `bounds` (logical, at `scale`) near `color`.
inline int count_near(const uikit::RgbaImage& image, const uikit::Bounds& bounds, float scale,
                      uikit::Rgba color, int tolerance = 24) {
    int count = 0;
    const int x0 = static_cast<int>(std::floor(bounds.left() * scale));
    const int y0 = static_cast<int>(std::floor(bounds.top() * scale));
    const int x1 = std::min(image.width, static_cast<int>(std::ceil(bounds.right() * scale)));
    const int y1 = std::min(image.height, static_cast<int>(std::ceil(bounds.bottom() * scale)));
    for (int y = std::max(0, y0); y < y1; ++y) {
        for (int x = std::max(0, x0); x < x1; ++x) {
            if (near(image.color_at(x, y), color, tolerance))
                ++count;
        }
    }
    return count;
}

inline std::optional<uikit::InspectedElement> find_element(
    const std::vector<uikit::InspectedElement>& elements, std::string_view id) {
    for (const uikit::InspectedElement& element : elements) {
        if (element.id == id)
            return element;
    }
    return std::nullopt;
}

// A left click at `at` through the window's input path (press and release).
inline void click(uikit::Window& window, uikit::App& app, uikit::Point at) {
    window.dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app);
    window.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false}, app);
    window.dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1}, app);
}

// The window the requester registers as the host's clipboard window (the popup's owner).
struct OwnerView {
    uikit::AnyElement render(uikit::Window&, uikit::Context<OwnerView>&) {
        return uikit::div().size_full().bg(uikit::rgb(0x303030));
    }
};

// A host over the service fakes on a simulated 1920 x 1080 monitor with a 40 px panel below.
struct PopupHost {
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;

    PopupHost();

    // The clipboard window takes the input route under `token`.
    void own_route(std::uint64_t token);
    void drop_route();
    WindowHandle route_window() const;
};

}  // namespace qm::context_menu_test

#pragma once
// Shared by the overlay's render tests: a host over the service fakes on a simulated desktop,
// the overlay view in an offscreen window, fixture rows and states, and element, colour and
// pixel lookups on the drawn frame. States are put on the view the way its state application
// leaves them (the applied state, a live presentation token, the list sized to the rows), so
// that each test draws exactly the state it describes.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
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
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"
#include "tests/ui/widgets/motion_test_support.h"
#include "ui/app/window_hosts/core_quick_paste_host.h"
#include "ui/content/image_holders.h"
#include "ui/native/native_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::overlay_render_test {

inline DesignTokens design_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? *tokens : DesignTokens{};
}

// A host over the service fakes on a simulated 1920 x 1080 monitor.
struct OverlayHost {
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;

    OverlayHost() {
        host = test::blank_host_core();
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        fakes.install(host);
        host.platform = desktop.platform();
        desktop.display().set_monitors({platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40)});
    }
};

// The UI language of the process (its setting and its resolution) for one scope.
class ScopedOverlayLanguage {
public:
    explicit ScopedOverlayLanguage(UiLanguageCode code) : saved_(code) {
        set_process_ui_language(code);
    }

private:
    test::ScopedProcessLanguage saved_;
};

// A plain text row.
inline Json text_row(const std::string& id, const std::string& text, bool pinned = false) {
    return Json{{"id", id},
                {"kind", "TextClipItem"},
                {"title", text},
                {"summary", text},
                {"displayText", text},
                {"isTop", pinned},
                {"contentRevision", "rev-" + id}};
}

// A file row of `paths` ("fileCount" as given).
inline Json file_row(const std::string& id, std::vector<std::string> paths, std::uint64_t count) {
    Json row = text_row(id, paths.empty() ? std::string() : paths.front());
    row["kind"] = "FileClipItem";
    row["filePaths"] = paths;
    row["fileCount"] = count;
    return row;
}

// A visible state of the core with these rows.
inline Json overlay_state(Json rows, std::uint64_t active = 0) {
    return Json{{"visible", true},
                {"sessionRevision", 3},
                {"stateRevision", 4},
                {"activeIndex", active},
                {"items", std::move(rows)},
                {"clusterOffsetLeftPx", 8},
                {"clusterOffsetTopPx", 8},
                {"panelWidthPx", 380},
                {"previewWidthPx", 0},
                {"previewOnLeft", false},
                {"hoverCancel", false},
                {"enableDeleteShortcut", true},
                {"enablePasteEnterShortcut", true},
                {"fifoArmed", false},
                {"overlayHint", ""},
                {"shortcut1Action", "auto"},
                {"shortcut2Action", "auto"}};
}

inline std::optional<uikit::InspectedElement> find_suffix(
    const std::vector<uikit::InspectedElement>& elements, std::string_view suffix) {
    for (const uikit::InspectedElement& element : elements) {
        if (element.id == suffix || element.id.ends_with("/" + std::string(suffix)))
            return element;
    }
    return std::nullopt;
}

inline std::vector<uikit::InspectedElement> find_all_suffix(
    const std::vector<uikit::InspectedElement>& elements, std::string_view suffix) {
    std::vector<uikit::InspectedElement> found;
    for (const uikit::InspectedElement& element : elements) {
        if (element.id == suffix || element.id.ends_with("/" + std::string(suffix)))
            found.push_back(element);
    }
    return found;
}

// Whether two colours differ by at most `tolerance` (0..255) in every colour channel.
inline bool near(uikit::Rgba a, uikit::Rgba b, int tolerance) {
    const auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return std::abs(channel(a.r) - channel(b.r)) <= tolerance &&
           std::abs(channel(a.g) - channel(b.g)) <= tolerance &&
           std::abs(channel(a.b) - channel(b.b)) <= tolerance;
}

inline std::string describe(uikit::Rgba color) {
    return std::to_string(std::lround(color.r * 255)) + "," +
           std::to_string(std::lround(color.g * 255)) + "," +
           std::to_string(std::lround(color.b * 255)) + "," +
           std::to_string(std::lround(color.a * 255));
}

// The folder the render tests save their pictures in.
inline std::filesystem::path picture_folder() {
    const auto folder = std::filesystem::path(test::test_root()) / "quick-paste-overlay";
    std::filesystem::create_directories(folder);
    return folder;
}

// The overlay view in an offscreen window of `size` (logical pixels).
class OverlayWindowFixture : public ::testing::Test {
protected:
    void open_overlay(uikit::Size size = {560, 520}) {
        uikit::WindowOptions options;
        options.centered_size = size;
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        options.background = uikit::WindowBackground::Transparent;
        auto opened =
            app_.open_window<QuickPasteOverlay>(options, [this](uikit::Window&, uikit::App& owner) {
                return owner.make<QuickPasteOverlay>(
                    [this, &owner](uikit::Context<QuickPasteOverlay>&) {
                        return QuickPasteOverlay(core_quick_paste_host(host_.host), tokens_,
                                                 "DejaVu Sans", holder_registry(owner));
                    });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }

    uikit::Window& window() { return *app_.window_registry().find(window_.window_id()); }

    // Runs fn(QuickPasteOverlay&) inside an update of the view and redraws.
    template <class F>
    void with_overlay(F&& fn) {
        auto done = window_.update(app_, [&](QuickPasteOverlay& overlay, uikit::Window&,
                                             uikit::Context<QuickPasteOverlay>& cx) {
            fn(overlay);
            cx.notify();
        });
        ASSERT_TRUE(done.has_value()) << done.error();
    }

    // Puts `state` on the view as applied, keeping its presentation while it lives (a new live
    // one otherwise), and draws.
    void show(Json state) {
        with_overlay([&](QuickPasteOverlay& overlay) {
            if (!overlay.presentation_token || !overlay.presentation_token->load())
                overlay.presentation_token = std::make_shared<std::atomic<bool>>(true);
            const Json* items = state.contains("items") ? &state["items"] : nullptr;
            const std::size_t count = items != nullptr && items->is_array() ? items->size() : 0;
            if (overlay.list_state.item_count() != count)
                overlay.list_state.reset(count);
            overlay.applied_state = std::move(state);
        });
        draw();
    }

    // The palette by mode, or tokens of their own (a custom theme).
    void set_theme(DesignTokens tokens, bool dark) {
        with_overlay([&](QuickPasteOverlay& overlay) {
            overlay.theme = std::move(tokens);
            overlay.dark_mode = dark;
        });
    }

    void draw() { window().draw(app_); }
    // Past the action bar's fade-in and every tween.
    void settle() {
        clock_.advance(std::chrono::milliseconds(300));
        draw();
    }
    std::vector<uikit::InspectedElement> inspect() { return window().inspect(); }
    uikit::InspectedElement element(std::string_view suffix) {
        auto found = find_suffix(inspect(), suffix);
        EXPECT_TRUE(found.has_value()) << "no element " << suffix;
        return found.value_or(uikit::InspectedElement{});
    }
    bool has_element(std::string_view suffix) { return find_suffix(inspect(), suffix).has_value(); }
    const QuickPasteOverlay& overlay() { return window_.root_view(app_).value().read(app_); }
    uikit::RgbaImage image() { return window().render_to_image(); }
    float scale() { return window().scale_factor(); }
    uikit::Rgba pixel(const uikit::RgbaImage& shot, uikit::Point at) {
        return shot.color_at(static_cast<int>(std::floor(at.x * scale())),
                             static_cast<int>(std::floor(at.y * scale())));
    }
    void save(const uikit::RgbaImage& shot, const std::string& name) {
        auto saved = shot.save_png((picture_folder() / name).string());
        EXPECT_TRUE(saved.has_value()) << name;
    }

    uikit::App app_;
    widgets_test::SteppedClock clock_{app_};
    OverlayHost host_;
    DesignTokens tokens_ = design_tokens();
    uikit::WindowHandle<QuickPasteOverlay> window_;
};

}  // namespace qm::overlay_render_test

#pragma once
// The quick-paste overlay's view over a host on the simulated desktop: an overlay window (never
// shown) whose root view is the overlay, a host session of text clips, and helpers to build the
// state objects the overlay applies.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "ui/app/window_hosts/core_quick_paste_host.h"
#include "ui/content/image_holders.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::test {

// The overlay window's handle as the host knows it.
inline constexpr WindowHandle kOverlayHwnd = 101;

struct OverlayTestHost {
    // Runs fn(overlay, window, cx) in an update of the overlay.
    template <class F>
    auto on_overlay(F&& fn) {
        auto result = window.update(app, [&](QuickPasteOverlay& overlay, uikit::Window& w,
                                             uikit::Context<QuickPasteOverlay>& cx) {
            return fn(overlay, w, cx);
        });
        EXPECT_TRUE(result.has_value());
        return *result;
    }
    OverlayTestHost() {
        t.desktop.add_window({.handle = kOverlayHwnd,
                              .rect = {1000, 200, 1400, 500},
                              .process_id = platform::SimDesktop::kOwnProcessId});
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{0, 0}, {400, 300}};
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        auto opened = app.open_window<QuickPasteOverlay>(
            options, [this](uikit::Window&, uikit::App& owner) {
                return owner.make<QuickPasteOverlay>([&](uikit::Context<QuickPasteOverlay>&) {
                    return QuickPasteOverlay(core_quick_paste_host(t.core), DesignTokens{}, "",
                                             holder_registry(owner));
                });
            });
        EXPECT_TRUE(opened.has_value());
        window = *opened;
        on_overlay([](QuickPasteOverlay& overlay, uikit::Window&, auto&) {
            overlay.set_window_handle(kOverlayHwnd);
        });
    }

    const QuickPasteOverlay& overlay() { return window.root_view(app)->read(app); }

    void apply(Json state) {
        on_overlay([&](QuickPasteOverlay& overlay, uikit::Window& w, auto&) {
            overlay.apply_quick_paste_state(std::move(state), w);
        });
    }

    // The host shows `rows` text clips "c0".. with the active one and the revisions, placed at
    // the overlay's window rectangle.
    void host_session(std::size_t rows, std::size_t active, std::int32_t session,
                      std::int32_t revision, bool visible = true);
    Json snapshot() { return snapshot_quick_paste_state(t.core); }

    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, std::chrono::seconds(10));
    }

    ClipItemTestHost t;
    uikit::App app;
    uikit::WindowHandle<QuickPasteOverlay> window;
};

// A state object of `rows` rows "r0".. (content revision [i, `content`]) with the active row
// and the revisions.
inline Json overlay_state(std::size_t rows, Json active, Json session, Json revision,
                          bool visible = true, int content = 1) {
    Json items = Json::array();
    for (std::size_t i = 0; i < rows; ++i) {
        items.push_back(Json{{"id", "r" + std::to_string(i)},
                             {"displayText", "row " + std::to_string(i)},
                             {"contentRevision", Json::array({i, content})}});
    }
    return Json{{"visible", visible},     {"activeIndex", std::move(active)},
                {"items", items},         {"stateRevision", std::move(revision)},
                {"sessionRevision", std::move(session)}};
}

}  // namespace qm::test

#pragma once
// A fixture base for the editor window on a real X server (scripts/with-xvfb): an app over a host
// of clip items, the built-in design tokens and the editor windows, with waits that process
// events until their condition holds and the newest window's X window once it has loaded. The
// derived fixture inserts its items and then calls SetUp; TearDown closes every window.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/x11_witness.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/editor_windows.h"
#include "ui/native/native_tasks.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"

namespace qm::editor_test {

// A window's place and size on the screen as xwininfo says them (-100000 for what it does not).
struct XGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline XGeometry desktop_x_geometry(std::uint32_t id) {
    const std::string info = test::output_of("xwininfo -id " + std::to_string(id));
    auto number_after = [&](std::string_view label) {
        const std::size_t at = info.find(label);
        return at == std::string::npos ? -100000 : std::atoi(info.c_str() + at + label.size());
    };
    return {number_after("Absolute upper-left X:"), number_after("Absolute upper-left Y:"),
            number_after("Width:"), number_after("Height:")};
}

class EditorDesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value());
        tokens_ = *tokens;
        editors_ = std::make_shared<EditorWindows>(app_, core_editor_host(host_.core), nullptr);
    }
    void TearDown() override {
        for (const auto& window : editors_->windows())
            (void)window.any().update(app_,
                                      [](uikit::Window& w, uikit::App&) { w.remove_window(); });
        (void)app_.foreground().run_until([&] { return editors_->windows().empty(); });
    }

    // Processes events until `condition` holds, for 20 seconds at the most.
    bool wait_for(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(20));
    }
    // The newest editor window's X window once it has loaded its item; 0 otherwise.
    std::uint32_t loaded_window() {
        std::uint32_t id = 0;
        const bool loaded = wait_for([&] {
            auto windows = editors_->windows();
            if (windows.empty())
                return false;
            (void)windows.back().update(
                app_, [&](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>&) {
                    if (!e.loading && e.item_detail)
                        id = owned_x11_window(w).value_or(0);
                });
            return id != 0;
        });
        return loaded ? id : 0;
    }

    test::ScopedProcessLanguage english_{UiLanguageCode::English};
    test::ClipItemTestHost host_;
    uikit::App app_;
    DesignTokens tokens_;
    std::shared_ptr<EditorWindows> editors_;
};

}  // namespace qm::editor_test

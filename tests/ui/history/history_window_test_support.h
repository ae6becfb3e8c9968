#pragma once
// What the history window tests share: an offscreen window whose root view is the whole history
// window (ClipboardPreview), opened either over the design preview's fixture or over a live test
// host (an in-memory desktop, the real surface request queue, a generated list source), with
// helpers to run code inside the view, inspect the frame, press keys and save pictures.
//
//   class MyTest : public qm::history_test::HistoryWindowTest {};
//   TEST_F(MyTest, Something) {
//       open_preview();            // or open_live()
//       EXPECT_TRUE(element("footer"));
//       press("down");
//       with_window([](ClipboardPreview& view, uikit::Window& w, auto& cx) { ... });
//   }

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/config/window_state_files.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/input/service/focus_loss.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/surface/service/queued_surface_requests.h"
#include "platform/sim/sim_desktop.h"
#include "tests/ui/history/history_test_support.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/app/window_hosts/core_history_window_host.h"
#include "ui/filters/category_tab_builder.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/host_tick.h"
#include "ui/preview/preview_fixture.h"
#include "ui/windows/embedded_favorites_view.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_openers.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"

namespace qm::history_test {

// The own window handles of the test host (the history window is registered by the view).
inline constexpr WindowHandle kTestPanelWindow = 0x202;
inline constexpr WindowHandle kTestManagementWindow = 0x203;

// Windows whose every opener succeeds at once without showing anything, none of which is ever
// open; the settings window closes when asked.
class AcceptingWindows : public ItemEditorOpener,
                         public SettingsOpener,
                         public ManagementOpener,
                         public FavoritePanelOpener {
public:
    Expected<void, std::string> open_item_editor(const ItemEditorRequest&, uikit::App&) override {
        return {};
    }
    bool editor_open() const override { return false; }
    std::optional<Json> editor_report(uikit::App&) override { return std::nullopt; }
    Expected<void, std::string> open_settings(std::string_view) override { return {}; }
    Expected<void, std::string> open_text_actions(std::string_view) override { return {}; }
    bool settings_open() const override { return false; }
    std::optional<Json> settings_report(uikit::App&) override { return std::nullopt; }
    Expected<void, std::string> open_management(std::string_view) override { return {}; }
    bool management_open() const override { return false; }
    Expected<void, std::string> open_favorite_panel(std::string_view) override { return {}; }
    bool favorite_panel_open() const override { return false; }
};

// The openers a test puts in place of the process's (null: the interface keeps the process's
// opener, "not available" where none was provided).
struct TestOpeners {
    std::shared_ptr<ItemEditorOpener> editor;
    std::shared_ptr<SettingsOpener> settings;
    std::shared_ptr<ManagementOpener> management;
    std::shared_ptr<FavoritePanelOpener> favorite_panel;
    std::shared_ptr<SequentialPastePreviewOpener> sequential_paste_preview;
};

// A window module of the tests that serves no request and provides `openers`.
class TestOpenersModule final : public WindowModule {
public:
    explicit TestOpenersModule(TestOpeners openers) : openers_(std::move(openers)) {}
    std::string_view name() const override { return "test-openers"; }
    void provide_openers(WindowOpeners& openers) override {
        if (openers_.editor)
            openers.provide<ItemEditorOpener>(openers_.editor);
        if (openers_.settings)
            openers.provide<SettingsOpener>(openers_.settings);
        if (openers_.management)
            openers.provide<ManagementOpener>(openers_.management);
        if (openers_.favorite_panel)
            openers.provide<FavoritePanelOpener>(openers_.favorite_panel);
        if (openers_.sequential_paste_preview)
            openers.provide<SequentialPastePreviewOpener>(openers_.sequential_paste_preview);
    }

private:
    TestOpeners openers_;
};

// The modules of a window under test: the history window's own, then `openers`.
inline std::shared_ptr<const WindowModules> modules_with(TestOpeners openers) {
    auto modules = std::make_shared<WindowModules>();
    modules->add(history_window_module());
    modules->add(std::make_shared<TestOpenersModule>(std::move(openers)));
    return modules;
}

// A favorites view that shows every route at once as an empty element (with the id `id` when one
// is given) and records the routes it was shown and how often the window left it.
class AcceptingFavorites : public EmbeddedFavoritesView {
public:
    explicit AcceptingFavorites(std::string id = {}) : id_(std::move(id)) {}

    std::vector<std::string> favorites_routes;
    int leaves = 0;

    Expected<void, std::string> show_favorites(std::string_view route, uikit::Window&,
                                               uikit::App&) override {
        favorites_routes.emplace_back(route);
        return {};
    }
    uikit::AnyElement render_favorites(const EffectiveTheme&, uikit::Window&,
                                       uikit::App&) override {
        if (id_.empty())
            return uikit::div();
        return uikit::div().id(id_);
    }
    void leave_favorites(uikit::Window&, uikit::App&) override { ++leaves; }

private:
    std::string id_;
};

// The live side of a test: a host over the in-memory desktop with the real surface request
// queue, a window-state store, and a generated list source.
struct LiveTestHost {
    platform::SimDesktop desktop;
    HostCore host;
    std::shared_ptr<GeneratedHistorySource> source;
    std::shared_ptr<WindowStateStore> window_states = std::make_shared<WindowStateStore>();
    runtime::UiEventSender ui_events = runtime::create_ui_event_channel();

    explicit LiveTestHost(std::size_t rows = 40);

    HistoryWindowHost window_host() {
        return HistoryWindowHost{source,
                                 ui_events,
                                 window_states,
                                 std::make_shared<const UnavailableFocusDesktop>(),
                                 "test-web",
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 core_history_window_operations(host)};
    }

    // Runs `change(HostState&)` under the host lock and returns what it returns.
    template <class F>
    auto with_state(F&& change) {
        using Result = std::invoke_result_t<F&, HostState&>;
        if constexpr (std::is_void_v<Result>) {
            run_with_state([&](HostState& state) { change(state); });
        } else {
            std::optional<Result> result;
            run_with_state([&](HostState& state) { result.emplace(change(state)); });
            return std::move(*result);
        }
    }

    // Runs `change` under the host lock.
    void run_with_state(const std::function<void(HostState&)>& change);
};

// The design tokens and the preview fixture of the assets (asserted to load).
inline DesignTokens asset_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value()) << tokens.error();
    return tokens.value_or(DesignTokens{});
}
inline std::shared_ptr<const FixtureSource> asset_fixture() {
    auto fixture = load_preview_fixture(assets::preview_fixture_document());
    EXPECT_TRUE(fixture.has_value()) << fixture.error();
    return std::make_shared<const FixtureSource>(fixture.value_or(FixtureSource{}));
}

// The category tabs as the start-up builds them.
inline std::function<std::vector<CategoryTab>(const Json&, bool)> tab_builder() {
    return [](const Json& items, bool show_pinned) {
        return build_category_tabs(items, show_pinned, 0);
    };
}

// The folder for pictures of the history window tests under the test root.
inline std::filesystem::path history_window_picture_dir() {
    std::filesystem::path dir = history_test_dir() / "history-window";
    std::filesystem::create_directories(dir);
    return dir;
}

// An offscreen window whose root view is the history window.
class HistoryWindowTest : public ListWindowTest<ClipboardPreview> {
protected:
    // The centre of an element of the last frame.
    uikit::Point centre(std::string_view id) {
        auto e = element(id);
        EXPECT_TRUE(e) << id;
        return e ? uikit::Point{e->bounds.left() + e->bounds.size.width / 2,
                                e->bounds.top() + e->bounds.size.height / 2}
                 : uikit::Point{};
    }
    // Options over the fixture (design preview), English, light unless `dark`.
    ClipboardPreviewOptions preview_options(bool dark = false) const {
        ClipboardPreviewOptions options;
        options.tokens = tokens_;
        options.dark = dark;
        options.fixture = asset_fixture();
        options.build_category_tabs = tab_builder();
        return options;
    }
    // The live test host (made on first use); a test that changes the host's handle (its
    // layout, a service) does so before the window's host is made from it.
    LiveTestHost& live_host() {
        if (!live_)
            live_ = std::make_unique<LiveTestHost>();
        return *live_;
    }
    // Options over the live test host.
    ClipboardPreviewOptions live_options(bool dark = false) {
        ClipboardPreviewOptions options;
        options.tokens = tokens_;
        options.dark = dark;
        options.host = live_host().window_host();
        options.item_operations = core_history_item_operations(live_host().host);
        options.build_category_tabs = tab_builder();
        return options;
    }

    // Opens the window (not shown, `size`), waits for the first load and draws.
    void open_window(ClipboardPreviewOptions options, uikit::Size size = {420, 640}) {
        uikit::WindowOptions window_options;
        window_options.centered_size = size;
        window_options.show = false;
        window_options.focus = false;
        auto opened = app_.open_window<ClipboardPreview>(
            window_options,
            [options = std::move(options)](uikit::Window& window, uikit::App& owner) mutable {
                return make_clipboard_preview(std::move(options), window, owner);
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
        wait_until_loaded();
        draw();
    }
    void open_preview(bool dark = false, uikit::Size size = {420, 640}) {
        open_window(preview_options(dark), size);
    }
    void open_live(bool dark = false, uikit::Size size = {420, 640}) {
        open_window(live_options(dark), size);
    }

    // Runs fn(view, window, cx) inside an update of the root view and returns its result.
    template <class F>
    auto with_window(F&& fn) {
        return with_root(std::forward<F>(fn));
    }
    // The list inside the window (read only).
    const HistoryListView& list() { return view().list->read(app_); }
    bool window_open() { return window_.is_open(app_); }

    // Waits until the newest reload of the list is applied.
    bool wait_until_loaded() {
        return app_.foreground().run_until([&] {
            if (!window_open())
                return true;
            const ClipboardPreview& v = view();
            return v.list && !v.list->read(app_).list.loading;
        });
    }
    // Waits for the live window's own start-up loads (the presets of a host without a store) and
    // clears the error line they may have left, so that a test sees only its own errors.
    void settle_start_up_loads() {
        ASSERT_TRUE(settle([&] {
            return view().extras.overlay_generation > 0 && !view().extras.overlay_refresh_pending;
        }));
        with_window([](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
            v.error_message.reset();
        });
    }
    // Waits until `condition` holds, drawing between event turns.
    bool settle(const std::function<bool()>& condition) {
        return app_.foreground().run_until([&] {
            if (window_open())
                draw();
            return condition();
        });
    }
    // Types `text` into whatever has the focus (one key per character).
    void type_text(std::string_view text) {
        for (const char c : text) {
            uikit::Keystroke keystroke;
            keystroke.key = std::string(1, c);
            keystroke.key_char = std::string(1, c);
            send(uikit::KeyDownEvent{keystroke, false});
        }
    }
    // The focus on the list, as after a click on a row.
    void focus_list() {
        with_window([](ClipboardPreview& v, uikit::Window& w,
                       uikit::Context<ClipboardPreview>& cx) { focus_history_list(v, w, cx); });
        draw();
    }
    // The current frame's pixels.
    uikit::RgbaImage picture() {
        return window_.any()
            .update(app_, [](uikit::Window& w, uikit::App&) { return w.render_to_image(); })
            .value_or(uikit::RgbaImage{});
    }
    // Saves the current frame as `name` (a .png file) under the test root; its path.
    std::filesystem::path save_picture(std::string_view name) {
        const uikit::RgbaImage image = picture();
        const std::filesystem::path path = history_window_picture_dir() / std::string(name);
        const auto saved = image.save_png(path.string());
        EXPECT_TRUE(saved.has_value()) << saved.error();
        return path;
    }

    std::unique_ptr<LiveTestHost> live_;
};

}  // namespace qm::history_test

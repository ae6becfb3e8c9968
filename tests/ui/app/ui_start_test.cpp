#include "ui/app/ui_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/config/service/clip_config_service.h"
#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/surface/service/queued_surface_requests.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "ui/app/run_flow.h"
#include "ui/history/clipboard_preview.h"
#include "ui/preview/preview_fixture.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

DesignTokens tokens_of_size(float width, float height) {
    DesignTokens tokens = load_design_tokens(assets::design_tokens_document()).value();
    tokens.window.width = width;
    tokens.window.height = height;
    return tokens;
}

std::vector<std::uint8_t> queued_kinds(const HostCore& host) {
    std::vector<std::uint8_t> kinds;
    for (const SurfaceQueueEntry& entry : host.state->lock()->surface_bookkeeping.surface_queue) {
        kinds.push_back(entry.request.kind);
    }
    return kinds;
}

bool contains_kind(const std::vector<std::uint8_t>& kinds, SurfaceRequestKind kind) {
    return std::find(kinds.begin(), kinds.end(), static_cast<std::uint8_t>(kind)) != kinds.end();
}

TEST(UiStart, TitleCarriesThePreviewSuffixInTheResolvedLanguage) {
    struct Case {
        bool preview;
        bool chinese;
        std::string title;
    };
    const Case cases[] = {
        {false, false, "Quillmarsh"},
        {false, true, "Quillmarsh"},
        {true, true, "Quillmarsh · 设计预览"},
        {true, false, "Quillmarsh · Design preview"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history_window_title(c.preview, c.chinese), c.title);
    }
}

TEST(UiStart, WindowOptionsPerMode) {
    struct Case {
        bool preview;
        bool no_focus;
        bool show;
        bool focus;
    };
    const Case cases[] = {
        {true, false, true, true},     // the preview opens shown and focused
        {true, true, true, false},     // --no-focus: shown, not focused
        {false, false, false, false},  // live: hidden and unfocused, shown by the host later
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preview=" << c.preview << " no_focus=" << c.no_focus);
        const uikit::WindowOptions options =
            history_window_options(c.preview, c.no_focus, tokens_of_size(480, 700), "T");
        EXPECT_EQ(options.show, c.show);
        EXPECT_EQ(options.focus, c.focus);
        EXPECT_FALSE(options.bounds.has_value());  // centred on the primary display
        EXPECT_EQ(options.centered_size.width, 480);
        EXPECT_EQ(options.centered_size.height, 700);
        ASSERT_TRUE(options.min_size.has_value());
        EXPECT_EQ(options.min_size->width, 300);
        EXPECT_EQ(options.min_size->height, 250);
        EXPECT_TRUE(options.is_movable && options.is_resizable && options.is_minimizable);
        EXPECT_FALSE(options.titlebar);  // the window draws its own title bar and frame
        EXPECT_EQ(options.title, "T");
    }
}

TEST(UiStart, TheSystemAppearanceDecidesOnlyWhenFollowingIt) {
    CommandLineOptions options;
    options.dark_theme = false;
    EXPECT_FALSE(start_theme_is_dark(options, uikit::Appearance::Dark));
    options.dark_theme = true;
    EXPECT_TRUE(start_theme_is_dark(options, uikit::Appearance::Light));
    options.follow_system_theme = true;
    EXPECT_TRUE(start_theme_is_dark(options, uikit::Appearance::Dark));
    EXPECT_FALSE(start_theme_is_dark(options, uikit::Appearance::Light));
}

// A host whose window requests land in its own queue, as in a live process.
struct QueuedHost {
    HostCore host;
    QueuedHost() {
        host = assemble_host_core(HostState{}, 0);
        auto services = std::make_shared<HostServices>(*host.services);
        services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host, services);
        host.services = services;
        auto state = host.state->lock();
        state->input_routing.history_window_visible = true;
    }
};

TEST(UiStart, CloseRequestQuitsThroughTheHostOrOnlyHidesAndNeverCloses) {
    {
        SCOPED_TRACE("ExitApplication");
        QueuedHost queued;
        queued.host.state->lock()->ui_preferences.close_behavior =
            std::string(kCloseBehaviorExitApplication);
        EXPECT_FALSE(management_window_close_request(queued.host));
        const auto kinds = queued_kinds(queued.host);
        EXPECT_TRUE(contains_kind(kinds, SurfaceRequestKind::QuitUi));
        EXPECT_FALSE(contains_kind(kinds, SurfaceRequestKind::HideClipboard));
        EXPECT_TRUE(queued.host.state->lock()->input_routing.history_window_visible);
    }
    for (const std::string behavior : {"MinimizeToTray", "", "Unknown"}) {
        SCOPED_TRACE(behavior);
        QueuedHost queued;
        queued.host.state->lock()->ui_preferences.close_behavior = behavior;
        EXPECT_FALSE(management_window_close_request(queued.host));
        const auto kinds = queued_kinds(queued.host);
        EXPECT_TRUE(contains_kind(kinds, SurfaceRequestKind::HideClipboard));
        EXPECT_FALSE(contains_kind(kinds, SurfaceRequestKind::QuitUi));
        EXPECT_FALSE(queued.host.state->lock()->input_routing.history_window_visible);
    }
}

TEST(UiStart, CloseRequestWithoutAWindowLayerStillKeepsTheWindow) {
    HostCore host = assemble_host_core(HostState{}, 0);  // unavailable window requests
    host.state->lock()->ui_preferences.close_behavior = std::string(kCloseBehaviorExitApplication);
    EXPECT_FALSE(management_window_close_request(host));
    host.state->lock()->ui_preferences.close_behavior = "MinimizeToTray";
    EXPECT_FALSE(management_window_close_request(host));
}

class UiStartWindowTest : public ::testing::Test {
protected:
    UiStartValues preview_values() const {
        UiStartValues values;
        values.options.fixture = true;
        values.start = std::chrono::steady_clock::now();
        values.tokens = tokens_of_size(440, 600);
        values.mode = PreviewUiMode{std::make_shared<const FixtureSource>(
            load_preview_fixture(assets::preview_fixture_document()).value())};
        return values;
    }

    uikit::App app;
};

TEST_F(UiStartWindowTest, ThePreviewOpensItsRootViewWithTheCommandLinesStart) {
    UiStartValues values = preview_values();
    values.options.category = "top";
    values.options.query = "hello";
    values.options.snapshot = true;
    values.options.dark_theme = false;
    auto started = start_ui_application(std::move(values), app);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_TRUE(started->tasks.empty());          // neither --report nor --exit-after-ms
    EXPECT_TRUE(started->subscriptions.empty());  // no close handler in the preview

    auto checked = started->window.update(
        app, [](ClipboardPreview& view, uikit::Window& window, uikit::Context<ClipboardPreview>&) {
            EXPECT_TRUE(view.preview_mode());
            EXPECT_FALSE(view.dark);
            EXPECT_TRUE(view.start_snapshot);
            EXPECT_FALSE(view.start_no_focus);
            EXPECT_FALSE(view.report_present);
            EXPECT_EQ(window.viewport_size().width, 440);
            EXPECT_EQ(window.viewport_size().height, 600);
        });
    ASSERT_TRUE(checked.has_value()) << checked.error();
}

TEST_F(UiStartWindowTest, AppearanceReplacesThePreviewSettingsAndReportStartsTheTask) {
    UiStartValues values = preview_values();
    values.options.appearance = "simple";
    test::TempFolder folder;
    values.options.report_path = (folder / "qa.json").string();
    auto started = start_ui_application(std::move(values), app);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(started->tasks.size(), 1U);
    auto checked = started->window.update(
        app, [](ClipboardPreview& view, uikit::Window&, uikit::Context<ClipboardPreview>&) {
            EXPECT_EQ(view.ui_preferences.dump(), R"({"clipListAppearanceSlot":"simple"})");
            EXPECT_TRUE(view.report_present);
        });
    ASSERT_TRUE(checked.has_value()) << checked.error();
    // The first report arrives half a second after the window opened.
    EXPECT_TRUE(app.foreground().run_until(
        [&] { return std::filesystem::exists(folder / "qa.json"); }, std::chrono::seconds(5)));
}

TEST_F(UiStartWindowTest, TheLiveWindowStartsHiddenAndAsksTheHostToShowIt) {
    test::TempFolder folder;
    test::ScopedEnv display("DISPLAY", std::nullopt);  // the host stays on the in-memory desktop
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "foreground");
        NativeHostOptions host_options;
        host_options.data_root = folder / (background ? "background" : "foreground");
        host_options.api_port = 0;
        host_options.isolated = true;
        host_options.background = background;
        host_options.pipe_link_enabled = false;
        auto service = start_native_host(host_options);
        ASSERT_TRUE(service.has_value()) << service.error();
        const HostCore host = (*service)->host;
        host.state->lock()->surface_bookkeeping.surface_queue.clear();

        UiStartValues values;
        values.options.test_instance = true;
        values.options.background = background;
        values.start = std::chrono::steady_clock::now();
        values.tokens = tokens_of_size(420, 640);
        values.mode = LiveUiMode{*service};
        auto started = start_ui_application(std::move(values), app);
        ASSERT_TRUE(started.has_value()) << started.error();
        // The close request and the UI-language watcher.
        EXPECT_EQ(started->subscriptions.size(), 2U);
        EXPECT_TRUE(started->tasks.empty());

        auto checked = started->window.update(app, [](ClipboardPreview& view, uikit::Window& window,
                                                      uikit::Context<ClipboardPreview>&) {
            EXPECT_FALSE(view.preview_mode());
            EXPECT_FALSE(view.start_no_focus);
            EXPECT_FALSE(window.native().state().visible);
        });
        ASSERT_TRUE(checked.has_value()) << checked.error();
        EXPECT_EQ(contains_kind(queued_kinds(host), SurfaceRequestKind::ShowClipboard),
                  !background);

        app.window_registry().remove(started->window.window_id());
        started->tasks.clear();
        shutdown_native_host(**service);
    }
}

TEST_F(UiStartWindowTest, ALanguageSetInTheSettingsIsTheLanguageOfTheWindows) {
    test::TempFolder folder;
    test::ScopedEnv display("DISPLAY", std::nullopt);  // the host stays on the in-memory desktop
    const test::ScopedProcessLanguage language(UiLanguageCode::English);
    NativeHostOptions host_options;
    host_options.data_root = folder / "data";
    host_options.api_port = 0;
    host_options.isolated = true;
    host_options.background = true;
    host_options.pipe_link_enabled = false;
    auto service = start_native_host(host_options);
    ASSERT_TRUE(service.has_value()) << service.error();
    const HostCore host = (*service)->host;
    UiStartValues values;
    values.options.test_instance = true;
    values.options.background = true;
    values.start = std::chrono::steady_clock::now();
    values.tokens = tokens_of_size(420, 640);
    values.mode = LiveUiMode{*service};
    auto started = start_ui_application(std::move(values), app);
    ASSERT_TRUE(started.has_value()) << started.error();

    const auto updated = update_clip_config_request(host, Json{{"uiLanguage", "zh-CN"}});
    ASSERT_TRUE(updated.has_value());
    // The watcher hears of the new record and stores the language the windows draw in.
    EXPECT_TRUE(app.foreground().run_until(
        [] { return process_resolved_ui_language() == UiLanguageCode::Chinese; },
        std::chrono::seconds(20)));

    app.window_registry().remove(started->window.window_id());
    started->subscriptions.clear();
    shutdown_native_host(**service);
}

TEST(UiStartRunFlow, ALiveStartWithoutADisplayEndsWithTheClearText) {
    test::TempFolder folder;
    test::ScopedEnv display("DISPLAY", std::nullopt);
    const std::string root = (folder / "data").string();
    const std::vector<std::string_view> args = {"--test-instance", "--data-root", root,
                                                "--api-port", "0"};
    const auto outcome = run_from_command_line(args);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), kLiveNeedsDisplay);
    // Refused before the host started: nothing was made on the data root.
    EXPECT_FALSE(std::filesystem::exists(folder / "data"));
}

// A refused command line is read before any setting: it speaks the desktop's language.
TEST(UiStartRunFlow, ACommandLineErrorSpeaksTheDesktopsLanguage) {
    const test::ScopedProcessLanguage restored;
    test::ScopedEnv all("LC_ALL", std::nullopt);
    test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    const std::vector<std::string_view> args = {"--bogus"};
    for (const auto& [lang, text] : {std::pair{"zh_CN.UTF-8", "未知选项：--bogus"},
                                     std::pair{"C.UTF-8", "Unknown option: --bogus"}}) {
        test::ScopedEnv desktop("LANG", lang);
        const auto outcome = run_from_command_line(args);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), text) << lang;
    }
}

TEST(UiStartRunFlow, APreviewOnX11WithoutADisplayIsRefusedAndInspectNeedsNone) {
    test::TempFolder folder;
    test::ScopedEnv display("DISPLAY", std::nullopt);
    test::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const std::vector<std::string_view> preview = {"--fixture"};
    const auto refused = run_from_command_line(preview);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kPreviewNeedsDisplay);

    const std::string report = (folder / "inspect.json").string();
    const std::vector<std::string_view> inspect = {"--inspect", "--report", report};
    testing::internal::CaptureStdout();
    const auto inspected = run_from_command_line(inspect);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(inspected.has_value()) << inspected.error();
    EXPECT_EQ(printed.rfind(R"({"mode":"fixture",)", 0), 0U) << printed;
    EXPECT_TRUE(std::filesystem::exists(report));
}

TEST(UiStartRunFlow, ThePreviewRunsItsWindowUntilTheTimedExit) {
    test::TempFolder folder;
    test::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    const std::string report = (folder / "qa" / "preview.json").string();
    const std::vector<std::string_view> args = {"--fixture", "--exit-after-ms", "250", "--report",
                                                report};
    const auto outcome = run_from_command_line(args);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    const auto written = parse_json_strict(test::read_test_file(report));
    ASSERT_TRUE(written.has_value());
    ASSERT_TRUE(written->contains("elapsedMs"));
    EXPECT_GE((*written)["elapsedMs"].get<double>(), 250.0);
    EXPECT_TRUE(!written->contains("error") || (*written)["error"].is_null());
}

}  // namespace
}  // namespace qm

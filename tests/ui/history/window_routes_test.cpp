#include "ui/history/window_routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/data_layout.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/service/ui_language_service.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/surface/service/queued_surface_requests.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/history/history_test_support.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/clipboard_preview.h"
#include "ui/preview/design_tokens.h"

namespace qm {
namespace {

using test::ScopedProcessLanguage;

TEST(WindowRoutes, MainPagesByTable) {
    struct Case {
        const char* route;
        std::optional<std::string> page;
    };
    const std::vector<Case> cases{
        {"/main", "/main/home"},
        {"/main/", "/main/home"},
        {"/main?tab=1", "/main/home"},
        {"/main#top", "/main/home"},
        {"/main/home", "/main/home"},
        {"/main/home/", "/main/home"},
        {"/main/home//", "/main/home"},
        {"/main/sync", "/main/home"},
        {"/main/sync/devices", "/main/home"},
        {"/main/sync/a/b?x", "/main/home"},
        {"/main/sync/", "/main/home"},  // cut to "/main/sync"
        {"/docs", "/main/docs"},
        {"/docs/", "/main/docs"},
        {"/main/docs", "/main/docs"},
        {"/main/docs/getting-started", "/main/docs"},
        {"/main/docsearch", "/main/docs"},  // any route starting with "/main/docs"
        {"/main/lan", "/main/lan"},
        {"/main/lan/", "/main/lan"},
        {"/main/lan/peers", std::nullopt},
        {"/main/settings", std::nullopt},
        {"/main/settings/user", std::nullopt},
        {"/main/homes", std::nullopt},
        {"/mainx", std::nullopt},
        {"/docs/intro", std::nullopt},
        {"main/home", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"?/main", std::nullopt},
        {"/clipboard", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_main_route(c.route), c.page) << c.route;
}

TEST(WindowRoutes, AliasesRewriteOldSpellings) {
    struct Case {
        const char* route;
        const char* rewritten;
    };
    const std::vector<Case> cases{
        {"data", "/main/settings/dataLocation"},
        {"/main/data", "/main/settings/dataLocation"},
        {"dataLocation", "/main/settings/dataLocation"},
        {"setting dataLocation", "/main/settings/dataLocation"},
        {"/settings/dataLocation", "/main/settings/dataLocation"},
        {"/main/settings/dataLocation", "/main/settings/dataLocation"},
        {"/main/settings/dataLocation/?from=tray", "/main/settings/dataLocation"},
        {"/main/settings/explorer", "/main/settings/user"},
        {"/main/settings/explorer/", "/main/settings/user"},
        {"/main/settings/mobileSync", "/main/settings/global"},
        // Everything else stays as it is, query included.
        {"/main/settings/clip?x=1", "/main/settings/clip?x=1"},
        {"/main/home/", "/main/home/"},
        {"Data", "Data"},
        {"datalocation", "datalocation"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply_route_aliases(c.route), c.rewritten) << c.route;
    EXPECT_EQ(data_location_route_alias("/main/settings/user"), std::nullopt);
}

TEST(WindowRoutes, SettingsRoutesGiveTheirPage) {
    struct Case {
        const char* route;
        std::optional<std::string> page;
    };
    const std::vector<Case> cases{
        {"/main/settings", "global"},
        {"/main/settings/", "global"},
        {"/settings", "global"},
        {"/settings/?q", "global"},
        {"/main/settings/user", "user"},
        {"/main/settings/clip?section=list", "clip"},
        {"/settings/dataLocation", "dataLocation"},
        {"/main/settings/system", "homeGlobal"},
        {"/settings/system/", "homeGlobal"},
        {"/main/settingsx", std::nullopt},
        {"/main/home", std::nullopt},
        {"settings/user", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_settings_route(c.route), c.page) << c.route;
}

TEST(WindowRoutes, TextsFollowTheUiLanguage) {
    {
        ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(design_preview_settings_notice(), "Settings are unavailable in design preview");
        EXPECT_THAT(unserved_route_message(), ::testing::HasSubstr("not yet available"));
        EXPECT_THAT(unserved_route_message(), ::testing::HasSubstr("older interface"));
    }
    ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(design_preview_settings_notice(), "设计预览不连接设置");
    EXPECT_THAT(unserved_route_message(), ::testing::HasSubstr("旧版界面"));
}

// ----- the view's route requests and log reveal

// The settings and management windows as the routes see them: what was opened, and whether a
// settings window is open.
class FakeRouteWindows final : public history_test::AcceptingWindows {
public:
    Expected<void, std::string> open_settings(std::string_view route) override {
        opened.push_back("settings:" + std::string(route));
        return {};
    }
    bool settings_open() const override { return settings_window_open; }
    Expected<void, std::string> open_management(std::string_view page) override {
        opened.push_back("management:" + std::string(page));
        return {};
    }

    bool settings_window_open = false;
    std::vector<std::string> opened;
};

// A history window over the live test host (or the design preview) in an offscreen window.
class RouteWindowTest : public history_test::HistoryWindowTest {
protected:
    // `windows` stand in for the settings and management windows (none: the process's, which
    // are not built).
    void open(std::shared_ptr<FakeRouteWindows> windows, bool live = true) {
        ClipboardPreviewOptions options = live ? live_options() : preview_options();
        if (windows)
            options.modules =
                history_test::modules_with({.settings = windows, .management = windows});
        open_window(std::move(options));
        if (!live)
            return;
        settle_start_up_loads();
    }
    template <class F>
    void with_view(F&& fn) {
        with_window(std::forward<F>(fn));
    }
    // Parks a request of the management window's showing with `route` and applies it.
    void request_route(std::optional<std::string> route) {
        if (live_) {
            live_->with_state(
                [](HostState& state) { state.input_routing.management_window_visible = true; });
        }
        with_view([&](ClipboardPreview& view, uikit::Window& window,
                      uikit::Context<ClipboardPreview>& cx) {
            SurfaceRequestEnvelope request;
            request.request.kind = kind_byte(SurfaceRequestKind::ShowMain);
            view.routes.pending_route_request = RouteRequest{request, std::move(route)};
            apply_pending_route_request(view, window, cx);
        });
    }
    std::optional<std::string> error() { return view().error_message; }
    using HistoryWindowTest::settle;
    // Draws the next frame; the deferred steps of an update ran with its effects already.
    bool settle() {
        draw();
        return window_open();
    }
    HostCore& host() { return live_->host; }
};

TEST_F(RouteWindowTest, RoutesOpenTheirWindowsOrAreRefused) {
    auto pages = std::make_shared<FakeRouteWindows>();
    pages->settings_window_open = true;  // settings routes never wait for it to close
    open(pages);
    struct Case {
        std::optional<std::string> route;
        std::vector<std::string> opened;
        bool refused = false;
    };
    const std::vector<Case> cases{
        {"/main/settings/explorer", {"settings:/main/settings/user"}},
        {"dataLocation", {"settings:/main/settings/dataLocation"}},
        {"/main/settings?x", {"settings:/main/settings?x"}},
        {std::nullopt, {"management:/main/home"}},
        {"/main/lan/peers", {}, true},
        {"/clipboard", {}, true},
    };
    for (const Case& c : cases) {
        pages->opened.clear();
        with_view([](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
            v.error_message.reset();
        });
        request_route(c.route);
        ASSERT_TRUE(settle());
        EXPECT_EQ(pages->opened, c.opened) << c.route.value_or("(none)");
        EXPECT_EQ(error(), c.refused ? std::optional(unserved_route_message()) : std::nullopt)
            << c.route.value_or("(none)");
        EXPECT_FALSE(view().routes.pending_route_request.has_value());
    }
}

TEST_F(RouteWindowTest, AStaleRequestIsDropped) {
    auto pages = std::make_shared<FakeRouteWindows>();
    open(pages);
    with_view(
        [&](ClipboardPreview& v, uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
            host().state->lock()->input_routing.management_window_visible = false;  // hidden meanwhile
            SurfaceRequestEnvelope request;
            request.request.kind = kind_byte(SurfaceRequestKind::ShowMain);
            v.routes.pending_route_request = RouteRequest{request, "/main/home"};
            apply_pending_route_request(v, window, cx);
        });
    ASSERT_TRUE(settle());
    EXPECT_TRUE(pages->opened.empty());
    EXPECT_FALSE(view().routes.pending_route_request.has_value());
}

// Settings and management are windows of their own: a management page opens beside an open
// settings window, which is not asked to close.
TEST_F(RouteWindowTest, AMainPageOpensBesideTheOpenSettingsWindow) {
    auto pages = std::make_shared<FakeRouteWindows>();
    pages->settings_window_open = true;
    open(pages);
    request_route("/main/docs/intro");
    ASSERT_TRUE(settle());
    EXPECT_EQ(pages->opened, std::vector<std::string>{"management:/main/docs"});
    EXPECT_TRUE(pages->settings_window_open);
    EXPECT_FALSE(view().routes.pending_route_request.has_value());
    EXPECT_EQ(error(), std::nullopt);
}

TEST_F(RouteWindowTest, ARouteWhileQuittingStaysParked) {
    auto pages = std::make_shared<FakeRouteWindows>();
    open(pages);
    with_view([](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        v.quit.quitting = true;
    });
    request_route("/main/home");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(pages->opened.empty());
    ASSERT_TRUE(view().routes.pending_route_request.has_value());
    EXPECT_EQ(view().routes.pending_route_request->route, "/main/home");
}

// The main and settings windows are not built: a request for them (the tray's Open main
// window, Settings and Help) says so in the UI language in the error line, which replaces the
// previous one, logs it, and shows the window when it was hidden, or nobody would see it.
TEST_F(RouteWindowTest, PagesWithoutTheseWindowsSayTheyAreUnavailable) {
    live_ = std::make_unique<history_test::LiveTestHost>();
    // The process's log is spdlog's default logger.
    std::ostringstream log_text;
    const std::shared_ptr<spdlog::logger> process_log = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(
        "test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text)));
    struct RestoreLog {
        std::shared_ptr<spdlog::logger> log;
        ~RestoreLog() { spdlog::set_default_logger(log); }
    } restore{process_log};
    test::FakeServices fakes;
    int shown = 0;
    fakes.surface_commands->on_remember_paste_target = [&](const HostCore&, bool, bool,
                                                           std::uint64_t) {
        ++shown;
        return Expected<void, std::string>();
    };
    auto services = std::make_shared<HostServices>(*live_->host.services);
    services->surface_commands = fakes.surface_commands;
    live_->host.services = services;
    open(nullptr);

    struct Case {
        const char* route;
        UiLanguageCode language;
        bool window_visible;
        const char* error;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"/main/home/", UiLanguageCode::English, false,
         "The main window is not available in the design preview.",
         "The main window is not available in the design preview."},
        {"/main/docs", UiLanguageCode::English, true,
         "The main window is not available in the design preview.",
         "The main window is not available in the design preview."},
        {"/main/settings", UiLanguageCode::English, false,
         "The settings window is not available in the design preview.",
         "The settings window is not available in the design preview."},
        {"/settings/user", UiLanguageCode::Chinese, true, "设置窗口在设计预览中不可用。",
         "The settings window is not available in the design preview."},
        {"/main/home", UiLanguageCode::Chinese, false, "主窗口在设计预览中不可用。",
         "The main window is not available in the design preview."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        ScopedProcessLanguage language(c.language);
        live_->with_state([&](HostState& state) {
            state.input_routing.history_window_visible = c.window_visible;
        });
        log_text.str("");
        const int shown_before = shown;
        request_route(c.route);
        ASSERT_TRUE(settle());
        EXPECT_EQ(error(), c.error);
        EXPECT_NE(log_text.str().find(c.logged), std::string::npos) << log_text.str();
        EXPECT_EQ(shown - shown_before, c.window_visible ? 0 : 1);
        EXPECT_FALSE(live_->with_state(
            [](HostState& state) { return state.input_routing.management_window_visible; }));
    }
}

TEST_F(RouteWindowTest, DesignPreviewShowsTheNoticeAndTouchesNoHost) {
    auto pages = std::make_shared<FakeRouteWindows>();
    open(pages, /*live=*/false);
    with_view(
        [&](ClipboardPreview& v, uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
            open_main_route_or_notice(v, "/main/settings", window, cx);
            // A parked request is dropped without asking the host.
            v.routes.pending_route_request = RouteRequest{SurfaceRequestEnvelope{}, "/main/home"};
            apply_pending_route_request(v, window, cx);
        });
    EXPECT_EQ(list().notice_text, "Settings are unavailable in design preview");
    EXPECT_FALSE(view().routes.pending_route_request.has_value());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(pages->opened.empty());
    EXPECT_EQ(error(), std::nullopt);
}

TEST_F(RouteWindowTest, LiveViewAsksTheHostForTheManagementWindow) {
    open(std::make_shared<FakeRouteWindows>());
    with_view([](ClipboardPreview& v, uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
        v.error_message.reset();
        open_main_route_or_notice(v, "/main/settings/clip", window, cx);
    });
    EXPECT_EQ(error(), std::nullopt);
    EXPECT_EQ(host().state->lock()->surface_routes["main"], "/main/settings/clip");
}

TEST_F(RouteWindowTest, LogRevealShowsFailuresAndKeepsTheErrorOnSuccess) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder logs;
    auto layout = std::make_shared<DataLayout>();
    layout->logs = logs / "log folder";
    std::filesystem::create_directories(layout->logs);
    // The file manager of the test: what it was asked to reveal, and whether it refuses.
    auto desktop = std::make_shared<test::FakeShellDesktop>();
    auto revealed = std::make_shared<std::vector<std::string>>();
    auto refuse = std::make_shared<bool>(false);
    desktop->on_reveal_item = [revealed,
                               refuse](std::string_view path) -> Expected<void, std::string> {
        revealed->push_back(std::string(path));
        if (*refuse)
            return std::unexpected(std::string("no file manager answered"));
        return {};
    };
    // The window's host is made with the window, so the host has its logs and file manager first.
    live_host().host.layout = layout;
    test::replace_service(live_host().host, &HostServices::shell_desktop,
                          std::shared_ptr<const ShellDesktop>(desktop));
    open(std::make_shared<FakeRouteWindows>());

    // Asks for the log and waits until the reveal has answered: the error line changed, or, for
    // a reveal that succeeds (and leaves the line alone), the file manager was asked. A refusal
    // is recorded by the file manager before its text reaches the line, so it waits for the line.
    auto request_log = [&](bool answers_on_the_line) {
        const std::size_t asked = revealed->size();
        with_view(
            [](ClipboardPreview& v, uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
                v.error_message = "earlier";
                spawn_open_log_task(v, window, cx);
            });
        ASSERT_TRUE(app_.foreground().run_until(
            [&] { return answers_on_the_line ? error() != "earlier" : revealed->size() > asked; },
            std::chrono::seconds(10)));
        ASSERT_TRUE(settle());
    };

    // No log yet: the export's own text.
    request_log(true);
    EXPECT_EQ(error(), "未找到日志文件。目录：" + layout->logs.string());
    EXPECT_TRUE(revealed->empty());

    // A log (its folder has a space): revealed as one path, the error line left as it was.
    test::write_test_file(layout->logs / "stowlark-host.log", "started\n");
    request_log(false);
    EXPECT_EQ(error(), "earlier");
    EXPECT_EQ(*revealed, std::vector<std::string>{(layout->logs / "stowlark-host.log").string()});

    // The file manager refuses: its reason, worded by the reveal.
    *refuse = true;
    request_log(true);
    EXPECT_EQ(error(), "无法在文件管理器中定位“" + (layout->logs / "stowlark-host.log").string() +
                           "”：no file manager answered");
}
}  // namespace
}  // namespace qm

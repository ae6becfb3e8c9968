// The tray against a test host on the in-memory desktop: texts in the UI language, the icon
// following its setting, the click and the menu's actions through the host's operations and
// the focus given back before them; then the tray on a private session bus as a panel sees it.
#include "ui/app/tray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/routing/input_routing_state.h"
#include "core/surface/surface_queue.h"
#include "platform/sim/sim_desktop.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/platform/linux/status_notifier_peers.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/app/app_test_support.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::SimDesktop;
using platform::SimWindow;

constexpr auto kTrayHangGuard = 20s;
constexpr platform::WindowId kEditor = 0x500;   // another application's window
constexpr platform::WindowId kHistory = 0x900;  // the history window, ours
constexpr platform::ProcessId kEditorProcess = 77;

// What the host was asked for, in order, as one text per request; waited for across threads.
struct Asked {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> calls;

    void add(std::string call) {
        {
            const std::lock_guard guard(lock);
            calls.push_back(std::move(call));
        }
        changed.notify_all();
    }
    std::vector<std::string> taken() {
        const std::lock_guard guard(lock);
        return std::exchange(calls, {});
    }
    bool wait_for(const std::string& call) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, kTrayHangGuard, [&] {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }
};

class TrayTest : public ::testing::Test {
protected:
    TrayTest() {
        host_ = assemble_host_core(HostState{}, 0);
        host_.platform = desktop_.platform();
        HostServices services = *host_.services;
        fakes_.surface_commands->on_remember_paste_target =
            [this](const HostCore&, bool automatic, bool has_target, std::uint64_t target) {
                asked_.add("remember " + std::to_string(automatic) + std::to_string(has_target) +
                           std::to_string(target));
                return Expected<void, std::string>();
            };
        fakes_.surface_commands->on_show_management_window =
            [this](const HostCore&, std::string_view route, bool automatic) {
                asked_.add("main " + std::string(route) + " " + std::to_string(automatic));
                return Expected<void, std::string>();
            };
        fakes_.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind, Json,
                                                          bool) {
            asked_.add(kind == kind_byte(SurfaceRequestKind::QuitUi)
                           ? "quit"
                           : "request " + std::to_string(kind));
        };
        services.surfaces = fakes_.surfaces;
        services.surface_commands = fakes_.surface_commands;
        fakes_.commands->on_run_verb = [this](const HostCore&, std::string_view verb,
                                              const std::optional<RunContext>& context) {
            verbs_.push_back(std::string(verb));
            targets_.push_back(context ? context->target_window : 0);
            return Expected<Json, std::string>(Json::object());
        };
        services.commands = fakes_.commands;
        host_.services = std::make_shared<const HostServices>(std::move(services));

        desktop_.add_window(SimWindow{.handle = kEditor,
                                      .rect = {0, 0, 400, 300},
                                      .process_id = kEditorProcess,
                                      .title = "editor"});
        desktop_.add_window(SimWindow{.handle = kHistory,
                                      .rect = {500, 0, 400, 600},
                                      .process_id = SimDesktop::kOwnProcessId,
                                      .title = "history"});
        set_language("en");
    }

    void set_language(std::string_view setting) {
        host_.state->lock()->global_config.app.ui_language = std::string(setting);
        refresh_tray_ui_language(host_);
    }

    // The tray's language changes end with the test.
    app_test::ScopedProcessLanguage language_;
    SimDesktop desktop_;
    HostCore host_;
    test::FakeServices fakes_;
    // The verbs the command layer was asked to run, and the target window each came with.
    std::vector<std::string> verbs_;
    std::vector<std::uint64_t> targets_;
    Asked asked_;
};

TEST_F(TrayTest, TooltipAndMenuFollowTheUiLanguage) {
    struct Case {
        std::string setting;
        std::string desktop_language;
        std::string tooltip;
        std::vector<std::string> labels;
    };
    const std::vector<std::string> english = {
        "Open main window", "Clipboard", "Favorites", "Settings", "Help", "", "Exit"};
    const std::vector<std::string> chinese = {"打开主窗口", "剪贴板", "收藏", "设置",
                                              "帮助",       "",       "退出"};
    const std::vector<Case> cases = {
        {"en", "zh-CN", "Quillmarsh · Clipboard", english},
        {" ZH-cn ", "en-US", "Quillmarsh · 剪贴板", chinese},
        {"system", "zh-TW", "Quillmarsh · 剪贴板", chinese},
        {"system", "de-DE", "Quillmarsh · Clipboard", english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + " on " + c.desktop_language);
        desktop_.set_ui_language(c.desktop_language);
        set_language(c.setting);
        const platform::SniAppearance appearance = tray_appearance(host_);
        EXPECT_EQ(appearance.tooltip, c.tooltip);
        EXPECT_EQ(appearance.title, "Quillmarsh");
        std::vector<int> ids;
        std::vector<std::string> labels;
        for (const auto& entry : appearance.menu) {
            ids.push_back(entry.id);
            labels.push_back(entry.label);
            EXPECT_EQ(entry.separator, entry.id == kTrayMenuSeparator);
        }
        EXPECT_EQ(ids, (std::vector<int>{4, 1, 5, 6, 7, kTrayMenuSeparator, 3}));
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(TrayTest, TheIconIsShownWhileTheSettingIsOn) {
    EXPECT_TRUE(tray_appearance(host_).shown);
    host_.state->lock()->ui_preferences.show_tray_icon = false;
    EXPECT_FALSE(tray_icon_enabled(host_));
    EXPECT_FALSE(tray_appearance(host_).shown);
}

TEST_F(TrayTest, ALeftClickShowsTheHistoryWindowForTheApplicationInFront) {
    tray_icon_clicked(host_);
    EXPECT_EQ(asked_.taken(), (std::vector<std::string>{"remember 000"}));
}

TEST_F(TrayTest, ExitSendsTheExitCommandAndNothingElse) {
    desktop_.set_foreground(kEditor);
    const TrayMenuOrigin origin = capture_tray_menu_origin(host_);
    desktop_.set_foreground(kHistory);
    ASSERT_TRUE(run_tray_menu_choice(host_, origin, kTrayMenuExit));
    EXPECT_EQ(asked_.taken(), (std::vector<std::string>{"quit"}));
    EXPECT_EQ(host_.state->lock()->last_host_command, "exit");
    // No focus was handed back for it.
    EXPECT_EQ(desktop_.platform()->windows->foreground_window(), kHistory);
}

TEST_F(TrayTest, ChoicesFromAnotherApplicationGiveItTheFocusBackThenRunTheirAction) {
    struct Case {
        int id;
        std::vector<std::string> asked;
        std::string clipboard_route;
    };
    const std::vector<Case> cases = {
        {kTrayMenuOpenMain, {"main /main/home 0"}, ""},
        {kTrayMenuFavorites, {"remember 000"}, "/favorites"},
        {kTrayMenuSettings, {"main /main/settings 0"}, ""},
        {kTrayMenuHelp, {"main /main/docs 0"}, ""},
        {0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        host_.state->lock()->surface_routes.clear();
        desktop_.set_foreground(kEditor);
        const TrayMenuOrigin origin = capture_tray_menu_origin(host_);
        EXPECT_EQ(origin.foreground, kEditor);
        EXPECT_EQ(origin.candidate, kEditor);
        ASSERT_TRUE(origin.target);
        EXPECT_EQ(origin.target->process_id, kEditorProcess);
        // The panel's menu took the front meanwhile.
        desktop_.set_foreground(0);
        ASSERT_TRUE(run_tray_menu_choice(host_, origin, c.id));
        EXPECT_EQ(desktop_.platform()->windows->foreground_window(), kEditor);
        EXPECT_EQ(asked_.taken(), c.asked);
        const auto routes = host_.state->lock()->surface_routes;
        const auto route = routes.find(std::string(kHistorySurface));
        EXPECT_EQ(route == routes.end() ? "" : route->second, c.clipboard_route);
        // The host's foreground records were refreshed from the window in front.
        EXPECT_EQ(host_.state->lock()->input_routing.last_external_window, kEditor);
    }
}

TEST_F(TrayTest, ClipboardRunsTheShowVerbForTheCapturedTargetOrShowsTheWindowWithoutOne) {
    desktop_.set_foreground(kEditor);
    ASSERT_TRUE(run_tray_menu_choice(host_, capture_tray_menu_origin(host_), kTrayMenuClipboard));
    EXPECT_EQ(verbs_, (std::vector<std::string>{"clip show"}));
    EXPECT_EQ(targets_, (std::vector<std::uint64_t>{kEditor}));
    EXPECT_TRUE(asked_.taken().empty());

    desktop_.set_foreground(0);
    ASSERT_TRUE(run_tray_menu_choice(host_, capture_tray_menu_origin(host_), kTrayMenuClipboard));
    EXPECT_EQ(verbs_.size(), 1u);
    EXPECT_EQ(asked_.taken(), (std::vector<std::string>{"remember 000"}));
}

TEST_F(TrayTest, FromOurOwnWindowTheLastExternalWindowIsTheTargetAndOurWindowGetsTheFocusBack) {
    host_.foreground->remember_foreground_window(kEditor);
    desktop_.set_foreground(kHistory);
    const TrayMenuOrigin origin = capture_tray_menu_origin(host_);
    EXPECT_EQ(origin.foreground, kHistory);
    EXPECT_EQ(origin.candidate, kEditor);
    ASSERT_TRUE(origin.target);

    desktop_.set_foreground(kEditor);
    ASSERT_TRUE(run_tray_menu_choice(host_, origin, kTrayMenuSettings));
    EXPECT_EQ(desktop_.platform()->windows->foreground_window(), kHistory);
    EXPECT_EQ(asked_.taken(), (std::vector<std::string>{"main /main/settings 0"}));
}

TEST_F(TrayTest, WhenTheFocusCannotGoBackTheChosenActionDoesNotRun) {
    desktop_.set_foreground(kEditor);
    const TrayMenuOrigin origin = capture_tray_menu_origin(host_);
    desktop_.remove_window(kEditor);
    const auto ran = run_tray_menu_choice(host_, origin, kTrayMenuSettings);
    ASSERT_FALSE(ran);
    EXPECT_FALSE(ran.error().empty());
    EXPECT_TRUE(asked_.taken().empty());
}

TEST_F(TrayTest, RoutesOfTheManagementWindowOpenItAndOthersBecomeTheHistoryWindowsRoute) {
    struct Case {
        std::string route;
        std::string asked;
        std::string clipboard_route;
    };
    const std::vector<Case> cases = {
        {"/MAIN/Home?tab=1", "main /MAIN/Home?tab=1 0", ""},
        {"/docs", "main /docs 0", ""},
        {"/settings/clip#top", "main /settings/clip#top 0", ""},
        {"/main", "main /main 0", ""},
        {"/mainly", "remember 000", "/mainly"},
        {"/favorites#x", "remember 000", "/favorites#x"},
        {"", "remember 000", "/clipboard"},
        {"   ", "remember 000", "/clipboard"},
        {" /main/docs\t", "main /main/docs 0", ""},
        {"  /favorites ", "remember 000", "/favorites"},
        {"?only=query", "remember 000", "/clipboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        host_.state->lock()->surface_routes.clear();
        open_management_window_route(host_, c.route);
        EXPECT_EQ(asked_.taken(), (std::vector<std::string>{c.asked}));
        const auto routes = host_.state->lock()->surface_routes;
        const auto route = routes.find(std::string(kHistorySurface));
        EXPECT_EQ(route == routes.end() ? "" : route->second, c.clipboard_route);
    }
}

// The tray as a panel sees it on a private session bus.
class TrayOnBusTest : public TrayTest {
protected:
    TrayOnBusTest() : bus_(folder_.path()), panel_(bus_.address()) {
        desktop_.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    }

    test::TempFolder folder_;
    test::PrivateBus bus_;
    test::PanelClient panel_;
};

TEST_F(TrayOnBusTest, ThePanelReadsTheMenuAndItsChoicesAndClicksReachTheHost) {
    test::FakeWatcher watcher(folder_.path(), bus_.address());
    auto tray = start_tray(host_);
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_TRUE(tray->on_bus());
    const std::string name = platform::status_notifier_item_bus_name();
    ASSERT_EQ(watcher.next_line(), "registered " + name);

    EXPECT_EQ(panel_.tooltip_title(name), "Quillmarsh · Clipboard");
    const auto pixmaps = panel_.icon_pixmaps(name);
    ASSERT_FALSE(pixmaps.empty());
    for (const auto& pixmap : pixmaps) {
        EXPECT_EQ(pixmap.argb.size(), static_cast<std::size_t>(pixmap.width * pixmap.height * 4));
    }
    // The middle of the 16 px icon is the glyph on the accent: opaque.
    EXPECT_EQ(static_cast<unsigned char>(pixmaps[0].argb[(8 * 16 + 8) * 4]), 0xff);

    // The menu opens in the language set now.
    set_language("zh");
    set_process_resolved_ui_language(UiLanguageCode::English);
    panel_.about_to_show(name, 0);
    const test::MenuLayout layout = panel_.layout(name);
    ASSERT_EQ(layout.entries.size(), 7u);
    EXPECT_EQ(layout.entries[0], (test::LayoutEntry{4, "打开主窗口"}));
    EXPECT_EQ(layout.entries[5], (test::LayoutEntry{kTrayMenuSeparator, "-"}));
    EXPECT_EQ(layout.entries[6], (test::LayoutEntry{3, "退出"}));

    panel_.item_call(name, "Activate", 10, 10);
    EXPECT_TRUE(asked_.wait_for("remember 000"));
    EXPECT_GE(panel_.menu_event(name, kTrayMenuExit, "clicked"), 0);
    EXPECT_TRUE(asked_.wait_for("quit"));

    // The setting turned off takes the icon away within a tick.
    host_.state->lock()->ui_preferences.show_tray_icon = false;
    EXPECT_EQ(watcher.next_line(), "unregistered " + name);
    host_.state->lock()->ui_preferences.show_tray_icon = true;
    EXPECT_EQ(watcher.next_line(), "registered " + name);
}

TEST_F(TrayOnBusTest, ARefusedIconFailsTheStartWithItsText) {
    test::FakeWatcher watcher(folder_.path(), bus_.address(), "refuse");
    auto tray = start_tray(host_);
    ASSERT_FALSE(tray);
    EXPECT_EQ(tray.error(), "Could not add the Quillmarsh tray icon.");
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    auto refused = start_tray(host_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法添加 Quillmarsh 的托盘图标。");
}

TEST_F(TrayOnBusTest, WithTheSettingOffARefusingWatcherIsNotAsked) {
    test::FakeWatcher watcher(folder_.path(), bus_.address(), "refuse");
    host_.state->lock()->ui_preferences.show_tray_icon = false;
    auto tray = start_tray(host_);
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_TRUE(tray->on_bus());
}

TEST_F(TrayOnBusTest, WithoutAWatcherOrASessionBusTheTrayStillStarts) {
    {
        auto tray = start_tray(host_);
        ASSERT_TRUE(tray) << tray.error();
        EXPECT_TRUE(tray->on_bus());
    }
    desktop_.unset_environment_variable("DBUS_SESSION_BUS_ADDRESS");
    desktop_.unset_environment_variable("XDG_RUNTIME_DIR");
    auto tray = start_tray(host_);
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_FALSE(tray->on_bus());
}

}  // namespace
}  // namespace qm

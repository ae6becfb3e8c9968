#include "core/commands/service/surface/host_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/host/service/restart.h"
#include "core/host/service/ui_language_service.h"
#include "tests/core/commands/service/surface_commands_test_host.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using Kind = SurfaceRequestKind;

class HostCommands : public test::SurfaceCommandsHost {
protected:
    Json command(const Json& request) { return handle_host_command(host, request); }
    Json command(const char* text) { return command(Json::parse(text)); }
    std::string reply(const char* text) { return dump_json_compact(command(text)); }
    std::optional<std::string> last_kind() const { return host.state->lock()->last_host_kind; }
    std::optional<std::string> last_command() const {
        return host.state->lock()->last_host_command;
    }
    std::uint64_t clipboard_discards() const {
        return host.state->lock()->surface_bookkeeping.clipboard_generation.routed_gen;
    }
};

TEST_F(HostCommands, RequestsWithoutAKnownKindAreRefused) {
    const struct {
        const char* request;
        const char* recorded_kind;
    } cases[] = {
        {R"([1, 2])", ""},
        {R"("mainHostCommand")", ""},
        {R"({"kind": 7})", ""},
        {R"({})", ""},
        {R"({"kind": "MainHostCommand", "command": "exit"})", "MainHostCommand"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), R"({"ok":false,"reason":"unknown-kind"})");
        EXPECT_EQ(last_kind(), std::optional<std::string>(c.recorded_kind));
        EXPECT_FALSE(last_command().has_value());
        EXPECT_TRUE(queue().empty());
    }
}

TEST_F(HostCommands, UnknownCommandsAreRefusedButRecorded) {
    EXPECT_EQ(reply(R"({"kind": "mainHostCommand"})"),
              R"({"ok":false,"reason":"unknown-command"})");
    EXPECT_EQ(last_command(), std::optional<std::string>(""));
    EXPECT_EQ(reply(R"({"kind": "panelHostCommand", "command": "Back"})"),
              R"({"ok":false,"reason":"unknown-command"})");
    EXPECT_EQ(last_command(), std::optional<std::string>("Back"));
    // The app window's unknown command is not recorded.
    EXPECT_EQ(reply(R"({"kind": "appHostCommand", "command": "close"})"),
              R"({"ok":false,"reason":"unknown-command"})");
    EXPECT_EQ(last_command(), std::optional<std::string>("Back"));
    EXPECT_TRUE(queue().empty());
}

TEST_F(HostCommands, OpenShowsTheManagementWindowOnItsRoute) {
    const struct {
        const char* request;
        const char* route;
    } cases[] = {
        {R"({"kind": "appHostCommand", "command": "open"})", "/main"},
        {R"({"kind": "appHostCommand", "command": "open", "route": ""})", ""},
        {R"({"kind": "appHostCommand", "command": "open", "route": 5})", "/main"},
        {R"({"kind": "appHostCommand", "command": "open", "route": "/settings"})", "/settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        clear_queue();
        EXPECT_EQ(command(c.request), Json({{"ok", true}, {"route", c.route}}));
        EXPECT_EQ(host.state->lock()->surface_routes.at("main"), c.route);
        EXPECT_TRUE(routing().management_window_visible);
        EXPECT_EQ(last_command(), std::optional<std::string>("open"));
        const std::vector<SurfaceQueueEntry> queued = queue();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].request.kind, kind_byte(Kind::ShowMain));
        EXPECT_TRUE(queued[0].activation);
    }
}

TEST_F(HostCommands, MainAndPanelCommandsQueueTheirWindowRequests) {
    const struct {
        const char* request;
        const char* reply;
        Kind kind;
    } cases[] = {
        {R"({"kind": "mainHostCommand", "command": "exit"})", R"({"ok":true,"command":"exit"})",
         Kind::QuitUi},
        {R"({"kind": "mainHostCommand", "command": "openLog"})",
         R"({"ok":true,"command":"openLog"})", Kind::OpenLog},
        {R"({"kind": "panelHostCommand", "command": "back"})", R"({"ok":true,"command":"back"})",
         Kind::PanelNavigateBack},
        {R"({"kind": "panelHostCommand", "command": "refresh"})",
         R"({"ok":true,"command":"refresh"})", Kind::PanelRefresh},
        {R"({"kind": "panelHostCommand", "command": "settings"})",
         R"({"ok":true,"command":"settings"})", Kind::PanelOpenSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        clear_queue();
        EXPECT_EQ(reply(c.request), c.reply);
        EXPECT_EQ(queued_kinds(), std::vector<Kind>{c.kind});
    }
}

TEST_F(HostCommands, OpenClipboardShowsTheHistoryWindowForTheApplicationInFront) {
    add_app_window(0x200);
    desktop.set_foreground(0x200);
    EXPECT_EQ(reply(R"({"kind": "mainHostCommand", "command": "openClipboard"})"),
              R"({"ok":true,"command":"openClipboard"})");
    EXPECT_TRUE(routing().history_window_visible);
    EXPECT_EQ(routing().last_external_window, 0x200u);
    EXPECT_EQ(queued_kinds().front(), Kind::ShowClipboard);
}

TEST_F(HostCommands, ThePanelCloseHidesThePanel) {
    int hides = 0;
    favorites->on_hide_favor_panel = [&]() {
        ++hides;
        return Expected<void, std::string>{};
    };
    EXPECT_EQ(reply(R"({"kind": "panelHostCommand", "command": "close"})"),
              R"({"ok":true,"visible":false})");
    EXPECT_EQ(hides, 1);
}

TEST_F(HostCommands, OpenPanelReportsTheShowingOrWarnsThatThePageIsMissing) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    favorites->on_show_favor_panel = [](const Json& params) {
        EXPECT_EQ(params, Json::object());
        return Expected<Json, std::string>(Json{{"shown", "default"}});
    };
    EXPECT_EQ(reply(R"({"kind": "mainHostCommand", "command": "openPanel"})"),
              R"({"ok":true,"command":"openPanel","shown":"default"})");
    EXPECT_TRUE(events_named("toast").empty());

    favorites->on_show_favor_panel = [](const Json&) {
        return Expected<Json, std::string>(std::unexpected(std::string("Panel not found.")));
    };
    EXPECT_EQ(reply(R"({"kind": "mainHostCommand", "command": "openPanel"})"),
              R"({"ok":false,"command":"openPanel","error":"Panel not found."})");
    const std::vector<HostEvent> toasts = events_named("toast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].payload["message"], "页面不存在");
    EXPECT_EQ(toasts[0].payload["kind"], "warning");
    EXPECT_EQ(toasts[0].payload["durationMs"], 4200);
}

TEST_F(HostCommands, OpenMenuPassesItsKindAndAnswersWithTheSession) {
    std::vector<std::string> kinds;
    super_menus->on_open_super_menu = [&](const HostCore&, std::string_view kind,
                                          std::string_view roots, std::uint64_t source,
                                          std::uint64_t target) {
        kinds.emplace_back(kind);
        EXPECT_TRUE(roots.empty());
        EXPECT_EQ(source, 0u);
        EXPECT_EQ(target, 0u);
        return Expected<Json, std::string>(Json{{"action", "open"}, {"sessionId", "s1"}});
    };
    EXPECT_EQ(reply(R"({"kind": "mainHostCommand", "command": "openMenu", "menu": ""})"),
              R"({"ok":true,"command":"openMenu","sessionId":"s1","action":"open"})");
    EXPECT_EQ(reply(R"({"kind": "mainHostCommand", "command": "openMenu", "menu": 3})"),
              R"({"ok":true,"command":"openMenu","sessionId":"s1","action":"open"})");
    EXPECT_EQ(kinds, (std::vector<std::string>{"", "super"}));
}

TEST_F(HostCommands, RestartPassesTheRestartReplyOnUnchanged) {
    host.process_mode->set_headless();
    EXPECT_EQ(command(R"({"kind": "mainHostCommand", "command": "restart"})"),
              restart_host_process(host, false));
}

TEST_F(HostCommands, CloseBehaviourIsExitOnlyWhenItSaysSo) {
    const struct {
        const char* request;
        const char* stored;
    } cases[] = {
        {R"({"kind": "mainHostCommand", "command": "setCloseBehavior",
             "behavior": "exitapplication"})",
         "ExitApplication"},
        {R"({"kind": "mainHostCommand", "command": "setCloseBehavior", "behavior": "Exit"})",
         "MinimizeToTray"},
        {R"({"kind": "mainHostCommand", "command": "setCloseBehavior",
             "behavior": "ExitApplication"})",
         "ExitApplication"},
        {R"({"kind": "mainHostCommand", "command": "setCloseBehavior", "behavior": 1})",
         "MinimizeToTray"},
        {R"({"kind": "mainHostCommand", "command": "setCloseBehavior"})", "MinimizeToTray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(command(c.request), Json({{"ok", true}, {"closeBehavior", c.stored}}));
        EXPECT_EQ(get_close_behavior(host), c.stored);
    }
}

TEST_F(HostCommands, TheTrayIconSwitchIsOnUnlessTurnedOff) {
    EXPECT_EQ(reply(R"({"kind": "mainHostCommand", "command": "setShowTrayIcon", "show": false})"),
              R"({"ok":true,"showTrayIcon":false})");
    EXPECT_FALSE(host.state->lock()->ui_preferences.show_tray_icon);
    EXPECT_EQ(reply(R"({"kind": "mainHostCommand", "command": "setShowTrayIcon"})"),
              R"({"ok":true,"showTrayIcon":true})");
    EXPECT_TRUE(host.state->lock()->ui_preferences.show_tray_icon);
}

TEST_F(HostCommands, AFailedChromeSaveKeepsTheOldValuesAndSaysWhy) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::ScopedUiLanguage language(UiLanguageCode::English);
    DataLayout layout;
    layout.root = folder() / "missing" / "deeper";
    std::filesystem::create_directories(folder() / "missing");
    // A file where the folder should be: the preferences cannot be written.
    { std::ofstream(folder() / "missing" / "deeper") << "x"; }
    host.layout = std::make_shared<const DataLayout>(std::move(layout));

    const Json answer = command(
        R"({"kind": "mainHostCommand", "command": "setCloseBehavior", "behavior": "ExitApplication"})");

    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["command"], "setCloseBehavior");
    ASSERT_TRUE(answer["error"].is_string());
    EXPECT_TRUE(
        answer["error"].get<std::string>().starts_with("保存窗口设置失败："));
    EXPECT_EQ(get_close_behavior(host), "MinimizeToTray");
    const std::vector<HostEvent> toasts = events_named("toast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].payload["message"], answer["error"]);
    EXPECT_EQ(toasts[0].payload["title"], "Warning");
}

TEST_F(HostCommands, ThePanelKeepsItsFolderForBlankOrPseudoFolderReports) {
    EXPECT_EQ(reply(R"({"kind": "panelHostChrome", "currentFolderId": "  "})"),
              R"({"ok":true,"canGoBack":false,"currentFolderId":null})");
    EXPECT_EQ(reply(R"({"kind": "panelHostChrome", "canGoBack": true,
                        "currentFolderId": " f-1 "})"),
              R"({"ok":true,"canGoBack":true,"currentFolderId":"f-1"})");
    for (const char* request : {
             R"({"kind": "panelHostChrome", "currentFolderId": "\u3000"})",
             R"({"kind": "panelHostChrome", "currentFolderId": "__oru:detached-orphans"})",
             R"({"kind": "panelHostChrome", "currentFolderId": 12})",
             R"({"kind": "panelHostChrome"})",
         }) {
        SCOPED_TRACE(request);
        EXPECT_EQ(reply(request), R"({"ok":true,"canGoBack":false,"currentFolderId":"f-1"})");
    }
}

TEST_F(HostCommands, AChangedRouteDropsTheOldPagesRequestsOnce) {
    const std::uint64_t start = clipboard_discards();
    EXPECT_EQ(reply(R"({"kind": "clipboardHostChrome", "route": "/clipboard?x=1"})"),
              R"({"ok":true,"route":"/clipboard?x=1","isClipboardEditing":false,)"
              R"("requestHostKeyboardFocus":false})");
    EXPECT_EQ(clipboard_discards(), start + 1);
    EXPECT_EQ(reply(R"({"kind": "clipboardHostChrome", "route": "/clipboard?x=1"})"),
              R"({"ok":true,"route":"/clipboard?x=1","isClipboardEditing":false,)"
              R"("requestHostKeyboardFocus":false})");
    EXPECT_EQ(clipboard_discards(), start + 1);
    (void)command(R"({"kind": "clipboardHostChrome"})");  // "/clipboard"
    EXPECT_EQ(clipboard_discards(), start + 2);
    EXPECT_EQ(host.state->lock()->clipboard_route, "/clipboard");
    EXPECT_EQ(last_command(), std::optional<std::string>("clipboardHostChrome"));
}

TEST_F(HostCommands, OtherSourceWindowsOnlyAskForTheKeyboard) {
    with_state([this](HostState&) { host.panel->lock()->window_visible = true; });
    EXPECT_EQ(reply(R"({"kind": "clipboardHostChrome", "sourceHostWindow": "panel",
                        "route": "/x", "isClipboardEditing": true})"),
              R"({"ok":true})");
    EXPECT_EQ(host.state->lock()->clipboard_route, "");
    EXPECT_FALSE(routing().clipboard_editing);
    EXPECT_FALSE(routing().keyboard_focus_surface.has_value());

    EXPECT_EQ(reply(R"({"kind": "clipboardHostChrome", "sourceHostWindow": "panel",
                        "requestHostKeyboardFocus": true})"),
              R"({"ok":true})");
    EXPECT_EQ(routing().keyboard_focus_surface, std::optional<std::string>("panel"));

    for (const char* request : {
             R"({"kind": "clipboardHostChrome", "sourceHostWindow": "Clipboard"})",
             R"({"kind": "clipboardHostChrome", "sourceHostWindow": null})",
             R"({"kind": "clipboardHostChrome", "sourceHostWindow": "copy-toast"})",
         }) {
        SCOPED_TRACE(request);
        EXPECT_EQ(reply(request), R"({"ok":false,"reason":"unknown-source-window"})");
    }
    EXPECT_EQ(host.state->lock()->clipboard_route, "");
}

TEST_F(HostCommands, AFocusRequestFromTheHistoryPageKeepsItsEditorOpen) {
    with_state([](HostState& s) { s.input_routing.history_window_visible = true; });
    const struct {
        const char* route;
        bool editing_after;
    } cases[] = {
        {"/clipboard", true},  {" /Clipboard/item?x#y", true}, {"?q=1", true},
        {"/favorites", false}, {"/clipboards", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        clear_queue();
        const HostStateToken before = token();
        (void)command(Json{
            {"kind", "clipboardHostChrome"}, {"route", c.route}, {"isClipboardEditing", true}});
        // An editor that opens makes the window session before it stale.
        EXPECT_NE(token(), before);
        EXPECT_EQ(queued_kinds(), std::vector<Kind>{Kind::RefreshHostState});
        EXPECT_TRUE(routing().clipboard_editing);

        (void)command(Json{{"kind", "clipboardHostChrome"},
                           {"route", c.route},
                           {"requestHostKeyboardFocus", true}});
        EXPECT_EQ(routing().clipboard_editing, c.editing_after);
        EXPECT_EQ(routing().keyboard_focus_surface, std::optional<std::string>("clipboard"));

        (void)command(Json{{"kind", "clipboardHostChrome"}, {"route", c.route}});
        EXPECT_FALSE(routing().clipboard_editing);
    }
}

}  // namespace
}  // namespace qm

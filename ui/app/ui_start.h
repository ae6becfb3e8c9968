#pragma once
// The start of the UI application: opens the one history window of the process (the live main
// window of the running host, or the isolated design-preview window), builds its root view, and
// starts the tasks that run beside it (the window report task, the UI-language watcher). The
// run flow calls it once, on the UI thread, before the event loop runs.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/util/expected.h"
#include "ui/app/command_line.h"
#include "ui/app/native_host_service.h"
#include "ui/app/ui_composition.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/platform_queries.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;
struct FixtureSource;
struct HostCore;

// The minimum size of the history window (the lower limits of --width and --height).
inline constexpr float kHistoryWindowMinWidth = 300.0F;
inline constexpr float kHistoryWindowMinHeight = 250.0F;
// The X11 class of the history window.
inline constexpr std::string_view kHistoryWindowClass = "quillmarsh";

// The design preview: the fixture the window shows; no host exists.
struct PreviewUiMode {
    std::shared_ptr<const FixtureSource> fixture;
};
// The live window of the running host.
struct LiveUiMode {
    NativeHostHandle service;
};

// What the run flow prepared for the UI: the command line (the follow-system-theme flag and
// the UI language settled), the start instant, the tokens with the window size chosen, the mode.
struct UiStartValues {
    CommandLineOptions options;
    std::chrono::steady_clock::time_point start;
    DesignTokens tokens;
    std::variant<PreviewUiMode, LiveUiMode> mode;
};

// What the start leaves running; the run flow keeps it until the event loop returns.
struct UiStarted {
    // The windows' services (compose_ui_services), built before the window opens.
    UiServices ui;
    uikit::WindowHandle<ClipboardPreview> window;
    std::vector<uikit::Subscription> subscriptions;
    std::vector<uikit::Task<>> tasks;
};

// The history window's title: the program title; the design preview adds " · 设计预览" (Chinese)
// or " · Design preview" (English).
std::string history_window_title(bool preview, bool chinese);

// The window options: the token size centred on the primary display, at least 300 x 250,
// movable, resizable and minimisable; the design preview is shown at once (focused unless
// `no_focus`), the live window hidden and unfocused.
uikit::WindowOptions history_window_options(bool preview, bool no_focus, const DesignTokens& tokens,
                                         std::string title);

// The start theme: with the follow-system-theme flag the window's appearance decides, else the
// dark-theme flag.
bool start_theme_is_dark(const CommandLineOptions& options, uikit::Appearance appearance);

// --appearance in the design preview: the view's preview settings become
// {"clipListAppearanceSlot": appearance}, which the list shows; a live view (no preview
// settings) is left as it is.
void apply_list_appearance_slot(ClipboardPreview& view, std::string_view appearance,
                                uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

// The close request of the live window: with the close behaviour "ExitApplication" the host
// command {"kind": "mainHostCommand", "command": "exit"} quits the application through the
// window; with any other the history window is hidden. Never lets the window close (it stays
// and is shown again later); failures leave the window as it is.
bool management_window_close_request(const HostCore& host);

// The start callback: opens the window with its root view (a window that cannot be opened or
// found again is the error), configures the preview's no-activate policy and its showing
// without activation (their errors are written to standard error), asks the live host to show
// the window for the application in front unless --background, then starts the report task
// (--report or --exit-after-ms) and, live, the UI-language watcher.
Expected<UiStarted, std::string> start_ui_application(UiStartValues values, uikit::App& app);

}  // namespace qm

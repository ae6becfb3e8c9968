#pragma once
// The management window: the window of the host's main surface, with its own title bar (title,
// close button, caption drag) and the management page view as its body. It is opened only
// through the main surface: a main route the history window maps to a management page reaches
// ManagementWindowOpener::open_management; a hide request of the main surface closes it. One
// window per process; a further request reuses it (theme, page, foreground). UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/expected.h"
#include "ui/management/management_host.h"
#include "ui/management/management_page.h"
#include "ui/management/management_settings_form.h"
#include "ui/native/window_background.h"
#include "ui/preview/design_tokens.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_openers.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// A window of the desktop as the platform names it; 0 is no window.
using WindowHandle = std::uint64_t;

struct ManagementWindow {
    DesignTokens tokens;
    bool dark = false;
    // The configured window background (the history window's); none: the palette's colour.
    std::shared_ptr<const LoadedBackground> background;
    WindowBackgroundSettings background_settings;
    std::shared_ptr<const ManagementHost> host;
    uikit::Entity<ManagementPage> page;
    std::vector<uikit::Subscription> subscriptions;
    // The UI language the system title (the taskbar's and the window list's name) was last set
    // in; a switch sets it again.
    bool titled_chinese = false;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<ManagementWindow>& cx);
};

// The one handle of the open window (the history window's slot of the main surface).
struct ManagementWindowSlot {
    std::optional<uikit::WindowHandle<ManagementWindow>> window;
};

// The slot's window while it is open.
std::optional<uikit::WindowHandle<ManagementWindow>> live_management_window(
    const ManagementWindowSlot& slot, uikit::App& app);

// "Quillmarsh 管理" / "Quillmarsh Management".
std::string management_window_title();

// After a switch of the UI language: the system title set again and the window drawn anew in
// the other language (its own title bar, the page). Nothing while the language is the one the
// window was titled in.
void follow_management_language(ManagementWindow& window, uikit::Window& w,
                                uikit::Context<ManagementWindow>& cx);

// Size from the tokens (settings width x height, minimum settings minWidth x minHeight),
// centred, without the system title bar.
uikit::WindowOptions management_window_options(const DesignTokens& tokens);

// Opens the window over `host` on the page of `route`, or brings the slot's open window to that
// page (new look, page switch, foreground). A data-location route opens the settings window's data
// page instead. A new window's LAN page reaches the host's LAN through `lan` (none: not available).
// None, or the text for the caller to show.
std::optional<std::string> open_management_window(
    ManagementWindowSlot& slot, const std::shared_ptr<const ManagementHost>& host,
    const DesignTokens& tokens, bool dark, std::string_view route, uikit::App& app,
    const ManagementSettingsForms& forms = unavailable_management_settings_forms(),
    std::shared_ptr<const LanPageHost> lan = nullptr);

// The window's look: its tokens and palette, passed on to the page view and its home-page form.
void apply_management_theme(ManagementWindow& window, const DesignTokens& tokens, bool dark,
                            uikit::Window& w, uikit::Context<ManagementWindow>& cx);

// The configured window background (none: the palette's colour); the page paints no background
// of its own over a picture.
void set_management_background(ManagementWindow& window,
                               std::shared_ptr<const LoadedBackground> background,
                               const WindowBackgroundSettings& settings,
                               uikit::Context<ManagementWindow>& cx);

// The close action: exits the program when the close behaviour is exactly "ExitApplication",
// else hides the main surface (whose hide request closes the window).
void run_main_close_command(const ManagementHost& host);

// The settings button: runs the host verb "setting global" on the background executor.
void open_global_settings(std::shared_ptr<const ManagementHost> host, uikit::App& app);

// The window's root element: background, title bar, page view.
uikit::AnyElement render_management_window(ManagementWindow& window, uikit::Window& w,
                                           uikit::Context<ManagementWindow>& cx);

class ManagementWindowOpener final : public ManagementOpener {
public:
    // The window asks `host`; `tokens` are the history window's design tokens; `forms` makes the
    // home page's settings form; the LAN page calls `lan` (none: the LAN is not available).
    ManagementWindowOpener(uikit::App& app, std::shared_ptr<const ManagementHost> host,
                           DesignTokens tokens,
                           ManagementSettingsForms forms = unavailable_management_settings_forms(),
                           std::shared_ptr<const LanPageHost> lan = nullptr);

    // Opens the window at `page` ("/main/home", "/main/docs", "/main/lan").
    Expected<void, std::string> open_management(std::string_view page) override;
    bool management_open() const override;

    // The main surface was hidden: the open window closes.
    void close_window();
    // Another window of the main surface, `closed`, closed itself: the open window stays and is
    // the main surface again (registered and visible); false when no window is open or it is
    // the one that closed.
    bool keep_after_other_closed(WindowHandle closed);
    // The history window's look at its start and after each batch.
    void set_history_dark(bool dark);
    void follow_history_batch(const HostBatchFollow& batch);
    // The LAN events of a batch go to the open window's LAN page.
    void follow_lan_events(const std::unordered_map<std::string, Json>& events);

    std::optional<uikit::WindowHandle<ManagementWindow>> window() const;
    // The open window's elements by id (screen rectangles) for the desktop tests; none while no
    // window is open.
    std::optional<Json> window_controls();
    // The open window's LAN page as the desktop tests read it: sharing, overlays, the peers'
    // pairing and presence, and the selected conversation's messages with their status lines;
    // none while no window is open or the page was never shown.
    std::optional<Json> lan_page_state();

private:
    uikit::App& app_;
    std::shared_ptr<const ManagementHost> host_;
    DesignTokens tokens_;
    ManagementSettingsForms forms_;
    std::shared_ptr<const LanPageHost> lan_;
    bool dark_ = false;
    std::shared_ptr<const LoadedBackground> background_;
    WindowBackgroundSettings background_settings_;
    // The UI language of the last batch followed; another one retitles the open window.
    bool followed_chinese_ = false;
    ManagementWindowSlot slot_;
};

// The management window as a window module (owner "management"): its opener in the process's
// management slot; a hide request of the main surface closes it; the look follows the history
// window; the report's "managementControls" member lists its elements and "managementLan" the
// LAN page's state (both null while closed).
std::shared_ptr<WindowModule> management_window_module(
    std::shared_ptr<ManagementWindowOpener> opener);

}  // namespace qm

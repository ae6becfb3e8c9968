#pragma once
// What the history window asks of the windows and pages it opens but does not draw itself: the
// embedded favorites view, the editor, the settings window, the management window, the favorite
// panel, the category-tab editor, the process filter editor and the text-actions page. Each is
// reached through this interface; unavailable_history_window_pages() refuses every request with
// a clear error that the window shows, and reports none of them open.
//
// The two editors are panels drawn over the history list: the window asks the pages for their
// element while one is open, and the pages hand the editors' outcomes back through the callback
// of the open request. While an editor is open it owns the window's keys: a key reaches the
// editor or the list, never both.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>
#include <optional>

#include "core/host/host_handle.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "ui/history/quit_gate.h"
#include "ui/hover/native_interactions.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/history_query.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace uikit {
class Image;
}

namespace qm {

class WindowStateStore;

// How the category-tab editor ended: saved (the stored list changed) or cancelled.
enum class CategoryEditorOutcome : std::uint8_t { Saved = 0, Cancelled = 1 };

// The history window's request to open its category-tab editor: the host whose categories it
// edits, the window's look, and where the editor's end goes (called on the UI thread after the
// pages dropped the editor; the window then takes its focus back and, on Saved, refreshes its
// category bar, reloads its list and shows its notice).
struct CategoryEditorRequest {
    HostCore host;
    DesignTokens tokens;
    bool dark = false;
    std::function<void(CategoryEditorOutcome, uikit::App&)> on_end;
};

// An opened category-tab editor: what the quit asks of it (its name composition, its lock) and
// the text of a kept failed save that could not be loaded into it (the window shows it).
struct OpenedCategoryEditor {
    std::shared_ptr<QuitCategoryEditor> quit_view;
    std::optional<std::string> message;
};

// What the process filter editor reports to the window: a save went through (the stored presets
// and the preset to enable), an add finished with nothing typed since, or the user dismissed it
// (the pages dropped the editor before the call).
struct ProcessFilterEditorOutcome {
    enum class Kind : std::uint8_t { Saved = 0, Finished = 1, Dismissed = 2 };
    Kind kind = Kind::Dismissed;
    std::vector<ProcessPreset> presets;  // Saved only
    std::optional<std::string> enabled_id;
};

// Stores a preset list (the window's preset store writer: its queue and revision baseline);
// success or the error text.
using ProcessPresetListWriter =
    std::function<Expected<void, std::string>(const std::vector<ProcessPreset>&)>;

// The history window's request to open its process filter editor: the host, the presets as
// the window has them and the enabled one, the writer the editor saves through, the window's
// look, and where the editor's outcomes go (UI thread).
struct ProcessFilterEditorRequest {
    HostCore host;
    std::vector<ProcessPreset> presets;
    std::optional<std::string> enabled_id;
    ProcessPresetListWriter writer;
    DesignTokens tokens;
    bool dark = false;
    std::function<void(const ProcessFilterEditorOutcome&, uikit::App&)> on_event;
};

// What a live history window hands its favorites page: the host, the window's look, its
// window-state store and native interactions, and where the page's requests to the window go.
struct FavoritesPageRequest {
    enum class Kind : std::uint8_t {
        Edit,          // open the editor on `favorite_id`
        OpenPanel,     // open the favorite panel on `favorite_id` (empty: without a folder)
        OpenSettings,  // navigate to "/main/settings"
        Tab,           // navigate back to "/clipboard"
    };
    Kind kind = Kind::Tab;
    std::string favorite_id;
};
struct FavoritesPageHost {
    HostCore host;
    DesignTokens tokens;
    bool dark = false;
    std::shared_ptr<WindowStateStore> window_states;
    std::shared_ptr<NativeInteractions> interactions;
    std::function<void(const FavoritesPageRequest&, uikit::Window&, uikit::App&)> on_request;
};
// What the window tells the favorites page on each tick: whether the window itself lets the
// page take input (no overlay, menu or modal of its own), whether the host shows the window and
// whether it is folded at an edge; and the window's native interactions as they are now (they
// are attached again when the window gets a new X window).
struct FavoritesPageTick {
    std::shared_ptr<NativeInteractions> interactions;
    bool interactive = true;
    bool shown = false;
    bool collapsed = false;
};

// The favorites view in the window's state report: its state, and the popup window of its open
// menu (none while no menu shows).
struct FavoritesPageReport {
    Json state;
    std::optional<uikit::AnyWindowHandle> menu_window;
};

// An edit request of the history window: the item (a favorite, or a history item; the id as the
// window has it) and the window's look, which the editor window takes whether it is new or
// reused.
struct ItemEditorRequest {
    bool is_favorite = false;
    std::string item_id;
    DesignTokens tokens;
    bool dark = false;
};

class HistoryWindowPages {
public:
    virtual ~HistoryWindowPages() = default;

    // --- The embedded favorites view
    // Hands a live window's host and desktop services to the favorites page before its first
    // route (the design preview hands none, and pages that need them refuse its routes).
    virtual void attach_favorites(FavoritesPageHost host);
    // Shows the favorites view at `route` ("/favorites" or a deeper favorites route): made on
    // the first route, then handed every route with its query.
    virtual Expected<void, std::string> show_favorites(std::string_view route,
                                                       uikit::Window& window, uikit::App& app) = 0;
    // The favorites view's element for the window's body, while it is shown.
    virtual uikit::AnyElement render_favorites(const EffectiveTheme& theme, uikit::Window& window,
                                               uikit::App& app) = 0;
    // The favorites view's search field for the window's title bar; none without a view.
    virtual std::optional<uikit::AnyElement> favorites_search_field(uikit::App& app);
    // On each tick of the window while the favorites view is shown.
    virtual void sync_favorites(const FavoritesPageTick& tick, uikit::Window& window,
                                uikit::App& app);
    // The window leaves the favorites view: its drag, hover and content transients end and its
    // modal flag falls.
    virtual void leave_favorites(uikit::Window& window, uikit::App& app) = 0;
    // The clip configuration changed (the list's look, the execute mode, hover previews).
    virtual void favorites_settings_changed(const Json& clip_config, uikit::Window& window,
                                            uikit::App& app);
    // Favorites changed elsewhere (another window, an API client): the page loads again.
    virtual void favorites_changed(uikit::Window& window, uikit::App& app);
    // The window's theme or design tokens changed.
    virtual void favorites_theme_changed(const DesignTokens& tokens, bool dark,
                                         uikit::Window& window, uikit::App& app);
    // The favorites view's state for the window's state report (its "favorites" member), and
    // the window of its open menu; none without a view.
    virtual std::optional<FavoritesPageReport> favorites_report(uikit::App& app);
    // A routed host request while the favorites view is shown; true when the page took it.
    virtual bool handle_favorites_request(const SurfaceRequestEnvelope& request,
                                          uikit::Window& window, uikit::App& app);

    // --- The editor window
    // Opens the editor window on the request's item, or hands the item to the editor window
    // that is open; the error is the text the window shows. Called after the history window's
    // own update, never while its view is borrowed.
    virtual Expected<void, std::string> open_item_editor(const ItemEditorRequest& request,
                                                         uikit::App& app) = 0;
    // Whether an editor window exists.
    virtual bool editor_open() const = 0;
    // The editor window's probe snapshot for the window's state report (its "editor" member);
    // none while no editor window is open or it cannot be reached.
    virtual std::optional<Json> editor_report(uikit::App& app);

    // --- The settings window
    // Opens the settings window at `route` ("/main/settings", "/main/settings/clip").
    virtual Expected<void, std::string> open_settings(std::string_view route) = 0;
    // Asks the open settings window to close; true when it closed (or none was open), false when
    // it asked to stay (unsaved changes), the error text otherwise.
    virtual Expected<bool, std::string> request_settings_close() = 0;
    // Whether the settings window is open.
    virtual bool settings_open() const = 0;
    // The settings window's probe snapshot for the window's state report (its "settings"
    // member); none while no settings window is open or it cannot be reached.
    virtual std::optional<Json> settings_report(uikit::App& app);

    // --- The management window
    // Opens the management window at `page`.
    virtual Expected<void, std::string> open_management(std::string_view page) = 0;
    // Whether the management window is open.
    virtual bool management_open() const = 0;

    // --- The favorite panel
    // Shows the favorite panel on `folder_id` (empty: the panel's default page).
    virtual Expected<void, std::string> open_favorite_panel(std::string_view folder_id) = 0;
    // Whether the favorite panel is open.
    virtual bool favorite_panel_open() const = 0;

    // --- The category-tab editor
    // Opens the category-tab editor over the window (one at a time: an open one is dropped
    // first) and moves the keyboard focus into it; the error is the text the window shows.
    virtual Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest& request, uikit::Window& window, uikit::App& app) = 0;
    // The open editor's panel, drawn over the history list; none while none is open.
    virtual std::optional<uikit::AnyElement> render_category_editor(const EffectiveTheme& theme,
                                                                    uikit::Window& window,
                                                                    uikit::App& app);
    // The window's theme changed.
    virtual void category_editor_theme_changed(bool dark, uikit::Window& window, uikit::App& app);
    // Drops the open editor without an outcome (the window leaves the list, hides or quits);
    // its draft goes with it, a save it submitted finishes in the background.
    virtual void close_category_editor(uikit::App& app);

    // --- The process filter editor
    // Opens the process filter editor over the list (an open one is dropped first) and moves
    // the keyboard focus into it. The value is the text of a kept failed preset save that
    // could not be loaded into it (the window shows it); the error is the text the window shows
    // when no editor opened.
    virtual Expected<std::optional<std::string>, std::string> open_process_filter_editor(
        const ProcessFilterEditorRequest& request, uikit::Window& window, uikit::App& app);
    // The open editor's panel; none while none is open.
    virtual std::optional<uikit::AnyElement> render_process_filter_editor(
        const EffectiveTheme& theme, uikit::Window& window, uikit::App& app);
    // Escape reached the window while the editor is open: the editor leaves its rename, or is
    // dismissed. False when no editor is open.
    virtual bool escape_process_filter_editor(uikit::App& app);
    // A process icon became available (`recolor`: a mostly dark icon, drawn in the text colour
    // on the dark theme).
    virtual void set_process_filter_icon(std::string_view exe_name,
                                         std::shared_ptr<const uikit::Image> icon, bool recolor,
                                         uikit::App& app);
    // The window's theme changed.
    virtual void process_filter_editor_theme_changed(bool dark, uikit::Window& window,
                                                     uikit::App& app);
    // Drops the open editor without an outcome; a save it submitted finishes in the background
    // and a failure stays kept for the next editor.
    virtual void close_process_filter_editor(uikit::App& app);

    // --- The text-actions page
    // Opens the text-actions page at `route` ("textaction", "textaction?actionId=3",
    // "textaction?create=1"). The page lives in the settings window.
    virtual Expected<void, std::string> open_text_actions(std::string_view route);

    // --- The sequential-paste preview
    // Opens the sequential-paste preview at `anchor` (physical screen pixels; none: no anchor
    // could be read) with its parameters {"ids", "endId", "nativeMenuLease", "visibleIds"};
    // the preview owns the input-route lease `lease` from then on. This process has no such
    // preview: "The sequential-paste preview is not available in this process.".
    virtual Expected<void, std::string> open_fifo_preview(const Json& params, const HostCore& host,
                                                          std::uint64_t lease,
                                                          std::optional<ScreenPoint> anchor);
};

// Pages that hand every request to `inner`: the base of pages that serve some of the requests
// themselves and leave the others to the pages they wrap.
class ForwardingWindowPages : public HistoryWindowPages {
public:
    explicit ForwardingWindowPages(std::shared_ptr<HistoryWindowPages> inner);

    void attach_favorites(FavoritesPageHost host) override;
    Expected<void, std::string> show_favorites(std::string_view route, uikit::Window& window,
                                               uikit::App& app) override;
    uikit::AnyElement render_favorites(const EffectiveTheme& theme, uikit::Window& window,
                                       uikit::App& app) override;
    std::optional<uikit::AnyElement> favorites_search_field(uikit::App& app) override;
    void sync_favorites(const FavoritesPageTick& tick, uikit::Window& window,
                        uikit::App& app) override;
    void leave_favorites(uikit::Window& window, uikit::App& app) override;
    void favorites_settings_changed(const Json& clip_config, uikit::Window& window,
                                    uikit::App& app) override;
    void favorites_changed(uikit::Window& window, uikit::App& app) override;
    void favorites_theme_changed(const DesignTokens& tokens, bool dark, uikit::Window& window,
                                 uikit::App& app) override;
    std::optional<FavoritesPageReport> favorites_report(uikit::App& app) override;
    bool handle_favorites_request(const SurfaceRequestEnvelope& request, uikit::Window& window,
                                  uikit::App& app) override;
    Expected<void, std::string> open_item_editor(const ItemEditorRequest& request,
                                                 uikit::App& app) override;
    bool editor_open() const override;
    std::optional<Json> editor_report(uikit::App& app) override;
    Expected<void, std::string> open_settings(std::string_view route) override;
    Expected<bool, std::string> request_settings_close() override;
    bool settings_open() const override;
    std::optional<Json> settings_report(uikit::App& app) override;
    Expected<void, std::string> open_management(std::string_view page) override;
    bool management_open() const override;
    Expected<void, std::string> open_favorite_panel(std::string_view folder_id) override;
    bool favorite_panel_open() const override;
    Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest& request, uikit::Window& window, uikit::App& app) override;
    std::optional<uikit::AnyElement> render_category_editor(const EffectiveTheme& theme,
                                                            uikit::Window& window,
                                                            uikit::App& app) override;
    void category_editor_theme_changed(bool dark, uikit::Window& window, uikit::App& app) override;
    void close_category_editor(uikit::App& app) override;
    Expected<std::optional<std::string>, std::string> open_process_filter_editor(
        const ProcessFilterEditorRequest& request, uikit::Window& window, uikit::App& app) override;
    std::optional<uikit::AnyElement> render_process_filter_editor(const EffectiveTheme& theme,
                                                                  uikit::Window& window,
                                                                  uikit::App& app) override;
    bool escape_process_filter_editor(uikit::App& app) override;
    void set_process_filter_icon(std::string_view exe_name,
                                 std::shared_ptr<const uikit::Image> icon, bool recolor,
                                 uikit::App& app) override;
    void process_filter_editor_theme_changed(bool dark, uikit::Window& window,
                                             uikit::App& app) override;
    void close_process_filter_editor(uikit::App& app) override;
    Expected<void, std::string> open_text_actions(std::string_view route) override;
    Expected<void, std::string> open_fifo_preview(const Json& params, const HostCore& host,
                                                  std::uint64_t lease,
                                                  std::optional<ScreenPoint> anchor) override;

protected:
    HistoryWindowPages& inner() { return *inner_; }
    const HistoryWindowPages& inner() const { return *inner_; }

private:
    std::shared_ptr<HistoryWindowPages> inner_;
};

// The pages of a process that has none of them: every opener fails with its "not available yet"
// text in the UI language ("The main window is not available yet.", "设置窗口尚不可用。", ...)
// and logs the refusal as a warning; the settings close request answers true (nothing to
// close), the favorites and editor hooks do nothing and none is open. The text-actions page
// waits for the settings window: "设置窗口尚不可用。" / "The settings window is not available
// yet.".
std::shared_ptr<HistoryWindowPages> unavailable_history_window_pages();

}  // namespace qm

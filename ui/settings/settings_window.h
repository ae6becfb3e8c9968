#pragma once
// The settings window: the one place where every configuration of the program is edited. It
// lists the pages the core catalogues (settings_pages.h) with a System page of its own, shows the
// form of the selected page (one SettingsForm per configuration id, kept for the window's life),
// searches every field of every page from its title bar (settings_search.h), saves each field on
// its own through the forms' write queues, undoes the changes of a page (settings_undo.h), and
// lets a page or the window go only once nothing typed can be lost (settings_window_leave.h).
//
// This header holds the window's state record and the operations of its life: opening and
// focusing it through the history window's one slot, its look, its 250 ms ticker, the forms it
// holds and the page it shows. Everything runs on the UI thread; the core is read synchronously
// there, and only the search preload and the forms' writes run off it.
//
// At most one window per process. A window whose entity is gone counts as no window.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/native/window_background.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/scroll_anchor.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_host.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_search.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/scroll_handle.h"
#include "uikit/task.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

// ----- The embedded data-location page

// The management view that the "dataLocation" page shows as its whole content: its path input,
// its folder choice and its two data operations (a change of the data location, a clearing of
// records). The window observes it and asks it the questions below.
class SettingsDataPage {
public:
    virtual ~SettingsDataPage() = default;
    // The page's element for the content column.
    virtual uikit::AnyElement render(uikit::Window& window, uikit::App& app) = 0;
    // Its path input holds an input-method composition.
    virtual bool path_input_composing(const uikit::App& app) const = 0;
    // The focus handle of its path input.
    virtual uikit::FocusHandle path_input_focus(uikit::App& app) = 0;
    // Its folder choice is open.
    virtual bool folder_choice_open() const = 0;
    // A change of the data location, or a clearing of records, is in progress.
    virtual bool data_operation_running() const = 0;
    // The page's own message texts, joined with a line feed when both are present; none.
    virtual std::optional<std::string> messages() const = 0;
    // A settings window leave began (true: its inputs are disabled) or ended (false).
    virtual void set_leave(bool leaving, uikit::App& app) = 0;
    // The window's effective tokens and dark flag.
    virtual void set_look(const DesignTokens& tokens, bool dark, uikit::App& app) = 0;
    // The scroll of the window's content, which the page moves to show what its own actions
    // open (a page that opens nothing below ignores it).
    virtual void scroll_with(uikit::ScrollHandle, uikit::App&) {}
    // Calls `changed` (on the UI thread) after every change of the page's state, for as long as
    // the subscription lives.
    virtual uikit::Subscription observe(std::function<void(uikit::App&)> changed) = 0;
};

// Makes the data page for a window (over the host the factory was made for): the window's
// effective tokens and dark flag; the page, or the text the window shows in its place.
using SettingsDataPageFactory =
    std::function<Expected<std::shared_ptr<SettingsDataPage>, std::string>(
        const DesignTokens& tokens, bool dark, uikit::Window& window, uikit::App& app)>;

// True when `page` exists and its path input composes, its folder choice is open or a data
// operation runs (the page is "busy").
bool settings_data_page_busy(const SettingsDataPage* page, const uikit::App& app);

// ----- The window's state

// A pending leave: the window closes (and hides the host's main surface when asked), or switches
// to a page.
struct SettingsLeaveClose {
    bool hide_main_surface = false;
    bool operator==(const SettingsLeaveClose&) const = default;
};
struct SettingsLeavePage {
    std::string page_id;
    bool operator==(const SettingsLeavePage&) const = default;
};
using SettingsLeaveRequest = std::variant<SettingsLeaveClose, SettingsLeavePage>;

// Who waits for a leave: answered once with none (the leave completed) or the reason it did not.
using SettingsLeaveWaiter = uikit::UiReplySender<std::optional<std::string>>;
using SettingsLeaveWait = uikit::UiReplyReceiver<std::optional<std::string>>;

// A search refresh that waits until nothing composes or is busy: recompute the matches (Plain),
// or apply `text` as if it had just been typed (Query).
enum class SearchRefreshKind : std::uint8_t { None, Plain, Query };
struct DeferredSearchRefresh {
    SearchRefreshKind kind = SearchRefreshKind::None;
    std::string text;  // Query only
    bool operator==(const DeferredSearchRefresh&) const = default;
};

// Shows a text where the history window shows its notices.
using SettingsNoticeSink = std::function<void(std::string text, uikit::App& app)>;

// What the window is made with beside its look: the host, the data page's factory (always
// given: the window asks it for every "dataLocation" page it shows), the store
// that remembers where the window was left (the host's "main" surface's WindowState file; none:
// it opens at its default size, centred), and where a failure to bring it forward is shown
// (none: only the log has it).
struct SettingsWindowEnvironment {
    std::shared_ptr<const SettingsHost> host;
    SettingsDataPageFactory data_pages;
    std::shared_ptr<WindowStateStore> window_states;
    SettingsNoticeSink show_notice;
};

struct SettingsWindow {
    SettingsWindowEnvironment environment;

    // ----- The look, as the history window last passed it on
    DesignTokens base_tokens;
    bool dark = false;
    WindowBackgroundSettings appearance;
    std::shared_ptr<const LoadedBackground> background;  // none: no custom background
    // The base tokens with both variants translucent while a background is set.
    DesignTokens effective_tokens;
    // Present only while a background is set.
    TranslucentPalettePair palette_pair;

    // ----- Pages
    std::vector<SettingsCategory> categories;
    std::string active_category;
    uikit::Entity<SettingsForm> current_form;
    // Every form created in this window, by config id, kept for its life.
    std::map<std::string, uikit::Entity<SettingsForm>> forms;
    // The window's observations of its forms and their focus passes.
    std::vector<uikit::Subscription> form_subscriptions;
    // The raw route that waits until its page is shown.
    std::optional<std::string> pending_request;
    // Scroll the content to the top once the "global" and "homeGlobal" forms are ready.
    bool system_reveal_pending = false;
    // The data-location page (made at most once) and the window's observation of it; the text
    // shown in its place when it could not be made.
    std::shared_ptr<SettingsDataPage> data_page;
    std::optional<uikit::Subscription> data_page_subscription;
    std::optional<std::string> data_page_error;

    // ----- Search
    std::string query;                 // the text last applied, untrimmed
    std::optional<std::string> scope;  // page id the results are limited to
    std::vector<SearchMatch> matches;
    DeferredSearchRefresh search_refresh;
    uikit::Entity<widgets::SearchInput> search_input;
    SettingsSearchIndex search_index;
    std::map<std::string, Json> schema_cache;
    std::map<std::string, std::string> schema_errors;
    std::uint64_t load_generation = 0;
    uikit::Task<void> schema_load_task;
    bool schema_loading = false;
    bool schema_complete = false;

    // ----- Status
    std::optional<std::string> message;

    // ----- Leave and close
    std::optional<SettingsLeaveRequest> leave;
    std::vector<SettingsLeaveWaiter> leave_waiters;
    uikit::Task<void> wait_task;
    bool closing = false;

    // ----- The frame
    uikit::ScrollHandle content_scroll;
    // Where the row the user holds lay in the content in the last frame (scroll_anchor.h).
    std::shared_ptr<ScrollAnchorMemory> content_anchor = std::make_shared<ScrollAnchorMemory>();
    uikit::ScrollHandle pages_scroll;
    // The overlay scrollbar of the content.
    std::shared_ptr<OverlayScrollbarState> content_scrollbar =
        std::make_shared<OverlayScrollbarState>();
    // Hover fades of the window's own rows and buttons (channel 2, 120 ms).
    widgets::SettingsControlMotion hover;
    // The UI language the ticker saw last (1 Chinese, 2 English).
    std::uint8_t ticker_language = 1;
    std::vector<uikit::Subscription> subscriptions;

    bool leaving() const { return leave.has_value(); }
    // The variant `dark` chooses of the effective tokens.
    const ThemeTokens& theme() const;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<SettingsWindow>& cx);
};

// ----- Opening and the look

// The history window's one slot for the settings window.
struct SettingsWindowSlot {
    std::optional<uikit::WindowHandle<SettingsWindow>> window;
};

// The live window of the slot, if any.
std::optional<uikit::WindowHandle<SettingsWindow>> live_settings_window(
    const SettingsWindowSlot& slot, uikit::App& app);

// Opens the window at `page` (a page id of settings_page_for_route; none: the first page), or
// re-themes the open one, selects `page` there and brings it forward. None, or the error text
// the history window shows as its notice; the bringing forward itself runs a moment later, and
// its failure reaches the environment's notice sink. A new window opens where the last one was
// left and as large, when the store remembers it (fitted to today's screens). While the
// history window shows (it stays on top of other windows) the window comes up above it, and it
// drops back among the other windows once the history window is hidden.
std::optional<std::string> open_or_focus_settings_window(SettingsWindowSlot& slot, uikit::App& app,
                                                         const SettingsWindowEnvironment& env,
                                                         const DesignTokens& tokens, bool dark,
                                                         std::optional<std::string> page);

// Hands the raw route to the open window (its page, then what the route asks of the page).
void navigate_settings_window(SettingsWindow& window, std::string route, uikit::Window& w,
                              uikit::Context<SettingsWindow>& cx);

// The window's size and frame: width max(min(width, 640), minWidth), height
// max(max(height, 600), minHeight) of the settings tokens, centred, no system title bar.
uikit::WindowOptions settings_window_options(const DesignTokens& tokens);

// Builds the window's state inside its creation (Part of open_or_focus_settings_window): title,
// main-surface registration, pages, the first form loaded, the search input, the ticker.
SettingsWindow create_settings_window(const SettingsWindowEnvironment& env,
                                      const DesignTokens& tokens, bool dark,
                                      std::optional<std::string> page, uikit::Window& window,
                                      uikit::Context<SettingsWindow>& cx);

// "Quillmarsh 设置" / "Quillmarsh Settings" by the UI language.
std::string settings_window_title();

// The history window's look passed on; dropped while closing.
void set_settings_window_appearance(SettingsWindow& window,
                                    std::shared_ptr<const LoadedBackground> background,
                                    WindowBackgroundSettings appearance, DesignTokens tokens,
                                    bool dark, uikit::Window& w,
                                    uikit::Context<SettingsWindow>& cx);

// Recomputes everything that depends on the look: hover cleared, effective tokens, palette pair,
// the forms' and the data page's look, the search input's colours; repaints.
void apply_settings_theme(SettingsWindow& window, uikit::Window& w,
                          uikit::Context<SettingsWindow>& cx);

// The control palette the window paints with now (the pair's half, else the opaque one).
SettingsControlPalette settings_window_palette(const SettingsWindow& window);

// A form has write activity (settings_form_saving) or the data page a data operation.
bool settings_has_pending_writes(const SettingsWindow& window, const uikit::App& app);

// One tick of the 250 ms ticker: a language change relabels pages, title and forms, redraws the
// search field (its placeholder follows the language by itself) and restarts the preload; then
// the deferred search refresh and the System reveal.
void settings_window_tick(SettingsWindow& window, uikit::Window& w,
                          uikit::Context<SettingsWindow>& cx);

// ----- Forms in the window

// Creates an unloaded form for this window (the form machinery's new_settings_form with the
// window's host, effective tokens and dark flag).
uikit::Entity<SettingsForm> new_window_settings_form(SettingsWindow& window, uikit::Window& w,
                                                     uikit::Context<SettingsWindow>& cx);

// Reads config_id's form from the core synchronously and installs the reply.
void load_settings_form_config(uikit::Entity<SettingsForm>& form, std::string_view config_id,
                               uikit::Window& w, uikit::App& app);

// Puts `form` into the forms map and wires it to the window: look, search input, focus passes,
// observation (re-index, refresh matches, System reveal, repaint), and indexes it once now.
void insert_settings_form(SettingsWindow& window, std::string config_id,
                          uikit::Entity<SettingsForm> form, uikit::Window& w,
                          uikit::Context<SettingsWindow>& cx);

// The window's form for config_id, created (and filled from the preload cache when it has the
// document) when missing; no core request here.
uikit::Entity<SettingsForm> form_for_config(SettingsWindow& window, const std::string& config_id,
                                            uikit::Window& w, uikit::Context<SettingsWindow>& cx);

// On the "global" page: makes sure the "homeGlobal" form exists (loaded synchronously).
void ensure_home_global_form(SettingsWindow& window, uikit::Window& w,
                             uikit::Context<SettingsWindow>& cx);

// A row drag, an open popup, a composition, a busy category editor (or any drag of the app) or
// a busy text-actions page.
bool form_is_busy(const SettingsForm& form, const uikit::App& app);
bool any_settings_form_busy(const SettingsWindow& window, const uikit::App& app);

// Every id has a loaded form.
bool forms_ready(const SettingsWindow& window, std::span<const std::string_view> ids,
                 const uikit::App& app);

// The live forms in page-list order, then those of config ids outside the page list.
std::vector<uikit::Entity<SettingsForm>> settings_forms_in_page_order(const SettingsWindow& window);

// ----- Page selection

// A page row, a route or a shortcut selects `page_id` ("system"/"homeGlobal" read as "global"
// and ask for the System reveal): refreshed in place, or left through the leave protocol.
void select_settings_page(SettingsWindow& window, std::string_view page_id, uikit::Window& w,
                          uikit::Context<SettingsWindow>& cx);

// The switch proper, once a page leave succeeded.
void switch_settings_page(SettingsWindow& window, const std::string& page_id, uikit::Window& w,
                          uikit::Context<SettingsWindow>& cx);

// Applies the route that waited for its page (the System reveal; a text action's id).
void apply_pending_page_request(SettingsWindow& window, uikit::Window& w,
                                uikit::Context<SettingsWindow>& cx);

void cancel_system_reveal(SettingsWindow& window);
void try_reveal_system_section(SettingsWindow& window, uikit::Window& w,
                               uikit::Context<SettingsWindow>& cx);

// Makes the data page once (or records why it could not be made).
void ensure_data_page(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx);

// Click handlers of the content's shortcuts: select "dataLocation" / "menu_file".
void goto_data_location_page(uikit::WeakEntity<SettingsWindow> window, uikit::Window& w,
                             uikit::App& app);
void goto_file_menu_page(uikit::WeakEntity<SettingsWindow> window, uikit::Window& w,
                         uikit::App& app);

// Recomputes the matches of the query (deferred while something composes or is busy), makes
// the matched forms, and hands each form its matched keys.
void refresh_search_matches(SettingsWindow& window, uikit::Window& w,
                            uikit::Context<SettingsWindow>& cx);
void run_deferred_search_refresh(SettingsWindow& window, uikit::Window& w,
                                 uikit::Context<SettingsWindow>& cx);

// Answers every leave waiter with its own copy of `outcome` and empties the list.
void resolve_leave_waiters(SettingsWindow& window, const std::optional<std::string>& outcome);

// "system" and "homeGlobal" read as "global"; any other id as itself.
std::string_view settings_page_alias(std::string_view page_id);

}  // namespace qm

#pragma once
// The page view of the management window: the current page ("home", "data", "docs", "lan"), its
// tab column, and the page bodies with their state. The management window (management_window.h)
// holds one as its body; the settings window builds its own over the route "dataLocation" and
// embeds it without tabs as its data page (through a seam the composition in ui/app fills: the
// window folders never include each other).
//
// The body is drawn every frame by render_management_body, which picks the page body by the page
// key (exact, case-sensitive): "lan" the LAN page, "data" the data page, "docs" the help page,
// anything else the home page. Each page body is one function in its own source file:
//
//   render_home_page    management_home.cpp        (quick-open buttons, status, behaviour)
//   render_data_page    management_data_page.cpp   (data location, clearing, folders, log)
//   render_help_page    management_help_page.cpp   (help documents, table of contents)
//   the LAN page        lan/lan_page_state.h       (its own entity, drawn as a view)
//
// The help page draws the command catalogue and the software information through
// render_command_catalog_block (command_catalog.cpp) and render_software_info_block /
// render_donation_gallery_block (software_info.cpp), declared below.
//
// Every piece of work the page starts (host commands, the data-location load, opens, clears)
// remembers load_generation as it was at the start and applies its result only while it is
// unchanged: every page switch and every reload bumps it. Everything runs on the UI thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/management/command_catalog.h"
#include "ui/management/help_view_state.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/management_data_state.h"
#include "ui/management/management_host.h"
#include "ui/management/management_settings_form.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/image.h"
#include "uikit/scroll_handle.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// ----- Page keys

inline constexpr std::string_view kManagementHomePage = "home";
inline constexpr std::string_view kManagementDataPage = "data";
inline constexpr std::string_view kManagementDocsPage = "docs";
inline constexpr std::string_view kManagementLanPage = "lan";

// The canonical data-location route, opened in the settings window.
inline constexpr std::string_view kDataLocationRoute = "/main/settings/dataLocation";

// ----- The page's one-line message

enum class NoticeTone : std::uint8_t { Normal, Error };
struct ManagementNotice {
    NoticeTone tone = NoticeTone::Normal;
    std::string text;
    bool operator==(const ManagementNotice&) const = default;
};

// ----- The page view

struct ManagementPage {
    // The current page key.
    std::string page = std::string(kManagementHomePage);
    // Content only (no tab bar): set when the settings window embeds the page.
    bool embedded = false;
    // Set only by the embedding settings window: every button is dimmed and host commands are
    // dropped.
    bool read_only = false;
    // The host the page's loads, commands and actions go to; work on the background executor
    // holds it too.
    std::shared_ptr<const ManagementHost> host;
    DesignTokens tokens;
    bool dark = false;
    // The window shows a background picture: the body paints no background of its own.
    bool over_picture = false;

    // The command search field of the command reference.
    uikit::Entity<widgets::SearchInput> command_search;
    // The command catalogue of the help state's edition, parsed with it.
    CommandCatalog catalog;
    // The help page's state (also the catalogue's active command and the copy feedback); rebuilt
    // on every switch to the help page.
    HelpViewState help;
    // The embedded form of config id "homeGlobal" shown on the home page, or the text shown in
    // its place.
    std::shared_ptr<ManagementSettingsForm> settings_form;
    std::optional<std::string> settings_form_error;
    // What makes the form, and whether the page was last drawn in the Chinese UI: the form's
    // labels are the core's, chosen when it is made, so a switch of the UI language makes it
    // anew.
    ManagementSettingsForms settings_forms;
    bool drawn_chinese = false;

    // The page's one-line message; cleared on every page switch.
    std::optional<ManagementNotice> notice;
    // The last host status (null until the first refresh) and pending-clear report (null: no
    // clear pending).
    Json host_status;
    Json pending_clear;
    // The host's runtime description, fetched with the data-location report by the reload;
    // absent until the first reload ends.
    std::optional<Json> runtime_status;

    // Bumped by every page switch and reload; see the file comment.
    std::uint64_t load_generation = 0;
    // A reload runs.
    bool loading = false;
    // The LAN page, made with the page view and told of every page switch.
    std::optional<uikit::Entity<LanManagementPage>> lan;
    // The data page's own state (data location report, path input, confirmations, clearing).
    ManagementDataState data;

    // The two payment codes of the donation gallery, made once with the page.
    std::vector<uikit::Image> donation_images;

    // The window's current width, as the last frame saw it.
    float window_width = 0;
    // The content area's scroll (home and data pages).
    uikit::ScrollHandle content_scroll;

    // The status loop (every 500 ms) and the tasks the page keeps while it lives.
    uikit::Task<void> status_task;
    uikit::Task<void> load_task;
    std::vector<uikit::Subscription> subscriptions;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<ManagementPage>& cx);
};

// ----- Routes

// A route cut at its first "?" or "#", trailing "/" removed (empty: matches nothing).
std::string_view management_route_remainder(std::string_view route);
// kDataLocationRoute for a data-location route ("data", "/main/data", "dataLocation",
// "setting dataLocation", "/settings/dataLocation", "/main/settings/dataLocation"), else none.
std::optional<std::string> is_data_location_route(std::string_view route);
// The page key of a route: "data", "lan" ("lan", "/main/lan"), "docs" ("docs", "help",
// "/main/docs"), else "home". Case-sensitive.
std::string page_for_route(std::string_view route);

// ----- Construction and navigation

// The page view for `route` in `window` over `host`: inputs with the palette of `dark`, the
// catalogue parsed, the help state built, the "homeGlobal" form made by `forms`, the status loop
// started and the first data-location load; its LAN page reaches the host's LAN through `lan`
// (none: unavailable_lan_page_host()). The settings window sets `embedded` on the result (its page
// shows no home page and no LAN page, so it needs no forms and no LAN).
uikit::Entity<ManagementPage> create_management_page(
    const DesignTokens& tokens, bool dark, std::string_view route,
    std::shared_ptr<const ManagementHost> host, uikit::Window& window, uikit::App& app,
    const ManagementSettingsForms& forms = unavailable_management_settings_forms(),
    std::shared_ptr<const LanPageHost> lan = nullptr);

// After a switch of the UI language: the home page's form made anew, and the messages of earlier
// actions (the notice, a clear's outcome), said in the other language, dropped.
void follow_ui_language(ManagementPage& page, uikit::Window& window, uikit::App& app);

// Switches to the page of `route`: the data page of a page that is not embedded opens the
// settings window's data-location page instead and keeps the current page; the current page
// refreshes nothing; otherwise the page is stored, the notice and confirmations cleared and a
// reload started.
void navigate_management_page(ManagementPage& page, std::string_view route,
                              uikit::Context<ManagementPage>& cx);

// The host's LAN events of one batch reach the LAN page (which handles them only while it is
// the current page).
void follow_lan_host_events(ManagementPage& page,
                            const std::unordered_map<std::string, Json>& events,
                            uikit::Context<ManagementPage>& cx);

// Starts a data-location load: load_generation + 1, loading on (the load's result is applied by
// the data page, which drops results of older generations).
void refresh_data_location(ManagementPage& page, uikit::Context<ManagementPage>& cx);

// The page's look: tokens and palette, passed on to its inputs and forms.
void apply_management_page_theme(ManagementPage& page, const DesignTokens& tokens, bool dark,
                                 uikit::Context<ManagementPage>& cx);

// An input of the page (command search, data-folder path) in the palette's colours.
void color_management_input(widgets::SearchInput& input, const ThemeTokens& palette);

// The palette of the page's current look.
const ThemeTokens& management_palette(const ManagementPage& page);

// Gives `input` the placeholder unless it already has it (a change redraws the field).
void keep_input_placeholder(const uikit::Entity<widgets::SearchInput>& input,
                            std::string placeholder, uikit::App& app);

// The command search field's placeholder in the UI language.
std::string command_search_placeholder();

// `chinese` or `english` by the process's UI language, owned.
std::string management_text(std::string_view chinese, std::string_view english);

// ----- Drawing

// The body of every frame: tab bar (unless embedded), notice line, content area.
uikit::AnyElement render_management_body(ManagementPage& page, uikit::Window& window,
                                         uikit::Context<ManagementPage>& cx);

// The page bodies (see the file comment for where each lives).
uikit::AnyElement render_home_page(ManagementPage& page, uikit::Window& window,
                                   uikit::Context<ManagementPage>& cx);
uikit::AnyElement render_data_page(ManagementPage& page, uikit::Window& window,
                                   uikit::Context<ManagementPage>& cx);
uikit::AnyElement render_help_page(ManagementPage& page, uikit::Window& window,
                                   uikit::Context<ManagementPage>& cx);

// The shared button of the page: radius 5, padding 5 by 10, 1 px border; at 40 % opacity
// without hover style when not enabled or read-only. The caller attaches the click, whose action
// makes its own checks.
uikit::Div render_management_button(std::string label, std::string id, bool enabled, bool read_only,
                                    const ThemeTokens& palette);

// The blocks of the help documents that show live data (command_catalog.cpp, software_info.cpp):
// the command catalogue with its search field, the software information, the donation gallery.
uikit::AnyElement render_command_catalog_block(ManagementPage& page, uikit::Window& window,
                                               uikit::Context<ManagementPage>& cx);
uikit::AnyElement render_software_info_block(ManagementPage& page);
// One runtime value as text: "—" for absent, null or an empty string; "是" / "Yes", "否" / "No"
// for booleans; a string as it is; anything else as compact JSON.
std::string format_info_value(const Json& value);
// The embedded payment codes (Alipay, WeChat).
std::vector<uikit::Image> load_donation_images();
uikit::AnyElement render_donation_gallery_block(ManagementPage& page);

// The arrow keys on the catalogue's button row: "left" the previous match, "right" the next one,
// wrapping, counted from the active command's place among the matches (0 when it is not among
// them). False for any other key and without matches.
bool cycle_catalogue_selection(ManagementPage& page, std::string_view key, uikit::App& app);

// Copies `text` to the clipboard and shows `key` as copied for `duration` (1.6 s for code
// blocks, 2 s for command examples) unless another copy comes in between.
void copy_with_feedback(ManagementPage& page, std::string key, std::string text,
                        std::chrono::milliseconds duration, uikit::App& app,
                        uikit::Context<ManagementPage>& cx);

// ----- The latest log (latest_log.cpp)

// The copy-log buttons: nothing while read_only; else the host's newest log is exported in the
// background and copied, unless the page moved on; the notice says how it went.
void start_latest_log_copy(ManagementPage& page, uikit::Context<ManagementPage>& cx);
// The export's result for a page at `generation`.
void apply_latest_log_export(ManagementPage& page, const Expected<Json, std::string>& exported,
                             std::uint64_t generation, uikit::App& app);

// ----- Host status and host commands (host_status.cpp)

// Stores a status read: true when the page is to redraw (a value changed, or a pending clear
// counts down).
bool store_host_status(ManagementPage& page, Json status, Json pending_clear);
// The page's 500 ms status loop; ends with the page.
void start_host_status_loop(ManagementPage& page, uikit::Context<ManagementPage>& cx);
// A host command's reply for a page at `generation`: dropped when the page moved on; else an
// "ok" of false sets the error notice (the "error" text, empty when it is not a string) and the
// host status is read again.
void apply_host_command_reply(ManagementPage& page, const Json& reply, std::uint64_t generation);
// {"kind": "mainHostCommand", "command": command}.
Json management_host_command(std::string_view command);

// Sends {"kind": "mainHostCommand", "command": command, ...extra} on the
// background executor (nothing while read_only) and applies its reply: {"ok": false} sets the error
// notice with the reply's "error" text; the host status is read again. A reply after a page switch
// is dropped.
void run_window_host_command(ManagementPage& page, Json command,
                             uikit::Context<ManagementPage>& cx);

}  // namespace qm

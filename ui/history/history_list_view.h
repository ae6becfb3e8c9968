#pragma once
// The history list standing on its own: the rows of one query loaded in pages from the list
// source, reloads that reconcile the rows in place (the 70 ms collapse, the background load, the
// generation check), the row content cache and its background builds, keyboard selection, the
// category and process tabs, the filter panel and the list settings dialog. The history window
// hosts it; a test window can host it alone.
//
// Everything runs on the UI thread; page loads and content builds run on the background executor
// with copies and come back through tasks that hold the view weakly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/content/row_content_cache.h"
#include "ui/history/history_row.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/history_query.h"
#include "ui/lists/list_reconcile.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "uikit/app.h"
#include "uikit/focus.h"
#include "uikit/task.h"

namespace qm {

struct FilterPanelState;
struct ListSettingsDialogState;

// What the list asks of its window for the actions on rows (copy, paste, edit, pin, favorite,
// delete, a row click, a body entry, the row menu). The window supplies them; the list's own
// unavailable_history_actions() refuses each with a clear error, shown as the list's error line.
class HistoryListActions {
public:
    virtual ~HistoryListActions() = default;
    // A hover action button of a row.
    virtual Expected<void, std::string> run_row_action(HoverActionKind kind,
                                                       const std::string& id) = 0;
    // A click on a row, after the list applied it to the selection; `execute_mode` as read
    // from the settings (1 a click pastes, 2 a click copies, 3 a double click pastes).
    virtual Expected<void, std::string> run_row_click(const std::string& id, int click_count,
                                                      std::int32_t execute_mode) = 0;
    // A link, file or step of a row body.
    virtual Expected<void, std::string> run_entry_action(const std::string& id, bool file_row,
                                                         const RowEntryRequest& entry) = 0;
    // The row's context menu at a window position.
    virtual Expected<void, std::string> open_row_menu(const std::string& id,
                                                      uikit::Point position) = 0;
};
std::shared_ptr<HistoryListActions> unavailable_history_actions();

// The embedded settings form of the list settings dialog: the settings window's form, limited to
// a list of keys of one configuration id. The window supplies it; the list's own
// unavailable_settings_forms() answers with a clear error that the dialog shows in its place.
class ListSettingsForms {
public:
    virtual ~ListSettingsForms() = default;
    // The form's element for the keys of configuration `config_id`, or the error text.
    virtual Expected<uikit::AnyElement, std::string> render_form(
        const std::string& config_id, const std::vector<std::string>& keys,
        const EffectiveTheme& theme, uikit::Window& window, uikit::App& app) = 0;
};
std::shared_ptr<ListSettingsForms> unavailable_settings_forms();

// What a list is created with.
struct HistoryListConfig {
    std::shared_ptr<HistoryListSource> source;
    DesignTokens tokens;
    Json user_settings = Json::object();  // the clipboard settings (list appearance, modes)
    std::vector<CategoryTab> category_tabs;
    std::string active_category_id = "all";
    std::vector<ProcessPreset> process_presets;
    ThemeInputs theme;
    std::shared_ptr<HistoryListActions> actions;    // none: unavailable_history_actions()
    std::shared_ptr<ListSettingsForms> settings_forms;  // none: unavailable_settings_forms()
};

// Page sizes: a live first load, a design-preview first load, one further page.
inline constexpr std::uint64_t kLiveReloadRows = 100;
inline constexpr std::uint64_t kFixtureReloadRows = 1000;
inline constexpr std::uint64_t kNextPageRows = 100;
// The wait that collapses a burst of reloads into one query.
inline constexpr std::chrono::milliseconds kReloadCollapse{70};

class HistoryListView {
public:
    HistoryListView(HistoryListConfig config, uikit::Context<HistoryListView>& cx);

    uikit::AnyElement render(uikit::Window& window, uikit::Context<HistoryListView>& cx);

    // Starts a fresh load of the current query (see the reload task); the rows stay until the
    // result is applied.
    void reload_history_list(uikit::Window& window, uikit::Context<HistoryListView>& cx);
    // Appends the next page of the same query when the shown rows are current and more exist.
    void load_next_history_page(uikit::Window& window, uikit::Context<HistoryListView>& cx);
    // Changes the search text and reloads.
    void set_search_text(std::string text, uikit::Window& window,
                         uikit::Context<HistoryListView>& cx);
    // Changes the user settings (list appearance, execute mode) and repaints.
    void apply_user_settings(Json settings, uikit::Window& window,
                             uikit::Context<HistoryListView>& cx);
    // The inputs of the query now.
    HistoryQueryInputs query_inputs() const;
    // Whether a panel, dialog or menu of the list is open (keyboard navigation is ignored then).
    bool navigation_blocked() const;
    // Cancels the pending hover preview of the list (nothing to cancel while the list has no
    // hover previews of its own).
    void cancel_list_hover();

    // The list's state (public for the panels, the tabs and tests).
    HistoryListConfig config;
    HistoryListState list;
    std::string search_text;
    HistoryFilterState filter;
    std::string active_category_id;
    std::optional<std::string> active_process_preset_id;
    bool category_menu_open = false;
    bool quitting = false;
    bool composing = false;  // the host's search input holds an input-method composition
    std::shared_ptr<FilterPanelState> filter_panel;            // present while open
    std::shared_ptr<ListSettingsDialogState> list_settings;    // present while open
    std::optional<std::string> notice_text;                    // transient footer notice
    RowContentCache content_cache;
    std::shared_ptr<OverlayScrollbarState> scroll_cell;
    std::uint64_t scroll_owner_token = 1;
    ProcessIconMap process_icons;
    HistoryRowHandlers row_handlers;
    uikit::FocusHandle focus_handle;
    float scale = 1;

private:
    uikit::Task<void> reload_task_;
    uikit::Task<void> page_task_;
    uikit::Task<void> notice_task_;
};

}  // namespace qm

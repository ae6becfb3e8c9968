/*
 * Renders the state of a settings window as one JSON object for inspection, without changing the
 * window or the app, both of which are const here. Search matches and load errors are gathered
 * first, then joined with values read from the window, its search input, its data page and the
 * undo and pending-write queries.
 */
#include "ui/settings/settings_window_leave.h"

#include <cstddef>

#include "ui/settings/settings_undo.h"

namespace qm {
namespace {

// The keys come from an ordered set, so they are already in byte order.
Json probe_match(const SearchMatch& match) {
    Json keys = Json::array();
    for (const std::string& key : match.field_keys)
        keys.push_back(key);
    return Json{{"configId", match.config_id}, {"label", match.label}, {"fieldKeys", keys}};
}

}  // namespace

Json settings_probe_snapshot(const SettingsWindow& window, const uikit::App& app) {
    Json matches = Json::array();
    std::size_t match_count = 0;
    for (const SearchMatch& match : window.matches) {
        matches.push_back(probe_match(match));
        // Counts matching fields, not configurations: two matches with three keys and one key give
        // 4, while the "matches" array has two elements.
        match_count += match.field_keys.size();
    }
    // Created as an object so that a window without errors reports {} and not null.
    Json errors = Json::object();
    for (const auto& [config_id, text] : window.schema_errors)
        errors[config_id] = text;
    const widgets::SearchInput& search = window.search_input.read(app);
    // Null until the data page has been made, so each use below tests it first.
    const SettingsDataPage* data_page = window.data_page.get();

    Json snapshot = Json::object();
    snapshot["activeCategory"] = window.active_category;
    snapshot["query"] = window.query;
    // The text in the input is reported beside window.query because the two are held separately
    // and can differ.
    snapshot["inputQuery"] = search.text();
    snapshot["scope"] = window.scope ? Json(*window.scope) : Json(nullptr);
    snapshot["schemaLoading"] = window.schema_loading;
    snapshot["schemaComplete"] = window.schema_complete;
    snapshot["schemaErrors"] = std::move(errors);
    snapshot["cachedForms"] = window.forms.size();
    snapshot["dataPageRetained"] = data_page != nullptr;
    // Composing text in the path input also counts as busy, even when no data operation is
    // running.
    const bool data_composing = data_page != nullptr && data_page->path_input_composing(app);
    snapshot["dataPageBusy"] =
        data_composing || (data_page != nullptr && data_page->data_operation_running());
    snapshot["dataPageComposing"] = data_composing;
    snapshot["matchCount"] = match_count;
    snapshot["matches"] = std::move(matches);
    snapshot["pendingWrites"] = settings_has_pending_writes(window, app);
    snapshot["searchComposing"] = search.composing();
    snapshot["leaving"] = window.leaving();
    snapshot["closed"] = window.closing;
    snapshot["canUndo"] = can_undo_settings_page(window, app);
    snapshot["message"] = window.message ? Json(*window.message) : Json(nullptr);
    return snapshot;
}

}  // namespace qm

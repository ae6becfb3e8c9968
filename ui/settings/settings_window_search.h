#pragma once
// The settings window's search: the background preload of every page's form document (so that
// pages never opened can be searched), the query, its scope and the result switches with the
// guard that refuses them while something composes or is busy, and the forms a search shows.
// UI thread only, except the preload's core calls.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/settings/settings_window.h"

namespace qm {

// Starts a preload of the form documents of the page list ("mobileSync" never; "textAction"
// only on its own page without a query); a running one is dropped.
void start_settings_schema_load(SettingsWindow& window, uikit::Window& w,
                                uikit::Context<SettingsWindow>& cx);

// One preload's result: (config id, label, document or error text), in page order.
struct SettingsSchemaLoadResult {
    std::string config_id;
    std::string label;
    Expected<Json, std::string> document;
};

// The preload's UI-thread continuation: dropped unless generation and language still match.
void apply_settings_schema_load(SettingsWindow& window, std::uint64_t generation,
                                std::uint8_t language,
                                std::vector<SettingsSchemaLoadResult> results, uikit::Window& w,
                                uikit::Context<SettingsWindow>& cx);

// The core reported a configuration change: every form re-reads its fields, the cache goes,
// and a preload restarts when one ran or a query is active.
void invalidate_settings_schemas(SettingsWindow& window, uikit::Window& w,
                                 uikit::Context<SettingsWindow>& cx);

// Every form of the window that is neither loaded nor locked takes its preloaded document from
// the cache; a form the cache holds nothing for stays as it is.
void fill_unloaded_settings_forms(SettingsWindow& window, uikit::Window& w, uikit::App& app);

// The guard of every result change: refused (with the window's message) while the search
// input composes, the data page is busy or a form is busy.
bool can_change_search_results(SettingsWindow& window, uikit::Window& w,
                               uikit::Context<SettingsWindow>& cx);

// The search input's text changed (or a deferred refresh carries it).
void set_settings_search_query(SettingsWindow& window, std::string text, uikit::Window& w,
                               uikit::Context<SettingsWindow>& cx);

// The clear button and Escape in the search input.
void clear_settings_search(SettingsWindow& window, uikit::Window& w,
                           uikit::Context<SettingsWindow>& cx);

// A page row's click: "dataLocation" or no query selects the page; else the results narrow.
void narrow_search_to_page(SettingsWindow& window, const std::string& page_id, uikit::Window& w,
                           uikit::Context<SettingsWindow>& cx);

// "All results".
void show_all_search_results(SettingsWindow& window, uikit::Window& w,
                             uikit::Context<SettingsWindow>& cx);

// Replaces the scope (an empty page id, or no query, reads as none).
void set_settings_search_scope(SettingsWindow& window, std::optional<std::string> page_id);

// The forms shown now: the matched forms within the scope while searching; else the current
// form (none on "dataLocation") and, on "global", the System form.
std::vector<uikit::Entity<SettingsForm>> visible_settings_forms(const SettingsWindow& window);

// The query is active (its trimmed form is not empty).
bool settings_searching(const SettingsWindow& window);

}  // namespace qm

// Placeholder definitions of the settings window's operations while they are being built: each
// builder deletes the definitions of the functions it implements; the file goes once it is empty.
#include <cstdlib>
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_search.h"
#include "ui/settings/settings_window_search.h"
#include "ui/settings/settings_leave.h"
#include "ui/settings/settings_window_leave.h"
#include "ui/settings/settings_undo.h"
#include "ui/settings/settings_window_render.h"
#include "uikit/div.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"
namespace qm {

// ===== C

void refresh_search_matches(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void run_deferred_search_refresh(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

std::string search_text_of_value(const Json& value) { std::abort(); }

std::string search_lower(std::string_view text) { std::abort(); }

std::string search_trim(std::string_view text) { std::abort(); }

std::optional<SettingsSearchEntry> build_search_entry(std::string_view group_label, const Json& field) { std::abort(); }

void index_settings_form_for_search(SettingsSearchIndex& index, const std::string& config_id, std::string_view fallback_label, const Json& document) {}

void drop_settings_search_index(SettingsSearchIndex& index, const std::string& config_id) {}

void update_settings_search_index(SettingsSearchIndex& index, const std::string& config_id, std::string_view label, bool schema_loaded, std::span<const Json> fields) {}

std::vector<SearchMatch> match_settings_search(const SettingsSearchIndex& index, std::span<const SettingsCategory> pages, std::string_view query) { std::abort(); }

bool scope_includes_config(const std::optional<std::string>& scope, std::string_view config_id) { std::abort(); }

void start_settings_schema_load(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void apply_settings_schema_load(SettingsWindow& window, std::uint64_t generation, std::uint8_t language, std::vector<SettingsSchemaLoadResult> results, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void invalidate_settings_schemas(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

bool can_change_search_results(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) { std::abort(); }

void set_settings_search_query(SettingsWindow& window, std::string text, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void clear_settings_search(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void narrow_search_to_page(SettingsWindow& window, const std::string& page_id, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void show_all_search_results(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void set_settings_search_scope(SettingsWindow& window, std::optional<std::string> page_id) {}

std::vector<uikit::Entity<SettingsForm>> visible_settings_forms(const SettingsWindow& window) { std::abort(); }

bool settings_searching(const SettingsWindow& window) { std::abort(); }


// ===== E

float settings_hover_progress(SettingsWindow& window, std::string_view element_id, uikit::App& app) { std::abort(); }

uikit::AnyElement render_settings_window(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) { return uikit::div(); }

SettingsStatusLine settings_status_line(const SettingsWindow& window, const uikit::App& app) { std::abort(); }

}  // namespace qm

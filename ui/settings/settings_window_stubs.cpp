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

// ===== A

std::variant<std::string, std::vector<UncommittedEdit>> check_settings_leave_guards( SettingsForm& form, uikit::App& app) { std::abort(); }

bool settings_form_composing(const SettingsForm& form, const uikit::App& app) { std::abort(); }

bool commit_settings_form_edits(SettingsForm& form, uikit::Window& window, uikit::Context<SettingsForm>& cx) { std::abort(); }

void set_settings_form_leaving(SettingsForm& form, bool leaving, uikit::Window& window, uikit::Context<SettingsForm>& cx) {}

Expected<SettingsLeaveGrant, std::string> request_settings_leave( const std::vector<uikit::Entity<SettingsForm>>& forms, uikit::Window& window, uikit::App& app) { std::abort(); }

uikit::Task<std::vector<std::optional<std::string>>> await_pending_settings_writes( std::vector<SettingsWriteWait> waiters) { std::abort(); }

std::optional<std::string> finish_settings_leave(const std::vector<SettingsLeaveTicket>& tickets, const std::vector<std::optional<std::string>>& texts, uikit::Window& window, uikit::App& app) { std::abort(); }

uikit::Task<std::optional<std::string>> settle_settings_leave(SettingsLeaveGrant grant, uikit::AnyWindowHandle window, uikit::AsyncApp& cx) { std::abort(); }


// ===== B

void capture_form_baseline(SettingsForm& form) {}

std::vector<FormUndoChange> form_undo_plan(const SettingsForm& form, const uikit::App& app) { std::abort(); }

std::optional<std::string> form_undo_blocker(const SettingsForm& form, const uikit::App& app) { std::abort(); }

bool can_undo_settings_page(const SettingsWindow& window, const uikit::App& app) { std::abort(); }

void undo_settings_page(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

std::optional<std::string> start_category_undo_replacement(SettingsForm& form, const Json& value, uikit::AnyWindowHandle window, uikit::Context<SettingsForm>& cx) { std::abort(); }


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


// ===== D2

void begin_settings_page_leave(SettingsWindow& window, SettingsLeaveRequest request, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

uikit::Task<void> spawn_settings_page_leave_wait(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) { std::abort(); }

void finish_settings_page_leave(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

SettingsLeaveWait request_settings_window_close(uikit::WindowHandle<SettingsWindow> handle, bool hide_main_surface, uikit::App& app) { std::abort(); }

void handle_settings_close_request(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

std::optional<std::string> data_page_leave_guard(const SettingsDataPage& page, const uikit::App& app) { std::abort(); }

void cycle_settings_focus(SettingsWindow& window, bool backwards, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

Json settings_probe_snapshot(const SettingsWindow& window, const uikit::App& app) { std::abort(); }


}  // namespace qm

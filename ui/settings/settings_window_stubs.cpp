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



// ===== D1

const ThemeTokens& SettingsWindow::theme() const { std::abort(); }

uikit::AnyElement SettingsWindow::render(uikit::Window& window, uikit::Context<SettingsWindow>& cx) { return render_settings_window(*this, window, cx); }

std::vector<SettingsCategory> settings_pages_from_catalogue(const Json& catalogue) { std::abort(); }

std::vector<SettingsCategory> settings_page_catalogue(const HostCore& host) { std::abort(); }

std::optional<std::string> settings_page_for_route(std::string_view route) { std::abort(); }

std::string_view settings_page_icon(std::string_view page_id) { std::abort(); }

SettingsDataPageFactory unavailable_settings_data_pages() { std::abort(); }

bool settings_data_page_busy(const SettingsDataPage* page, const uikit::App& app) { std::abort(); }

std::optional<uikit::WindowHandle<SettingsWindow>> live_settings_window( const SettingsWindowSlot& slot, uikit::App& app) { std::abort(); }

std::optional<std::string> open_or_focus_settings_window(SettingsWindowSlot& slot, uikit::App& app, const SettingsWindowEnvironment& env, const DesignTokens& tokens, bool dark, std::optional<std::string> page) { std::abort(); }

void navigate_settings_window(SettingsWindow& window, std::string route, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

uikit::WindowOptions settings_window_options(const DesignTokens& tokens) { std::abort(); }

SettingsWindow create_settings_window(const SettingsWindowEnvironment& env, const DesignTokens& tokens, bool dark, std::optional<std::string> page, uikit::Window& window, uikit::Context<SettingsWindow>& cx) { std::abort(); }

std::string settings_window_title() { std::abort(); }

void set_settings_window_appearance(SettingsWindow& window, std::shared_ptr<const LoadedBackground> background, WindowBackgroundSettings appearance, DesignTokens tokens, bool dark, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void apply_settings_theme(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

SettingsControlPalette settings_window_palette(const SettingsWindow& window) { std::abort(); }

bool settings_has_pending_writes(const SettingsWindow& window, const uikit::App& app) { std::abort(); }

void settings_window_tick(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

uikit::Entity<SettingsForm> new_window_settings_form(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) { std::abort(); }

void load_settings_form_config(uikit::Entity<SettingsForm>& form, std::string_view config_id, uikit::Window& w, uikit::App& app) {}

void insert_settings_form(SettingsWindow& window, std::string config_id, uikit::Entity<SettingsForm> form, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

uikit::Entity<SettingsForm> form_for_config(SettingsWindow& window, const std::string& config_id, uikit::Window& w, uikit::Context<SettingsWindow>& cx) { std::abort(); }

void ensure_home_global_form(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

bool form_is_busy(const SettingsForm& form, const uikit::App& app) { std::abort(); }

bool any_settings_form_busy(const SettingsWindow& window, const uikit::App& app) { std::abort(); }

bool forms_ready(const SettingsWindow& window, std::span<const std::string_view> ids, const uikit::App& app) { std::abort(); }

std::vector<uikit::Entity<SettingsForm>> settings_forms_in_page_order(const SettingsWindow& window) { std::abort(); }

void select_settings_page(SettingsWindow& window, std::string_view page_id, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void switch_settings_page(SettingsWindow& window, const std::string& page_id, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void apply_pending_page_request(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void cancel_system_reveal(SettingsWindow& window) {}

void try_reveal_system_section(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void ensure_data_page(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

void goto_data_location_page(uikit::WeakEntity<SettingsWindow> window, uikit::Window& w, uikit::App& app) {}

void goto_file_menu_page(uikit::WeakEntity<SettingsWindow> window, uikit::Window& w, uikit::App& app) {}

void resolve_leave_waiters(SettingsWindow& window, const std::optional<std::string>& outcome) {}

std::string_view settings_page_alias(std::string_view page_id) { std::abort(); }


// ===== D2

void begin_settings_page_leave(SettingsWindow& window, SettingsLeaveRequest request, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

uikit::Task<void> spawn_settings_page_leave_wait(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) { std::abort(); }

void finish_settings_page_leave(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

SettingsLeaveWait request_settings_window_close(uikit::WindowHandle<SettingsWindow> handle, bool hide_main_surface, uikit::App& app) { std::abort(); }

void handle_settings_close_request(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

std::optional<std::string> data_page_leave_guard(const SettingsDataPage& page, const uikit::App& app) { std::abort(); }

void cycle_settings_focus(SettingsWindow& window, bool backwards, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {}

Json settings_probe_snapshot(const SettingsWindow& window, const uikit::App& app) { std::abort(); }


// ===== E

float settings_hover_progress(SettingsWindow& window, std::string_view element_id, uikit::App& app) { std::abort(); }

uikit::AnyElement render_settings_window(SettingsWindow& window, uikit::Window& w, uikit::Context<SettingsWindow>& cx) { return uikit::div(); }

SettingsStatusLine settings_status_line(const SettingsWindow& window, const uikit::App& app) { std::abort(); }

}  // namespace qm

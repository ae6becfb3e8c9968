#include "core/host/service/start/host_start.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "core/commands/service/host_toast.h"
#include "core/config/config_batch_writer.h"
#include "core/config/config_json.h"
#include "core/config/config_record_loading.h"
#include "core/config/files/clip_config_file.h"
#include "core/config/files/clip_filter_config_file.h"
#include "core/config/files/config_loaders.h"
#include "core/config/files/global_config_set.h"
#include "core/config/files/quick_paste_config_file.h"
#include "core/config/files/startup_hotkeys.h"
#include "core/config/files/ui_preferences_file.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/config/window_state_files.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/history/history_index_keeping.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_threads.h"
#include "core/host/process_mode.h"
#include "core/host/service/host_shell_calls.h"
#include "core/input/service/hotkey_application.h"
#include "core/input/service/ll_hooks.h"
#include "core/lan/context/lan_host_calls.h"
#include "core/lan/context/lan_outbox_service.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/model/tables/clip_table.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/store/store_connection.h"
#include "core/store/store_error.h"
#include "core/store/store_execution.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/util/core_error.h"
#include "core/util/expected.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "platform/api/system_info.h"

namespace qm {

namespace {

using Step = Expected<void, std::string>;
using Clock = std::chrono::steady_clock;

constexpr double kMinWindowWidth = 120;
constexpr double kMinWindowHeight = 80;
constexpr std::string_view kDefaultDeviceName = "StowLark";

// Everything the sequence has built so far; dropped as a whole when a step aborts.
struct Construction {
    HostStartOptions options;
    Clock::time_point started;
    std::shared_ptr<ProcessMode> process_mode;
    std::shared_ptr<spdlog::logger> log;
    HostState state;
    std::optional<StoreConnection> opened_store;  // until share_store
    SharedStore store;                            // from share_store on
    bool background_projection = false;
    std::vector<SettingRepair> setting_repairs;      // numbers of the files put back to defaults
    std::shared_ptr<const LanIdentityKeeper> lan_identity;  // until load_lan_state
    std::shared_ptr<Guarded<LanState>> lan_state;    // null without LAN sharing
    std::shared_ptr<ClipboardSyncState> sync_state;  // null without phone sync
    std::optional<LanOutboxReceiver> lan_outbox_receiver;  // from assemble to the outbox start
    HostCore host;

    const DataLayout& layout() const { return options.layout; }
    const std::filesystem::path& configs() const { return options.layout.configs; }
    const HostStartServices& start() const { return options.start; }
    bool headless() const { return process_mode->is_headless_mode(); }
    std::int64_t elapsed_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
            .count();
    }
};

bool usable_window_size(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width >= kMinWindowWidth &&
           height >= kMinWindowHeight;
}

// The data root must not belong to the sibling edition.
Step check_data_root(Construction& c) {
    if (!is_not_sibling_edition_folder(c.layout())) {
        return std::unexpected(std::string(kSiblingDataRootText.shown()));
    }
    return {};
}

// The layout's folders.
Step create_folders(Construction& c) {
    if (auto created = create_data_folders(c.layout()); !created) {
        return std::unexpected(display_data_location_error(created.error()));
    }
    return {};
}

// The main window's first size, from the history window's saved state.
Step read_initial_window_size(Construction& c) {
    const auto saved = load_saved_window_state(c.layout().root, kHistoryWindowStateName);
    const LogicalSize size = initial_history_window_size(saved);
    c.state.initial_history_window_width = size.width;
    c.state.initial_history_window_height = size.height;
    if (saved && saved->normal_size &&
        usable_window_size(saved->normal_size->width, saved->normal_size->height)) {
        c.state.clipboard_normal_size = saved->normal_size;
    }
    return {};
}

// ClipConfig.json; a number out of range takes its default for this run (said once the UI
// language is known, see say_setting_repairs).
Step load_clip_config(Construction& c) {
    return assign_loaded(c.state.clip_config,
                         load_clip_config_file(c.configs(), &c.setting_repairs));
}

// ClipFilterConfig.json, with the one-time link-category addition.
Step load_clip_filter_config(Construction& c) {
    return assign_loaded(c.state.clip_filter_items, load_clip_filter_config_file(c.configs()));
}

// QuickPasteConfig.json and its side-button trigger.
Step load_quick_paste_config(Construction& c) {
    Step loaded = assign_loaded(c.state.quick_paste_config,
                                load_quick_paste_config_file(c.configs(), &c.setting_repairs));
    if (loaded) {
        c.state.quick_paste_side_button =
            parse_mouse_side_button(c.state.quick_paste_config.mouse_wheel_trigger);
    }
    return loaded;
}

// The global hotkeys (GlobalConfig.json when it holds any, else GlobalHotkeys.json).
Step load_hotkeys(Construction& c) {
    return assign_loaded(c.state.global_hotkeys, load_startup_hotkeys(c.configs()));
}

// The global configuration set.
Step load_global_config(Construction& c) {
    return assign_loaded(c.state.global_config, load_global_config_set(c.configs()));
}

// The UI language, settled in both records.
Step resolve_ui_language(Construction& c) {
    return resolve_startup_ui_language(c.configs(), c.state.global_config, c.state.clip_config);
}

// Whether the history limit of the file was out of range and stands at its default.
bool history_limit_repaired(const Construction& c) {
    return std::ranges::any_of(c.setting_repairs, [](const SettingRepair& r) {
        return equals_ascii_ci(r.key, "MaxItemSize");
    });
}

// The language the start-up speaks in: the setting resolve_ui_language settled, resolved by the
// desktop's language for "system". The process's UI language is stored only once the host runs,
// so it is not read here: before that it is still the default, not the user's choice.
FormLanguage start_language(const Construction& c) {
    const platform::SystemInfo* system =
        c.options.platform ? c.options.platform->system.get() : nullptr;
    return ui_language_is_chinese(parse_ui_language(c.state.global_config.app.ui_language), system)
               ? FormLanguage::Chinese
               : FormLanguage::English;
}

// Each number of a file that was put back to its default goes to the log, in the UI language.
Step log_setting_repairs(Construction& c) {
    for (const SettingRepair& repair : c.setting_repairs) {
        c.log->warn("{}", repair.in(start_language(c)));
    }
    return {};
}

// The store.
Step open_store(Construction& c) {
    auto opened = open_store_connection(c.layout().database);
    if (!opened) {
        return std::unexpected(display_core_error(opened.error()));
    }
    c.opened_store.emplace(std::move(*opened));
    return {};
}

// An unfinished favorites drag left by the previous run.
Step recover_favorite_drag(Construction& c) {
    const FavoriteDragJournal& journals = *c.start().favorite_drag_journal;
    const std::optional<std::filesystem::path> journal = journals.find_journal(c.layout().root);
    if (!journal) {
        return {};
    }
    if (auto cached = ensure_legacy_cache(*c.opened_store); !cached) {
        return std::unexpected(display_store_error(cached.error()));
    }
    return journals.recover_journal(*c.opened_store, c.layout(), *journal,
                                    c.state.global_config.favor);
}

// An older edition's history: projected in the background when it fits the history limit;
// otherwise projected now, and the limit raised to the unpinned count.
Step apply_history_limit(Construction& c) {
    StoreConnection& store = *c.opened_store;
    std::int32_t& max_item_size = c.state.clip_config.max_item_size;
    if (store.is_legacy()) {
        auto rows = count_legacy_clip_rows(store);
        if (!rows) {
            return std::unexpected(display_core_error(rows.error()));
        }
        if (*rows <= max_item_size) {
            c.background_projection = true;
            return {};
        }
    }
    if (auto cached = ensure_legacy_cache(store); !cached) {
        return std::unexpected(display_store_error(cached.error()));
    }
    if (store.is_legacy() || history_limit_repaired(c)) {
        // The older edition kept more history than the limit says, or the file's limit was out
        // of range and the default stands in for it: raise the limit instead of letting the
        // first trim delete what the user kept.
        auto counts = count_clip_items_by_pin(store);
        if (!counts) {
            return std::unexpected(display_core_error(counts.error()));
        }
        max_item_size = std::max(max_item_size, counts->unpinned);
    }
    return {};
}

// The store behind its own lock, shared from now on.
Step share_store(Construction& c) {
    c.store = std::make_shared<Guarded<StoreConnection>>(std::move(*c.opened_store));
    c.opened_store.reset();
    return {};
}

Step start_background_projection(Construction& c) {
    if (!c.background_projection) {
        return {};
    }
    return start_history_projection(c.store, c.log);
}

// Writes the record to ClipConfig.json in its file form (without "clipMonitorOn"), merged into
// the file's object.
Expected<void, std::string> save_clip_config_file(const std::filesystem::path& path,
                                                  const ClipConfigDto& record) {
    auto value = clip_config_file_value(record);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return save_config_file(path, *value);
}

// Capture is on at every start; the loaded record is repaired and, when that changed it,
// written back, unless a number of the file stands at its default for this run: the write would
// put the default in place of what the user wrote there.
Step normalize_clip_config(Construction& c) {
    c.state.clip_config.clip_monitor_on = true;
    const bool file_kept = std::ranges::any_of(
        c.setting_repairs, [](const SettingRepair& r) { return r.file == kClipConfigFile; });
    if (normalize_loaded_clip_config(c.state.clip_config) && !file_kept) {
        const auto path = c.configs() / "ClipConfig.json";
        if (auto saved = save_clip_config_file(path, c.state.clip_config); !saved) {
            // The repaired record is live; the file is repaired again at the next start.
            c.log->warn("Normalised clip configuration not saved error={}", saved.error());
        }
    }
    return {};
}

// The capture settings the clipboard monitor reads on its thread (the event queue, the
// capture-suppression instant, the hidden-id set and the monitor's hook slots exist with the
// state).
Step create_capture_handles(Construction& c) {
    c.state.capture_settings = make_capture_settings_handles(c.state.clip_config);
    return {};
}

// The file menu (FileMenuConfig.json, with its one-time storage migration). Its settings
// replace the ones the global set read from the same file before the migration.
Step load_file_menu(Construction& c) {
    auto loaded = load_file_menu_config(c.configs() / kFileMenuConfigFile,
                                        c.configs() / kFileMenuLegacyPathsFile);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    c.state.global_config.file_menu = std::move(loaded->settings);
    c.state.file_menu_paths = std::move(loaded->paths);
    return {};
}

// The folder-history values shared with the Explorer tracker.
Step create_reopen_history_handles(Construction& c) {
    c.state.reopen_history = make_reopen_history_handles(c.state.global_config.user);
    return {};
}

// TextActionData.json.
Step load_text_actions(Construction& c) {
    return assign_loaded(c.state.text_actions,
                         load_text_action_data(c.configs() / "TextActionData.json"));
}

Step start_clipboard_monitor(Construction& c) {
    if (c.headless()) {
        return {};
    }
    c.state.clipboard_monitor_thread = c.start().clipboard_monitor->spawn(ClipboardMonitorStart{
        .store = c.store,
        .layout = c.layout(),
        .settings = c.state.capture_settings,
        .events = c.state.events,
        .capture_suppressed_until = c.state.capture_suppressed_until,
        .hidden_ids = c.state.pending_clear_hidden_ids,
        .monitor = c.state.clipboard_monitor,
        .process_mode = c.process_mode,
    });
    return {};
}

Step start_explorer_tracking(Construction& c) {
    if (c.headless()) {
        return {};
    }
    c.state.explorer_tracker_stop =
        c.start().explorer_tracking->start(c.store, c.state.reopen_history);
    return {};
}

Step log_storage_ready(Construction& c) {
    c.log->info("Host storage and monitors initialized elapsed_ms={}", c.elapsed_ms());
    return {};
}

// Where the LAN identity comes from; its key is loaded or made at its first use (LAN sharing's
// first run, or the first caller that asks for the device id), off this path.
Step load_lan_identity(Construction& c) {
    c.lan_identity = c.start().lan->load_identity(c.layout());
    if (c.lan_identity) {
        c.log->info("LAN identity initialized elapsed_ms={}", c.elapsed_ms());
    }
    return {};
}

void stop_monitors(const HostState& state) {
    if (state.explorer_tracker_stop) {
        state.explorer_tracker_stop->store(true);
    }
    if (state.clipboard_monitor_thread) {
        state.clipboard_monitor_thread->request_stop();
    }
}

// The LAN and phone-sync state; when saving it fails, the monitors already started are told
// to stop before the start fails.
Step load_lan_state(Construction& c) {
    auto loaded = c.start().lan->load_state(
        c.layout(), lan_device_name(c.options.platform->system.get()), std::move(c.lan_identity));
    c.lan_identity = nullptr;
    if (!loaded) {
        stop_monitors(c.state);
        return std::unexpected(std::move(loaded.error()));
    }
    c.lan_state = std::move(*loaded);
    return {};
}

// The phone-sync state (which may switch LAN sharing on); the clipboard monitor reads every
// change for it while sync is on. When switching LAN sharing on fails, the monitors already
// started are told to stop before the start fails.
Step load_sync_state(Construction& c) {
    Guarded<LanState> no_lan;
    auto loaded = c.start().lan->load_sync_state(c.layout(), c.lan_state ? *c.lan_state : no_lan);
    if (!loaded) {
        stop_monitors(c.state);
        return std::unexpected(std::move(loaded.error()));
    }
    c.sync_state = std::move(*loaded);
    if (c.sync_state && c.state.clipboard_monitor.sync_capture_enabled) {
        c.state.clipboard_monitor.sync_capture_enabled->store(c.sync_state->sync_active.load());
    }
    return {};
}

// The UI preferences with their recent colours cleaned.
Step load_preferences(Construction& c) {
    c.state.ui_preferences = load_ui_preferences(c.layout().root);
    c.state.ui_preferences.recent_colors =
        rebuild_recent_colors(c.state.ui_preferences.recent_colors);
    return {};
}

// The LAN's context: the loaded LAN and phone-sync states, the outbox queue's sending end (its
// receiving end waits for the outbox start), the store, layout and log, an event sink over the
// host's queue and the host calls the process builds on the host.
LanContext assemble_lan_context(Construction& c, const std::shared_ptr<HostServices>& services) {
    LanContext lan;
    if (c.lan_state) {
        lan.state = std::move(c.lan_state);
    }
    if (c.sync_state) {
        lan.clipboard_sync = std::move(c.sync_state);
    }
    LanOutboxQueue outbox = make_lan_outbox_queue();
    lan.outbox = std::make_shared<LanOutboxService>(std::move(outbox.sender));
    c.lan_outbox_receiver.emplace(std::move(outbox.receiver));
    lan.store = c.host.store;
    lan.layout = c.host.layout;
    lan.log = c.log;
    lan.events = queue_lan_event_sink(c.host.state->lock()->events);
    if (c.options.make_lan_host_calls) {
        lan.host = c.options.make_lan_host_calls(c.host, services);
    }
    return lan;
}

// The launcher link's context over the host's desktop, process mode and log and the sessions
// the services hold.
LauncherLinkContext assemble_launcher_link_context(Construction& c,
                                                   const std::shared_ptr<HostServices>& services) {
    LauncherLinkContext link;
    link.sessions = services->launcher_sessions;
    link.platform = c.host.platform;
    link.process_mode = c.host.process_mode;
    link.log = c.log;
    if (c.options.make_launcher_host_calls) {
        link.host = c.options.make_launcher_host_calls(c.host, services);
    }
    return link;
}

// The shell's context over the host's store, layout, desktop, process mode, log and settings
// write lock, the shell services the services hold and the host's own calls (every process
// has them).
ShellContext assemble_shell_context(Construction& c,
                                    const std::shared_ptr<HostServices>& services) {
    ShellContext shell;
    shell.settings_write_lock = c.host.settings_write_lock;
    shell.store = c.host.store;
    shell.layout = c.host.layout;
    shell.log = c.log;
    shell.platform = c.host.platform;
    shell.process_mode = c.host.process_mode;
    shell.desktop = services->shell_desktop;
    shell.explorer_windows = services->explorer_windows;
    shell.file_icons = services->file_icons;
    shell.host = std::make_shared<const HostShellCalls>(c.host, services);
    return shell;
}

// The host handle bundle around the finished state, with the LAN state and the outbox queue's
// sending end in place before any copy of it is made (its receiving end waits for the outbox
// start).
Step assemble(Construction& c) {
    c.state.data_location = c.options.data_location;
    // A headless process has no window whose runtime could come up; routing treats it as up.
    c.state.input_routing.window_runtime_ready = c.headless();
    c.state.input_routing.clipboard_page_ready = c.headless();
    // Nor a history or panel window that could report itself attached and open: the surface
    // sessions started there (panel actions) treat both as there.
    c.state.history_window_active = c.headless();
    c.state.surface_bookkeeping.panel_window_open = c.headless();
    c.host = assemble_host_core(std::move(c.state), c.options.api_port);
    // The panel's page, in the panel's own state, as the history window's above.
    c.host.panel->lock()->page_ready = c.headless();
    c.host.store = c.store;
    c.host.layout = std::make_shared<const DataLayout>(c.options.layout);
    keep_history_rows_in(*c.host.history_search_cache, c.options.layout.search_index, c.log);
    if (c.options.platform && c.options.platform->system) {
        preload_index_file(*c.host.history_search_cache, c.store,
                           c.options.platform->system->processor_count());
    }
    c.host.platform = c.options.platform;
    c.host.process_mode = c.process_mode;
    c.host.log = c.log;
    c.host.low_level_hooks = std::make_shared<LowLevelHooks>(c.options.window_moves);
    auto services = std::make_shared<HostServices>(c.options.services);
    services->lan = std::make_shared<const LanContext>(assemble_lan_context(c, services));
    // A toast of this host's own: a copy of the options' services must not share another's.
    CopyToastContext copy_toast;
    copy_toast.log = c.log;
    services->copy_toast = std::make_shared<const CopyToastContext>(std::move(copy_toast));
    // Likewise a sequential paste session of this host's own.
    SequentialPasteContext sequential_paste;
    sequential_paste.log = c.log;
    services->sequential_paste =
        std::make_shared<const SequentialPasteContext>(std::move(sequential_paste));
    services->launcher_link =
        std::make_shared<const LauncherLinkContext>(assemble_launcher_link_context(c, services));
    services->shell = std::make_shared<const ShellContext>(assemble_shell_context(c, services));
    if (c.options.make_launcher_actions) {
        services->launcher_actions = c.options.make_launcher_actions(services->launcher_link);
    }
    services->favorites_context =
        std::make_shared<const FavoritesContext>(assemble_favorites_context(
            c.host, c.options.make_favorites_host_calls
                        ? c.options.make_favorites_host_calls(c.host, services)
                        : nullptr));
    if (c.options.make_surface_requests) {
        services->surfaces = c.options.make_surface_requests(c.host, services);
    }
    if (c.options.make_favorites) {
        services->favorites = c.options.make_favorites(c.host, services);
    }
    if (c.options.make_capture_services) {
        services->capture_services = c.options.make_capture_services(c.host, services);
    }
    if (c.options.make_input_router) {
        services->input_router = c.options.make_input_router(c.host, services);
    }
    c.host.services = std::move(services);
    return {};
}

Step start_hooks(Construction& c) {
    c.start().input_threads->start_hooks_thread(c.host);
    return {};
}

Step start_hotkey_thread(Construction& c) {
    std::shared_ptr<HotkeyThreadHandle> thread = c.start().input_threads->start_hotkey_thread(
        c.host, [host = c.host](std::int32_t command) { handle_global_hotkey(host, command); });
    *c.host.hotkey_thread->lock() = std::move(thread);
    return {};
}

// The Win+V takeover, then the hotkeys. The takeover writes to the desktop's settings, so it
// runs after the setting was read under the lock, not while the lock is held.
Step apply_hotkeys(Construction& c) {
    const bool use_win_v_shortcut = c.host.state->lock()->clip_config.use_win_v_shortcut;
    if (use_win_v_shortcut) {
        c.start().desktop_registration->restore_win_v_takeover(use_win_v_shortcut);
    }
    apply_global_hotkeys(c.host);
    return {};
}

Step install_capture_callbacks(Construction& c) {
    c.start().clipboard_monitor->install_capture_callbacks(c.host);
    return {};
}

// The LAN outbox, then the start-at-sign-in entry, written after the setting was read under
// the lock.
Step start_outbox_and_registration(Construction& c) {
    if (c.lan_outbox_receiver) {
        const LanContext& lan = *c.host.services->lan;
        lan.outbox->adopt_thread(
            c.start().lan->start_outbox(lan, std::move(*c.lan_outbox_receiver)));
        c.lan_outbox_receiver.reset();
    }
    const bool launch_at_startup = c.host.state->lock()->global_config.app.launch_at_startup;
    c.start().desktop_registration->sync_startup_registration(launch_at_startup);
    return {};
}

Step mark_history_changed(Construction& c) {
    c.host.state->lock()->history_changed = true;
    return {};
}

// The user hears of the numbers of the files put back to their defaults: a warning that names
// each, in the UI language. The files stay as they are, so the next start says it again.
Step say_setting_repairs(Construction& c) {
    if (c.setting_repairs.empty()) {
        return {};
    }
    const FormLanguage language = start_language(c);
    std::string message;
    for (const SettingRepair& repair : c.setting_repairs) {
        message += (message.empty() ? "" : "\n") + std::string(repair.in(language));
    }
    const std::string_view title =
        language == FormLanguage::English ? "Setting out of range" : "设置超出范围";
    show_host_toast(c.host, message, "warning", title, kMaxToastDurationMs);
    return {};
}

// Last, once everything the start's first answer needs is built: with LAN sharing or phone
// sync on, the identity's key is made (or loaded) in the background from here, so that the
// first capture or pairing finds it there.
Step start_lan_identity_making(Construction& c) {
    c.start().lan->start_identity_making(*c.host.services->lan);
    return {};
}

}  // namespace

LogicalSize initial_history_window_size(const std::optional<SavedWindowState>& saved) {
    if (saved) {
        if (usable_window_size(saved->width, saved->height)) {
            return {saved->width, saved->height};
        }
        if (saved->normal_size &&
            usable_window_size(saved->normal_size->width, saved->normal_size->height)) {
            return *saved->normal_size;
        }
    }
    return {kDefaultHistoryWindowWidth, kDefaultHistoryWindowHeight};
}

std::string lan_device_name(const platform::SystemInfo* system) {
    if (system != nullptr) {
        std::optional<std::string> name = system->environment_variable("COMPUTERNAME");
        if (name && is_valid_utf8(*name)) {
            return std::move(*name);
        }
    }
    char host_name[256] = {};
    if (::gethostname(host_name, sizeof host_name - 1) == 0 && host_name[0] != '\0' &&
        is_valid_utf8(host_name)) {
        return host_name;
    }
    return std::string(kDefaultDeviceName);
}

HostStartOptions::HostStartOptions(std::shared_ptr<spdlog::logger> start_log)
    : log(std::move(start_log)), start(unavailable_start_services(log)) {}

Expected<HostCore, std::string> build_host_core(HostStartOptions options) {
    Construction c{.options = std::move(options), .started = Clock::now()};
    c.log = c.options.log ? c.options.log : std::make_shared<spdlog::logger>("host");
    c.process_mode = c.options.process_mode
                         ? c.options.process_mode
                         : std::make_shared<ProcessMode>(c.options.platform->system);

    using StepFunction = Step (*)(Construction&);
    static constexpr StepFunction kSequence[] = {
        check_data_root,
        create_folders,
        read_initial_window_size,
        load_clip_config,
        load_clip_filter_config,
        load_quick_paste_config,
        load_hotkeys,
        load_global_config,
        resolve_ui_language,
        log_setting_repairs,
        open_store,
        recover_favorite_drag,
        apply_history_limit,
        share_store,
        start_background_projection,
        normalize_clip_config,
        create_capture_handles,
        load_file_menu,
        create_reopen_history_handles,
        load_text_actions,
        start_clipboard_monitor,
        start_explorer_tracking,
        log_storage_ready,
        load_lan_identity,
        load_lan_state,
        load_sync_state,
        load_preferences,
        assemble,
        start_hooks,
        start_hotkey_thread,
        apply_hotkeys,
        install_capture_callbacks,
        start_outbox_and_registration,
        mark_history_changed,
        say_setting_repairs,
        start_lan_identity_making,
    };
    for (StepFunction step : kSequence) {
        if (auto done = step(c); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    c.log->info("Host core initialized elapsed_ms={}", c.elapsed_ms());
    return std::move(c.host);
}

}  // namespace qm

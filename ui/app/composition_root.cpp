#include "ui/app/composition_root.h"

#include <optional>
#include <string>
#include <utility>

#include <spdlog/logger.h>

#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/clipboard/capture/desktop_clipboard_service.h"
#include "core/clipboard/capture/source_identification.h"
#include "core/clipboard/write/clipboard_dispatcher.h"
#include "core/clipboard/write/gif_file_export.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/clipboard/write/service/paste_items.h"
#include "core/commands/service/verbs/collect_verb.h"
#include "core/commands/service/verbs/host_launcher_calls.h"
#include "core/commands/service/host_surface_dismissals.h"
#include "core/commands/service/surface/surface_show.h"
#include "core/commands/service/verbs/verb_runner.h"
#include "core/drop/service/drag_out.h"
#include "core/favorites/service/favorite_drag_journal_recovery.h"
#include "core/favorites/service/host_favorites.h"
#include "core/favorites/service/host_favorites_calls.h"
#include "core/host/process_lifecycle.h"
#include "core/host/process_mode.h"
#include "core/host/service/clipboard_action_worker.h"
#include "core/host/service/start/clipboard_capture_start.h"
#include "core/host/service/start/host_start.h"
#include "core/host/service/start/input_threads_start.h"
#include "core/input/service/desktop_input_router.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/hook_thread.h"
#include "core/input/service/paste_session/clipboard_copy_sessions.h"
#include "core/input/service/paste_settle.h"
#include "core/input/simulated/simulated_input.h"
#include "core/lan/service/lan_host_start.h"
#include "core/lan/sync/service/host_lan_calls.h"
#include "core/launcher/service/launcher_calls.h"
#include "core/launcher/service/launcher_capture_services.h"
#include "core/menu/service/host_sessions/host_menu_sessions.h"
#include "core/menu/service/super_menu_opening.h"
#include "core/menu/service/assembly/super_menu_parts.h"
#include "core/shell/desktop/desktop_shell.h"
#include "core/shell/explorer/explorer_history.h"
#include "core/shell/explorer/file_manager_windows.h"
#include "core/shell/explorer/tracked_explorer_windows.h"
#include "core/shell/process_names/process_names.h"
#include "core/surface/service/copy_toast/copy_toast_host.h"
#include "core/surface/service/queued_surface_requests.h"
#include "core/surface/service/quick_paste_actions/quick_paste_row_actions_service.h"
#include "core/text_actions/service/replace_runner.h"
#include "core/util/expected.h"
#include "platform/api/system_info.h"
#include "platform/linux/desktop_file_dialogs.h"
#include "platform/linux/desktop_file_manager.h"
#include "platform/linux/file_manager_bus_locations.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/session_notice.h"
#include "platform/linux/user_value_file.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window_descriptions.h"
#include "ui/app/core_lan_page_host.h"
#include "ui/app/desktop_file_icons.h"
#include "ui/app/native_host_service.h"
#include "ui/app/process_lifecycle_services.h"
#include "ui/app/window_hosts/worker_lan_clip_sends.h"
#include "ui/app/x11_foreground_events.h"
#include "ui/app/x11_window_facts.h"
#include "ui/content/file_icons.h"
#include "ui/html_document/html_plain_text.h"

namespace qm {

namespace {

// The paste target as the desktop tells it: the executable of the foreground window's process;
// pasting one item goes through the paste of the clipboard writes (whose window and keys are
// input routing's).
class DesktopClipPaste final : public ClipPaste {
public:
    Expected<std::string, std::string> foreground_process_name(
        const HostCore& host) const override {
        const auto& windows = *host.platform->windows;
        const platform::WindowId foreground = windows.foreground_window();
        if (foreground == 0) {
            return std::string();
        }
        const auto owner = windows.window_owner(foreground);
        if (!owner) {
            return std::string();
        }
        return normalize_process_exe_name(
            platform::x11::process_executable_name(owner->process_id));
    }

    Expected<Json, std::string> paste_clip_item(const HostCore& host,
                                                const Json& params) const override {
        return paste_clip_item_by_id(host, params);
    }
};

// The other windows as the X server describes them: titles from _NET_WM_NAME / WM_NAME, process
// names from /proc. X11 has no window that refuses activation as such.
class X11FocusDesktop final : public FocusDesktop {
public:
    explicit X11FocusDesktop(std::shared_ptr<const platform::x11::X11WindowSystem> windows)
        : windows_(std::move(windows)) {}

    std::optional<std::string> window_title(platform::WindowId window) const override {
        return windows_->window_title(window);
    }
    std::optional<std::string> process_name(platform::ProcessId process) const override {
        std::string name = platform::x11::process_executable_name(process);
        if (name.empty()) {
            return std::nullopt;
        }
        return name;
    }
    bool takes_no_activation(platform::WindowId) const override { return false; }

private:
    std::shared_ptr<const platform::x11::X11WindowSystem> windows_;
};

// The window facts of the desktop: the X server's when the windows are X11's.
std::shared_ptr<const WindowFacts> desktop_window_facts(const platform::Platform& platform) {
    if (auto x11 = std::dynamic_pointer_cast<const platform::x11::X11WindowSystem>(
            std::shared_ptr<const platform::WindowSystem>(platform.windows))) {
        return std::make_shared<const X11WindowFacts>(std::move(x11));
    }
    return std::make_shared<const UnavailableWindowFacts>();
}

// The input of a live process: the hook and hotkey threads, the desktop's router of keys and
// pointer events, and the paste into other programs. Foreground changes come from the X
// server when the windows are X11's.
void install_input(HostStartOptions& start) {
    std::shared_ptr<ForegroundEvents> foreground;
    if (auto x11 =
            std::dynamic_pointer_cast<platform::x11::X11WindowSystem>(start.platform->windows)) {
        foreground = std::make_shared<X11ForegroundEvents>(std::move(x11));
    }
    start.start.input_threads = std::make_shared<const DesktopInputThreads>(std::move(foreground));
    start.make_input_router = [platform = start.platform](
                                  const HostCore& host,
                                  std::weak_ptr<const HostServices> services) {
        return std::make_shared<const DesktopInputRouter>(DesktopInputRouterParts{
            .windows = platform->windows,
            .input_hooks = platform->input_hooks,
            .low_level_hooks = host.low_level_hooks,
            .thread_messages = platform->thread_messages,
            .own_process = platform->system->current_process_id(),
            .process_mode = host.process_mode,
            .foreground = host.foreground,
            .panel = host.panel,
            .services = std::move(services),
            .quick_paste = host.quick_paste,
        });
    };
    start.services.paste_input = std::make_shared<const DesktopPasteInput>(
        desktop_window_facts(*start.platform), settle_window_after_paste);
}

// The capture of a live process: the monitor reads the desktop's clipboard, and the clipboard
// service moves the same capture deadline the monitor obeys.
void install_clipboard_capture(HostStartOptions& start) {
    const platform::Platform& platform = *start.platform;
    auto deadline = std::make_shared<CaptureDeadline>();
    auto progress = std::make_shared<CaptureProgress>();
    start.start.clipboard_monitor = std::make_shared<const DesktopClipboardMonitor>(CaptureDesktop{
        .clipboard = platform.clipboard,
        .windows = platform.windows,
        .facts = desktop_window_facts(platform),
        .capture_deadline = deadline,
        .capture_progress = progress,
        .own_process = platform.system->current_process_id(),
        .log = start.log,
    });
    start.services.clipboard =
        std::make_shared<const DesktopClipboardService>(platform.clipboard, deadline, progress);
}

// Opening paths in a live process: the desktop's file manager and xdg-open; the file dialogs of
// other programs are told apart and typed into when the windows are X11's.
// How the desktop's windows describe themselves: the X server's when the windows are X11's.
std::shared_ptr<const platform::WindowDescriptions> window_descriptions(
    const platform::Platform& platform) {
    if (auto x11 = std::dynamic_pointer_cast<platform::x11::X11WindowSystem>(platform.windows)) {
        return std::make_shared<platform::x11::X11WindowDescriptions>(x11->connection());
    }
    return nullptr;
}

std::shared_ptr<const ShellDesktop> desktop_shell(
    const platform::Platform& platform,
    std::shared_ptr<const platform::WindowDescriptions> descriptions,
    const HostStartOptions& start) {
    // A path goes into a dialog as a paste: a write of the program's own, through the write
    // thread installed by then, after the capture has read another program's copy.
    auto clipboard_writer = [clipboard = platform.clipboard,
                             thread = start.services.clipboard_write_thread,
                             service = start.services.clipboard] {
        ClipboardWriter writer;
        writer.clipboard = clipboard;
        writer.runner = thread ? thread->runner() : ClipboardJobRunner();
        writer.before_take = [service](platform::Clipboard& taken) {
            if (service) {
                service->capture_before_write(taken);
            }
        };
        return writer;
    };
    return std::make_shared<const DesktopShell>(DesktopShellParts{
        .windows = platform.windows,
        .input = platform.input_sender,
        .descriptions = std::move(descriptions),
        .opener = std::make_shared<platform::DesktopFileManager>(platform.system),
        // The X11 window system pings a window; the others take none.
        .answers = std::dynamic_pointer_cast<platform::WindowAnswers>(platform.windows),
        .clipboard = platform.clipboard,
        .clipboard_writer = std::move(clipboard_writer),
        .own_process = platform.system->current_process_id(),
    });
}

// The desktop services of a live process that are alike on every Linux desktop: the per-user
// values in a file under the data root, and the desktop's file dialogs; their warnings go to the
// log. In a Wayland session the process says once what the session withholds from it.
std::shared_ptr<platform::Platform> with_live_desktop_services(
    const platform::Platform& base, const DataLayout& layout,
    const std::shared_ptr<spdlog::logger>& log) {
    auto live = std::make_shared<platform::Platform>(base);
    const platform::WarningSink warn = [log](const std::string& line) {
        if (log) {
            log->warn("{}", line);
        }
    };
    live->registry =
        std::make_shared<platform::UserValueFile>(layout.root / platform::kUserValueFileName, warn);
    live->processes = std::make_shared<platform::ProcProcesses>(live->system);
    live->file_dialogs = std::make_shared<platform::DesktopFileDialogs>(live->system, warn);
    if (auto notice = platform::wayland_session_notice(
            live->system->environment_variable("XDG_SESSION_TYPE"))) {
        warn(*notice);
    }
    return live;
}

// The folders open in the desktop's file manager: what it publishes on the session bus, else the
// known file managers' window titles, looked at by the snapshot worker on demand. A headless
// process lists nothing.
std::shared_ptr<const ExplorerWindows> file_manager_tracking(
    const platform::Platform& platform, std::shared_ptr<ProcessMode> process_mode,
    std::shared_ptr<spdlog::logger> log) {
    auto locations = std::make_shared<const platform::BusFileManagerLocations>(platform.system);
    std::shared_ptr<const platform::DesktopWindows> windows = platform.desktop_windows;
    ExplorerRefresh refresh = [locations, windows] {
        return query_file_manager_windows(*locations, *windows);
    };
    auto snapshot = std::make_shared<ExplorerSnapshot>(std::move(refresh), std::move(log));
    return std::make_shared<const TrackedExplorerWindows>(
        std::move(snapshot),
        [mode = std::move(process_mode)] { return mode && mode->is_headless_mode(); });
}

// The folder history of a live process: "stowlark-explorer" on the host's store and settings,
// comparing the listings of the file-manager tracking.
class FolderHistoryTracking final : public ExplorerTracking {
public:
    FolderHistoryTracking(std::shared_ptr<const ExplorerWindows> windows,
                          std::shared_ptr<platform::WindowSystem> window_system)
        : windows_(std::move(windows)), window_system_(std::move(window_system)) {}

    std::shared_ptr<std::atomic<bool>> start(SharedStore store,
                                             ReopenHistoryHandles reopen_history) const override {
        return start_explorer_monitor(ExplorerHistoryInputs{
            .store = std::move(store),
            .windows = windows_,
            .save_flag = std::move(reopen_history.save_flag),
            .history_limit = std::move(reopen_history.history_limit),
            .watch_changes = window_change_watch(window_system_),
        });
    }

private:
    // The window system's change listener, removed again by the loop when it ends.
    static WindowChangeWatch window_change_watch(std::shared_ptr<platform::WindowSystem> windows) {
        if (!windows) {
            return {};
        }
        return [windows = std::move(windows)](
                   std::function<void()> changed) -> std::optional<std::function<void()>> {
            const std::uint64_t id = windows->add_window_change_listener(std::move(changed));
            if (id == 0) {
                return std::nullopt;
            }
            return [windows, id] { windows->remove_window_change_listener(id); };
        };
    }

    std::shared_ptr<const ExplorerWindows> windows_;
    std::shared_ptr<platform::WindowSystem> window_system_;
};

// The menu service: one session registry and one thumbnail cache for the host's life, with the
// program's builders, loaders and gathering. The thumbnails' warm-up thread starts only in a
// process on the real desktop.
std::shared_ptr<const MenuSessions> make_menu_sessions(
    const std::shared_ptr<platform::Platform>& platform, bool live) {
    return std::make_shared<const HostMenuSessions>(make_super_menu_parts(platform, !live));
}

}  // namespace

std::shared_ptr<platform::Platform> process_platform() {
    const platform::SimDesktop desktop;
    auto platform = std::make_shared<platform::Platform>(*desktop.platform());
    platform->system = platform::process_system_info();
    return platform;
}

// The services the X11 backend does not provide yet stay those of `base`. Without DISPLAY the
// process stays on `base`, as a live process did before the X11 backend; a DISPLAY that does not
// answer stops the start.
Expected<std::shared_ptr<platform::Platform>, std::string> live_platform(
    const platform::Platform& base) {
    if (base.system->environment_variable("DISPLAY").value_or("").empty()) {
        return std::make_shared<platform::Platform>(base);
    }
    auto x11 = platform::x11::open_x11_desktop(base);
    if (!x11) {
        return std::unexpected(std::move(x11.error()));
    }
    // X11 events carry no marker: the hooks report this one for the program's own XTEST input.
    if (x11->input_hooks) {
        x11->input_hooks->set_xtest_extra_info(kInjectedInputMarker);
    }
    return x11->platform;
}

std::shared_ptr<const FocusDesktop> desktop_focus_desktop(const platform::Platform& platform) {
    if (auto x11 = std::dynamic_pointer_cast<const platform::x11::X11WindowSystem>(
            std::shared_ptr<const platform::WindowSystem>(platform.windows))) {
        return std::make_shared<const X11FocusDesktop>(std::move(x11));
    }
    return std::make_shared<const UnavailableFocusDesktop>();
}

namespace {

// The icon renderer of the process: the icon theme, behind the X server's window icons when
// the live desktop's windows are X11's.
std::shared_ptr<const FileIconRenderer> file_icon_renderer(const platform::Platform* platform) {
    auto theme = std::make_shared<const ThemeFileIconRenderer>();
    if (platform != nullptr) {
        if (auto x11 =
                std::dynamic_pointer_cast<platform::x11::X11WindowSystem>(platform->windows)) {
            return std::make_shared<const DesktopFileIconRenderer>(
                std::move(theme),
                std::make_shared<const platform::x11::X11WindowIcons>(x11->connection()));
        }
    }
    return theme;
}

}  // namespace

Expected<HostCore, std::string> build_process_host(ProcessHostParts parts) {
    HostStartOptions start(parts.log);
    start.layout = std::move(parts.layout);
    start.data_location = std::move(parts.data_location);
    start.api_port = parts.api_port;
    start.platform = parts.live && parts.platform
                         ? with_live_desktop_services(*parts.platform, start.layout, parts.log)
                         : std::move(parts.platform);
    if (parts.live) {
        start.services.paste = std::make_shared<const DesktopClipPaste>();
        if (start.platform) {
            install_clipboard_capture(start);
            install_input(start);
            auto descriptions = window_descriptions(*start.platform);
            start.services.shell_desktop = desktop_shell(*start.platform, descriptions, start);
            start.services.explorer_windows =
                file_manager_tracking(*start.platform, parts.process_mode, parts.log);
            start.start.explorer_tracking = std::make_shared<const FolderHistoryTracking>(
                start.services.explorer_windows, start.platform->windows);
            start.services.collect_sources = std::make_shared<const ForegroundPageCollectSources>(
                start.platform->windows, std::move(descriptions));
        }
    }
    start.process_mode = std::move(parts.process_mode);
    // Every process keeps its LAN identity and state and runs the LAN outbox (headless with an
    // ECDSA key); the history window's LAN share goes through the host's LAN operation worker
    // to the core's LAN operations, and the LAN page offers to retry or discard its failures.
    start.start.lan = std::make_shared<const HostLanStart>(
        start.process_mode, start.platform && start.platform->system
                                ? start.platform->system->environment_variable("COMPUTERNAME")
                                : std::nullopt,
        start.log);
    start.services.lan_clip_sends = std::make_shared<const WorkerLanClipSends>(core_lan_page_host);
    // The LAN's context asks the host for the computer name, the clipboard's counter, a phone
    // clip's announcement and the phone event's clipboard write through this one object.
    start.make_lan_host_calls = [](const HostCore& host,
                                   std::weak_ptr<const HostServices> services) {
        return std::make_shared<const HostLanCalls>(host, std::move(services));
    };
    // Every process pastes through the one guarded write-then-paste; headless it writes and
    // sends nothing.
    start.services.clipboard_paste = std::make_shared<const HostClipboardPaste>();
    // Every process draws file, folder, type and process icons from the desktop's icon theme
    // (read by the program itself, so the headless process has them too); a live process on
    // X11 takes a running program's own window icon first.
    start.services.file_icons = std::make_shared<const FileIconLoader>(
        file_icon_renderer(parts.live ? start.platform.get() : nullptr));
    // Every process writes GIF copies into its data root's exports folder.
    start.services.gif_export = std::make_shared<const GifFileExport>();
    // Every process serves the drag route: headless it reads the items and drags nothing, live
    // the history window runs the drag once the window layer installed its runner.
    start.services.clipboard_drags = std::make_shared<const HostClipboardDrags>();
    // The history window's actions check their session against the host state in every process
    // (one without the window never has a live session).
    start.services.clipboard_sessions = std::make_shared<const HostClipboardSessions>();
    SuperMenuDesktop menu_desktop;
    if (parts.live && start.platform) {
        menu_desktop.facts = desktop_window_facts(*start.platform);
    }
    start.services.commands = std::make_shared<const VerbCommandRunner>(std::move(menu_desktop));
    start.services.super_menus = std::make_shared<const HostSuperMenus>();
    start.services.menu_sessions = make_menu_sessions(
        start.platform,
        parts.live && !(start.process_mode && start.process_mode->is_headless_mode()));
    // Every process runs find-and-replace text actions over the regular-expression dialect.
    start.services.text_action_runners = std::make_shared<const DialectTextActionRunners>();
    // The favorites service, the one object every favorites caller reaches, built on the host
    // once it exists (the window it opens, the favorite panel, is refused by the request queue
    // of a process without it).
    start.make_favorites = [](const HostCore& host, std::weak_ptr<const HostServices> services) {
        return std::make_shared<const HostFavorites>(host, std::move(services));
    };
    // The favorites' context reads and replaces the live favorites settings and calls the
    // launcher's browser methods through this one object.
    start.make_favorites_host_calls = [](const HostCore& host,
                                         std::weak_ptr<const HostServices> services) {
        return std::make_shared<const HostFavoritesCalls>(host, services.lock());
    };
    // Every process reads the launcher's payloads and evaluates text expressions over its
    // launcher link (the launcher asked when one is connected); a live process's monitor takes
    // them once the host exists.
    start.make_capture_services = [](const HostCore&, std::weak_ptr<const HostServices> services) {
        return std::make_shared<const LauncherCaptureServices>(
            services.lock()->launcher_link,
            [](std::string_view html) { return html_to_plain_text(html); });
    };
    // Every process resolves a root-order journal the last favorites drag left behind.
    start.start.favorite_drag_journal = std::make_shared<const FavoriteDragJournalRecovery>();
    // The quick-paste row actions run in every process; headless they find no pin tool, read no
    // foreground window and send no input.
    start.services.quick_paste_row_actions = std::make_shared<const HostQuickPasteRowActions>();
    // The copy toast's state is the host's own in every process, with or without its window;
    // the super menu's dismissal wraps it.
    // The copy toast's registry of its window's presentations, the claim of its card actions
    // and its client's messages (the loopback API's toast route among them) are one service:
    // a dismissal stops the presentation whose operations it knows.
    auto copy_toast = std::make_shared<const HostCopyToast>();
    start.services.copy_toast_requests = copy_toast;
    start.services.surface_dismissals = std::make_shared<const SuperMenuDismissals>(
        std::make_shared<const HostSurfaceDismissals>(copy_toast));
    // Every process shows and hides its windows through the host state and the window request
    // queue; a live process's history window reads that queue on its UI thread (a headless one
    // has no window to take the requests, so they are refused there as unavailable). The
    // desktop tells which windows belong to the launcher.
    if (parts.live) {
        start.make_surface_requests = [](const HostCore& host,
                                         std::weak_ptr<const HostServices> services) {
            return std::make_shared<const QueuedSurfaceRequests>(host, std::move(services));
        };
    }
    start.services.surface_commands = std::make_shared<const HostSurfaceCommands>(
        parts.live ? desktop_focus_desktop(*start.platform)
                   : std::make_shared<const UnavailableFocusDesktop>());
    // Clips stored by the monitor or received from a phone reach the action worker alike.
    start.services.clipboard_change_actions =
        std::make_shared<const WorkerClipboardChangeActions>();
    // The clipboard-change action runs launcher actions as every other caller does.
    start.make_launcher_actions = [](std::shared_ptr<const LauncherLinkContext> link) {
        return std::make_shared<const HostLauncherActions>(std::move(link));
    };
    // The launcher link opens action URLs, runs the launcher's verb lines and ends the program
    // through the host.
    start.make_launcher_host_calls = [](const HostCore& host,
                                        std::weak_ptr<const HostServices> services) {
        return std::make_shared<const HostLauncherCalls>(host, std::move(services));
    };
    // Launcher calls go over the sessions of the process's one launcher link.
    if (parts.launcher_link) {
        start.services.launcher_sessions =
            std::make_shared<const LinkLauncherSessions>(parts.launcher_link);
    }
    // The start-at-sign-in entry, renewed at every start and after every change of its
    // setting; the restart hand-off launches at most one replacement of this process.
    auto startup = std::make_shared<const StartupRegistration>(parts.log, start.process_mode);
    start.start.desktop_registration = native_desktop_registration(parts.log, startup);
    start.services.lifecycle =
        native_process_lifecycle(std::move(parts.window_states), std::move(startup),
                                 std::make_shared<ReplacementLauncher>(running_process_source()));
    return build_host_core(std::move(start));
}

Expected<std::shared_ptr<ClipboardDispatcher>, std::string> install_process_clipboard_writer(
    const HostCore& host, bool live) {
    if (!live) {
        return std::shared_ptr<ClipboardDispatcher>();
    }
    QM_ASSIGN_OR_RETURN(std::shared_ptr<ClipboardDispatcher> dispatcher,
                        start_clipboard_dispatcher());
    install_clipboard_writer(*host.services->clipboard_write_thread, dispatcher);
    return dispatcher;
}

}  // namespace qm

#include "core/menu/service/super_menu_opening.h"

#include <array>
#include <utility>

#include <spdlog/logger.h>

#include "core/commands/menu_sessions.h"
#include "core/host/host_threads.h"
#include "core/input/target/foreground_tracking.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "core/util/text.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 8> kMenuKinds = {
    "text", "file", "favor", "super", "window", "reopen", "bookmarks", "clipboard",
};

// The recently focused windows as the target resolution asks for them.
class TrackedForegroundHistory final : public ForegroundHistory {
public:
    explicit TrackedForegroundHistory(const ForegroundTracker& tracker) : tracker_(tracker) {}

    platform::WindowId last_remembered() const override {
        return tracker_.last_foreground_window();
    }
    std::vector<platform::WindowId> recent_windows() const override {
        return tracker_.recent_foreground_windows();
    }

private:
    const ForegroundTracker& tracker_;
};

// The application window in front, as a candidate target: none in a headless process, without
// a foreground window, or when the foreground window takes no activation.
WindowHandle foreground_candidate(const SuperMenuOpeningHost& host,
                                  const SuperMenuDesktop& desktop) {
    if (host.headless()) {
        return 0;
    }
    const platform::Platform& platform = host.platform();
    const platform::WindowSystem& windows = *platform.windows;
    const platform::WindowId foreground = windows.foreground_window();
    if (foreground == 0 || desktop.facts->takes_no_activation(foreground)) {
        return 0;
    }
    const TrackedForegroundHistory history(host.foreground());
    return resolve_target_app_window(
        SourceDesktop{windows, *desktop.facts, history, platform.system->current_process_id()},
        foreground);
}

// Whether the candidate is a window of some other application: neither a live window of this
// process nor one of the history window's own or owned windows.
bool is_usable_target(const SuperMenuOpeningHost& host, const SuperMenuDesktop& desktop,
                      WindowHandle candidate, WindowHandle history_window) {
    if (candidate == 0) {
        return false;
    }
    const platform::Platform& platform = host.platform();
    const platform::WindowSystem& windows = *platform.windows;
    const auto owner = windows.window_owner(candidate);
    if (windows.is_window(candidate) && owner &&
        owner->process_id == platform.system->current_process_id()) {
        return false;
    }
    return !host.hit_test_host_window(*desktop.focus, history_window, candidate);
}

// The newest external window of the recent-foreground list, skipping `source`, or the history
// window when there is no source; 0 when there is none.
WindowHandle last_external_target(const SuperMenuOpeningHost& host, WindowHandle source) {
    WindowHandle skip = source;
    if (skip == 0) {
        skip = host.history_window();
    }
    const platform::Platform& platform = host.platform();
    return find_last_external_window(host.foreground(), skip, *platform.windows,
                                     platform.system->current_process_id());
}

// Moves the generation on for a new open and ends the menu session's hold (HostState and menu
// locked); the new generation.
std::int32_t begin_open(SuperMenuLockedHost& locked, SuperMenuHostState& menu) {
    locked.end_menu_session_hold();
    menu.generation = next_super_menu_generation(menu.generation);
    return menu.generation;
}

// Has the menu service make the session of `kind` (no lock held).
Expected<Json, std::string> build_menu_session(const SuperMenuOpeningHost& host,
                                               const std::string& kind, std::string_view roots,
                                               WindowHandle source, WindowHandle target) {
    auto session = host.create_menu_session(
        MenuSessionRequest{.kind = kind,
                           .roots = std::string(roots),
                           .source_window = source,
                           .target_window = target,
                           .with_browser_tab = kind == "favor" || kind == "super"});
    if (session && kind == "window") {
        host.prune_window_thumbnails();
    }
    return session;
}

// Installs the session while `generation` is current; otherwise closes it in the service and
// changes nothing. Whether it was installed.
bool install_or_discard(const SuperMenuOpeningHost& host, const Json& session,
                        const MenuAnchor& anchor, std::int32_t generation) {
    bool installed = false;
    host.with_host_locked([&](SuperMenuLockedHost& locked) {
        const SuperMenuAccess menu = host.menu().lock();
        if (menu->super_menu.generation == generation) {
            install_super_menu_session(locked, *menu, session, anchor);
            installed = true;
        }
    });
    if (installed) {
        return true;
    }
    // Closed only after the HostState lock is released: the service has a lock of its own.
    const auto id = session.is_object() ? session.find("sessionId") : session.end();
    if (session.is_object() && id != session.end() && id->is_string()) {
        (void)host.menu_sessions().close_menu_session(id->get<std::string>());
    }
    return false;
}

// Takes back the opening mark of a hotkey open that shows nothing, unless a newer request came.
void withdraw_opening(const SuperMenuContext& shown, std::int32_t generation) {
    const SuperMenuAccess menu = shown.lock();
    if (menu->super_menu.generation == generation) {
        menu->super_menu.opening = false;
    }
}

}  // namespace

std::string normalize_menu_kind(std::string_view text) {
    std::string kind = ascii_lower(trim_unicode(text));
    for (const std::string_view known : kMenuKinds) {
        if (kind == known) {
            return kind;
        }
    }
    return "super";
}

Expected<void, std::string> request_super_menu(std::shared_ptr<const SuperMenuOpeningHost> host,
                                               const SuperMenuDesktop& desktop) {
    const WindowHandle candidate = foreground_candidate(*host, desktop);
    const WindowHandle history_window = host->history_window();
    const bool usable = is_usable_target(*host, desktop, candidate, history_window);

    SuperMenuWorkerRequest request{.host = host};
    host->with_host_locked([&](SuperMenuLockedHost& locked) {
        const SuperMenuAccess menu = host->menu().lock();
        request.generation = begin_open(locked, menu->super_menu);
        menu->super_menu.opening = true;
        request.target = usable ? candidate : locked.last_external_window();
    });

    const std::int32_t generation = request.generation;
    auto worker = start_host_thread(kSuperMenuThreadName, [request = std::move(request)] {
        (void)run_super_menu_open(request);
    });
    if (!worker) {
        withdraw_opening(host->menu(), generation);
        const std::string_view lead =
            host->ui_language_is_chinese() ? "无法打开超级菜单" : "Could not open Super menu";
        return std::unexpected(std::string(lead) + ": " + worker.error());
    }
    worker->detach();
    return {};
}

std::optional<Json> run_super_menu_open(const SuperMenuWorkerRequest& request) {
    const SuperMenuOpeningHost& host = *request.host;
    if (host.menu().lock()->super_menu.generation != request.generation) {
        return std::nullopt;
    }
    const MenuAnchor anchor = locate_menu_anchor(host.platform());
    auto session = build_menu_session(host, "super", "", 0, request.target);
    if (!session) {
        if (host.log()) {
            host.log()->warn("Super menu open failed: {}", session.error());
        }
        // The overlay never shows this menu: it must not count as opening any longer.
        withdraw_opening(host.menu(), request.generation);
        return std::nullopt;
    }
    if (!install_or_discard(host, *session, anchor, request.generation)) {
        return std::nullopt;
    }
    return std::move(*session);
}

Expected<Json, std::string> open_super_menu(const SuperMenuOpeningHost& host, std::string_view kind,
                                            std::string_view roots, WindowHandle source,
                                            WindowHandle target) {
    const std::string normalized = normalize_menu_kind(kind);
    std::int32_t generation = 0;
    host.with_host_locked([&](SuperMenuLockedHost& locked) {
        const SuperMenuAccess menu = host.menu().lock();
        menu->super_menu.opening = false;
        generation = begin_open(locked, menu->super_menu);
    });
    if (target == 0) {
        target = last_external_target(host, source);
    }
    const MenuAnchor anchor = locate_menu_anchor(host.platform());
    QM_ASSIGN_OR_RETURN(Json session, build_menu_session(host, normalized, roots, source, target));
    (void)install_or_discard(host, session, anchor, generation);
    return session;
}

Expected<Json, std::string> switch_super_menu_kind(const SuperMenuOpeningHost& host,
                                                   std::string_view session_id,
                                                   std::int32_t generation, std::string_view kind,
                                                   WindowHandle source) {
    WindowHandle target = host.menu_sessions().lookup_menu_node_handle(session_id);
    std::optional<std::int32_t> next;
    host.with_host_locked([&](SuperMenuLockedHost& locked) {
        const SuperMenuAccess menu = host.menu().lock();
        if (!menu->super_menu_open || menu->super_menu.generation != generation ||
            menu->super_menu_session_id != session_id) {
            return;
        }
        next = begin_open(locked, menu->super_menu);
    });
    if (!next) {
        return std::unexpected(std::string(kMenuSessionEndedText));
    }
    const std::string normalized = normalize_menu_kind(kind);
    if (target == 0) {
        target = last_external_target(host, source);
    }
    const MenuAnchor anchor = locate_menu_anchor(host.platform());
    QM_ASSIGN_OR_RETURN(Json session, build_menu_session(host, normalized, "", source, target));
    (void)install_or_discard(host, session, anchor, *next);
    (void)host.menu_sessions().close_menu_session(session_id);
    return session;
}

Expected<Json, std::string> HostSuperMenus::open_super_menu(const HostCore& host,
                                                            std::string_view kind,
                                                            std::string_view roots,
                                                            std::uint64_t source,
                                                            std::uint64_t target) const {
    return qm::open_super_menu(HostSuperMenuCalls(host), kind, roots, source, target);
}

SuperMenuDismissals::SuperMenuDismissals(std::shared_ptr<const SurfaceDismissals> others)
    : others_(std::move(others)) {}

Expected<void, std::string> SuperMenuDismissals::dismiss_copy_toast(const HostCore& host,
                                                                    HostState& state,
                                                                    std::string_view reason) const {
    return others_->dismiss_copy_toast(host, state, reason);
}

Expected<void, std::string> SuperMenuDismissals::hide_super_menu(const HostCore& host) const {
    qm::hide_super_menu(HostSuperMenuCalls(host));
    return {};
}

Expected<void, std::string> SuperMenuDismissals::finish_quick_paste_session(
    const HostCore& host, bool retire, bool check_epoch) const {
    return others_->finish_quick_paste_session(host, retire, check_epoch);
}

}  // namespace qm

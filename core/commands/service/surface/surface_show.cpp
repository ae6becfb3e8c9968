#include "core/commands/service/surface/surface_show.h"

#include <spdlog/logger.h>

#include <array>
#include <utility>
#include <vector>

#include "core/clipboard/capture/source_identification.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/verbs/verb_runner.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/keyboard_focus.h"
#include "core/input/service/ll_hooks.h"
#include "core/model/dismiss_behavior.h"
#include "core/model/tables/favor_table.h"
#include "core/surface/surface_queue.h"
#include "core/surface/surface_requests.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "core/util/uuid.h"

namespace qm {
namespace {

std::int64_t now_unix_ms() {
    return unix_millis(now_utc());
}

// The focus desktop as the source lookup asks it: which windows take no activation and the
// executable of a process; window classes are not known to it.
class FocusWindowFacts final : public WindowFacts {
public:
    explicit FocusWindowFacts(const FocusDesktop& desktop) : desktop_(desktop) {}

    Expected<std::string, std::string> executable_name(platform::ProcessId process) const override {
        if (std::optional<std::string> name = desktop_.process_name(process)) {
            return std::move(*name);
        }
        return std::unexpected(std::string("The process name is not known."));
    }
    Expected<std::string, std::string> window_class(platform::WindowId) const override {
        return std::unexpected(std::string("The window class is not known."));
    }
    bool takes_no_activation(platform::WindowId window) const override {
        return desktop_.takes_no_activation(window);
    }

private:
    const FocusDesktop& desktop_;
};

// The host's recently focused windows as the source lookup asks them.
class TrackerHistory final : public ForegroundHistory {
public:
    explicit TrackerHistory(const ForegroundTracker& tracker) : tracker_(tracker) {}

    platform::WindowId last_remembered() const override {
        const std::vector<platform::WindowId> recent = tracker_.recent_foreground_windows();
        return recent.empty() ? 0 : recent.front();
    }
    std::vector<platform::WindowId> recent_windows() const override {
        return tracker_.recent_foreground_windows();
    }

private:
    const ForegroundTracker& tracker_;
};

// The application window in front, as the paste target it would be; none when nothing is in
// front, when the window in front takes no activation (a toast, a tool popup) or in a headless
// process.
std::optional<WindowHandle> foreground_candidate(const HostCore& host,
                                                 const FocusDesktop& desktop) {
    if (host_is_headless(host)) {
        return std::nullopt;
    }
    const platform::WindowSystem& windows = *host.platform->windows;
    const platform::WindowId foreground = windows.foreground_window();
    if (foreground == 0 || desktop.takes_no_activation(foreground)) {
        return std::nullopt;
    }
    const FocusWindowFacts facts(desktop);
    const TrackerHistory history(*host.foreground);
    const SourceDesktop source{.windows = windows,
                               .facts = facts,
                               .history = history,
                               .own_process = host.platform->system->current_process_id()};
    const platform::WindowId app = resolve_target_app_window(source, foreground);
    if (app == 0) {
        return std::nullopt;
    }
    return app;
}

// Whether the candidate is one of ours: a live window of this process, or a window the hit
// test counts as part of the history window.
bool is_own_candidate(const HostCore& host, const FocusDesktop& desktop, WindowHandle candidate,
                      WindowHandle history_window) {
    const platform::WindowSystem& windows = *host.platform->windows;
    if (windows.is_window(candidate)) {
        const auto owner = windows.window_owner(candidate);
        if (owner && owner->process_id == host.platform->system->current_process_id()) {
            return true;
        }
    }
    return hit_test_host_window(host, desktop, history_window, candidate);
}

void remember_candidate(const HostCore& host, const FocusDesktop& desktop, WindowHandle candidate) {
    WindowHandle history_window = 0;
    {
        const auto state = host.state->lock();
        history_window = state->history_window;
    }
    if (is_own_candidate(host, desktop, candidate, history_window)) {
        return;
    }
    host.state->lock()->input_routing.last_external_window = candidate;
    host.foreground->remember_foreground_window(candidate);
    if (host.log) {
        host.log->debug("Remembered paste target before show: {:#x}", candidate);
    }
}

// The hide policy's answer to the window having been shown. Where the window may tuck is not
// worked out in this process, so the edge flag keeps its stored value.
void apply_shown_verdict(const HostCore& host) {
    HidePolicySnapshot snapshot;
    {
        const auto state = host.state->lock();
        snapshot = build_hide_policy_snapshot(*state, state->input_routing.clipboard_edge_dockable);
    }
    const HidePolicyVerdict verdict =
        evaluate_hide_policy(HidePolicyTrigger::Shown, snapshot, now_unix_ms());
    auto state = host.state->lock();
    apply_hide_policy_verdict(host, *state, verdict, HidePolicyTrigger::Shown);
}

Expected<void, std::string> push(const HostCore& host, HostState& state, SurfaceRequestKind kind,
                                 std::string_view name, bool activation = false) {
    return host.services->surfaces->push_surface_request(
        state, {.kind = kind_byte(kind), .flag = activation, .name = name});
}

// Whether the history window holds the system activation: the window tracker's flag, or the
// routing flag that stands for it when the tracker does not know the window (lock held).
bool history_window_active(const HostCore& host, const HostState& state) {
    const WindowMoveRegistry* registry =
        host.low_level_hooks ? host.low_level_hooks->window_moves() : nullptr;
    if (registry != nullptr && state.history_window != 0) {
        const std::array<std::uint64_t, 1> windows = {state.history_window};
        std::array<std::optional<WindowMoveFlags>, 1> flags;
        registry->read(windows, flags);
        if (flags[0]) {
            return flags[0]->active;
        }
    }
    return state.input_routing.clipboard_routing_active;
}

Json favorites_tab_show(const verbs::Favor& request) {
    Json payload = Json::object();
    payload["tab"] = "favor";
    payload["id"] = request.id;
    payload["all"] = request.all;
    payload["focusSearch"] = request.focus_search;
    return payload;
}

constexpr std::string_view kFavoritesTab = "favor";

// The favorites verb on the history window's favorites tab.
Expected<Json, std::string> run_on_favorites_tab(const HostCore& host, const FocusDesktop& desktop,
                                                 const verbs::Favor& request,
                                                 const RunTarget& run) {
    const std::string name(verb_action_name(request.action));
    switch (request.action) {
        case VerbAction::None:
            return merge_ok_reply(Json{{"action", name}});
        case VerbAction::Hide:
        case VerbAction::Close: {
            auto hidden = hide_history_window(host);
            if (!hidden) {
                return std::unexpected(std::move(hidden.error().message));
            }
            return std::move(*hidden);
        }
        case VerbAction::Toggle:
        case VerbAction::ShowOrHide: {
            QM_ASSIGN_OR_RETURN(const bool shown,
                                toggle_history_window(host, desktop, false, run.automatic_run,
                                                        run.has_target, run.target));
            if (shown) {
                auto state = host.state->lock();
                set_clipboard_route(*state, kFavoritesTab, request.focus_search);
                push_host_event(*state->events, "hostShow", favorites_tab_show(request));
            }
            return merge_ok_reply(Json{{"action", name}, {"tab", kFavoritesTab}, {"shown", shown}});
        }
        case VerbAction::Show:
        case VerbAction::Start:
        case VerbAction::Stop:
        case VerbAction::StartOrStop:
        case VerbAction::Handle:
            break;
    }
    {
        auto state = host.state->lock();
        set_clipboard_route(*state, kFavoritesTab, request.focus_search);
    }
    QM_TRY(remember_paste_target(host, desktop, run.automatic_run, run.has_target, run.target));
    {
        auto state = host.state->lock();
        push_host_event(*state->events, "hostShow", favorites_tab_show(request));
    }
    return merge_ok_reply(Json{{"action", name}, {"tab", kFavoritesTab}});
}

// Hides the favorite panel when it shows `folder`; whether it did.
Expected<bool, std::string> hide_panel_showing(const HostCore& host, const std::string& folder) {
    bool same = false;
    {
        const auto panel = host.panel->lock();
        same = panel->window_visible && panel->folder_id && *panel->folder_id == folder;
    }
    if (same) {
        QM_TRY(host.services->favorites->hide_favor_panel());
    }
    return same;
}

// The favorites verb on the favorite panel of the folder `request.id`.
Expected<Json, std::string> run_on_folder_panel(const HostCore& host, const verbs::Favor& request) {
    const std::string name(verb_action_name(request.action));
    switch (request.action) {
        case VerbAction::None:
            return merge_ok_reply(Json{{"action", name}});
        case VerbAction::Hide:
        case VerbAction::Close: {
            QM_ASSIGN_OR_RETURN(const bool hidden, hide_panel_showing(host, request.id));
            (void)hidden;  // the reply reports the panel as it is now either way
            const bool visible = host.panel->lock()->window_visible;
            return merge_ok_reply(
                Json{{"action", name}, {"id", request.id}, {"visible", visible}, {"tab", "panel"}});
        }
        case VerbAction::Toggle:
        case VerbAction::ShowOrHide: {
            QM_ASSIGN_OR_RETURN(const bool hidden, hide_panel_showing(host, request.id));
            if (hidden) {
                return merge_ok_reply(Json{
                    {"action", name}, {"id", request.id}, {"visible", false}, {"tab", "panel"}});
            }
            break;
        }
        case VerbAction::Show:
        case VerbAction::Start:
        case VerbAction::Stop:
        case VerbAction::StartOrStop:
        case VerbAction::Handle:
            break;
    }
    QM_ASSIGN_OR_RETURN(const Json shown,
                        host.services->favorites->show_panel_for_verb(request.id));
    emit_host_event(*host.state, "hostShow", Json{{"tab", "panel"}, {"id", request.id}});
    return merge_ok_reply(Json{
        {"action", name},
        {"id", request.id},
        {"shown", shown.is_object() && shown.contains("shown") ? shown["shown"] : Json(nullptr)},
        {"tab", "panel"}});
}

enum class FavoriteLookup { Missing, Item, Folder };

// What the id names in the favorites store. A store that cannot answer counts as naming
// nothing: the verb then works on the favorites tab.
FavoriteLookup look_up_favorite(const HostCore& host, const std::string& id) {
    if (!host.store) {
        return FavoriteLookup::Missing;
    }
    Result<FavorRecord> record = [&] {
        auto store = host.store->lock();
        return select_favor_item_by_id(*store, id);
    }();
    if (!record) {
        if (record.error().kind != CoreErrorKind::NotFound && host.log) {
            host.log->warn("Favorites verb could not look up {}: {}", capped_for_log(id),
                           display_core_error(record.error()));
        }
        return FavoriteLookup::Missing;
    }
    return record->is_folder ? FavoriteLookup::Folder : FavoriteLookup::Item;
}

}  // namespace

Expected<void, std::string> remember_paste_target(const HostCore& host, const FocusDesktop& desktop,
                                                  bool automatic_run, bool has_target,
                                                  std::uint64_t target) {
    if (automatic_run) {
        auto state = host.state->lock();
        InputRoutingState& routing = state->input_routing;
        if (!routing.history_window_visible) {
            // An automatic run never opens a hidden window.
            routing.clipboard_collapsed = false;
            routing.expand_grace_until = now_unix_ms() + kShowExpandGraceMs;
            return {};
        }
    }

    const std::optional<WindowHandle> candidate = has_target && target != 0
                                                      ? std::optional<WindowHandle>(target)
                                                      : foreground_candidate(host, desktop);
    if (candidate) {
        remember_candidate(host, desktop, *candidate);
    }

    cancel_sequential_paste(host, kSequentialPasteCancelHostWindow, false, 0);

    // Read before the lock: the key state may ask the desktop.
    const bool caps_held = caps_lock_held_now(host);
    const WindowHandle in_front =
        host_is_headless(host) ? 0 : foreground_root(*host.platform->windows, desktop);
    {
        auto state = host.state->lock();
        // The request first: when no window layer takes it, nothing is marked shown.
        QM_TRY(push(host, *state, SurfaceRequestKind::ShowClipboard, "The history window's showing",
                    !automatic_run));
        // A new window session: requests and pastes tied to the previous one go stale.
        state->surface_bookkeeping.host_state_token = new_uuid_v4_bytes();
        state->clipboard_show_token = new_uuid_v4_bytes();
        InputRoutingState& routing = state->input_routing;
        routing.history_window_visible = true;
        routing.foreground_at_show = in_front;
        routing.clipboard_edge_hidden = false;
        routing.clipboard_collapsed = false;
        routing.expand_grace_until = now_unix_ms() + kShowExpandGraceMs;
        // The no-focus session opens with the request, under the same lock: the window layer,
        // which may take the request the moment the lock is free, must find it open, or it would
        // show the window as one that takes the focus and ask the window manager to activate it.
        arm_no_focus_keyboard_capture(host, *state, caps_held);
    }
    apply_shown_verdict(host);
    return {};
}

Expected<bool, std::string> toggle_history_window(const HostCore& host,
                                                    const FocusDesktop& desktop, bool fold,
                                                    bool automatic_run, bool has_target,
                                                    std::uint64_t target) {
    bool show = true;
    bool fold_mode = fold;
    {
        const auto state = host.state->lock();
        const InputRoutingState& routing = state->input_routing;
        if (routing.history_window_visible) {
            // A window behind others comes back to the front, unless its fake focus says the
            // user is working in it.
            show = history_window_active(host, *state)
                       ? routing.clipboard_collapsed
                       : !routing.fake_focus || routing.clipboard_collapsed;
        }
        fold_mode = fold_mode || parse_dismiss_behavior(state->clip_config.dismiss_behavior) ==
                                     DismissBehavior::Fold;
    }
    if (show) {
        QM_TRY(remember_paste_target(host, desktop, automatic_run, has_target, target));
        return true;
    }
    if (fold_mode) {
        auto state = host.state->lock();
        InputRoutingState& routing = state->input_routing;
        // Inverts what it finds: another thread may have unfolded the window meanwhile.
        if (!routing.clipboard_collapsed) {
            QM_TRY(push(host, *state, SurfaceRequestKind::CollapseClipboard,
                        "The history window's fold"));
            routing.clipboard_collapsed = true;
        } else {
            QM_TRY(push(host, *state, SurfaceRequestKind::ExpandClipboard,
                        "The history window's unfolding"));
            routing.clipboard_collapsed = false;
            routing.expand_grace_until = now_unix_ms() + kShowExpandGraceMs;
        }
        return false;
    }
    auto hidden = hide_history_window(host);
    if (!hidden) {
        return std::unexpected(std::move(hidden.error().message));
    }
    return false;
}

Expected<Json, std::string> run_favorites_verb(const HostCore& host, const FocusDesktop& desktop,
                                               const verbs::Favor& request,
                                               const std::optional<RunContext>& context) {
    const std::string name(verb_action_name(request.action));
    if (request.all &&
        (request.action == VerbAction::Hide || request.action == VerbAction::Close)) {
        QM_TRY(host.services->favorites->hide_favor_panel());
        return merge_ok_reply(Json{{"action", name}, {"all", true}, {"visible", false}});
    }
    if (!request.id.empty()) {
        switch (look_up_favorite(host, request.id)) {
            case FavoriteLookup::Item:
                return merge_ok_reply(
                    Json{{"action", name}, {"id", request.id}, {"skipped", true}});
            case FavoriteLookup::Folder:
                return run_on_folder_panel(host, request);
            case FavoriteLookup::Missing:
                break;
        }
    }
    return run_on_favorites_tab(host, desktop, request, run_target_of(context));
}

HostSurfaceCommands::HostSurfaceCommands(std::shared_ptr<const FocusDesktop> desktop)
    : desktop_(std::move(desktop)) {}

Expected<void, std::string> HostSurfaceCommands::remember_paste_target(const HostCore& host,
                                                                       bool automatic_run,
                                                                       bool has_target,
                                                                       std::uint64_t target) const {
    return qm::remember_paste_target(host, *desktop_, automatic_run, has_target, target);
}

Expected<bool, std::string> HostSurfaceCommands::toggle_history_window(
    const HostCore& host, bool fold, bool automatic_run, bool has_target,
    std::uint64_t target) const {
    return qm::toggle_history_window(host, *desktop_, fold, automatic_run, has_target, target);
}

Expected<void, std::string> HostSurfaceCommands::show_management_window(const HostCore& host,
                                                                  std::string_view route,
                                                                  bool automatic_run) const {
    return qm::show_management_window(host, route, automatic_run);
}

Expected<Json, std::string> HostSurfaceCommands::run_favorites_verb(
    const HostCore& host, const verbs::Favor& request,
    const std::optional<RunContext>& context) const {
    return qm::run_favorites_verb(host, *desktop_, request, context);
}

}  // namespace qm

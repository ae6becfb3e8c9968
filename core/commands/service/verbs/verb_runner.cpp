/*
 * Parses a verb line into a request variant and sends it to the one handler for its type, which
 * returns a JSON reply or an error text. run_verb first records the launcher's target window, then
 * run_request dispatches. Clip verbs run in two stages: run_clip_verb stores the pin and the
 * pending location and settles the fold, then run_clip_action acts on the window or the monitor,
 * and a pin change may add a refresh at the end. Handlers share the HostState, above all its input
 * routing, surface routes and event queue.
 */
#include "core/commands/service/verbs/verb_runner.h"

#include "core/commands/service/verbs/collect_verb.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/service/panel_menu_verbs.h"

#include <spdlog/logger.h>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/history/service/paste_position.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/service/cloud_sync.h"
#include "core/input/routing/input_routing_state.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/model/dismiss_behavior.h"
#include "core/surface/surface_queue.h"
#include "core/surface/surface_requests.h"
#include "core/util/text.h"

namespace qm {
namespace {

// Wakes the windows to read the host state again (lock held). A process without windows has
// nobody to wake, so the "not available" answer of the push is of no interest.
void push_host_state_refresh(const HostCore& host, HostState& state) {
    (void)host.services->surfaces->push_surface_request(
        state, {.kind = kind_byte(SurfaceRequestKind::RefreshHostState),
                .name = "The host-state refresh"});
}

// Announces the history window's tab to its page (lock held).
void push_host_show(HostState& state, const std::string& tab, bool focus_search) {
    Json payload = Json::object();
    payload["tab"] = tab;
    payload["focusSearch"] = focus_search;
    push_host_event(*state.events, "hostShow", std::move(payload));
}

// Works on the routing state directly, so the caller holds the HostState lock. Toggle depends on
// the stored value: a pinned window becomes unpinned, and two toggles cancel out.
void apply_pin_change(InputRoutingState& routing, PinChange pin) {
    switch (pin) {
        case PinChange::Unchanged:
            break;
        case PinChange::Pin:
            routing.clipboard_pinned = true;
            break;
        case PinChange::Unpin:
            routing.clipboard_pinned = false;
            break;
        case PinChange::Toggle:
            routing.clipboard_pinned = !routing.clipboard_pinned;
            break;
    }
}

// The history window's route and its "hostShow" event, once the window shows (lock taken).
void route_shown_clipboard(const HostCore& host, const verbs::Clip& clip) {
    // The route and the event go in under one hold, so no other holder of the lock can see one
    // without the other.
    auto state = host.state->lock();
    set_clipboard_route(*state, clip.tab, clip.focus_search);
    push_host_show(*state, clip.tab, clip.focus_search);
}

// Expects the pin and the pending location to be stored already and the HostState lock to be free,
// because the branches that need the lock take it themselves.
Expected<Json, std::string> run_clip_action(const HostCore& host, const verbs::Clip& clip,
                                            const RunTarget& run, bool fold) {
    const std::string action(verb_action_name(clip.action));
    Json reply = Json::object();
    reply["action"] = action;
    switch (clip.action) {
        // A line without an action still has its pin change, made by the caller; the reply names
        // that change.
        case VerbAction::None:
            reply["pin"] = std::string(pin_change_name(clip.pin));
            return merge_ok_reply(std::move(reply));
        case VerbAction::Show: {
            {
                // The route is stored before the window is asked for, so it is in place when the
                // window shows. The block ends the hold before the service call.
                auto state = host.state->lock();
                set_clipboard_route(*state, clip.tab, clip.focus_search);
            }
            // A failure leaves here with the error: no "hostShow" is queued, while the route
            // stored above stays.
            QM_TRY(host.services->surface_commands->remember_paste_target(
                host, run.automatic_run, run.has_target, run.target));
            {
                auto state = host.state->lock();
                push_host_show(*state, clip.tab, clip.focus_search);
            }
            reply["tab"] = clip.tab;
            reply["focusSearch"] = clip.focus_search;
            reply["fold"] = fold;
            return merge_ok_reply(std::move(reply));
        }
        case VerbAction::Hide:
        case VerbAction::Close: {
            // The hide works on the locked state, so the hold spans the call. The reply is a bare
            // ok object without the action word.
            auto state = host.state->lock();
            QM_TRY(host.services->surfaces->hide_history_window(*state));
            return merge_ok_reply(Json::object());
        }
        case VerbAction::Toggle:
        case VerbAction::ShowOrHide: {
            QM_ASSIGN_OR_RETURN(const bool shown,
                                host.services->surface_commands->toggle_history_window(
                                    host, fold, run.automatic_run, run.has_target, run.target));
            // Only the toggle knows which way it went. After a hide, no route is set and no
            // "hostShow" is queued here, and the reply says "shown": false.
            if (shown) {
                route_shown_clipboard(host, clip);
            }
            reply["tab"] = clip.tab;
            reply["focusSearch"] = clip.focus_search;
            reply["fold"] = fold;
            reply["shown"] = shown;
            return merge_ok_reply(std::move(reply));
        }
        case VerbAction::Start:
        case VerbAction::Stop:
        case VerbAction::StartOrStop: {
            auto state = host.state->lock();
            // A reference into the locked state, valid only while the lock above is held. The
            // assignment below writes through it, and StartOrStop reads the old value first: on
            // becomes off.
            bool& monitor_on = state->clip_config.clip_monitor_on;
            monitor_on = clip.action == VerbAction::Start  ? true
                         : clip.action == VerbAction::Stop ? false
                                                           : !monitor_on;
            // The capture settings hold a flag of their own, which may be absent. It has to follow
            // the configuration, or the capture and the displayed state would disagree.
            if (state->capture_settings.clip_monitor_on) {
                state->capture_settings.clip_monitor_on->store(monitor_on);
            }
            push_host_state_refresh(host, *state);
            reply["clipMonitorOn"] = monitor_on;
            return merge_ok_reply(std::move(reply));
        }
        case VerbAction::Handle:
            // The caller is about to change the clipboard itself: that change is not a copy.
            suppress_clipboard_capture(host);
            return merge_ok_reply(std::move(reply));
    }
    // Each case above returns; this covers a value outside the enumerators.
    return merge_ok_reply(std::move(reply));
}

Expected<Json, std::string> run_clip_verb(const HostCore& host, const verbs::Clip& clip,
                                          const std::optional<RunContext>& context) {
    const RunTarget run = run_target_of(context);
    // The fold starts from what the verb asks and can only be switched on below, never off.
    bool fold = clip.fold_hide;
    {
        auto state = host.state->lock();
        // The pin is applied before the action runs, so a show, hide or toggle already works with
        // the new value.
        apply_pin_change(state->input_routing, clip.pin);
        // A location named in the verb wins over the automatic run's "NA". With neither, the
        // pending location stays as it was.
        if (!clip.location.empty()) {
            state->pending_clipboard_location = clip.location;
        } else if (context && context->automatic_run) {
            // An automatic run opens the window where it was last, whatever the configuration.
            state->pending_clipboard_location = "NA";
        }
        // Either source is enough: a configured dismiss behavior of Fold folds even when the verb
        // did not ask for it.
        fold = fold ||
               parse_dismiss_behavior(state->clip_config.dismiss_behavior) == DismissBehavior::Fold;
    }
    // Kept instead of returned at once, because the refresh for a changed pin must follow a failed
    // action too.
    Expected<Json, std::string> reply = run_clip_action(host, clip, run, fold);
    if (clip.pin != PinChange::Unchanged) {
        // The pin changed whatever the action did; wake the windows unless a request will.
        auto state = host.state->lock();
        // A request already waiting will wake the windows, and they then read the new pin as well;
        // a refresh is added only to an empty queue.
        if (host.services->surfaces->surface_queue_empty(*state)) {
            push_host_state_refresh(host, *state);
        }
    }
    return reply;
}

// Uses the default slot; the sync call takes nothing else of the request. Its answer is nested
// under "cloud", so the "ok" of the outer reply tells that the verb ran, and the outcome of the
// sync is read from "cloud".
Json run_favor_sync_verb(const HostCore& host, const verbs::FavorSync& sync) {
    Json cloud = run_cloud_sync_verb(host, kCloudSyncDefaultSlot);
    Json reply = Json::object();
    reply["action"] = sync.action_word;
    reply["force"] = sync.force;
    reply["cloud"] = std::move(cloud);
    return merge_ok_reply(std::move(reply));
}

// Like the favorites sync, but the first argument chooses the slot. A missing argument stays
// visible as such in "slot", since the optional itself is converted for the reply.
Json run_sync_verb(const HostCore& host, const verbs::Sync& sync) {
    Json cloud = run_cloud_sync_verb(host, as_view(sync.first_argument));
    Json reply = Json::object();
    reply["action"] = sync.action_word;
    reply["slot"] = optional_to_json(sync.first_argument);
    reply["all"] = sync.all;
    reply["force"] = sync.force;
    reply["cloud"] = std::move(cloud);
    return merge_ok_reply(std::move(reply));
}

Expected<Json, std::string> run_settings_verb(const HostCore& host, const verbs::Settings& settings,
                                              const std::optional<RunContext>& context) {
    // The lock is a temporary that ends with this statement, so showing the window below does not
    // run under it.
    host.state->lock()->last_host_command = "setting";
    // The window comes before the "navigate" event: when it cannot be shown, the error returns
    // here and no page is told to move.
    QM_TRY(host.services->surface_commands->show_management_window(host, settings.route,
                                                             run_target_of(context).automatic_run));
    {
        Json payload = Json::object();
        payload["route"] = settings.route;
        payload["page"] = settings.page;
        auto state = host.state->lock();
        push_host_event(*state->events, "navigate", std::move(payload));
    }
    Json reply = Json::object();
    reply["page"] = settings.page;
    reply["route"] = settings.route;
    return merge_ok_reply(std::move(reply));
}

// A verb nobody handles, or a settings page nobody knows, changes nothing and is refused with
// the reason: the caller (the launcher, a hotkey, the API) hears that nothing ran. The log keeps
// a trace of it, whoever sent it.
Expected<Json, std::string> run_other_verb(const HostCore& host, const verbs::OtherVerb& other) {
    if (other.verb == "setting") {
        // The line is caller's input of unknown length, so both the log and the error text take
        // the capped form.
        if (host.log) {
            host.log->warn("Verb line refused: unsupported settings page (line: {})",
                           capped_for_log(other.line));
        }
        // The sentence is put together around the line. In English, "setting foo" gives: The verb
        // line "setting foo" names no known settings page; nothing was opened.
        return std::unexpected(process_ui_string("命令“", "The verb line \"") +
                               capped_for_log(other.line) +
                               process_ui_string("”没有指明已知的设置页面，未打开任何页面。",
                                                 "\" names no known settings page; nothing was "
                                                 "opened."));
    }
    if (host.log) {
        host.log->info("Verb line refused: no handler for verb {} (line: {})",
                       capped_for_log(other.verb), capped_for_log(other.line));
    }
    return std::unexpected(process_ui_string("未知的命令“", "Unknown verb \"") +
                           capped_for_log(other.verb) +
                           process_ui_string("”，未执行任何操作。", "\"; nothing was run."));
}

Expected<Json, std::string> run_request(const HostCore& host, const VerbRequest& request,
                                        const std::optional<RunContext>& context) {
    // The lambda names its return type because the branches differ: some handlers return plain
    // Json and others an Expected, and both have to convert to one type.
    return std::visit(
        [&](const auto& verb) -> Expected<Json, std::string> {
            using Verb = std::decay_t<decltype(verb)>;
            if constexpr (std::is_same_v<Verb, verbs::Empty>) {
                return merge_ok_reply(Json::object());
            } else if constexpr (std::is_same_v<Verb, verbs::Clip>) {
                return run_clip_verb(host, verb, context);
            } else if constexpr (std::is_same_v<Verb, verbs::Favor>) {
                return host.services->surface_commands->run_favorites_verb(host, verb, context);
            } else if constexpr (std::is_same_v<Verb, verbs::FavorSync>) {
                return run_favor_sync_verb(host, verb);
            } else if constexpr (std::is_same_v<Verb, verbs::Sync>) {
                return run_sync_verb(host, verb);
            } else if constexpr (std::is_same_v<Verb, verbs::Paste>) {
                return paste_clip_item_at_position(host, verb.index, verb.pinned_first, verb.next);
            } else if constexpr (std::is_same_v<Verb, verbs::Settings>) {
                return run_settings_verb(host, verb, context);
            } else if constexpr (std::is_same_v<Verb, verbs::OtherVerb>) {
                return run_other_verb(host, verb);
            } else if constexpr (std::is_same_v<Verb, verbs::Collect>) {
                return run_collect_verb(host, verb, context);
            } else if constexpr (std::is_same_v<Verb, verbs::Panel>) {
                return run_panel_verb(host, verb, context);
            } else {
                // Menu is the last alternative. A new one added to the variant without a branch
                // above fails to compile here instead of being run as a menu verb.
                static_assert(std::is_same_v<Verb, verbs::Menu>);
                return run_menu_verb(host, verb, context);
            }
        },
        request);
}

}  // namespace

// A window of 0 means none, so a context can be present and still give has_target false.
RunTarget run_target_of(const std::optional<RunContext>& context) {
    if (!context) {
        return {};
    }
    return {.automatic_run = context->automatic_run,
            .has_target = context->target_window != 0,
            .target = context->target_window};
}

Expected<Json, std::string> run_verb(const HostCore& host, std::string_view line,
                                     const std::optional<RunContext>& context) {
    if (context && context->target_window != 0) {
        // The launcher knows which window it ran against: later pastes go there.
        host.state->lock()->input_routing.last_external_window = context->target_window;
    }
    // A parse error returns here, before any handler has run.
    QM_ASSIGN_OR_RETURN(const VerbRequest request, parse_verb_command_line(line));
    return run_request(host, request, context);
}

// For the tab "Favor" without focus_search, the no-focus mode gives "/favorites", and with that
// mode off the route is "/favorites?focusSearch=1". Any other tab, an empty one included, leads to
// "/clipboard".
void set_clipboard_route(HostState& state, std::string_view tab, bool focus_search) {
    std::string route = equals_ascii_ci(tab, "favor") ? "/favorites" : "/clipboard";
    if (focus_search || !state.clip_config.enable_no_focus_mode) {
        route += "?focusSearch=1";
    }
    state.surface_routes[std::string(kHistorySurface)] = std::move(route);
}

Expected<Json, std::string> VerbCommandRunner::run_verb(
    const HostCore& host, std::string_view verb, const std::optional<RunContext>& context) const {
    // The qualification is needed: inside the class the plain name finds this member, which would
    // call itself without end.
    return qm::run_verb(host, verb, context);
}

VerbCommandRunner::VerbCommandRunner(SuperMenuDesktop desktop) : desktop_(std::move(desktop)) {}

Expected<void, std::string> VerbCommandRunner::open_super_menu(const HostCore& host) const {
    // Each opening passes the desktop given at construction, together with menu calls made for the
    // host at hand.
    return request_super_menu(share_host_super_menu_calls(host), desktop_);
}

}  // namespace qm

#include "core/surface/service/surface_queue_service.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <utility>

#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

constexpr std::uint8_t kind(SurfaceRequestKind k) {
    return kind_byte(k);
}

// Removes the entries the predicate picks, keeping the order of the others.
template <typename Predicate>
void remove_entries(SurfaceBookkeeping& book, Predicate picks) {
    std::erase_if(book.surface_queue, picks);
}

void append_entry(const HostCore& host, SurfaceBookkeeping& book, SurfaceQueueEntry entry) {
    if (book.surface_queue.size() >= kSurfaceQueueLimit) {
        const SurfaceQueueEntry& dropped = book.surface_queue.front();
        if (host.log) {
            host.log->warn("The window request queue is full; dropped the oldest request kind={}",
                           dropped.request.kind);
        }
        book.surface_queue.pop_front();
    }
    book.surface_queue.push_back(std::move(entry));
}

}  // namespace

void push_surface_request(const HostCore& host, HostState& state, const SurfaceRequest& request,
                          bool activation) {
    SurfaceBookkeeping& book = state.surface_bookkeeping;
    InputRoutingState& routing = state.input_routing;
    const std::optional<std::string_view> released = surface_released_by(request.kind);

    if (released && routing.route_owner_surface == *released) {
        const std::uint64_t owner_id = routing.route_owner_token;
        if (release_input_route_owner(host, state, routing.route_owner_window)) {
            append_entry(host, book,
                         SurfaceQueueEntry{.request = SurfaceRequest{
                                               .kind = kind(SurfaceRequestKind::RouteOwnerReleased),
                                               .payload = Json{{"owner_id", owner_id}},
                                               .name = "The route owner's release"}});
        }
    }
    if (released && routing.moving_surface == *released) {
        routing.moving_surface.reset();
    }
    if (request.kind <= kind(SurfaceRequestKind::UntuckClipboard)) {
        ++book.clipboard_request_revision;
    }

    SurfaceQueueEntry entry{.request = request};
    if (activation && request.kind == kind(SurfaceRequestKind::ShowClipboard)) {
        entry.activation = true;
        entry.activation_stamp = activation_stamp(book, ActivationSurface::Clipboard);
    } else if (activation && request.kind == kind(SurfaceRequestKind::ShowMain)) {
        entry.activation = true;
        entry.activation_stamp = activation_stamp(book, ActivationSurface::Main);
    }
    entry.request.flag = entry.activation;
    append_entry(host, book, std::move(entry));
    book.ui_waker->wake();
    // A window shown or hidden may start or end the quick-paste tick's work.
    wake_quick_paste_tick(routing);
}

void post_surface_request(const HostCore& host, const SurfaceRequest& request) {
    const auto state = host.state->lock();
    push_surface_request(host, *state, request, false);
}

void renew_host_state_token(const HostCore& host, HostState& state) {
    SurfaceBookkeeping& book = state.surface_bookkeeping;
    book.host_state_token = new_uuid_v4_bytes();
    const SurfaceRequest refresh{.kind = kind(SurfaceRequestKind::RefreshHostState),
                                 .name = "The windows' refresh"};
    const bool queued = std::ranges::any_of(book.surface_queue, [&](const SurfaceQueueEntry& e) {
        return surface_target_eq(e.request, refresh);
    });
    if (!queued) {
        push_surface_request(host, state, refresh, false);
    }
}

void discard_history_surface_requests(const HostCore& host, HostState& state) {
    SurfaceBookkeeping& book = state.surface_bookkeeping;
    ++book.clipboard_generation.routed_gen;
    end_no_focus_keyboard_session(host, state);
    remove_entries(
        book, [](const SurfaceQueueEntry& e) { return is_clipboard_routed_key(e.request.kind); });
}

void discard_panel_surface_requests(HostState& state) {
    SurfaceBookkeeping& book = state.surface_bookkeeping;
    ++book.panel_generation.routed_gen;
    remove_entries(book, [](const SurfaceQueueEntry& e) {
        return e.request.kind == kind(SurfaceRequestKind::PanelRoutedKey);
    });
}

void discard_surface_requests(const HostCore& host, HostState& state, std::string_view surface) {
    SurfaceBookkeeping& book = state.surface_bookkeeping;
    if (surface == kHistorySurface) {
        end_no_focus_keyboard_session(host, state);
        ++book.clipboard_generation.surface_gen;
    } else if (surface == kPanelSurface) {
        ++book.panel_generation.surface_gen;
    } else if (surface == kMainSurface) {
        ++book.main_generation.surface_gen;
    } else {
        return;
    }
    remove_entries(book, [surface](const SurfaceQueueEntry& e) {
        return routed_request_surface(e.request) == surface;
    });
}

void discard_surface_activation_requests(const HostCore& host, HostState& state,
                                         std::string_view surface) {
    SurfaceBookkeeping& book = state.surface_bookkeeping;
    std::uint8_t show_kind = 0;
    if (surface == kHistorySurface) {
        end_no_focus_keyboard_session(host, state);
        ++activation_stamp(book, ActivationSurface::Clipboard);
        show_kind = kind(SurfaceRequestKind::ShowClipboard);
    } else if (surface == kPanelSurface) {
        ++activation_stamp(book, ActivationSurface::Panel);
        return;
    } else if (surface == kMainSurface) {
        ++activation_stamp(book, ActivationSurface::Main);
        show_kind = kind(SurfaceRequestKind::ShowMain);
    } else {
        return;
    }
    remove_entries(book, [show_kind](const SurfaceQueueEntry& e) {
        return e.activation && e.request.kind == show_kind;
    });
}

void hide_history_window_state(const HostCore& host, HostState& state) {
    discard_surface_requests(host, state, kHistorySurface);
    discard_surface_activation_requests(host, state, kHistorySurface);
    InputRoutingState& routing = state.input_routing;
    routing.history_window_visible = false;
    routing.clipboard_routing_active = false;
    routing.clipboard_edge_hidden = false;
    routing.deactivation_recheck_pending = false;
    routing.fake_focus = false;
    routing.clipboard_shown_without_focus = false;
    routing.clipboard_no_focus_session = false;
    push_surface_request(host, state,
                         {.kind = kind(SurfaceRequestKind::HideClipboard),
                          .name = "The history window's hide request"},
                         false);
    end_no_focus_keyboard_session(host, state);
    routing.no_focus_state_changed = true;
    // The keys go back to the application in front at once, not after its next key.
    request_swallow_scope_update(host, state);
}

void cancel_history_surface_requests(const HostCore& host) {
    const auto state = host.state->lock();
    discard_history_surface_requests(host, *state);
}

void set_panel_visible_flag(const HostCore& host, bool open) {
    const auto state = host.state->lock();
    state->surface_bookkeeping.panel_window_open = open;
    if (!open) {
        discard_surface_requests(host, *state, kPanelSurface);
    }
}

namespace {

void queue_management_window_hide(const HostCore& host, Json payload) {
    const auto state = host.state->lock();
    ++state->surface_bookkeeping.management_window_gen;
    discard_surface_requests(host, *state, kMainSurface);
    discard_surface_activation_requests(host, *state, kMainSurface);
    state->input_routing.management_window_visible = false;
    push_surface_request(host, *state,
                         {.kind = kind(SurfaceRequestKind::HideMain),
                          .payload = std::move(payload),
                          .name = "The main window's hide request"},
                         false);
}

}  // namespace

void hide_management_window(const HostCore& host) {
    queue_management_window_hide(host, Json());
}

void hide_management_window_closed_by(const HostCore& host, WindowHandle closing) {
    queue_management_window_hide(host, Json{{"closedWindow", closing}});
}

std::optional<WindowHandle> main_hide_closed_window(const SurfaceRequest& request) {
    if (request.kind != kind(SurfaceRequestKind::HideMain) || !request.payload.is_object())
        return std::nullopt;
    const auto found = request.payload.find("closedWindow");
    if (found == request.payload.end() || !found->is_number_unsigned())
        return std::nullopt;
    return found->get<WindowHandle>();
}

std::optional<std::string> take_surface_route(const HostCore& host, std::string_view surface) {
    const auto state = host.state->lock();
    const auto it = state->surface_routes.find(std::string(surface));
    if (it == state->surface_routes.end()) {
        return std::nullopt;
    }
    std::string route = std::move(it->second);
    state->surface_routes.erase(it);
    return route;
}

std::optional<SurfaceRequestEnvelope> take_next_surface_request(const HostCore& host) {
    const auto state = host.state->lock();
    SurfaceBookkeeping& book = state->surface_bookkeeping;
    if (book.surface_queue.empty()) {
        return std::nullopt;
    }
    SurfaceQueueEntry entry = std::move(book.surface_queue.front());
    book.surface_queue.pop_front();
    SurfaceRequestEnvelope envelope{
        .activation = entry.activation,
        .activation_stamp = entry.activation_stamp,
        .generation = request_generation(book, entry.request),
        .request = std::move(entry.request),
        .host_state_token = book.host_state_token,
    };
    return envelope;
}

std::shared_ptr<UiWaker> surface_ui_waker(const HostCore& host) {
    return host.state->lock()->surface_bookkeeping.ui_waker;
}

}  // namespace qm

#include "core/commands/service/host_toast.h"

#include <algorithm>
#include <chrono>

#include "core/config/window_placement.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_services.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/util/text.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

ToastWorkArea toast_work_area(const MonitorWorkArea& area) {
    return {area.left, area.top, area.width, area.height};
}

// The toast's state change and its two notices, under the HostState lock.
void show_toast_locked(const HostCore& host, HostState& state, Json payload,
                       std::optional<std::int32_t> duration_ms, const ToastMonitor& monitor) {
    {
        const auto toast = copy_toast_of(host).state->lock();
        if (const Json* clip = payload.contains("clipItem") ? &payload["clipItem"] : nullptr;
            clip && clip->is_object() && clip->contains("id") && (*clip)["id"].is_string()) {
            toast->pending_item_id = (*clip)["id"].get<std::string>();
        }
        const bool was_visible = toast->visible;
        const bool keep_size = was_visible && toast->layout.has_value();
        // A pointer resting on the toast holds it only while it stays up: a toast that starts
        // from the hidden state is not hovered yet.
        toast->hovered = was_visible && toast->hovered;
        toast->visible = true;
        ++toast->generation;
        resolve_toast_monitor(*toast, state.clip_config.copy_toast_placement, monitor, keep_size);
        toast->duration_ms.reset();
        if (duration_ms && *duration_ms > 0) {
            toast->duration_ms = std::clamp(*duration_ms, kMinToastDurationMs, kMaxToastDurationMs);
        }
        toast->hide_deadline =
            copy_toast_hide_deadline(*toast, state.input_routing, std::chrono::steady_clock::now());
        toast->current = payload;
        toast->pending_payload = payload;
    }
    // Without a window layer the event alone carries the toast.
    (void)host.services->surfaces->push_surface_request(
        state, {.kind = kind_byte(SurfaceRequestKind::ShowCopyToast), .name = "The copy toast"});
    push_host_event(*state.events, "toast", std::move(payload));
}

}  // namespace

std::string normalize_toast_placement(std::string_view text) {
    std::string compact;
    for (const char c : text) {
        if (c != '-' && c != '_') {
            compact.push_back(c);
        }
    }
    compact = ascii_lower(compact);
    if (compact == "bottomright") {
        return "bottom-right";
    }
    if (compact == "topright") {
        return "top-right";
    }
    return "bottom-center";
}

std::optional<Json> build_toast_payload(std::string_view message, std::string_view kind,
                                        std::optional<std::string_view> title,
                                        std::optional<std::int32_t> duration_ms,
                                        std::string_view placement,
                                        const std::optional<Json>& clip_item,
                                        std::string_view series) {
    const std::string_view trimmed_message = trim_unicode(message);
    if (trimmed_message.empty() && !clip_item) {
        return std::nullopt;
    }
    const std::string_view trimmed_kind = trim_unicode(kind);
    Json payload = Json::object();
    payload["kind"] = trimmed_kind.empty() ? std::string("info") : ascii_lower(trimmed_kind);
    payload["placement"] = std::string(placement);
    if (!trimmed_message.empty()) {
        payload["message"] = std::string(trimmed_message);
    }
    if (title && !is_blank(*title)) {
        payload["title"] = std::string(trim_unicode(*title));
    }
    if (duration_ms && *duration_ms > 0) {
        payload["durationMs"] = std::clamp(*duration_ms, kMinToastDurationMs, kMaxToastDurationMs);
    }
    if (clip_item) {
        payload["clipItem"] = *clip_item;
    }
    if (!is_blank(series)) {
        payload["series"] = std::string(trim_unicode(series));
    }
    return payload;
}

void show_host_toast(const HostCore& host, std::string_view message, std::string_view kind,
                     std::optional<std::string_view> title, std::optional<std::int32_t> duration_ms,
                     std::optional<std::string_view> placement) {
    std::string resolved_placement;
    if (placement && !is_blank(*placement)) {
        resolved_placement = normalize_toast_placement(trim_unicode(*placement));
    } else {
        const std::string configured = host.state->lock()->clip_config.copy_toast_placement;
        resolved_placement = normalize_toast_placement(configured);
    }
    emit_toast_event(host, message, kind, title, duration_ms, resolved_placement, std::nullopt);
}

void emit_toast_event(const HostCore& host, std::string_view message, std::string_view kind,
                      std::optional<std::string_view> title,
                      std::optional<std::int32_t> duration_ms, std::string_view placement,
                      const std::optional<Json>& clip_item) {
    emit_toast_event_if(host, message, kind, title, duration_ms, placement, clip_item, nullptr);
}

void emit_toast_event_if(const HostCore& host, std::string_view message, std::string_view kind,
                         std::optional<std::string_view> title,
                         std::optional<std::int32_t> duration_ms, std::string_view placement,
                         const std::optional<Json>& clip_item,
                         const std::function<bool(const HostState&)>& still_current,
                         std::string_view series) {
    std::optional<Json> payload =
        build_toast_payload(message, kind, title, duration_ms, placement, clip_item, series);
    if (!payload) {
        return;
    }
    // The desktop is asked before the lock is taken; the toast is laid out under it.
    const ToastMonitor monitor = find_toast_monitor(host.platform.get());
    const auto state = host.state->lock();
    if (still_current && !still_current(*state)) {
        return;
    }
    show_toast_locked(host, *state, std::move(*payload), duration_ms, monitor);
}

const CopyToastContext& copy_toast_of(const HostCore& host) {
    return *host.services->copy_toast;
}

std::optional<RoutingInstant> copy_toast_hide_deadline(const ToastState& toast,
                                                       const InputRoutingState& routing,
                                                       RoutingInstant now) {
    if (toast.hovered || routing.route_owner_surface == kCopyToastSurface) {
        return std::nullopt;
    }
    if (toast.duration_ms) {
        const std::int32_t duration =
            std::clamp(*toast.duration_ms, kMinToastDurationMs, kMaxToastDurationMs);
        return now + std::chrono::milliseconds(duration + kToastHideMarginMs);
    }
    return now + std::chrono::milliseconds(kDefaultToastHideMs);
}

void hold_copy_toast_for_route(const CopyToastContext& toast) {
    toast.state->lock()->hide_deadline.reset();
}

void rearm_copy_toast_hide(const CopyToastContext& toast, const InputRoutingState& routing,
                           RoutingInstant now) {
    const auto state = toast.state->lock();
    if (state->visible) {
        state->hide_deadline = copy_toast_hide_deadline(*state, routing, now);
    }
}

ToastMonitor find_toast_monitor(const platform::Platform* desktop) {
    if (desktop == nullptr || !desktop->display) {
        return {};
    }
    if (desktop->windows) {
        if (const std::optional<ScreenPoint> cursor = desktop->windows->cursor_position()) {
            if (const auto area = monitor_work_area_at(*desktop->display, cursor->x, cursor->y)) {
                return {toast_work_area(*area), area->scale_x, area->scale_y};
            }
        }
    }
    // The desktop lists no monitor first: the one at the screen origin stands for it.
    if (const auto area = monitor_work_area_at(*desktop->display, 0, 0)) {
        return {toast_work_area(*area), 1.0, 1.0};
    }
    return {};
}

void resolve_toast_monitor(ToastState& toast, std::string_view configured,
                           const ToastMonitor& monitor, bool keep_current_size) {
    const ToastAnchor anchor = parse_toast_placement(configured);
    if (keep_current_size && toast.layout) {
        toast.layout = replace_toast_on_monitor(*toast.layout, anchor, monitor.work_area,
                                                monitor.scale_x, monitor.scale_y);
    } else {
        toast.layout =
            place_toast(anchor, monitor.work_area, monitor.scale_x, monitor.scale_y, false, 0);
    }
}

CopyToastOperations::~CopyToastOperations() = default;

void NoCopyToastOperations::finish_copy_toast_operation(const HostCore&, HostState&) const {}

bool NoCopyToastOperations::runs_copy_toast_session(const HostCore&,
                                                    const std::atomic<bool>*) const {
    return false;
}

Json dismiss_copy_toast(const HostCore& host, HostState& state, std::string_view reason,
                        const CopyToastOperations& operations) {
    operations.finish_copy_toast_operation(host, state);
    {
        const auto toast = copy_toast_of(host).state->lock();
        toast->visible = false;
        toast->hovered = false;
        toast->hide_deadline.reset();
        toast->last_reason = std::string(reason);
        toast->last_event = std::string(reason);
        toast->layout.reset();
    }
    // Without a window layer there is no window to hide; the state above is the truth.
    (void)host.services->surfaces->push_surface_request(
        state, {.kind = kind_byte(SurfaceRequestKind::HideCopyToast),
                .name = "The copy toast's hide request"});
    Json answer = Json::object();
    answer["ok"] = true;
    answer["visible"] = false;
    answer["reason"] = std::string(reason);
    return answer;
}

}  // namespace qm

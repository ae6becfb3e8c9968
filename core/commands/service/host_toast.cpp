#include "core/commands/service/host_toast.h"

#include <algorithm>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The surface request that makes the copy-toast window show or refresh its card.
constexpr std::uint8_t kShowCopyToastRequest = 10;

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
                                        const std::optional<Json>& clip_item) {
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
    std::optional<Json> payload =
        build_toast_payload(message, kind, title, duration_ms, placement, clip_item);
    if (!payload) {
        return;
    }
    const auto state = host.state->lock();
    // Without a window layer the event alone carries the toast.
    (void)host.services->surfaces->push_surface_request(
        *state, {.kind = kShowCopyToastRequest, .name = "The copy toast"});
    push_host_event(*state->events, "toast", std::move(*payload));
}

}  // namespace qm

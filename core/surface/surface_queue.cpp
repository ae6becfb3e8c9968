/*
 * Compares window requests, maps their kinds to the surface and counters that govern them, and
 * signals the UI thread. routed_request_surface names the surface whose purge concerns a request,
 * and request_generation picks that surface's counters, so the two must change together when a
 * routed kind is added. The bookkeeping helpers take no lock and rely on the caller holding the
 * host lock; UiWaker has a mutex of its own.
 */
#include "core/surface/surface_queue.h"

#include <cstdio>
#include <utility>

#include "core/surface/surface_request_kinds.h"
#include "core/util/json_params.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

constexpr std::uint8_t kind(SurfaceRequestKind k) {
    return kind_byte(k);
}

bool carries_payload(const SurfaceKindTable& kinds, std::uint8_t k) {
    const SurfaceKindInfo* info = kinds.row(k);
    return info != nullptr && info->carries_payload;
}

// A payload member, null when the payload is no object or lacks it.
const Json& payload_member(const Json& payload, const char* name) {
    // Static, so the returned reference stays valid when the member is absent. As a result a
    // missing member and one stored as null compare equal.
    static const Json kNull;
    const Json* member = json_member(payload, name);
    return member == nullptr ? kNull : *member;
}

// Field by field, so that the order in which a caller wrote the members does not matter.
bool payloads_equal(const Json& a, const Json& b) {
    if (!a.is_object() || !b.is_object()) {
        return a == b;
    }
    // Members outside this list are ignored, so two payloads that differ only in another member
    // count as equal. A new payload member has to be added here to tell requests apart.
    for (const char* field :
         {"surface", "owner_id", "digit", "is_repeat", "shift", "key", "character"}) {
        if (payload_member(a, field) != payload_member(b, field)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool surface_target_eq(const SurfaceRequest& a, const SurfaceRequest& b) {
    return surface_target_eq(host_surface_kinds(), a, b);
}

bool surface_target_eq(const SurfaceKindTable& kinds, const SurfaceRequest& a,
                       const SurfaceRequest& b) {
    if (a.kind != b.kind) {
        return false;
    }
    // The host knows no members of a window's own payload: all of it counts.
    if (is_window_request_kind(a.kind)) {
        return a.payload == b.payload;
    }
    if (a.kind == kind(SurfaceRequestKind::ClipboardRoutingActivated) ||
        !carries_payload(kinds, a.kind)) {
        return true;
    }
    return payloads_equal(a.payload, b.payload);
}

std::optional<std::string_view> surface_released_by(std::uint8_t k) {
    const SurfaceKindInfo* info = surface_kind_info(k);
    return info != nullptr ? info->releases : std::nullopt;
}

bool is_clipboard_routed_key(std::uint8_t k) {
    // Covers bytes 25 to 28, 31 to 33 and 35. The ranges rely on the numeric order of the enum, so
    // a kind inserted between their ends would be taken in unasked.
    return (k >= kind(SurfaceRequestKind::RoutedDigit) &&
            k <= kind(SurfaceRequestKind::RoutedBackspace)) ||
           (k >= kind(SurfaceRequestKind::RoutedFocusSearch) &&
            k <= kind(SurfaceRequestKind::RoutedEscape)) ||
           k == kind(SurfaceRequestKind::RoutedKeystroke);
}

bool is_routed_kind(std::uint8_t k) {
    // One unbroken span from 25 to 35, so it also accepts the two activation kinds, 29 and 30, and
    // the panel key, 34.
    return k >= kind(SurfaceRequestKind::RoutedDigit) &&
           k <= kind(SurfaceRequestKind::RoutedKeystroke);
}

std::optional<std::string> request_surface_name(const SurfaceRequest& request) {
    const Json& surface = payload_member(request.payload, "surface");
    if (!surface.is_string()) {
        return std::nullopt;
    }
    return surface.get<std::string>();
}

std::optional<std::string> routed_request_surface(const SurfaceRequest& request) {
    if (is_clipboard_routed_key(request.kind) ||
        request.kind == kind(SurfaceRequestKind::ClipboardRoutingActivated)) {
        return std::string("clipboard");
    }
    if (request.kind == kind(SurfaceRequestKind::PanelRoutedKey)) {
        return std::string("panel");
    }
    if (request.kind == kind(SurfaceRequestKind::SurfaceRoutingActivated)) {
        // The name is passed on unchecked: an unknown surface comes back as it is here, while
        // request_generation gives none for it.
        return request_surface_name(request);
    }
    return std::nullopt;
}

void UiWaker::wake() {
    std::shared_ptr<const Callback> callback;
    {
        const std::lock_guard lock(mutex_);
        ++signals_;
        // The shared pointer is copied under the lock and called after it is released. The
        // callback may thus use the waker without deadlock, and replacing it meanwhile does not
        // destroy it in mid-call; a wake already past this point may still call the old one.
        callback = callback_;
        missed_ = !callback;
    }
    changed_.notify_all();
    if (callback && *callback) {
        (*callback)();
    }
}

void UiWaker::set_callback(Callback callback) {
    auto held = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
    bool missed = false;
    {
        const std::lock_guard lock(mutex_);
        callback_ = held;
        missed = held && missed_;
        // Removing the callback keeps the missed mark for the next one installed. Three wakes
        // without a callback lead to one call on installation, not three.
        if (held) {
            missed_ = false;
        }
    }
    if (missed) {
        (*held)();
    }
}

std::uint64_t UiWaker::signals() const {
    const std::lock_guard lock(mutex_);
    return signals_;
}

std::uint64_t UiWaker::wait_for_signal(std::uint64_t seen,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Pass the count returned last time as seen. A wake that came between two waits has already
    // changed the count, so the wait ends at once and the signal is not lost; on a timeout the
    // returned count equals seen.
    changed_.wait_for(lock, timeout, [&] { return signals_ != seen; });
    return signals_;
}

std::uint64_t& activation_stamp(SurfaceBookkeeping& book, ActivationSurface surface) {
    return book.activation_stamps[static_cast<std::size_t>(surface)];
}

std::uint64_t activation_stamp(const SurfaceBookkeeping& book, ActivationSurface surface) {
    return book.activation_stamps[static_cast<std::size_t>(surface)];
}

std::optional<SurfaceGeneration> request_generation(const SurfaceBookkeeping& book,
                                                    const SurfaceRequest& request) {
    if (is_clipboard_routed_key(request.kind) ||
        request.kind == kind(SurfaceRequestKind::ClipboardRoutingActivated)) {
        return book.clipboard_generation;
    }
    if (request.kind == kind(SurfaceRequestKind::PanelRoutedKey)) {
        return book.panel_generation;
    }
    if (request.kind == kind(SurfaceRequestKind::SurfaceRoutingActivated)) {
        const std::optional<std::string> surface = request_surface_name(request);
        // A request without a surface text holds an empty optional, which equals none of these
        // names and falls through to none.
        if (surface == "main") {
            return book.main_generation;
        }
        if (surface == "panel") {
            return book.panel_generation;
        }
        if (surface == "clipboard") {
            return book.clipboard_generation;
        }
    }
    return std::nullopt;
}

std::optional<std::string> format_session_id_hex(const std::optional<SurfaceGeneration>& pair) {
    if (!pair) {
        return std::nullopt;
    }
    // Room for 32 digits and the terminating zero. The fixed width keeps pairs distinct: unpadded,
    // the hex values 1 and 11 would read "111", just as 11 and 1 would.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(pair->surface_gen),
                  static_cast<unsigned long long>(pair->routed_gen));
    return std::string(text, 32);
}

std::string host_state_token_hex(const HostStateToken& token) {
    return uuid_to_hex(token);
}

}  // namespace qm

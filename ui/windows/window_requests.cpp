/*
 * Routes window requests through a table indexed by the kind byte. Registration fills an owner
 * slot and a follower list per kind. Applying a request runs the owner's handler or reports a
 * refusal through the drain, and then runs the followers in either case.
 */
#include "ui/windows/window_requests.h"

#include <utility>

#include "core/surface/surface_request_kinds.h"

namespace qm {

WindowRequestDrain::~WindowRequestDrain() = default;

std::optional<std::string_view> window_asked_by(std::uint8_t kind) {
    const SurfaceKindInfo* info = surface_kind_info(kind);
    return info != nullptr ? info->asks_window : std::nullopt;
}

void WindowRequestRegistry::add(SurfaceRequestKind kind, std::string_view owner,
                                WindowRequestHandler handler) {
    // The owner's name is copied, so the caller's view may end after the call. The whole slot is
    // replaced, while the kind's followers are kept.
    routes_[kind_byte(kind)] = Route{.owner = std::string(owner), .handler = std::move(handler)};
}

std::optional<std::string_view> WindowRequestRegistry::owner_of(std::uint8_t kind) const {
    // A slot counts as served only when it has a handler. The returned view points into the slot,
    // so registering the kind again invalidates it.
    if (kind >= routes_.size() || !routes_[kind].handler) {
        return std::nullopt;
    }
    return routes_[kind].owner;
}

void WindowRequestDrain::apply_own(const SurfaceRequestEnvelope&) {}

void WindowRequestDrain::open_stored_route(const SurfaceRequestEnvelope&, std::string_view) {}

void WindowRequestDrain::drop_stored_route() {}

void WindowRequestRegistry::add_drained(SurfaceRequestKind kind, std::string_view owner) {
    add(kind, owner, [](const SurfaceRequestEnvelope& envelope, WindowRequestDrain& drain) {
        drain.apply_own(envelope);
    });
}

void WindowRequestRegistry::apply(const SurfaceRequestEnvelope& envelope,
                                  WindowRequestDrain& drain) const {
    const std::uint8_t kind = envelope.request.kind;
    if (kind < routes_.size() && routes_[kind].handler) {
        routes_[kind].handler(envelope, drain);
    } else if (const auto asked = window_asked_by(kind)) {
        drain.refuse(envelope.request, *asked);
    } else if (is_window_request_kind(kind) && !envelope.request.name.empty()) {
        drain.refuse(envelope.request, envelope.request.name);
    }
    if (kind < followers_.size()) {
        // A handler must not call follow for this same kind from here: growing the vector would
        // invalidate the loop.
        for (const WindowRequestHandler& follower : followers_[kind]) {
            follower(envelope, drain);
        }
    }
}

void WindowRequestRegistry::follow(SurfaceRequestKind kind, WindowRequestHandler handler) {
    followers_[kind_byte(kind)].push_back(std::move(handler));
}

}  // namespace qm

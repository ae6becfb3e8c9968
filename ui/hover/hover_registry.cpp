#include "ui/hover/hover_registry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <spdlog/logger.h>

namespace qm {

namespace {

// At most this many notices wait for their owners.
constexpr std::size_t kMaxHoverNotices = 16;

// The next value of a counter that never wraps; running out is a fatal internal error.
std::uint64_t advance(std::uint64_t& counter, const char* exhausted) {
    if (counter == std::numeric_limits<std::uint64_t>::max()) {
        std::fprintf(stderr, "%s\n", exhausted);
        std::abort();
    }
    return ++counter;
}

std::uint64_t next_ticket(std::uint64_t& counter) {
    return advance(counter, "hover ticket exhausted");
}

// Finite numbers, a scale and a size above zero.
bool hover_numbers_valid(const HoverRequest& request) {
    return std::isfinite(request.scale) && request.scale > 0 && std::isfinite(request.x) &&
           std::isfinite(request.y) && std::isfinite(request.width) &&
           std::isfinite(request.height) && request.width > 0 && request.height > 0;
}

}  // namespace

HoverPopupService::~HoverPopupService() = default;
HoverOwnerWindows::~HoverOwnerWindows() = default;

void deliver_hover_owner_event(const std::weak_ptr<HoverRegistry>& registry, WindowHandle window,
                               HoverOwnerEvent event) {
    if (event == HoverOwnerEvent::shown)
        return;
    const std::shared_ptr<HoverRegistry> live = registry.lock();
    if (!live)
        return;
    live->handle_owner_window_event(
        window, event == HoverOwnerEvent::hidden || event == HoverOwnerEvent::destroyed);
}

// One registration; the registration ends with the last reference.
struct HoverOwner::Registration {
    std::shared_ptr<HoverRegistry> registry;
    HoverOwnerKey key;

    Registration(std::shared_ptr<HoverRegistry> registry_, HoverOwnerKey key_)
        : registry(std::move(registry_)), key(key_) {}
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { registry->unregister_hover_owner(key); }
};

HoverOwner::HoverOwner(std::shared_ptr<const Registration> registration)
    : registration_(std::move(registration)) {}

const HoverOwnerKey& HoverOwner::key() const {
    return registration_->key;
}

HoverRegistry& HoverOwner::registry() const {
    return *registration_->registry;
}

bool HoverOwner::is_current() const {
    return registration_->registry->is_hover_owner_current(registration_->key);
}

Expected<HoverScreenRect, std::string> hover_screen_anchor(const HoverRequest& request,
                                                           ScreenPoint client_origin) {
    const double scale = request.scale;
    if (!hover_numbers_valid(request))
        return std::unexpected(std::string(kHoverInvalidAnchor));
    // std::round takes halves away from zero.
    const double edges[4] = {
        client_origin.x + std::round(scale * request.x),
        client_origin.y + std::round(scale * request.y),
        client_origin.x + std::round(scale * (request.x + request.width)),
        client_origin.y + std::round(scale * (request.y + request.height)),
    };
    std::int32_t converted[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(edges[i]) ||
            edges[i] < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
            edges[i] > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
            return std::unexpected(std::string(kHoverAnchorOutOfRange));
        converted[i] = static_cast<std::int32_t>(edges[i]);
    }
    const HoverScreenRect anchor{converted[0], converted[1], converted[2], converted[3]};
    if (anchor.right <= anchor.left || anchor.bottom <= anchor.top)
        return std::unexpected(std::string(kHoverAnchorTooSmall));
    return anchor;
}

Expected<std::shared_ptr<HoverRegistry>, std::string> create_hover_registry(
    HoverRegistryParts parts, const HoverPopupServiceStart& start_popup_service) {
    auto popup = start_popup_service();
    if (!popup)
        return std::unexpected(std::move(popup.error()));
    return std::make_shared<HoverRegistry>(std::move(parts), std::move(*popup));
}

HoverRegistry::HoverRegistry(HoverRegistryParts parts, std::shared_ptr<HoverPopupService> popup)
    : parts_(std::move(parts)), popup_(std::move(popup)) {}

HoverClock::time_point HoverRegistry::now() const {
    return parts_.clock ? parts_.clock() : HoverClock::now();
}

bool HoverRegistry::is_current(const State& state, const HoverOwnerKey& key) {
    if (state.closed)
        return false;
    const auto entry = state.owners.find(key.window);
    return entry != state.owners.end() && entry->second.key == key;
}

bool HoverRegistry::is_valid(const State& state, const HoverOwnerKey& key, std::uint64_t ticket,
                             HoverClock::time_point now) {
    if (!is_current(state, key) || !state.pending || state.pending->owner != key ||
        state.pending->ticket != ticket || now < state.pending->deadline)
        return false;
    return !state.pending->suppression_check || !state.owners.at(key.window).suppressed;
}

std::optional<HoverHideRequest> HoverRegistry::clear_owner(State& state, const HoverOwnerKey& key) {
    bool cleared = false;
    if (state.pending && state.pending->owner == key) {
        state.pending.reset();
        cleared = true;
    }
    if (state.active == key) {
        state.active.reset();
        cleared = true;
    }
    if (!cleared)
        return std::nullopt;
    return HoverHideRequest{key.window, next_ticket(state.ticket_counter),
                            HoverHideReason::owner_cleared};
}

std::optional<HoverHideRequest> HoverRegistry::remove_hover_owner(State& state,
                                                                  const HoverOwnerKey& key) {
    if (!is_current(state, key))
        return std::nullopt;
    auto hide = clear_owner(state, key);
    state.owners.erase(key.window);
    return hide;
}

void HoverRegistry::hide_native_hover(const std::optional<HoverHideRequest>& hide) {
    if (!hide)
        return;
    const auto submitted = popup_->submit_hide(*hide);
    if (!submitted) {
        if (parts_.log)
            parts_.log->warn("Native hover hide failed (error: {})", submitted.error());
        return;
    }
    if (*submitted == HoverSubmitState::suspended) {
        popup_->hide_for_owner_quietly(hide->owner);
        if (parts_.log)
            parts_.log->error("Native hover hide unexpectedly suspended");
    }
}

Expected<void, std::string> HoverRegistry::attach_cleanup_hook(WindowHandle window) {
    HoverOwnerWindows& windows = *parts_.windows;
    if (const auto existing = windows.cleanup_hook(window)) {
        if (existing->lock().get() == this)
            return {};
        if (!windows.remove_cleanup_hook(window))
            return std::unexpected(std::string(kHoverCleanupNotReplaced));
    }
    if (!windows.install_cleanup_hook(window, weak_from_this()))
        return std::unexpected(std::string(kHoverCleanupNotRegistered));
    return {};
}

Expected<HoverOwner, std::string> HoverRegistry::register_hover_owner(WindowHandle window,
                                                                      std::uintptr_t page_token) {
    if (window == 0)
        return std::unexpected(std::string(kHoverOwnerNotOwnWindow));
    QM_TRY(parts_.windows->check_own_window(window));
    QM_TRY(popup_->link_owner_window(window));
    QM_TRY(attach_cleanup_hook(window));

    std::optional<HoverHideRequest> hide;
    HoverOwnerKey key;
    {
        auto state = state_.lock();
        std::erase_if(state->notices,
                      [&](const QueuedNotice& queued) { return queued.owner.window == window; });
        if (state->closed)
            return std::unexpected(std::string(kHoverServiceClosed));
        if (window == 0)
            return std::unexpected(std::string(kHoverOwnerUnavailable));
        const std::uint64_t epoch = advance(state->epoch_counter, "hover epoch exhausted");
        bool suppressed = false;
        if (const auto old = state->owners.find(window); old != state->owners.end()) {
            const OwnerEntry previous = old->second;
            state->owners.erase(old);
            hide = clear_owner(*state, previous.key);
            suppressed = previous.key.page_token == page_token && previous.suppressed;
        }
        key = HoverOwnerKey{window, page_token, epoch};
        state->owners.emplace(window, OwnerEntry{key, suppressed});
    }
    hide_native_hover(hide);
    return HoverOwner(std::make_shared<const HoverOwner::Registration>(shared_from_this(), key));
}

void HoverRegistry::unregister_hover_owner(const HoverOwnerKey& key) {
    std::optional<HoverHideRequest> hide;
    {
        auto state = state_.lock();
        std::erase_if(state->notices,
                      [&](const QueuedNotice& queued) { return queued.owner == key; });
        hide = remove_hover_owner(*state, key);
    }
    hide_native_hover(hide);
}

bool HoverRegistry::is_hover_owner_current(const HoverOwnerKey& key) {
    return is_current(*state_.lock(), key);
}

Expected<std::optional<std::uint64_t>, std::string> HoverRegistry::request_hover(
    const HoverOwner& owner, const HoverRequest& request) {
    const HoverOwnerKey& key = owner.key();
    QM_TRY(parts_.windows->check_own_window(key.window));
    // The numbers are checked before the window system is asked for the origin.
    if (!hover_numbers_valid(request))
        return std::unexpected(std::string(kHoverInvalidAnchor));
    const std::optional<ScreenPoint> origin = parts_.windows->client_origin(key.window);
    if (!origin)
        return std::unexpected(std::string(kHoverOwnerUnavailable));
    QM_ASSIGN_OR_RETURN(const HoverScreenRect anchor, hover_screen_anchor(request, *origin));
    const HoverClock::time_point request_time = now();

    std::optional<HoverHideRequest> hide;
    std::uint64_t ticket = 0;
    std::optional<HoverPendingRequest> accepted;
    {
        auto state = state_.lock();
        if (!is_current(*state, key))
            return std::unexpected(std::string(kHoverOwnerRetired));
        const bool image = request.target.is_image();
        if (image && state->owners.at(key.window).suppressed)
            return std::optional<std::uint64_t>();
        if (const auto previous = std::exchange(state->active, std::nullopt))
            hide = HoverHideRequest{previous->window, next_ticket(state->ticket_counter),
                                    HoverHideReason::owner_cleared};
        ticket = next_ticket(state->ticket_counter);
        state->active = key;
        state->pending = HoverPendingRequest{.owner = key,
                                             .ticket = ticket,
                                             .request_time = request_time,
                                             .deadline = request_time + kHoverDelay,
                                             .suppression_check = image,
                                             .target = clone_hover_target(request.target),
                                             .anchor = anchor,
                                             .scale = request.scale,
                                             .dark = request.dark};
        std::erase_if(state->notices,
                      [&](const QueuedNotice& queued) { return queued.owner == key; });
        if (parts_.start_request)
            accepted = state->pending;
    }
    hide_native_hover(hide);
    if (accepted)
        parts_.start_request(owner, std::move(*accepted));
    return std::optional<std::uint64_t>(ticket);
}

void HoverRegistry::cancel_hover_ticket(const HoverOwner& owner, std::uint64_t ticket) {
    const HoverOwnerKey& key = owner.key();
    std::optional<HoverHideRequest> hide;
    {
        auto state = state_.lock();
        std::erase_if(state->notices, [&](const QueuedNotice& queued) {
            return queued.owner == key && queued.notice.ticket == ticket;
        });
        if (is_current(*state, key) && state->pending && state->pending->owner == key &&
            state->pending->ticket == ticket) {
            state->pending.reset();
            hide = HoverHideRequest{key.window, next_ticket(state->ticket_counter),
                                    HoverHideReason::ticket_cancelled};
        }
    }
    hide_native_hover(hide);
}

void HoverRegistry::cancel_owner_hover(const HoverOwner& owner) {
    const HoverOwnerKey& key = owner.key();
    std::optional<HoverHideRequest> hide;
    {
        auto state = state_.lock();
        std::erase_if(state->notices,
                      [&](const QueuedNotice& queued) { return queued.owner == key; });
        hide = clear_owner(*state, key);
    }
    hide_native_hover(hide);
}

Expected<void, std::string> HoverRegistry::set_hover_owner_suppressed(const HoverOwner& owner,
                                                                      bool suppressed) {
    const HoverOwnerKey& key = owner.key();
    std::optional<HoverHideRequest> hide;
    {
        auto state = state_.lock();
        if (suppressed)
            std::erase_if(state->notices,
                          [&](const QueuedNotice& queued) { return queued.owner == key; });
        if (!is_current(*state, key))
            return std::unexpected(std::string(kHoverOwnerRetired));
        state->owners.at(key.window).suppressed = suppressed;
        if (suppressed)
            hide = clear_owner(*state, key);
    }
    hide_native_hover(hide);
    return {};
}

std::optional<HoverNotice> HoverRegistry::take_hover_notice(const HoverOwner& owner) {
    const HoverOwnerKey& key = owner.key();
    auto state = state_.lock();
    if (!is_current(*state, key)) {
        std::erase_if(state->notices,
                      [&](const QueuedNotice& queued) { return queued.owner == key; });
        return std::nullopt;
    }
    const auto found =
        std::find_if(state->notices.begin(), state->notices.end(),
                     [&](const QueuedNotice& queued) { return queued.owner == key; });
    if (found == state->notices.end())
        return std::nullopt;
    HoverNotice notice = std::move(found->notice);
    state->notices.erase(found);
    return notice;
}

void HoverRegistry::post_hover_failure(const HoverOwnerKey& key, std::uint64_t ticket,
                                       std::string message) {
    const HoverClock::time_point at = now();
    std::optional<HoverHideRequest> hide;
    {
        auto state = state_.lock();
        if (!is_valid(*state, key, ticket, at))
            return;
        state->pending.reset();
        if (state->active == key)
            state->active.reset();
        const std::uint64_t hide_ticket = next_ticket(state->ticket_counter);
        if (state->notices.size() >= kMaxHoverNotices)
            state->notices.pop_front();
        state->notices.push_back({HoverNotice{std::move(message), ticket}, key});
        hide = HoverHideRequest{key.window, hide_ticket, HoverHideReason::owner_cleared};
    }
    hide_native_hover(hide);
}

bool HoverRegistry::is_hover_request_valid(const HoverOwnerKey& key, std::uint64_t ticket) {
    const HoverClock::time_point at = now();
    return is_valid(*state_.lock(), key, ticket, at);
}

std::optional<HoverPendingRequest> HoverRegistry::pending_hover_request() {
    return state_.lock()->pending;
}

void HoverRegistry::handle_owner_window_event(WindowHandle window, bool destroyed) {
    std::optional<HoverHideRequest> hide;
    {
        auto state = state_.lock();
        std::erase_if(state->notices,
                      [&](const QueuedNotice& queued) { return queued.owner.window == window; });
        if (const auto entry = state->owners.find(window); entry != state->owners.end()) {
            const HoverOwnerKey key = entry->second.key;
            hide = destroyed ? remove_hover_owner(*state, key) : clear_owner(*state, key);
        }
    }
    hide_native_hover(hide);
}

void HoverRegistry::close_hover_registry() {
    std::optional<HoverHideRequest> hide;
    {
        auto state = state_.lock();
        state->notices.clear();
        if (const auto active = std::exchange(state->active, std::nullopt))
            hide = HoverHideRequest{active->window, next_ticket(state->ticket_counter),
                                    HoverHideReason::owner_cleared};
        state->closed = true;
        state->pending.reset();
        state->owners.clear();
    }
    hide_native_hover(hide);
    popup_->request_shutdown();
}

}  // namespace qm

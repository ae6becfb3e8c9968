#include "core/input/routing/keyboard_target.h"

#include <algorithm>

#include "platform/api/window_system.h"

namespace qm {

namespace {

bool is_one_of_handles(const HostWindowHandles& handles, WindowHandle window) {
    return window != 0 &&
           (window == handles.clipboard || window == handles.panel || window == handles.main ||
            window == handles.overlay || window == handles.prompt);
}

bool belongs_to_own_process(const HostWindowQuery& query, WindowHandle window) {
    if (query.windows == nullptr || window == 0) {
        return false;
    }
    const auto owner = query.windows->window_owner(window);
    return owner && owner->process_id == query.own_process;
}

}  // namespace

bool is_host_window(const HostWindowHandles& handles, WindowHandle window,
                    const HostWindowQuery& query) {
    if (is_one_of_handles(handles, window)) {
        return true;
    }
    if (query.headless) {
        return false;
    }
    return query.windows != nullptr && window != 0 && query.windows->is_window(window) &&
           belongs_to_own_process(query, window);
}

bool take_keyboard_target(InputRoutingState& routing, const HostWindowHandles& handles,
                          WindowHandle foreground, const HostWindowQuery& query,
                          std::int64_t now_ms) {
    WindowHandle target = routing.last_external_window;
    if (!query.headless && foreground != 0 && !is_host_window(handles, foreground, query)) {
        target = foreground;
    }
    const bool changed = target != routing.keyboard_target_window;
    routing.keyboard_target_window = target;
    routing.keyboard_target_rebind_until = now_ms + kKeyboardTargetSettleMs;
    return changed;
}

bool foreground_left_target(InputRoutingState& routing, const HostWindowHandles& handles,
                            WindowHandle foreground, const HostWindowQuery& query,
                            std::int64_t now_ms) {
    if (foreground == 0 || routing.keyboard_target_window == 0 ||
        foreground == routing.keyboard_target_window ||
        is_host_window(handles, foreground, query)) {
        return false;
    }
    if (now_ms <= routing.keyboard_target_rebind_until) {
        // Still settling: the user switched on right after the takeover.
        routing.keyboard_target_window = foreground;
        return false;
    }
    return true;
}

bool window_belongs_to(const HostWindowQuery& query, WindowHandle window, WindowHandle other,
                       bool same_process_counts) {
    if (window == 0 || other == 0) {
        return false;
    }
    if (other == window) {
        return true;
    }
    if (query.windows == nullptr) {
        return false;
    }
    const platform::WindowSystem& windows = *query.windows;
    if (windows.root_ancestor(other) == window || windows.parent_window(other) == window) {
        return true;
    }
    if (same_process_counts && belongs_to_own_process(query, other)) {
        return true;
    }
    // A dialog or pop-up opened from the window: its owner chain reaches the window.
    WindowHandle current = other;
    for (int step = 0; step < kMaxOwnerSteps; ++step) {
        const WindowHandle owner = windows.owner_window(current);
        if (owner == 0 || owner == current) {
            return false;
        }
        if (owner == window) {
            return true;
        }
        current = owner;
    }
    return false;
}

HitVerdict surface_hit_verdict(const std::vector<HitVerdictCacheEntry>& cache,
                               const HostWindowQuery& query, WindowHandle surface,
                               WindowHandle other, std::uint64_t foreground_generation,
                               RoutingInstant now) {
    if (window_belongs_to(query, surface, other, true)) {
        return HitVerdict::Inside;
    }
    if (other == 0) {
        return HitVerdict::Outside;
    }
    const auto owner = query.windows != nullptr ? query.windows->window_owner(other)
                                                : std::optional<platform::WindowOwner>();
    if (!owner) {
        return query.headless ? HitVerdict::Outside : HitVerdict::Unknown;
    }
    const auto entry = std::ranges::find_if(cache, [&](const HitVerdictCacheEntry& candidate) {
        return candidate.window == other && candidate.process_id == owner->process_id &&
               candidate.thread_id == owner->thread_id &&
               candidate.foreground_generation == foreground_generation && now >= candidate.stamp &&
               (candidate.lasting || now - candidate.stamp <= kHitVerdictCacheLifetime);
    });
    return entry != cache.end() ? entry->verdict : HitVerdict::Unknown;
}

}  // namespace qm

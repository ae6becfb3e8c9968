#include "core/input/service/hit_verdict_refresh.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/key_router.h"
#include "core/input/service/route_ownership.h"

namespace qm {

namespace {

using MonoInstant = std::chrono::steady_clock::time_point;

struct Candidate {
    WindowHandle window = 0;
    platform::WindowOwner owner;
};

// The window's owner when both its ids are known (not 0).
std::optional<platform::WindowOwner> known_owner(const platform::WindowSystem& windows,
                                                 WindowHandle window) {
    if (window == 0) {
        return std::nullopt;
    }
    const std::optional<platform::WindowOwner> owner = windows.window_owner(window);
    if (!owner || owner->process_id == 0 || owner->thread_id == 0) {
        return std::nullopt;
    }
    return owner;
}

bool covered(const std::vector<HitVerdictCacheEntry>& cache, const Candidate& candidate,
             std::uint64_t generation, MonoInstant now) {
    return std::ranges::any_of(cache, [&](const HitVerdictCacheEntry& entry) {
        return entry.window == candidate.window && entry.process_id == candidate.owner.process_id &&
               entry.thread_id == candidate.owner.thread_id &&
               entry.foreground_generation == generation &&
               (entry.stamp > now || now - entry.stamp < kHitVerdictRefreshAge);
    });
}

// Settles the presses of the panel and of the history window that wait for these verdicts.
void settle_pending_presses(const HostCore& host, HostState& state,
                            std::span<const HitVerdictCacheEntry> verdicts) {
    const bool panel_press = host.panel->lock()->pending_press.has_value();
    if (!panel_press && !state.input_routing.pending_clipboard_press) {
        return;
    }
    const HidePolicyHandles handles = hide_policy_handles(host);
    if (panel_press) {
        settle_pending_panel_press(handles, state, verdicts);
    }
    settle_pending_outside_press(handles, state, verdicts);
}

}  // namespace

bool refresh_hit_verdicts(const HostCore& host, const FocusDesktop& desktop,
                          std::shared_ptr<const InputClock> clock) {
    if (host.process_mode && host.process_mode->is_headless_mode()) {
        return true;
    }
    const platform::WindowSystem& windows = *host.platform->windows;
    const WindowHandle foreground = windows.foreground_window();
    const std::optional<ScreenPoint> cursor = windows.cursor_position();
    const WindowHandle under = cursor ? windows.window_from_point(cursor->x, cursor->y) : 0;
    const std::uint64_t generation = host.foreground->foreground_generation();
    const MonoInstant now = clock->now();

    // A press the panel's or the history window's routing could not judge yet waits for its
    // window's verdict: that window is worked out too.
    std::array<WindowHandle, 2> pressed{};
    {
        auto state = host.state->try_lock();
        if (!state) {
            return false;
        }
        const auto panel_press = host.panel->lock()->pending_press;
        const auto& clipboard_press = (*state)->input_routing.pending_clipboard_press;
        pressed = {panel_press ? panel_press->window : 0,
                   clipboard_press ? clipboard_press->window : 0};
    }
    std::vector<Candidate> candidates;
    for (const WindowHandle window : {foreground, under}) {
        if (const auto owner = known_owner(windows, window)) {
            candidates.push_back({window, *owner});
        }
    }
    // A pressed window whose process cannot be told (gone, or of a client the desktop names no
    // process for) is neither one of ours nor the launcher's: it is judged outside at once, as no
    // later pass would learn more of it. Such a verdict judges the press only; it is not kept.
    std::vector<HitVerdictCacheEntry> ownerless;
    for (const WindowHandle window : pressed) {
        const bool listed = std::ranges::any_of(
            candidates, [&](const Candidate& candidate) { return candidate.window == window; });
        if (window == 0 || listed) {
            continue;
        }
        if (const auto owner = known_owner(windows, window)) {
            candidates.push_back({window, *owner});
        } else {
            ownerless.push_back({.window = window, .verdict = HitVerdict::Outside});
        }
    }
    if (candidates.empty() && ownerless.empty()) {
        return true;
    }
    // The verdicts that judge the pending presses: `verdicts`, then the ownerless ones.
    const auto judging = [&ownerless](std::span<const HitVerdictCacheEntry> verdicts) {
        std::vector<HitVerdictCacheEntry> all(verdicts.begin(), verdicts.end());
        all.insert(all.end(), ownerless.begin(), ownerless.end());
        return all;
    };
    {
        auto state = host.state->try_lock();
        if (!state) {
            return false;
        }
        const std::vector<HitVerdictCacheEntry>& cache = (*state)->input_routing.hit_verdict_cache;
        if (std::ranges::all_of(candidates, [&](const Candidate& candidate) {
                return covered(cache, candidate, generation, now);
            })) {
            settle_pending_presses(host, **state, judging(cache));
            return true;
        }
    }

    const platform::ProcessId own_process = host.platform->system->current_process_id();
    std::vector<HitVerdictCacheEntry> entries;
    for (const Candidate& candidate : candidates) {
        const auto before = known_owner(windows, candidate.window);
        if (!before) {
            continue;
        }
        const HostWindowAnswer answer =
            host_or_launcher_answer(host, desktop, candidate.window, own_process);
        if (known_owner(windows, candidate.window) != before) {
            continue;
        }
        entries.push_back(HitVerdictCacheEntry{
            .window = candidate.window,
            .process_id = before->process_id,
            .thread_id = before->thread_id,
            .verdict = answer.belongs ? HitVerdict::Inside : HitVerdict::Outside,
            .lasting = answer.lasting,
        });
    }

    // The cache is for routing still to come, so verdicts that took too long, or that another
    // foreground may have made stale, are not kept. A pending press is judged by them all the
    // same: they were worked out after it, and whether a window is ours or the launcher's does
    // not turn on the foreground. Left to a later pass, the press would wait for as long as the
    // machine stays busy or the windows keep coming to the front, and the click go unanswered.
    const auto storable = [&] {
        return clock->now() - now <= kHitVerdictPrepareLimit &&
               host.foreground->foreground_generation() == generation;
    };
    const bool press_pending = std::ranges::any_of(pressed, [](WindowHandle w) { return w != 0; });
    if (!storable() && !press_pending) {
        return false;
    }
    auto state = host.state->try_lock();
    if (!state) {
        return false;  // a press stays pending for the next pass
    }
    const bool stored = storable();
    if (stored) {
        // The pressed windows come last: the cache keeps the foreground window and the one
        // under the pointer.
        store_hit_verdict_cache((*state)->input_routing, generation, now, entries);
    }
    settle_pending_presses(host, **state, judging(entries));
    // A window that changed its process meanwhile was left out: a later pass works it out.
    return stored && entries.size() == candidates.size();
}

std::optional<RoutingInstant> next_hit_verdict_refresh(const HostCore& host) {
    const auto state = host.state->lock();
    std::optional<RoutingInstant> oldest;
    for (const HitVerdictCacheEntry& entry : state->input_routing.hit_verdict_cache) {
        if (!entry.lasting && (!oldest || entry.stamp < *oldest)) {
            oldest = entry.stamp;
        }
    }
    if (!oldest) {
        return std::nullopt;
    }
    return *oldest + kHitVerdictRefreshAge;
}

}  // namespace qm

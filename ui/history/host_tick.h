#pragma once
// The history window's heartbeat: host events drained into one batch, applied with the host's
// window requests and the window's housekeeping in one update.
//
// The tick runs every 50 ms (10 ms while the edge slide runs) for the requests and the
// housekeeping, and at once when something arrives: a thread of its own ("stowlark-ui-ev")
// waits for the host's UI events and hands them over with one coalesced wake posted to the UI
// thread, and the host's surface waker (core/surface/surface_queue.h) posts the same wake after
// every queued window request. A hidden window with nothing in hand stops the period and waits
// for the next wake, which starts it again. A shown window standing still (see
// shown_window_stands_still) goes over to the still period after four quiet ticks in a row;
// then the pointer's moves (reported by the desktop), the window's activation, bounds, look and
// input, and the desktop settings' changes wake the tick as well, and any wake brings back the
// 50 ms period at once. The still period stops the clock altogether once the window's history
// actions are synced, when the desktop reports its settings' changes and the actions wait on
// nothing the clock brings (a deferred clear's countdown, an operation in flight); else it runs
// every 250 ms. Nothing here holds the host lock across a UI call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/history/host_event_batch.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_requests.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;
struct HostEventPump;

// The tick's period while the window stands still, and while its edge slide runs.
inline constexpr std::chrono::milliseconds kHostTickIdlePeriod{50};
inline constexpr std::chrono::milliseconds kHostTickSlidePeriod{10};
// The period of a shown window standing still: the sync period of the history actions, whose
// worker results the tick drains, and the refresh of the quick-paste tick's hit verdicts.
inline constexpr std::chrono::milliseconds kHostTickStillPeriod{250};
// Timed ticks in a row that found the shown window standing still before the still period.
inline constexpr std::uint32_t kQuietTicksBeforeStill = 4;

struct HostTickState {
    // The event reader thread and the wake (live mode); stopped and joined when dropped.
    std::shared_ptr<HostEventPump> pump;
    uikit::Task<void> task;
    // Releases the host's clipboard surface binding when the view goes.
    uikit::Subscription binding_release;
    // The period while nothing slides (a test may lengthen it to prove a wake).
    std::chrono::milliseconds idle_period = kHostTickIdlePeriod;

    // A preset change that waits for a running load or the open preset editor.
    bool presets_reload_pending = false;
    // The list's shown state and the favorites page's as the last tick saw them.
    bool shown_seen = false;
    bool host_visible_seen = false;
    // The window was shown again: the list starts at its newest row once no reload is on its way.
    bool focus_first_row_pending = false;

    // The period stopped: the window was hidden with nothing in hand; the next wake that finds
    // work for the period starts it again with `restart`.
    bool period_stopped = false;
    std::function<uikit::Task<void>(uikit::WeakEntity<ClipboardPreview>, uikit::AsyncApp&)> restart;

    // Timed ticks in a row that found the shown window standing still, none woken between, and
    // whether the still period runs.
    std::uint32_t quiet_ticks = 0;
    bool still = false;
    // Wakes for the still period: the window's activation and its bounds, its look, and the
    // input it gets.
    uikit::Subscription activation_wake;
    uikit::Subscription bounds_wake;
    uikit::Subscription appearance_wake;
    uikit::Subscription input_wake;

    // Ticks run so far, by what ran them (a wake or the period).
    std::uint64_t woken_ticks = 0;
    std::uint64_t timed_ticks = 0;
};

// Subscribes to the host's UI event broadcast, starts the event reader, installs the surface
// wake and spawns the periodic tick (live mode; called once by the view's construction; does
// nothing in the design preview).
void start_host_event_task(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx);

// One tick inside an update of the view with its window: the batch's configuration and
// settings steps, theme, presets, foreground and service error, the window synchronisation and
// the requests it hands back, chrome, icons, row prefetch, visibility, the host-state document,
// then the changed clips. Consumes the batch.
void apply_host_tick(HostEventBatch batch, ClipboardPreview& view, uikit::Window& window,
                     uikit::Context<ClipboardPreview>& cx);

// The window request kinds the history window serves, registered under the owner "history":
// showing and hiding the main route, the log, quitting, the routed keys (digits, keys,
// keystrokes, Tab, Backspace, characters, Escape, focusing the search) and, while no copy toast
// is built, the copy toast's text in the error line. A request reaches its handler only past the
// window's own gates: an open or pending modal editor takes Escape and swallows the routed keys,
// the actions overlay keeps Escape and the keys for itself, and the favorites page ignores the
// keys that act on the history list.
void register_history_window_requests(WindowRequestRegistry& registry);

// A table of the history window's kinds alone: the window's table when none is handed in.
std::shared_ptr<const WindowRequestRegistry> history_window_requests();

// The history window as a window module (owner "history"): it registers the kinds above; the
// window itself drains the table and runs the batches the other modules follow.
std::shared_ptr<WindowModule> history_window_module();

}  // namespace qm

#pragma once
// The quick-paste tick: the consumer of what the low-level hooks queue. The hooks must return
// at once and may not wait for the store or other programs, so they only queue QuickPasteInput
// records; the tick, off the UI thread, drains the queue in order and turns each input into
// session work (open, move, arm, delete, start a sequential paste, commit, cancel), ends a
// session that stayed open too long and reveals an overlay whose placement report never came.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>

#include "core/host/host_handle.h"
#include "core/input/routing/input_routing_state.h"

namespace qm {

namespace platform {
class WindowSystem;
}

class FocusDesktop;

// A visible session older than this is ended (and retired) by the next pass.
inline constexpr std::chrono::seconds kQuickPasteSessionAgeLimit{120};
// How often the tick looks for work when nothing wakes it.
inline constexpr std::chrono::milliseconds kQuickPasteTickInterval{50};
// The toast of a failed delete from the overlay (the item kept), in the UI language.
std::string_view quick_paste_delete_failed_text();

// What a pass has to look after: nothing; only the verdicts on the windows in front, for a shown
// history window or favorite panel (on a desktop, with nothing else to do); or more: a pending
// input reset, a visible session, queued inputs or a text instruction, or (on a desktop) an
// armed sequential paste with clips left. One short HostState lock.
enum class QuickPasteTickWork { None, Verdicts, More };
QuickPasteTickWork quick_paste_tick_work(const HostCore& host);
// Whether a pass has anything to do (quick_paste_tick_work is not None).
bool quick_paste_tick_has_work(const HostCore& host);

// One pass: applies a pending input reset, drains the input queue in order (inputs of an older
// retire epoch, and inputs other than a begin for a press whose list is not loaded, are
// dropped), then the age limit and the reveal deadline.
void run_quick_paste_tick(const HostCore& host);

// Applies one command to the loaded session (no epoch or token check: the caller made it).
void apply_quick_paste_command(const HostCore& host, const QuickPasteCommand& command);

// Keeps the target's menu bar from opening when the trigger's Alt (or Win) is released later:
// taps Ctrl into the target while the chord is still held. Failures are only logged.
void disarm_target_alt_menu(const HostCore& host, const QuickPasteInput& input);

// The tick's thread ("quick-paste-tick"): wakes whenever the hooks queue an input (it installs
// the routing's quick_paste_wake, which the hooks call under the HostState lock and which takes
// only a short lock of its own), a window request is queued or the foreground changes, and runs
// a pass when there is work; while there is, it also wakes every kQuickPasteTickInterval. With
// none it waits for the next wake alone. With only the verdicts to keep, on a desktop that
// reports the pointer's moves, it waits for the pointer to move (the window under it may be
// another) or for a wake (the foreground's change, a press left pending for its verdict), and
// for a launcher window's verdict to come due (verdicts the window's process alone decides need
// no clock), no sooner than the interval; after a move it looks every interval until the
// pointer rests for one. It holds the host state weakly and
// ends by itself once the host is gone.
class QuickPasteTicker {
public:
    // Starts the thread; `detached`: it lives with the process (or the host) instead of being
    // stopped and joined when the ticker is dropped. `desktop` answers the hit verdicts' questions
    // about other processes' windows.
    QuickPasteTicker(const HostCore& host, bool detached,
                     std::shared_ptr<const FocusDesktop> desktop);
    ~QuickPasteTicker();
    QuickPasteTicker(const QuickPasteTicker&) = delete;
    QuickPasteTicker& operator=(const QuickPasteTicker&) = delete;

    // The thread found no work and waits for a wake alone (no interval runs).
    bool waiting_for_signal() const;
    // The thread has only the verdicts to keep and waits for them to come due or for a move.
    bool waiting_for_verdicts() const;
    // How many of those waits a move of the pointer ended before they came due.
    std::uint64_t pointer_wakes() const;

    struct Signal;

private:
    std::shared_ptr<Signal> signal_;
    std::weak_ptr<Guarded<HostState>> state_;
    // The desktop told to report the pointer's moves to this tick; none when it reports none.
    std::shared_ptr<platform::WindowSystem> pointer_reports_;
    std::thread thread_;
};

// Starts the tick for the live process: a detached QuickPasteTicker.
void start_quick_paste_tick(const HostCore& host);

}  // namespace qm

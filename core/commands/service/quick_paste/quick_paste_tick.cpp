#include "core/commands/service/quick_paste/quick_paste_tick.h"

#include "core/config/ui_language/process_ui_language.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "core/commands/quick_paste_row_actions.h"
#include "core/commands/service/host_toast.h"
#include "core/commands/service/quick_paste/quick_paste_commit.h"
#include "core/commands/service/quick_paste/quick_paste_open.h"
#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/history/items/item_requests.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/history_item_removal.h"
#include "core/history/service/sequential_paste.h"
#include "core/history/service/sequential_paste_toasts.h"
#include "core/host/host_core.h"
#include "core/host/host_input_desktop.h"
#include "core/host/host_threads.h"
#include "core/host/process_mode.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/hit_verdict_refresh.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/paste_settle.h"
#include "core/input/service/text_instruction.h"
#include "core/input/simulated/simulated_input.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = QuickPasteCommand::Kind;

constexpr std::string_view kTickThreadName = "quick-paste-tick";

// Moves the hooks' missed-input flag into the host's reset request.
void take_missed_input(const HostCore& host) {
    if (host.low_level_hooks && host.low_level_hooks->hook_input_missed().exchange(false) &&
        host.input_busy) {
        host.input_busy->store(true);
    }
}

bool reset_requested(const HostCore& host) {
    return (host.input_busy && host.input_busy->load()) ||
           (host.low_level_hooks && host.low_level_hooks->hook_input_missed().load());
}

// Applies a pending input reset; false when the routing was reset and the caller's work is void.
bool routing_survives_reset(const HostCore& host) {
    return apply_pending_input_reset(host, *host.state->lock());
}

void debug(const HostCore& host, std::string_view line, const std::string& error) {
    if (host.log) {
        host.log->debug("{} error={}", line, error);
    }
}

void move_selection(const HostCore& host, std::int32_t delta) {
    auto state = host.state->lock();
    auto locked_session = host.quick_paste->lock();
    QuickPasteSession& session = *locked_session;
    if (session.items.empty()) {
        return;
    }
    const auto count = static_cast<std::int64_t>(session.items.size());
    const auto moved = static_cast<std::int32_t>(static_cast<std::uint32_t>(session.active_index) +
                                                 static_cast<std::uint32_t>(delta));
    const std::int64_t row = moved % count;
    session.active_index = static_cast<std::uint64_t>(row < 0 ? row + count : row);
    session.armed_action.reset();
    session.state_revision = next_quick_paste_revision(session.state_revision);
    publish_quick_paste_session(*state, *host.services->sequential_paste, session);
}

void delete_active(const HostCore& host) {
    std::optional<std::string> id;
    bool enabled = false;
    std::optional<QuickPasteInstant> opened_at;
    std::uint64_t epoch = 0;
    {
        auto state = host.state->lock();
        {
            const auto session = host.quick_paste->lock();
            if (session->active_index < session->items.size()) {
                id = session->items[session->active_index].id;
            }
            opened_at = session->opened_at;
        }
        enabled = state->quick_paste_config.enable_delete_shortcut;
        epoch = state->input_routing.retire_epoch;
        // The reset may end the session: it takes the session lock itself.
        if (!apply_pending_input_reset(host, *state)) {
            return;
        }
    }
    if (!id || !enabled) {
        return;
    }
    auto deleted = delete_clip_item(host, Json{{"id", *id}});
    if (!deleted) {
        if (is_same_quick_paste_session(host, opened_at, epoch)) {
            if (host.log) {
                host.log->warn("Quick paste delete failed error={}",
                               display_operation_error(deleted.error()));
            }
            emit_toast_event(host, quick_paste_delete_failed_text(), "error", quick_paste_title(),
                             kQuickPasteToastMs, "bottom-center", std::nullopt);
        }
        return;
    }
    if (is_same_quick_paste_session(host, opened_at, epoch)) {
        reload_quick_paste_candidates(host);
    }
}

// Turns the list into a sequential paste that starts at the selected row (the Q key).
void arm_sequential_paste_from_list(const HostCore& host) {
    std::optional<std::string> active;
    std::vector<SequentialPasteCandidateRow> rows;
    std::int32_t burst_gap = 0;
    std::int32_t max_length = 1;
    std::optional<QuickPasteInstant> opened_at;
    {
        auto state = host.state->lock();
        if (!state->quick_paste_config.enable_sequential_paste_shortcut) {
            return;
        }
        if (sequential_paste_items_left(*host.services->sequential_paste)) {
            return;
        }
        const auto locked_session = host.quick_paste->lock();
        const QuickPasteSession& session = *locked_session;
        if (session.active_index < session.items.size()) {
            active = session.items[session.active_index].id;
        }
        rows.reserve(session.items.size());
        for (const ClipRecord& item : session.items) {
            rows.push_back(
                SequentialPasteCandidateRow{item.id, item.create_time, item.sub_index, item.is_top});
        }
        burst_gap = std::max(state->quick_paste_config.burst_gap_seconds, 0);
        max_length = std::max(state->quick_paste_config.max_queue_length, 1);
        opened_at = session.opened_at;
    }
    if (!active) {
        return;
    }
    std::vector<std::string> ids = sequential_paste_items_after(rows, *active, burst_gap, max_length, true);
    if (ids.empty()) {
        return;
    }
    const std::uint64_t generation = arm_sequential_paste_queue(host, ids);
    std::vector<ClipRecord> clips;
    if (host.store) {
        auto store = host.store->lock();
        clips = load_clip_records_by_ids(*store, ids);
    }
    {
        auto state = host.state->lock();
        auto locked_session = host.quick_paste->lock();
        QuickPasteSession& session = *locked_session;
        const SequentialPasteSession sequential_paste = read_sequential_paste_session(*host.services->sequential_paste);
        if (session.opened_at != opened_at || sequential_paste.generation != generation || !sequential_paste.queue ||
            *sequential_paste.queue != ids) {
            return;
        }
        session.sequential_view = true;
        session.armed_action.reset();
        session.active_index = 0;
        session.items = std::move(clips);
        session.list_is_sequential = true;
        session.list_sequential_paste_generation = generation;
        session.state_revision = next_quick_paste_revision(session.state_revision);
        publish_quick_paste_session(*state, *host.services->sequential_paste, session);
    }
    settle_window_after_paste(host);
}

Expected<void, std::string> run_alt_menu_disarm(const HostCore& host, WindowHandle window) {
    if (reset_requested(host)) {
        return std::unexpected(std::string(kQuickPasteInputEndedText));
    }
    const InputDesktop desktop = host_input_desktop(host);
    QM_ASSIGN_OR_RETURN(const InputTarget target, capture_input_target(desktop.target, window));
    QM_TRY(ensure_target_focused(desktop.target, target));
    return neutralize_alt_win_release(desktop);
}

// The age limit and the reveal deadline of the visible session.
void enforce_deadlines(const HostCore& host) {
    const Clock::time_point now = Clock::now();
    bool too_old = false;
    {
        // The session alone: the ending below reads it again under both locks.
        const auto session = host.quick_paste->lock();
        too_old = session->visible && session->opened_at &&
                  now - *session->opened_at >= kQuickPasteSessionAgeLimit;
    }
    if (too_old) {
        finish_quick_paste_session(host, true, false);
        return;
    }
    auto state = host.state->lock();
    auto locked_session = host.quick_paste->lock();
    QuickPasteSession& session = *locked_session;
    if (session.visible && session.reveal_pending && session.reveal_deadline &&
        now >= *session.reveal_deadline) {
        reveal_quick_paste_overlay(session);
        (void)host.services->surfaces->push_surface_request(
            *state, SurfaceRequest{.kind = kind_byte(SurfaceRequestKind::ShowQuickPaste),
                                   .payload = Json(nullptr),
                                   .name = "The quick-paste show request"});
    }
}

}  // namespace

QuickPasteTickWork quick_paste_tick_work(const HostCore& host) {
    using Work = QuickPasteTickWork;
    if (reset_requested(host)) {
        return Work::More;
    }
    const bool desktop = !host_is_headless(host);
    auto state = host.state->lock();
    const InputRoutingState& routing = state->input_routing;
    if (host.quick_paste->lock()->visible || !routing.quick_paste_inputs.empty() ||
        state->text_instruction) {
        return Work::More;
    }
    if (!desktop) {
        return Work::None;
    }
    if (sequential_paste_items_left(*host.services->sequential_paste)) {
        return Work::More;
    }
    return routing.history_window_visible || host.panel->lock()->window_visible ? Work::Verdicts
                                                                                  : Work::None;
}

bool quick_paste_tick_has_work(const HostCore& host) {
    return quick_paste_tick_work(host) != QuickPasteTickWork::None;
}

void run_quick_paste_tick(const HostCore& host) {
    take_missed_input(host);
    std::deque<QuickPasteInput> inputs;
    {
        auto state = host.state->lock();
        take_missed_input(host);
        (void)apply_pending_input_reset(host, *state);
        inputs = std::exchange(state->input_routing.quick_paste_inputs, {});
    }

    for (const QuickPasteInput& input : inputs) {
        if (!routing_survives_reset(host)) {
            // The rest of this pass belongs to the routing that was just reset.
            break;
        }
        if (input.command.kind == Kind::CancelSequentialPaste) {
            cancel_sequential_paste(host, kSequentialPasteCancelEsc, true, input.command.generation);
            continue;
        }
        std::uint64_t loaded_token = 0;
        {
            auto state = host.state->lock();
            if (!apply_pending_input_reset(host, *state) ||
                input.epoch != state->input_routing.retire_epoch) {
                continue;
            }
            loaded_token = host.quick_paste->lock()->loaded_token;
        }
        if (input.command.kind == Kind::BeginSession) {
            disarm_target_alt_menu(host, input);
            open_quick_paste_session(host, input);
            continue;
        }
        if (input.token != loaded_token) {
            continue;
        }
        disarm_target_alt_menu(host, input);
        apply_quick_paste_command(host, input.command);
    }

    enforce_deadlines(host);
}

void apply_quick_paste_command(const HostCore& host, const QuickPasteCommand& command) {
    if (!routing_survives_reset(host)) {
        return;
    }
    switch (command.kind) {
        case Kind::None:
        case Kind::ArmPasteEnter:
            return;
        case Kind::BeginSession:
            open_quick_paste_session(host, std::nullopt);
            return;
        case Kind::Commit:
            commit_quick_paste(host, command.paste_enter);
            return;
        case Kind::Cancel:
            finish_quick_paste_session(host, false, false);
            return;
        case Kind::MoveSelection:
            move_selection(host, command.delta);
            return;
        case Kind::ArmRowAction:
            if (auto armed =
                    host.services->quick_paste_row_actions->arm_row_action(host, command.shortcut);
                !armed) {
                debug(host, "Quick paste row action not armed", armed.error());
            }
            return;
        case Kind::DeleteActive:
            delete_active(host);
            return;
        case Kind::ArmSequentialPaste:
            arm_sequential_paste_from_list(host);
            return;
        case Kind::CancelSequentialPaste:
            cancel_sequential_paste(host, kSequentialPasteCancelEsc, true, command.generation);
            return;
    }
}

void disarm_target_alt_menu(const HostCore& host, const QuickPasteInput& input) {
    if (!routing_survives_reset(host) || !input.alt_menu) {
        return;
    }
    WindowHandle window = input.window;
    // The key states are asked of the desktop before the lock is taken: each is a round trip,
    // and a hook callback that finds the lock held meanwhile resets the routing and with it
    // the session.
    const KeyStateQuery keys = read_trigger_key_state(host);
    {
        auto state = host.state->lock();
        if (!are_hotkey_modifiers_held(state->input_routing, keys)) {
            return;
        }
        if (input.trigger_kind == kQuickPasteTriggerKeyboard) {
            const WindowHandle trigger_window = host.quick_paste->lock()->trigger_window;
            window = trigger_window != 0 ? trigger_window : input.window;
        }
    }
    auto disarmed =
        host.services->input_runner->run([host, window]() -> Expected<void, std::string> {
            return run_alt_menu_disarm(host, window);
        });
    if (!disarmed) {
        debug(host, "Quick paste shortcut menu disarm skipped", disarmed.error());
    }
}

struct QuickPasteTicker::Signal {
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    std::atomic<bool> stop{false};
    // The thread found no work and waits for a signal alone.
    std::atomic<bool> parked{false};
    // The pointer moved since the last pass; the thread waits for the verdicts to come due, and
    // how many of those waits a move ended.
    std::atomic<bool> pointer_moved{false};
    std::atomic<bool> verdicts_wait{false};
    std::atomic<std::uint64_t> pointer_wakes{0};

    // Called by the hooks under the HostState lock: takes only this signal's own short lock,
    // which its waiter never holds while it takes another.
    void notify() {
        {
            const std::lock_guard lock(mutex);
            woken = true;
        }
        wake.notify_one();
    }

    // Called by the desktop's event thread on a move of the pointer: only a wait for the
    // verdicts is cut short (the waiter looks at the flag before it waits).
    void note_pointer_moved() {
        pointer_moved.store(true);
        if (verdicts_wait.load()) {
            { const std::lock_guard lock(mutex); }
            wake.notify_one();
        }
    }
};

namespace {

void run_tick_loop(HostCore host, std::weak_ptr<Guarded<HostState>> weak_state,
                   std::shared_ptr<QuickPasteTicker::Signal> signal,
                   std::shared_ptr<const FocusDesktop> desktop, bool pointer_reported) {
    // With no work found the loop waits for a signal alone: whatever gives it work (a queued
    // input or text instruction, a window request, an armed sequential paste) signals it. While
    // it has work it looks again every interval for the deadlines. With only the verdicts to
    // keep, what changes them is the clock, the foreground (which signals) and the window under
    // the pointer: it waits for their refresh to come due or for the pointer to move.
    enum class Wait { Signal, Interval, Verdicts };
    Wait wait = Wait::Interval;
    // None while every kept verdict lasts until a change the wait is ended for.
    std::optional<RoutingInstant> verdicts_due;
    while (!signal->stop.load()) {
        {
            std::unique_lock lock(signal->mutex);
            const auto woken = [&signal] {
                return std::exchange(signal->woken, false) || signal->stop.load();
            };
            switch (wait) {
                case Wait::Signal:
                    signal->parked.store(true);
                    signal->wake.wait(lock, woken);
                    signal->parked.store(false);
                    break;
                case Wait::Interval:
                    signal->wake.wait_for(lock, kQuickPasteTickInterval, woken);
                    break;
                case Wait::Verdicts: {
                    const auto ended = [&] { return woken() || signal->pointer_moved.load(); };
                    signal->verdicts_wait.store(true);
                    if (verdicts_due) {
                        signal->wake.wait_until(lock, *verdicts_due, ended);
                    } else {
                        signal->wake.wait(lock, ended);
                    }
                    signal->verdicts_wait.store(false);
                    if (signal->pointer_moved.load() &&
                        (!verdicts_due || std::chrono::steady_clock::now() < *verdicts_due)) {
                        signal->pointer_wakes.fetch_add(1);
                    }
                    break;
                }
            }
        }
        if (signal->stop.load()) {
            return;
        }
        HostCore pass = host;
        pass.state = weak_state.lock();
        if (!pass.state) {
            return;
        }
        const QuickPasteTickWork work = quick_paste_tick_work(pass);
        if (work == QuickPasteTickWork::None) {
            wait = Wait::Signal;
            continue;
        }
        const bool moved = signal->pointer_moved.exchange(false);
        run_quick_paste_tick(pass);
        // Every pass ends with the two duties the hooks leave to it: the typed text
        // instruction, and the verdicts on other processes' windows the routing reads.
        run_text_instruction(pass);
        const bool verdicts_kept = host_is_headless(pass) || refresh_hit_verdicts(pass, *desktop);
        if (work == QuickPasteTickWork::Verdicts && pointer_reported && !moved) {
            // Never sooner than the interval; verdicts that could not be kept are tried again
            // then. Verdicts that last (of this process's windows, or of any process but the
            // launcher's) need no clock: the wait ends at a move, the foreground's change or a
            // press left pending for its window's verdict.
            const RoutingInstant soonest =
                std::chrono::steady_clock::now() + kQuickPasteTickInterval;
            const std::optional<RoutingInstant> next =
                verdicts_kept ? next_hit_verdict_refresh(pass) : soonest;
            verdicts_due = next ? std::optional(std::max(*next, soonest)) : std::nullopt;
            wait = Wait::Verdicts;
        } else {
            wait = Wait::Interval;
        }
    }
}

}  // namespace

QuickPasteTicker::QuickPasteTicker(const HostCore& host, bool detached,
                                   std::shared_ptr<const FocusDesktop> desktop)
    : signal_(std::make_shared<Signal>()), state_(host.state) {
    if (host.platform && host.platform->windows &&
        host.platform->windows->on_pointer_moved(
            [signal = signal_] { signal->note_pointer_moved(); })) {
        pointer_reports_ = host.platform->windows;
    }
    // The thread holds the host state weakly, so that it never keeps a dropped host alive.
    HostCore handles = host;
    handles.state.reset();
    auto started = start_host_thread(
        kTickThreadName, [handles = std::move(handles), weak = state_, signal = signal_,
                          desktop = std::move(desktop), reported = pointer_reports_ != nullptr] {
            run_tick_loop(handles, weak, signal, desktop, reported);
        });
    if (!started) {
        if (host.log) {
            host.log->error("Quick paste tick failed to start error={}", started.error());
        }
        return;
    }
    host.state->lock()->input_routing.quick_paste_wake = [signal = signal_] { signal->notify(); };
    thread_ = std::move(*started);
    if (detached) {
        thread_.detach();
    }
}

QuickPasteTicker::~QuickPasteTicker() {
    if (!thread_.joinable()) {
        return;
    }
    if (auto state = state_.lock()) {
        state->lock()->input_routing.quick_paste_wake = nullptr;
    }
    if (pointer_reports_) {
        (void)pointer_reports_->on_pointer_moved({});
    }
    signal_->stop.store(true);
    { std::lock_guard lock(signal_->mutex); }
    signal_->wake.notify_one();
    thread_.join();
}

bool QuickPasteTicker::waiting_for_signal() const {
    return signal_->parked.load();
}

bool QuickPasteTicker::waiting_for_verdicts() const {
    return signal_->verdicts_wait.load();
}

std::uint64_t QuickPasteTicker::pointer_wakes() const {
    return signal_->pointer_wakes.load();
}

void start_quick_paste_tick(const HostCore& host) {
    // The thread is detached and ends with the host; the ticker object itself is not needed.
    // No desktop here names other processes' windows: only the program's own count as its.
    QuickPasteTicker ticker(host, true, std::make_shared<const UnavailableFocusDesktop>());
}

std::string_view quick_paste_delete_failed_text() {
    return process_ui_text("删除失败，条目已保留，请稍后重试。",
                           "The item could not be deleted and was kept. Try again later.");
}

}  // namespace qm

#include "core/input/service/text_instruction.h"

#include <optional>
#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/host/host_input_desktop.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/input_runner.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/input/service/virtual_keys.h"
#include "core/input/simulated/simulated_input.h"
#include "core/launcher/verbs/verb_request.h"

namespace qm {

namespace {

constexpr std::uint32_t kInstructionVkV = 0x56;

constexpr std::uint8_t kTriggerKeyboard = 2;

bool too_old(std::chrono::steady_clock::time_point recorded_at,
             std::chrono::steady_clock::time_point now) {
    return now - recorded_at > kTextInstructionMaxAge;
}

// The hooks' missed-event flag (set when a hook callback found the host slot busy).
std::atomic<bool>* hook_input_missed(const HostCore& host) {
    return host.low_level_hooks ? &host.low_level_hooks->hook_input_missed() : nullptr;
}

bool flag_set(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load();
}

// Moves a missed hook event into the host's input-reset request and applies that request.
void apply_pending_resets(const HostCore& host) {
    std::atomic<bool>* missed = hook_input_missed(host);
    if (missed != nullptr && missed->exchange(false) && host.input_busy) {
        host.input_busy->store(true);
    }
    if (flag_set(host.input_busy.get())) {
        auto state = host.state->lock();
        apply_pending_input_reset(host, *state);
        request_swallow_scope_update(host, *state);
    }
}

// Clears the busy flag when the instruction's run ends, however it ends.
class InputOperationScope {
public:
    explicit InputOperationScope(std::shared_ptr<std::atomic<bool>> busy)
        : busy_(std::move(busy)) {}
    ~InputOperationScope() { busy_->store(false); }
    InputOperationScope(const InputOperationScope&) = delete;
    InputOperationScope& operator=(const InputOperationScope&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> busy_;
};

}  // namespace

bool track_vv_tab_sequence(VvTabMatcher& matcher, std::uint32_t virtual_key, bool modifier_held,
                           std::uint64_t now_ms) {
    const auto reset = [&] {
        matcher.v_count = 0;
        matcher.last_v_ms = 0;
    };
    // A clock that went backwards cannot tell the gap: the sequence goes on.
    const bool within_gap = matcher.v_count > 0 && (now_ms < matcher.last_v_ms ||
                                                    now_ms - matcher.last_v_ms <= kVvTabKeyGapMs);
    if (modifier_held) {
        reset();
        return false;
    }
    if (virtual_key == kInstructionVkV) {
        if (matcher.v_count == 2 && within_gap) {
            reset();
            return true;
        }
        matcher.v_count = (matcher.v_count == 1 && within_gap) ? 2 : 1;
        matcher.last_v_ms = now_ms;
        return false;
    }
    const bool fires = virtual_key == kVkTab && matcher.v_count == 2 && within_gap;
    reset();
    return fires;
}

void reset_vv_tab_matcher(InputRoutingState& routing) {
    routing.vv_tab_matcher = VvTabMatcher{};
}

bool record_text_instruction_key(const HostCore& host, HostState& state,
                                 const LowLevelKeyEvent& event, WindowHandle foreground,
                                 std::chrono::steady_clock::time_point now) {
    InputRoutingState& routing = state.input_routing;
    if (!event.down || !state.clip_config.enable_vv_tab_text_instruction) {
        reset_vv_tab_matcher(routing);
        return false;
    }
    if (routing.vv_tab_matcher.foreground != foreground) {
        reset_vv_tab_matcher(routing);
        routing.vv_tab_matcher.foreground = foreground;
    }
    const bool modifier_held = event.alt || event.ctrl || event.shift || event.win;
    if (!track_vv_tab_sequence(routing.vv_tab_matcher, event.virtual_key, modifier_held,
                               event.time_ms)) {
        return false;
    }
    const auto target = capture_input_target(host_input_desktop(host).target, foreground);
    if (!target) {
        return false;
    }
    state.text_instruction = TextInstruction{
        .recorded_at = now,
        .target = *target,
        .foreground_window = foreground,
        .input_token = routing.input_token,
        .erase_count = kTextInstructionEraseCount,
    };
    if (routing.quick_paste_wake) {
        routing.quick_paste_wake();
    }
    return true;
}

Expected<void, std::string> run_erase_job(EraseJob job, const InputClock& clock) {
    const HostCore host = std::move(job.host);
    std::uint64_t token = 0;
    {
        auto state = host.state->lock();
        token = state->input_routing.input_token;
    }
    const bool reset_pending = flag_set(host.input_busy.get()) || flag_set(hook_input_missed(host));
    if (reset_pending || token != job.input_token || too_old(job.recorded_at, clock.now())) {
        return std::unexpected(std::string(kEraseCancelledText));
    }
    return send_backspaces_to_target(host_input_desktop(host), job.erase_count, job.target);
}

void run_text_instruction(const HostCore& host, std::shared_ptr<const InputClock> clock) {
    apply_pending_resets(host);

    std::optional<TextInstruction> instruction;
    bool enabled = false;
    {
        auto state = host.state->lock();
        if (flag_set(host.input_busy.get()) || flag_set(hook_input_missed(host))) {
            return;  // the next pass applies the reset first; the instruction waits for it
        }
        instruction = std::exchange(state->text_instruction, std::nullopt);
        enabled = state->clip_config.enable_vv_tab_text_instruction;
    }
    if (!enabled || !instruction || too_old(instruction->recorded_at, clock->now())) {
        return;
    }

    if (host.input_operation_busy->exchange(true)) {
        show_error_toast(host, kInputOperationBusyText);
        return;
    }
    const InputOperationScope busy(host.input_operation_busy);

    EraseJob job{
        .host = host,
        .recorded_at = instruction->recorded_at,
        .target = instruction->target,
        .input_token = instruction->input_token,
        .erase_count = instruction->erase_count,
    };
    const Expected<void, std::string> erased = host.services->input_runner->run(
        [job = std::move(job), clock]() mutable { return run_erase_job(std::move(job), *clock); });
    if (!erased) {
        show_error_toast(host, erased.error());
        return;
    }
    if (auto focused = ensure_target_focused(host_input_desktop(host).target, instruction->target);
        !focused) {
        show_error_toast(host, focused.error());
        return;
    }
    const RunContext context{
        .action_id = std::nullopt,
        .target_window = instruction->foreground_window,
        .automatic_run = false,
        .trigger_type = kTriggerKeyboard,
    };
    const Expected<Json, std::string> shown =
        host.services->commands->run_verb(host, kTextInstructionVerb, context);
    if (!shown) {
        show_error_toast(host, shown.error());
    }
}

}  // namespace qm

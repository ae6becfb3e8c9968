#include "core/commands/service/quick_paste/quick_paste_commit.h"

#include "core/config/ui_language/process_ui_language.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include <spdlog/logger.h>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/clipboard_paste.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/commands/quick_paste_row_actions.h"
#include "core/commands/service/host_toast.h"
#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/history_item_removal.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"
#include "core/host/host_input_desktop.h"
#include "core/host/process_mode.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/paste_settle.h"
#include "core/input/simulated/simulated_input.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

constexpr std::string_view kSimulateKind = "simulate";

bool input_reset_pending(const HostCore& host) {
    return (host.input_busy && host.input_busy->load()) ||
           (host.low_level_hooks && host.low_level_hooks->hook_input_missed().load());
}

WindowHandle foreground_window(const HostCore& host) {
    return host.platform->windows->foreground_window();
}

Expected<void, std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The texts that only say the session ended: the user moved on, nothing to tell.
bool ends_silently(std::string_view error) {
    return error == kQuickPasteSessionEndedText || is_quick_paste_action_ended_text(error) ||
           error == kQuickPasteInputEndedText;
}

// What the commit took from the session before ending it.
struct CommitDecision {
    std::optional<ClipRecord> clip;
    std::optional<ArmedRowAction> action;
    bool cancel_menu = false;
    bool sequential_view = false;
    std::optional<InputTarget> target;
    WindowHandle target_window = 0;
    std::int32_t session_revision = 0;
    std::uint64_t retire_epoch = 0;
    std::uint64_t trigger_token = 0;
    std::uint64_t loaded_token = 0;
    bool list_is_sequential = false;
    std::uint64_t list_sequential_paste_generation = 0;
    std::uint32_t next_index = 0;
    WindowHandle overlay_window = 0;
};

CommitDecision take_decision(const HostState& state, const QuickPasteSession& session) {
    const InputRoutingState& routing = state.input_routing;
    CommitDecision decision;
    const std::size_t count = session.items.size();
    if (session.active_index < count) {
        decision.clip = session.items[session.active_index];
        if (session.armed_action && session.armed_action->item_id == decision.clip->id) {
            decision.action = session.armed_action;
        }
    }
    decision.cancel_menu = session.trigger_kind == kQuickPasteTriggerKeyboard && routing.needs_alt;
    decision.sequential_view = session.sequential_view;
    decision.target = session.target;
    decision.target_window = session.trigger_window;
    decision.session_revision = session.session_revision;
    decision.retire_epoch = routing.retire_epoch;
    decision.trigger_token = routing.trigger_token;
    decision.loaded_token = session.loaded_token;
    decision.list_is_sequential = session.list_is_sequential;
    decision.list_sequential_paste_generation = session.list_sequential_paste_generation;
    decision.next_index =
        count < 2 ? 0U : static_cast<std::uint32_t>((session.active_index + 1) % count);
    return decision;
}

QuickPasteGuard guard_of(const HostCore& host, const CommitDecision& decision) {
    return QuickPasteGuard{
        .host = host,
        .overlay_window = decision.overlay_window,
        .session_revision = decision.session_revision,
        .retire_epoch = decision.retire_epoch,
        .trigger_token = decision.trigger_token,
        .loaded_token = decision.loaded_token,
        .sequential_paste_generation = decision.list_is_sequential
                               ? std::optional<std::uint64_t>(decision.list_sequential_paste_generation)
                               : std::nullopt,
        .target_window = decision.target_window,
    };
}

Expected<void, std::string> run_with_input_runner(const HostCore& host, InputWork work) {
    return host.services->input_runner->run(std::move(work));
}

// The paste of the selected clip (no armed action).
Expected<void, std::string> paste_selected_clip(const HostCore& host,
                                                const CommitDecision& decision,
                                                const ClipRecord& clip, bool paste_enter) {
    const std::optional<InputTarget> target =
        quick_paste_target(host, decision.target, decision.target_window);
    if (!target) {
        return fail(quick_paste_no_target_text());
    }
    QuickPasteGuard guard = guard_of(host, decision);
    guard.target_window = target->window;
    QM_TRY(check_quick_paste_guard(guard));
    settle_window_after_paste(host);

    const SessionGuard session_guard = [guard] { return check_quick_paste_guard(guard); };
    const InputDesktop desktop = host_input_desktop(host);
    QM_TRY(run_with_input_runner(
        host,
        [desktop, job = InputJob{session_guard, *target, decision.cancel_menu}]()
            -> Expected<void, std::string> { return wait_for_modifier_release(desktop, job); }));

    const PasteOptions options = read_quick_paste_paste_options(*host.state->lock());
    if (auto pasted = paste_quick_paste_item(host, options, *target, guard, clip); !pasted) {
        return std::unexpected(describe_paste_failure(pasted.error()));
    }
    // The queue moves on first: the next quick paste may come as soon as this one's text has
    // arrived, and the usage count is only a store write.
    if (decision.list_is_sequential) {
        consume_sequential_paste_head(host, clip.id, decision.list_sequential_paste_generation);
    } else {
        advance_quick_paste_selection(host, decision.session_revision, decision.retire_epoch,
                                      decision.next_index);
    }
    record_clip_item_usage(host, clip.id);
    if (paste_enter) {
        auto entered = run_with_input_runner(
            host,
            [desktop,
             job = InputJob{session_guard, *target, false}]() -> Expected<void, std::string> {
                return press_enter_after_quick_paste(desktop, job);
            });
        if (!entered) {
            return std::unexpected(describe_enter_failure(entered.error()));
        }
    }
    return {};
}

Expected<void, std::string> act(const HostCore& host, const CommitDecision& decision,
                                bool paste_enter) {
    if (decision.sequential_view) {
        // The list became a sequential paste: its clips are pasted one by one from now on.
        return {};
    }
    if (decision.list_is_sequential &&
        read_sequential_paste_generation(*host.services->sequential_paste) != decision.list_sequential_paste_generation) {
        return fail(kQuickPasteSessionEndedText);
    }
    if (!decision.clip) {
        return {};
    }
    if (decision.action) {
        QM_TRY(host.services->quick_paste_row_actions->run_row_action(
            host, *decision.action, *decision.clip, decision.target_window,
            decision.list_is_sequential ? std::optional(decision.list_sequential_paste_generation)
                                        : std::nullopt,
            decision.session_revision, decision.loaded_token, decision.retire_epoch));
        if (!decision.list_is_sequential && decision.action->kind == kSimulateKind) {
            advance_quick_paste_selection(host, decision.session_revision, decision.retire_epoch,
                                          decision.next_index);
        }
        return {};
    }
    return paste_selected_clip(host, decision, *decision.clip, paste_enter);
}

}  // namespace

Expected<void, std::string> check_quick_paste_guard(const QuickPasteGuard& guard) {
    const HostCore& host = guard.host;
    if (input_reset_pending(host)) {
        return fail(kQuickPasteInputEndedText);
    }
    WindowHandle overlay = 0;
    {
        auto state = host.state->lock();
        if (input_reset_pending(host)) {
            return fail(kQuickPasteInputEndedText);
        }
        const InputRoutingState& routing = state->input_routing;
        const auto session = host.quick_paste->lock();
        // The overlay's window names no session: the window layer registers it on its own thread
        // when it presents the overlay, which on a busy machine comes after the trigger was let
        // go and the commit began, and again when the toolkit gives the overlay a new window.
        if (session->session_revision != guard.session_revision ||
            routing.retire_epoch != guard.retire_epoch ||
            routing.trigger_token != guard.trigger_token ||
            session->loaded_token != guard.loaded_token) {
            return fail(kQuickPasteInputEndedText);
        }
        if (guard.sequential_paste_generation &&
            read_sequential_paste_generation(*host.services->sequential_paste) != *guard.sequential_paste_generation) {
            return fail(kQuickPasteSessionEndedText);
        }
        overlay = state->overlay_window;
    }
    if (!host_is_headless(host)) {
        const WindowHandle foreground = foreground_window(host);
        if (foreground != 0 && foreground != guard.overlay_window && foreground != overlay &&
            foreground != guard.target_window) {
            return fail(quick_paste_target_changed_text());
        }
    }
    return {};
}

std::optional<InputTarget> quick_paste_target(const HostCore& host,
                                              const std::optional<InputTarget>& session_target,
                                              WindowHandle target_window) {
    if (session_target) {
        return session_target;
    }
    if (!host_is_headless(host)) {
        return std::nullopt;
    }
    auto captured = capture_input_target(host_input_desktop(host).target, target_window);
    return captured ? std::optional<InputTarget>(*captured) : std::nullopt;
}

PasteOptions read_quick_paste_paste_options(const HostState& state) {
    const ClipConfigDto& config = state.clip_config;
    PasteOptions options;
    options.use_shift_insert_to_paste_proc = config.use_shift_insert_to_paste_proc;
    options.paste_delay_ms = 0;
    options.text_options.plain_text = config.plain_text_paste_by_default;
    options.text_options.standard_paste = config.standard_paste;
    options.text_options.paste_with_new_line = config.paste_with_new_line;
    return options;
}

Expected<void, std::string> paste_quick_paste_item(const HostCore& host, PasteOptions options,
                                                   const InputTarget& target,
                                                   const QuickPasteGuard& guard,
                                                   const ClipRecord& clip) {
    QM_TRY(check_quick_paste_guard(guard));
    return host.services->clipboard_paste->write_then_paste(
        host, {.target = target,
               .payload =
                   [&](bool headless) {
                       ItemPayloadContext context = host_item_payload_context(host);
                       context.headless = headless;
                       return build_item_clipboard_payload(clip, options.text_options, context);
                   },
               .write_guard = std::nullopt,
               .shift_insert_processes = options.use_shift_insert_to_paste_proc,
               .delay_ms = static_cast<std::uint32_t>(std::max(options.paste_delay_ms, 0)),
               .guard = [&guard] { return check_quick_paste_guard(guard); },
               .sequential_generation = guard.sequential_paste_generation,
               .chord_on_input_thread = true});
}

void advance_quick_paste_selection(const HostCore& host, std::int32_t session_revision,
                                   std::uint64_t retire_epoch, std::uint32_t next) {
    const auto state = host.state->lock();
    auto locked_session = host.quick_paste->lock();
    QuickPasteSession& session = *locked_session;
    const QuickPasteConfig& config = state->quick_paste_config;
    if (session.session_revision != session_revision ||
        state->input_routing.retire_epoch != retire_epoch || !config.remember_selection ||
        config.selection_memory_seconds <= 0 || !session.selection_memory ||
        session.selection_memory->session_revision != session_revision) {
        return;
    }
    session.selection_memory->index = next;
    session.selection_memory->saved_at = std::chrono::steady_clock::now();
}

void commit_quick_paste(const HostCore& host, bool paste_enter) {
    CommitDecision decision;
    Expected<void, std::string> outcome;
    const KeyStateQuery keys = read_trigger_key_state(host);
    {
        auto state = host.state->lock();
        auto locked_session = host.quick_paste->lock();
        QuickPasteSession& session = *locked_session;
        if (session.commit_in_progress || !session.visible) {
            return;
        }
        session.commit_in_progress = true;
        ++host.services->sequential_paste->session->lock()->paste_commits_in_flight;
        if (session.list_is_sequential &&
            session.list_sequential_paste_generation !=
                read_sequential_paste_generation(*host.services->sequential_paste)) {
            outcome = fail(kQuickPasteSessionEndedText);
        } else {
            decision = take_decision(*state, session);
            decision.overlay_window = state->overlay_window;
            end_quick_paste_session(*host.services->surfaces, *host.services->sequential_paste,
                                    *state, session, false, false, 0, keys);
        }
    }
    if (outcome) {
        outcome = act(host, decision, paste_enter);
    }
    {
        auto state = host.state->lock();
        host.quick_paste->lock()->commit_in_progress = false;
        --host.services->sequential_paste->session->lock()->paste_commits_in_flight;
    }
    if (outcome || ends_silently(outcome.error())) {
        return;
    }
    if (host.log) {
        host.log->warn("Quick paste commit failed error={}", outcome.error());
    }
    emit_toast_event(host, outcome.error(), "error", quick_paste_title(), kQuickPasteToastMs,
                     "bottom-center", std::nullopt);
}

namespace {

constexpr std::string_view kActionEndedChinese = "便捷粘贴会话已失效，已停止操作。";
constexpr std::string_view kActionEndedEnglish =
    "The quick paste session has ended; the action stopped.";
constexpr std::string_view kTargetChangedChinese = "便捷粘贴目标已变化，已停止输入。";
constexpr std::string_view kTargetChangedEnglish =
    "The quick paste's target window changed; the input was stopped.";

}  // namespace

std::string_view quick_paste_action_ended_text() {
    return process_ui_text(kActionEndedChinese, kActionEndedEnglish);
}

bool is_quick_paste_action_ended_text(std::string_view error) {
    return error == kActionEndedChinese || error == kActionEndedEnglish;
}

std::string_view quick_paste_title() {
    return process_ui_text("便捷粘贴", "Quick paste");
}

std::string_view quick_paste_target_changed_text() {
    return process_ui_text(kTargetChangedChinese, kTargetChangedEnglish);
}

bool is_quick_paste_target_changed_text(std::string_view error) {
    return error == kTargetChangedChinese || error == kTargetChangedEnglish;
}

std::string_view quick_paste_no_target_text() {
    return process_ui_text("找不到原便捷粘贴目标窗口。",
                           "The window the quick paste was meant for is gone.");
}

}  // namespace qm

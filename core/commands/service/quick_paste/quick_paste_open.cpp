#include "core/commands/service/quick_paste/quick_paste_open.h"

#include "core/config/ui_language/process_ui_language.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <spdlog/logger.h>

#include "core/commands/quick_paste_row_actions.h"
#include "core/commands/service/host_toast.h"
#include "core/commands/service/quick_paste/quick_paste_commit.h"
#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/quick_paste_candidate_loading.h"
#include "core/host/host_core.h"
#include "core/host/host_input_desktop.h"
#include "core/host/process_mode.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/ll_hooks.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// The window the session pastes into: the trigger's own window unless it is one of ours, then
// the window in front (when it is not ours) or the last window of another program in front.
WindowHandle candidate_window(const HostCore& host, const HostState& state, WindowHandle window) {
    const platform::WindowSystem* windows = host.platform->windows.get();
    const platform::ProcessId own = host.platform->system->current_process_id();
    const bool no_desktop = host_is_headless(host);
    const auto ours = [&](WindowHandle w) {
        return is_host_window(state, w, windows, own, no_desktop);
    };
    if (!ours(window)) {
        return window;
    }
    const WindowHandle foreground = state.input_routing.current_foreground_window;
    if (foreground != 0 && !ours(foreground)) {
        return foreground;
    }
    return state.input_routing.last_external_window;
}

// The row a session opens on: a remembered row still within the memory time, moved on by the
// presses of the trigger so far.
std::uint64_t initial_row(const HostState& state, const QuickPasteSession& session,
                          const QuickPasteCandidateList& list, std::int32_t offset,
                          Clock::time_point now) {
    if (list.is_sequential || list.items.empty()) {
        return 0;
    }
    const auto count = static_cast<std::int64_t>(list.items.size());
    const QuickPasteConfig& config = state.quick_paste_config;
    const std::optional<SelectionMemory>& memory = session.selection_memory;
    std::int64_t remembered = 0;
    if (config.selection_memory_seconds >= 1 && config.remember_selection && memory) {
        const double age = std::chrono::duration<double>(now - memory->saved_at).count();
        if (age <= config.selection_memory_seconds && memory->index < count) {
            remembered = memory->index;
        }
    }
    const std::int64_t row = (remembered + std::max<std::int64_t>(offset, 0)) % count;
    return static_cast<std::uint64_t>(row < 0 ? row + count : row);
}

void show_quick_paste_error_toast(const HostCore& host, std::string_view message) {
    emit_toast_event(host, message, "error", quick_paste_title(), kQuickPasteToastMs,
                     "bottom-center", std::nullopt);
}

void warn(const HostCore& host, std::string_view line, const std::string& error) {
    if (host.log) {
        host.log->warn("{} error={}", line, error);
    }
}

// What the session installs from a load.
struct Opening {
    std::optional<QuickPasteInput> input;
    std::uint64_t epoch = 0;
    std::uint64_t token = 0;
    WindowHandle candidate = 0;
    std::optional<InputTarget> target;
    PinTools pin_tools;
};

// Installs the loaded list (locks held); true when the trigger was already released and the
// session is to be committed at once with `paste_enter`.
bool install(const HostCore& host, HostState& state, QuickPasteSession& session,
             const Opening& opening, QuickPasteCandidateList list, bool& paste_enter) {
    InputRoutingState& routing = state.input_routing;
    const Clock::time_point now = Clock::now();
    session.loaded_token = opening.token;
    session.trigger_kind = opening.input ? opening.input->trigger_kind : kQuickPasteTriggerKeyboard;
    std::int32_t offset = opening.input ? opening.input->initial_offset : 0;
    if (!opening.input || routing.released_before_open) {
        offset = routing.cycle_count == std::numeric_limits<std::int32_t>::min()
                     ? routing.cycle_count
                     : routing.cycle_count - 1;
    }
    const std::uint64_t row = initial_row(state, session, list, offset, now);

    if (opening.input && opening.input->trigger_kind != kQuickPasteTriggerKeyboard) {
        session.anchor =
            opening.input->anchor_kind == kQuickPasteAnchorPointer
                ? std::optional<ScreenPoint>(ScreenPoint{opening.input->x, opening.input->y})
                : std::nullopt;
    }
    session.trigger_window = opening.candidate;
    session.target = opening.target;
    session.items = std::move(list.items);
    session.list_is_sequential = list.is_sequential;
    session.list_sequential_paste_generation = list.sequential_paste_generation;
    session.active_index = row;
    session.snipaste_available = opening.pin_tools.snipaste;
    session.pixpin_available = opening.pin_tools.pixpin;
    end_no_focus_keyboard_session(host, state);
    session.visible = true;
    session.revealed = false;
    session.opacity = 0.0;
    session.reveal_pending = true;
    session.reveal_deadline = now + kQuickPasteRevealDelay;
    session.armed_action.reset();
    session.opened_at = now;
    session.state_revision = next_quick_paste_revision(session.state_revision);
    session.session_revision = session.state_revision;

    if (session.loaded_token == routing.trigger_token) {
        if (routing.quick_paste_phase == 1 ||
            routing.quick_paste_phase == kQuickPastePhaseOpening) {
            routing.quick_paste_phase = kQuickPastePhaseOpen;
        }
        if (routing.released_before_open) {
            paste_enter = routing.paste_enter_armed;
            routing.released_before_open = false;
            routing.paste_enter_armed = false;
            routing.quick_paste_phase = kQuickPastePhaseIdle;
            return true;
        }
    }
    return false;
}

// Places, reveals, shows and publishes the installed session unless it is a mouse press that
// shows no overlay (locks held).
void show(const HostCore& host, HostState& state, QuickPasteSession& session, std::uint64_t token,
          const OverlayGeometry& geometry) {
    if (session.trigger_kind != kQuickPasteTriggerKeyboard &&
        state.input_routing.released_sessions.contains(token)) {
        // The tick reveals it when its reveal deadline passes.
        return;
    }
    place_quick_paste_overlay(state, session, geometry);
    session.content_bounds.reset();
    session.placed_at = Clock::now();
    if (session.placement) {
        reveal_quick_paste_overlay(session);
    }
    (void)host.services->surfaces->push_surface_request(
        state, SurfaceRequest{.kind = kind_byte(SurfaceRequestKind::ShowQuickPaste),
                              .payload = Json(nullptr),
                              .name = "The quick-paste show request"});
    publish_quick_paste_session(state, *host.services->sequential_paste, session);
}

}  // namespace

void open_quick_paste_session(const HostCore& host, const std::optional<QuickPasteInput>& input) {
    if (input && !apply_pending_input_reset(host, *host.state->lock())) {
        return;
    }
    Opening opening{.input = input};
    QuickPasteLoadSnapshot snapshot;
    {
        auto state = host.state->lock();
        InputRoutingState& routing = state->input_routing;
        if (input &&
            (!apply_pending_input_reset(host, *state) || input->epoch != routing.retire_epoch)) {
            return;
        }
        opening.epoch = routing.retire_epoch;
        end_no_focus_keyboard_session(host, *state);
        snapshot = take_quick_paste_candidate_snapshot(*state, *host.services->sequential_paste,
                                                       host.store);
        opening.token = input ? input->token : routing.trigger_token;
        const WindowHandle trigger_window = host.quick_paste->lock()->trigger_window;
        const WindowHandle window =
            input && input->trigger_kind != kQuickPasteTriggerKeyboard
                ? input->window
                : (trigger_window != 0 || !input ? trigger_window : input->window);
        opening.candidate = candidate_window(host, *state, window);
    }
    if (auto captured = capture_input_target(host_input_desktop(host).target, opening.candidate)) {
        opening.target = *captured;
    }

    auto loaded = load_quick_paste_candidates(host, snapshot);
    if (!loaded) {
        if (finish_quick_paste_session(host, true, true, opening.epoch)) {
            warn(host, "Quick paste candidate loading failed", loaded.error());
            show_quick_paste_error_toast(host, quick_paste_load_failed_text());
        }
        return;
    }
    if (auto tools = host.services->quick_paste_row_actions->detect_pin_providers(host)) {
        opening.pin_tools = *tools;
    }
    // A mouse press is placed at its own point; a keyboard press near the pointer.
    const OverlayGeometry geometry = read_overlay_geometry(
        host, input && input->trigger_kind != kQuickPasteTriggerKeyboard &&
                      input->anchor_kind == kQuickPasteAnchorPointer
                  ? std::optional<ScreenPoint>(ScreenPoint{input->x, input->y})
                  : std::nullopt);

    bool commit_now = false;
    bool paste_enter = false;
    {
        auto state = host.state->lock();
        const InputRoutingState& routing = state->input_routing;
        if (input && !apply_pending_input_reset(host, *state)) {
            return;
        }
        if (routing.retire_epoch != opening.epoch || routing.trigger_token != opening.token ||
            (loaded->is_sequential &&
             read_sequential_paste_generation(*host.services->sequential_paste) != loaded->sequential_paste_generation)) {
            return;
        }
        auto session = host.quick_paste->lock();
        commit_now = install(host, *state, *session, opening, std::move(*loaded), paste_enter);
        if (!commit_now) {
            show(host, *state, *session, opening.token, geometry);
        }
    }
    if (commit_now) {
        // The trigger was let go before the list was shown: the chosen row is pasted at once.
        commit_quick_paste(host, paste_enter);
    }
}

void reload_quick_paste_candidates(const HostCore& host) {
    std::optional<QuickPasteInstant> opened_at;
    std::uint64_t epoch = 0;
    QuickPasteLoadSnapshot snapshot;
    std::optional<ScreenPoint> anchor;
    {
        auto state = host.state->lock();
        {
            const auto session = host.quick_paste->lock();
            if (!session->visible) {
                return;
            }
            opened_at = session->opened_at;
            anchor = session->anchor;
        }
        epoch = state->input_routing.retire_epoch;
        snapshot = take_quick_paste_candidate_snapshot(*state, *host.services->sequential_paste,
                                                       host.store);
    }
    auto loaded = load_quick_paste_candidates(host, snapshot);
    const OverlayGeometry geometry = read_overlay_geometry(host, anchor);
    if (!loaded) {
        if (is_same_quick_paste_session(host, opened_at, epoch)) {
            warn(host, "Quick paste candidate reload failed", loaded.error());
            show_quick_paste_error_toast(host, quick_paste_reload_failed_text());
        }
        return;
    }
    auto state = host.state->lock();
    auto locked_session = host.quick_paste->lock();
    QuickPasteSession& session = *locked_session;
    if (!session.visible || session.opened_at != opened_at ||
        state->input_routing.retire_epoch != epoch ||
        (loaded->is_sequential &&
         loaded->sequential_paste_generation != read_sequential_paste_generation(*host.services->sequential_paste))) {
        return;
    }
    session.items = std::move(loaded->items);
    session.list_is_sequential = loaded->is_sequential;
    session.list_sequential_paste_generation = loaded->sequential_paste_generation;
    session.active_index =
        session.items.empty()
            ? 0
            : std::min<std::uint64_t>(session.active_index, session.items.size() - 1);
    session.armed_action.reset();
    session.state_revision = next_quick_paste_revision(session.state_revision);
    place_quick_paste_overlay(*state, session, geometry);
    publish_quick_paste_session(*state, *host.services->sequential_paste, session);
}

std::string_view quick_paste_load_failed_text() {
    return process_ui_text("便捷粘贴加载失败，请稍后重试。",
                           "Quick paste could not load the list. Try again later.");
}

std::string_view quick_paste_reload_failed_text() {
    return process_ui_text("便捷粘贴刷新失败，已保留当前列表，请稍后重试。",
                           "Quick paste could not refresh the list and kept the one shown. Try "
                           "again later.");
}

}  // namespace qm

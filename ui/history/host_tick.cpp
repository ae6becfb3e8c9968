#include "ui/history/host_tick.h"

#include <pthread.h>

#include <spdlog/logger.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/ui_language/unavailable.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/util/json_params.h"
#include "core/util/time.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/host_chrome.h"
#include "ui/history/item_actions.h"
#include "ui/history/menu_dispatch.h"
#include "ui/history/native_drop_results.h"
#include "ui/history/surface_navigation.h"
#include "ui/history/window_routes.h"
#include "ui/lists/history_selection.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "ui/widgets/text_edit.h"
#include "uikit/platform_queries.h"

namespace qm {

// The event reader and the wake. `Shared` is what the reader thread, the surface waker and the
// posted wakes reach; the pump itself lives with the view and joins the reader when dropped.
struct HostEventPump {
    struct Shared {
        HostEventInbox inbox;
        std::atomic<bool> stop{false};
        // A wake is on its way to the UI thread; later arrivals ride on it.
        std::atomic<bool> wake_posted{false};
        uikit::Poster poster;
        // Runs a tick for a wake; set before the reader starts, called on the UI thread only.
        std::function<void(uikit::App&)> run_woken_tick;
    };

    HostEventPump() = default;
    HostEventPump(const HostEventPump&) = delete;
    HostEventPump& operator=(const HostEventPump&) = delete;
    ~HostEventPump() {
        if (remove_pointer_listener) {
            remove_pointer_listener();
        }
        uikit::remove_desktop_settings_listener(settings_listener);
        if (waker) {
            waker->set_callback({});
        }
        if (shared) {
            shared->stop = true;
        }
        if (interrupt_reader) {
            interrupt_reader();
        }
        if (reader.joinable()) {
            reader.join();
        }
    }

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::shared_ptr<UiWaker> waker;
    // Wakes the reader's wait so that it sees `stop`.
    std::function<void()> interrupt_reader;
    // The desktop reports the pointer's moves with a wake (the still period may run), and the
    // report's end.
    bool pointer_moves_reported = false;
    std::function<void()> remove_pointer_listener;
    // The desktop settings' changes (the theme) wake the tick; 0 when none are reported.
    std::uint64_t settings_listener = 0;
    std::thread reader;
};

namespace {

using Shared = HostEventPump::Shared;
using K = SurfaceRequestKind;
using namespace std::chrono_literals;

constexpr std::string_view kReaderThreadName = "stowlark-ui-ev";

enum class TickCause : std::uint8_t { Woken, Timed };

// Posts one wake unless one is already on its way. Any thread; takes no lock but the
// poster's, so it may run under the host lock (the surface waker calls it there).
void post_wake(const std::shared_ptr<Shared>& shared) {
    if (shared->wake_posted.exchange(true)) {
        return;
    }
    std::weak_ptr<Shared> weak = shared;
    const bool posted = shared->poster.post([weak](uikit::App& app) {
        const std::shared_ptr<Shared> strong = weak.lock();
        if (!strong) {
            return;
        }
        // Cleared before the tick drains, so that what arrives during the tick wakes again.
        strong->wake_posted = false;
        if (strong->run_woken_tick) {
            strong->run_woken_tick(app);
        }
    });
    if (!posted) {
        shared->wake_posted = false;
    }
}

// The reader thread: waits for the host's UI events and hands each result over.
void read_host_events(const std::shared_ptr<Shared>& shared, runtime::UiEventReceiver receiver) {
    (void)pthread_setname_np(pthread_self(), std::string(kReaderThreadName).c_str());
    while (!shared->stop.load()) {
        // Waits for an event alone: dropping the pump sets the stop and wakes this wait.
        std::optional<runtime::RecvResult<runtime::UiEvent>> result =
            receiver.recv_until([&shared] { return shared->stop.load(); });
        if (!result) {
            continue;
        }
        const bool closed = std::holds_alternative<runtime::ChannelClosed>(*result);
        (void)shared->inbox.push(std::move(*result));
        post_wake(shared);
        if (closed) {
            return;  // the tick goes on for the requests and the housekeeping
        }
    }
}

// Whether the period has nothing to look after, so that the tick may wait for the next wake: the
// window is attached and hidden (for the host and for the last tick) with no slide, no task of
// its own queued, no editor open and no reload or row focus waiting, and the host runs nothing
// the period steps (a sequential paste, a no-focus session, the quick-paste list, the copy toast,
// a move, a deactivation re-check, a queued window request). Whatever starts one of these comes
// with a host event or a window request, and each of those wakes the tick; so does a change of
// the foreground window, which the pass follows even while the window is hidden.
bool period_has_nothing_to_do(const ClipboardPreview& view, uikit::Window& window) {
    const HostTickState& tick = view.tick;
    if (!view.native_binding || !view.native_binding->attached ||
        view.native_binding->edge_animation || tick.shown_seen || tick.host_visible_seen ||
        tick.focus_first_row_pending || tick.presets_reload_pending || view.modal_open ||
        view.modal_pending || view.quit.quitting) {
        return false;
    }
    if (native_window_has_pending_tasks(window).value_or(true)) {
        return false;
    }
    const HostTickActivity host = view.live->operations->tick_activity();
    return !host.window_visible && !host.panel_visible && !host.copy_toast_visible &&
           !host.window_moving && !host.deactivation_recheck_pending && !host.quick_paste_visible &&
           !host.no_focus_session_active && !host.sequential_paste_items_left &&
           host.surface_queue_empty;
}

// Whether a shown window stands still, so that the tick may go over to the still period: the
// desktop reports the pointer's moves, the window is attached and shown with no slide, no task
// of its own queued, no editor pending, no reload or row focus waiting and no history action
// running, and the host runs nothing with a deadline or a step of its own for the period (the
// favorite panel, a sequential paste, the copy toast, a move, a deactivation re-check, a grace
// period of the hide policy, the quick-paste list, a queued window request). The foreground, the
// pointer, the window's activation and bounds, host events and window requests wake the tick.
bool shown_window_stands_still(const ClipboardPreview& view, uikit::Window& window,
                               uikit::App& app) {
    const HostTickState& tick = view.tick;
    if (!tick.pump || !tick.pump->pointer_moves_reported || !view.native_binding ||
        !view.native_binding->attached || view.native_binding->edge_animation ||
        tick.focus_first_row_pending || tick.presets_reload_pending || view.modal_pending ||
        view.quit.quitting) {
        return false;
    }
    if (view.history_actions && app.read(*view.history_actions).busy) {
        return false;
    }
    if (native_window_has_pending_tasks(window).value_or(true)) {
        return false;
    }
    const std::int64_t now_ms = unix_millis(now_utc());
    const HostTickActivity host = view.live->operations->tick_activity();
    return host.window_visible && !host.panel_visible && !host.copy_toast_visible &&
           !host.window_moving && !host.deactivation_recheck_pending &&
           host.expand_grace_until <= now_ms && host.deactivate_grace_until <= now_ms &&
           !host.quick_paste_visible && !host.sequential_paste_items_left &&
           host.surface_queue_empty;
}

// Whether a window standing still may stop its period and wait for a wake: the desktop reports
// its settings' changes (the theme), the window is not tucked behind a screen edge (the still
// period's ticks are what see the pointer reach that edge and bring the window back), and the
// history actions, synced now so that what arrived since their last
// sync is shown, wait on nothing the clock brings (a deferred clear's countdown, an operation in
// flight).
bool still_window_waits_for_wake(const ClipboardPreview& view, uikit::App& app) {
    if (!view.tick.pump || view.tick.pump->settings_listener == 0 ||
        view.live->operations->tick_activity().edge_tucked) {
        return false;
    }
    if (!view.history_actions) {
        return true;
    }
    view.history_actions->update(app,
                                 [](HistoryActions& actions, uikit::Context<HistoryActions>& acx) {
                                     sync_history_actions_now(actions, acx);
                                 });
    return !history_actions_wait_on_clock(app.read(*view.history_actions));
}

// After a tick: a timed one that found nothing for the period stops it, and one that found the
// shown window standing still counts towards the still period, which stops the period too when
// nothing in the window waits on the clock; a
// woken one that finds work for a stopped period starts it again, and one that comes during the
// still period brings back the 50 ms period at once.
void follow_period(TickCause cause, ClipboardPreview& view, uikit::Window& window,
                   uikit::Context<ClipboardPreview>& cx) {
    HostTickState& tick = view.tick;
    const bool idle = period_has_nothing_to_do(view, window);
    if (cause == TickCause::Timed) {
        if (idle) {
            tick.period_stopped = true;
            tick.quiet_ticks = 0;
            tick.still = false;
            return;
        }
        tick.quiet_ticks =
            shown_window_stands_still(view, window, cx.app()) ? tick.quiet_ticks + 1 : 0;
        tick.still = tick.quiet_ticks >= kQuietTicksBeforeStill;
        if (tick.still && still_window_waits_for_wake(view, cx.app())) {
            tick.period_stopped = true;
        }
        return;
    }
    tick.quiet_ticks = 0;
    if (tick.period_stopped && !idle && tick.restart) {
        tick.period_stopped = false;
        tick.still = false;
        tick.task = cx.spawn(tick.restart);
    } else if (tick.still && tick.restart) {
        tick.still = false;
        tick.task = cx.spawn(tick.restart);
    }
}

// One tick: drains the inbox and applies the batch inside an update of the view with its
// window. False when the window or the view can no longer be updated.
bool run_tick(uikit::App& app, const uikit::WeakEntity<ClipboardPreview>& view,
              const uikit::AnyWindowHandle& window, HostEventInbox* inbox, TickCause cause) {
    // Every tick first follows an internal drag: the windows a system drag passes over get the
    // pointer, and a drag the UI framework no longer carries is finished.
    app.defer([](uikit::App& later) { poll_system_drag_pointer(later); });
    HostEventBatch batch;
    if (inbox != nullptr) {
        (void)inbox->drain_into(batch);
    }
    const auto updated = window.update(app, [&](uikit::Window& w, uikit::App& a) {
        w.begin_root_update();
        struct End {
            uikit::Window& window;
            ~End() { window.end_root_update(); }
        } end{w};
        return view
            .update(a,
                    [&](ClipboardPreview& v, uikit::Context<ClipboardPreview>& cx) {
                        ++(cause == TickCause::Woken ? v.tick.woken_ticks : v.tick.timed_ticks);
                        apply_host_tick(std::move(batch), v, w, cx);
                        if (!v.preview_mode()) {
                            follow_period(cause, v, w, cx);
                        }
                    })
            .has_value();
    });
    return updated.has_value() && *updated;
}

std::chrono::milliseconds next_tick_period(uikit::App& app,
                                           const uikit::WeakEntity<ClipboardPreview>& view) {
    const std::optional<uikit::Entity<ClipboardPreview>> strong = view.upgrade();
    if (!strong) {
        return kHostTickIdlePeriod;
    }
    const ClipboardPreview& v = app.read(*strong);
    if (v.native_binding && v.native_binding->edge_animation) {
        return kHostTickSlidePeriod;
    }
    return v.tick.still ? std::max(kHostTickStillPeriod, v.tick.idle_period) : v.tick.idle_period;
}

uikit::Task<void> host_tick_task(uikit::WeakEntity<ClipboardPreview> view,
                                 uikit::AnyWindowHandle window, std::weak_ptr<Shared> shared,
                                 uikit::AsyncApp cx) {
    for (;;) {
        auto timer = cx.app().foreground().timer(next_tick_period(cx.app(), view));
        co_await timer;
        const std::shared_ptr<Shared> strong = shared.lock();
        if (!run_tick(cx.app(), view, window, strong ? &strong->inbox : nullptr,
                      TickCause::Timed)) {
            if (strong) {
                strong->stop = true;
            }
            co_return;
        }
        if (const std::optional<uikit::Entity<ClipboardPreview>> alive = view.upgrade();
            alive && cx.app().read(*alive).tick.period_stopped) {
            co_return;
        }
    }
}

const HistoryWindowOperations& host_of(const ClipboardPreview& view) {
    return *view.live->operations;
}

void show_error_once(ClipboardPreview& view, std::string text,
                     uikit::Context<ClipboardPreview>& cx) {
    if (view.error_message == text) {
        return;
    }
    view.error_message = std::move(text);
    cx.notify();
}

// A window this process does not build was asked for: the request is consumed with the host's
// own "not available" text, shown once.
void refuse_unbuilt_window(ClipboardPreview& view, const SurfaceRequest& request,
                           std::string_view fallback, uikit::Context<ClipboardPreview>& cx) {
    std::string text =
        operation_unavailable_message(request.name.empty() ? fallback : request.name);
    if (view.error_message != text)
        host_of(view).warn(text);
    show_error_once(view, std::move(text), cx);
}

// No copy-toast window serves the request in this composition (the toast's own window module
// takes it over when it is added). A host toast with a text of its own (the capture's save
// failure among them) goes to the error line with that text, so that what it tells the user
// still reaches them; one without a text (a copy notification) is refused as any window that is
// not built.
void show_toast_in_error_line(ClipboardPreview& view, const SurfaceRequest& request,
                              uikit::Context<ClipboardPreview>& cx) {
    std::string message;
    {
        const Json toast = host_of(view).last_copy_toast();
        if (toast.is_object()) {
            if (const auto found = toast.find("message");
                found != toast.end() && found->is_string()) {
                message = found->get<std::string>();
            }
        }
    }
    if (message.empty()) {
        refuse_unbuilt_window(view, request, "The copy toast", cx);
        return;
    }
    show_error_once(view, std::move(message), cx);
}

template <class F>
void update_list(ClipboardPreview& view, uikit::Context<ClipboardPreview>& cx, F&& fn) {
    if (view.list) {
        view.list->update(cx.app(), std::forward<F>(fn));
    }
}

// --- Batch steps ---

// B1: the configuration snapshot refreshes the display settings, the list re-measured with the
// row at the top kept.
void apply_clip_config_step(ClipboardPreview& view, uikit::Window& window,
                            uikit::Context<ClipboardPreview>& cx) {
    refresh_display_settings(view, host_of(view).clip_config(), window, cx);
    view.favorites->favorites_settings_changed(view.ui_preferences, window, cx.app());
    update_list(view, cx, [&](HistoryListView& list, uikit::Context<HistoryListView>&) {
        if (list.scroll_cell) {
            reset_list_scroll_state(*list.scroll_cell);
        }
        uikit::ListState& state = list.list.list_state;
        const uikit::ListOffset top = state.logical_scroll_top();
        const std::size_t count = list.rows().size();
        state.reset(count);
        if (top.item_ix < count) {
            state.scroll_to(top);
        } else {
            state.scroll_to(uikit::ListOffset{count == 0 ? 0 : count - 1, 0});
        }
    });
}

// B4: a preset change reloads the presets once no load runs and the preset editor is closed.
void apply_presets_step(const HostEventBatch& batch, ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx) {
    if (batch.presets_changed) {
        view.tick.presets_reload_pending = true;
    }
    // A change that arrives while a load runs waits for it: a second load is not started then.
    if (view.tick.presets_reload_pending && !view.extras.overlay_refresh_pending &&
        !view.modal_open && !view.modal_pending) {
        view.tick.presets_reload_pending = false;
        set_spa_overlay_open(view, false, window, cx);
    }
}

// B5: with the active preset following the foreground process, a foreground change reloads.
void apply_foreground_step(HostEventBatch& batch, const ClipboardPreview& view,
                           uikit::Context<ClipboardPreview>& cx) {
    if (!batch.foreground_changed || !view.list) {
        return;
    }
    const HistoryListView& list = cx.app().read(*view.list);
    if (active_preset_follows_foreground(list.config.process_presets,
                                         list.active_process_preset_id)) {
        batch.clip_touched = true;
    }
}

// B7: the cached contents of the changed rows (all when any may have changed) are evicted,
// builds in flight cancelled, the holders synced, and the list reloads (rows reconciled).
void apply_changed_clips_step(const HostEventBatch& batch, ClipboardPreview& view,
                              uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    if (!batch.clip_touched) {
        return;
    }
    update_list(view, cx, [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
        std::vector<std::string> changed;
        for (const RowContentEntry& entry : list.content_cache.entries()) {
            if (row_content_changed(batch.clip_ids, entry.key)) {
                changed.push_back(entry.key);
            }
        }
        list.apply_clips_changed(changed, window, lcx);
    });
}

// --- Window requests ---

void set_query_text(ClipboardPreview& view, std::string text, uikit::Window& window,
                    uikit::Context<ClipboardPreview>& cx) {
    view.query_text = text;
    if (view.search_input) {
        view.search_input->update(
            cx.app(), [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(input, text, icx);
            });
    }
    update_list(view, cx, [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
        list.set_search_text(text, window, lcx);
    });
    cx.notify();
}

// The search text once a routed key typed `typed` (empty: Backspace).
std::string routed_search_edit(const ClipboardPreview& view, std::string_view typed,
                               uikit::App& app) {
    const widgets::SearchInput* input = view.search_input ? &view.search_input->read(app) : nullptr;
    return widgets::routed_search_edit(input, view.query_text, typed);
}

void focus_search_deferred(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx) {
    if (!view.search_input) {
        return;
    }
    uikit::FocusHandle handle = cx.app().read(*view.search_input).focus_handle;
    const uikit::AnyWindowHandle target = window.handle();
    cx.app().defer([handle = std::move(handle), target](uikit::App& app) {
        (void)target.update(app, [&](uikit::Window& w, uikit::App&) { w.focus(handle); });
    });
}

void apply_digit(ClipboardPreview& view, const SurfaceRequestEnvelope& envelope,
                 uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    // A key the hooks took for the window is a key press in it: the row preview goes.
    dismiss_hover(view, cx.app());
    const Json& payload = envelope.request.payload;
    const auto digit_field = payload.is_object() ? payload.find("digit") : payload.end();
    if (!payload.is_object() || digit_field == payload.end() || !digit_field->is_number_integer()) {
        return;
    }
    const std::int64_t digit = digit_field->get<std::int64_t>();
    if (digit < 0 || digit > 9) {
        return;
    }
    const auto number_paste = view.ui_preferences.find("usingNumberKeyToPaste");
    const bool paste_by_number = !(number_paste != view.ui_preferences.end() &&
                                   number_paste->is_boolean() && !number_paste->get<bool>());
    if (!paste_by_number || !view.query_text.empty()) {
        const char typed = static_cast<char>('0' + digit);
        set_query_text(view, routed_search_edit(view, std::string_view(&typed, 1), cx.app()),
                       window, cx);
        return;
    }
    if (bool_member(payload, "is_repeat").value_or(false)) {
        return;
    }
    const std::size_t index = digit == 0 ? 9 : static_cast<std::size_t>(digit - 1);
    bool selected = false;
    update_list(view, cx, [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
        if (index >= list.rows().size()) {
            return;
        }
        list.list.selection = HistorySelectionState{
            .focus_id = list.rows()[index].item.id, .range_anchor = index, .selected_ids = {}};
        selected = true;
        lcx.notify();
    });
    if (selected) {
        run_list_operation(view, "paste", window, cx, envelope);
    }
}

void apply_routed_key(ClipboardPreview& view, const SurfaceRequestEnvelope& envelope,
                      uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    dismiss_hover(view, cx.app());
    const Json& payload = envelope.request.payload;
    if (!payload.is_object()) {
        return;
    }
    const auto key = payload.find("key");
    if (key == payload.end() || !key->is_string()) {
        return;
    }
    const std::string& name = key->get_ref<const std::string&>();
    // Space is a space in a search that holds text, and a list step while the field is empty.
    if (name == " " && !view.query_text.empty()) {
        set_query_text(view, routed_search_edit(view, " ", cx.app()), window, cx);
        return;
    }
    if (name == "Enter") {
        run_list_operation(view, "paste", window, cx, envelope);
        return;
    }
    if (name == "Delete") {
        run_list_operation(view, "delete", window, cx);
        return;
    }
    const NavStep step = parse_history_nav_key(name);
    if (step == NavStep::None) {
        return;
    }
    const bool extend = bool_member(payload, "shift").value_or(false);
    update_list(view, cx, [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
        list.move_history_selection(step, extend, window, lcx);
    });
}

// A keystroke the hooks took for the window: fed through the window's own key handling once the
// current update has returned (a key listener updates this view again) and the window handled
// the presses before it, in the order taken.
void apply_routed_keystroke(ClipboardPreview& view, const SurfaceRequest& request,
                            uikit::Context<ClipboardPreview>& cx) {
    const Json& payload = request.payload;
    if (!payload.is_object() || !payload.contains("key") || !payload.at("key").is_string()) {
        return;
    }
    const auto flag = [&](const char* name) { return bool_member(payload, name).value_or(false); };
    uikit::Keystroke keystroke;
    keystroke.key = payload.at("key").get<std::string>();
    keystroke.modifiers.control = flag("ctrl");
    keystroke.modifiers.alt = flag("alt");
    keystroke.modifiers.shift = flag("shift");
    keystroke.modifiers.platform = flag("win");
    // A chord with Ctrl, Alt or Win types nothing, whatever text its key has.
    const bool chord =
        keystroke.modifiers.control || keystroke.modifiers.alt || keystroke.modifiers.platform;
    if (std::optional<std::string> text = non_empty_string_member(payload, "text");
        text && !chord) {
        keystroke.key_char = std::move(*text);
    }
    uikit::KeyDownEvent down{std::move(keystroke), flag("repeat")};
    const std::uint64_t presses_before =
        integer_member<std::uint64_t>(payload, "pressesBefore").value_or(0);
    view.routed_keystrokes->submit(presses_before, std::move(down), cx.app());
}

bool is_routed_escape(const SurfaceRequest& request) {
    return surface_target_eq(request, SurfaceRequest{.kind = kind_byte(K::RoutedEscape)});
}

// The key kinds a modal editor or the actions overlay swallows.
bool is_swallowed_key(std::uint8_t kind) {
    switch (static_cast<K>(kind)) {
        case K::RoutedDigit:
        case K::RoutedKey:
        case K::RoutedTab:
        case K::RoutedBackspace:
        case K::ClipboardRoutingActivated:
        case K::RoutedFocusSearch:
        case K::RoutedChar:
            return true;
        default:
            return false;
    }
}

// The keys that act on the history list only; the favorites page ignores them.
bool is_history_only_kind(std::uint8_t kind) {
    switch (static_cast<K>(kind)) {
        case K::RoutedDigit:
        case K::RoutedKey:
        case K::RoutedBackspace:
        case K::ClipboardRoutingActivated:
        case K::RoutedFocusSearch:
        case K::RoutedChar:
        case K::RoutedEscape:
            return true;
        default:
            return false;
    }
}

// Focusing the search (the routing started, or the hooks asked for it) while nothing else holds
// the keyboard.
void focus_search_request(ClipboardPreview& view, const SurfaceRequestEnvelope&,
                          uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    if (!view.modal_open && !view.modal_pending && !view.actions_overlay_open &&
        !view.favorites_mode) {
        close_context_menu_popup(view, cx);
        focus_search_deferred(view, window, cx);
    }
}

// The history window as the drain of the host's window requests, for the length of one tick's
// update.
class HistoryRequestDrain final : public WindowRequestDrain {
public:
    HistoryRequestDrain(ClipboardPreview& drained_view, uikit::Window& drained_window,
                        uikit::Context<ClipboardPreview>& drained_cx)
        : view(drained_view), window(drained_window), cx(drained_cx) {}

    void refuse(const SurfaceRequest& request, std::string_view window_name) override {
        refuse_unbuilt_window(view, request, window_name, cx);
    }
    void notice(std::string_view text) override { show_error_once(view, std::string(text), cx); }
    void apply_own(const SurfaceRequestEnvelope& envelope) override;
    void open_stored_route(const SurfaceRequestEnvelope& envelope,
                           std::string_view surface) override {
        if (!view.quit.quitting) {
            view.routes.pending_route_request =
                RouteRequest{.request = envelope, .route = host_of(view).take_route(surface)};
            apply_pending_route_request(view, window, cx);
        }
    }
    void drop_stored_route() override { view.routes.pending_route_request.reset(); }

    ClipboardPreview& view;
    uikit::Window& window;
    uikit::Context<ClipboardPreview>& cx;
};

// The window's own gates ahead of its handlers; true when a gate consumed the request.
bool gate_history_request(ClipboardPreview& view, const SurfaceRequest& request,
                          uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    const bool escape = is_routed_escape(request);
    // A routed Escape ends an internal content drag first, and does nothing else.
    if (escape && live_routed_drag(cx.app())) {
        cancel_content_drag(window, cx.app());
        return true;
    }

    // An open list menu takes the routed Escape: it closes, the window stays.
    if (escape && view.context_menu_popup_open) {
        dismiss_list_context_menu(view, cx);
        return true;
    }
    // It takes the other routed keys too: Up, Down, Home, End and Enter walk and choose its
    // entries, and none reaches the list or the search behind it.
    if (view.context_menu_popup_open && is_swallowed_key(request.kind)) {
        const std::optional<std::string> key = string_member(request.payload, "key");
        const bool shift = bool_member(request.payload, "shift").value_or(false);
        if (request.kind == kind_byte(K::RoutedKey) && key && !shift)
            (void)take_list_menu_key(view, *key, cx.app());
        return true;
    }

    if (view.modal_open || view.modal_pending) {
        if (escape) {
            // The open process filter editor takes the Escape (it leaves its rename, or is
            // dismissed); a modal still waiting for its presets closes and the keyboard comes
            // back to the window.
            if (view.modal_open &&
                view.process_filter_editor->escape_process_filter_editor(cx.app()))
                return true;
            close_modal(view, cx);
            window.focus(view.focus_handle);
            cx.notify();
            return true;
        }
        if (is_swallowed_key(request.kind)) {
            return true;
        }
    }
    // The actions overlay's own key handling closes it on Escape.
    if (view.actions_overlay_open && (escape || is_swallowed_key(request.kind))) {
        return true;
    }
    return view.favorites_mode && is_history_only_kind(request.kind);
}

using HistoryRequestBody = void (*)(ClipboardPreview& view, const SurfaceRequestEnvelope& envelope,
                                    uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

struct HistoryRequestRoute {
    K kind;
    HistoryRequestBody apply;
};

constexpr HistoryRequestRoute kHistoryRequestRoutes[] = {
    // The host ended a route owner's ownership (an Escape or a press outside it): the list
    // menu or the sequential-paste preview that held that route ends with it.
    {K::RouteOwnerReleased,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope& envelope, uikit::Window&,
        uikit::Context<ClipboardPreview>& cx) {
         const Json* owner = json_member(envelope.request.payload, "owner_id");
         if (view.menu_targets && owner != nullptr && owner->is_number_integer() &&
             owner->get<std::uint64_t>() == view.menu_lease) {
             dismiss_list_context_menu(view, cx);
         }
         // The sequential-paste preview that held that route closes with it (its session
         // cannot act without the route).
         if (view.sequential_paste_panel && owner != nullptr && owner->is_number_integer() &&
             owner->get<std::uint64_t>() == view.sequential_paste_panel_lease) {
             view.sequential_paste_panel->close_sequential_paste_preview(cx.app());
         }
     }},
    {K::ShowCopyToast,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope& envelope, uikit::Window&,
        uikit::Context<ClipboardPreview>& cx) {
         show_toast_in_error_line(view, envelope.request, cx);
     }},
    {K::OpenLog,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope&, uikit::Window& window,
        uikit::Context<ClipboardPreview>& cx) { spawn_open_log_task(view, window, cx); }},
    {K::QuitUi, [](ClipboardPreview& view, const SurfaceRequestEnvelope&, uikit::Window& window,
                   uikit::Context<ClipboardPreview>& cx) { begin_quit(view, window, cx); }},
    {K::RoutedDigit, &apply_digit},
    {K::RoutedKey,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope& envelope, uikit::Window& window,
        uikit::Context<ClipboardPreview>& cx) { apply_routed_key(view, envelope, window, cx); }},
    {K::RoutedKeystroke,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope& envelope, uikit::Window&,
        uikit::Context<ClipboardPreview>& cx) {
         dismiss_hover(view, cx.app());
         apply_routed_keystroke(view, envelope.request, cx);
     }},
    {K::RoutedTab,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope&, uikit::Window& window,
        uikit::Context<ClipboardPreview>& cx) {
         dismiss_hover(view, cx.app());
         const bool blocked = view.context_menu_popup_open || view.dialog_open || view.open_menu ||
                              view.category_editor_open || search_composing(view, cx.app());
         if (!blocked) {
             navigate_surface(view, view.favorites_mode ? "/clipboard" : "/favorites", window, cx);
         }
     }},
    {K::RoutedBackspace,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope&, uikit::Window& window,
        uikit::Context<ClipboardPreview>& cx) {
         set_query_text(view, routed_search_edit(view, {}, cx.app()), window, cx);
     }},
    {K::ClipboardRoutingActivated, &focus_search_request},
    {K::RoutedFocusSearch, &focus_search_request},
    {K::RoutedChar,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope& envelope, uikit::Window& window,
        uikit::Context<ClipboardPreview>& cx) {
         const Json& payload = envelope.request.payload;
         if (const std::optional<std::string> character = string_member(payload, "character");
             character && !character->empty()) {
             set_query_text(view, routed_search_edit(view, *character, cx.app()), window, cx);
         }
     }},
    {K::RoutedEscape,
     [](ClipboardPreview& view, const SurfaceRequestEnvelope& envelope, uikit::Window&,
        uikit::Context<ClipboardPreview>& cx) {
         if (!search_composing(view, cx.app())) {
             host_of(view).confirm_window_session(host_state_token_hex(envelope.host_state_token),
                                                  format_session_id_hex(envelope.generation));
         }
     }},
};

void apply_surface_request(ClipboardPreview& view, const SurfaceRequestEnvelope& envelope,
                           uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    if (!host_of(view).request_applies(envelope)) {
        return;
    }
    // The favorites page takes the routed keys and closes it serves while it is shown.
    if (view.favorites_mode &&
        view.favorites->handle_favorites_request(envelope, window, cx.app())) {
        return;
    }
    HistoryRequestDrain drain(view, window, cx);
    view.window_requests->apply(envelope, drain);
}

// W and R: the window synchronisation, then every request it hands back, in order.
void sync_window_and_requests(ClipboardPreview& view, uikit::Window& window,
                              uikit::Context<ClipboardPreview>& cx) {
    if (!view.native_binding) {
        return;
    }
    auto deferred = host_of(view).sync_window(*view.native_binding, window, false);
    if (!deferred) {
        show_error_once(view, std::move(deferred.error()), cx);
        return;
    }
    for (const SurfaceRequestEnvelope& envelope : *deferred) {
        apply_surface_request(view, envelope, window, cx);
    }
}

// --- Housekeeping ---

// C: a hidden window, a window being moved or a replaced window closes the modal editor.
void check_chrome(ClipboardPreview& view, const HostChromeState& chrome, uikit::Window& window,
                  uikit::Context<ClipboardPreview>& cx) {
    const bool replaced = view.native_binding && chrome.window != view.native_binding->bound_window;
    if ((!chrome.shown || chrome.in_move || replaced) && (view.modal_open || view.modal_pending)) {
        // The editor goes with the shown window; a save it submitted goes on and a failure is
        // kept for the next editor.
        close_modal(view, cx);
        window.focus(view.focus_handle);
        cx.notify();
    }
    sync_host_chrome_and_interactions(view, window, cx);
}

// V step 4: hiding the list with "clearFilterWhileHide" on empties the query and the filters.
void clear_filters_on_hide(ClipboardPreview& view, HostEventBatch& batch,
                           uikit::Context<ClipboardPreview>& cx) {
    const auto clear = view.ui_preferences.find("clearFilterWhileHide");
    if (clear == view.ui_preferences.end() || !clear->is_boolean() || !clear->get<bool>()) {
        return;
    }
    view.query_text.clear();
    if (view.search_input) {
        view.search_input->update(
            cx.app(), [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(input, "", icx);
            });
    }
    update_list(view, cx, [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
        list.search_text.clear();
        const std::int32_t sort_type = list.filter.sort_type;
        list.filter = HistoryFilterState{};
        list.filter.sort_type = sort_type;
        list.active_process_preset_id.reset();
        const auto& tabs = list.config.category_tabs;
        const auto first =
            std::ranges::find_if(tabs, [](const CategoryTab& tab) { return tab.id != "top"; });
        list.active_category_id = first != tabs.end() ? first->id : std::string("all");
        lcx.notify();
    });
    view.open_menu = false;
    batch.clip_touched = true;
    cx.notify();
}

// V: a window shown again starts at the newest row, not at the row focused when it was hidden
// (Enter would paste an older clip): the focus and the selection on the first row and the list
// at its top. A reload on its way (copies made while hidden) would keep the focus on the old
// first row by id, so this waits for it; while the window stays shown reloads keep the
// selection.
void focus_first_row_when_loaded(ClipboardPreview& view, bool reload_coming,
                                 uikit::Context<ClipboardPreview>& cx) {
    if (!view.list) {
        view.tick.focus_first_row_pending = false;
        return;
    }
    const HistoryListState& state = cx.app().read(*view.list).list;
    if (reload_coming || state.loading || state.applied_generation != state.request_generation) {
        return;
    }
    view.tick.focus_first_row_pending = false;
    update_list(view, cx, [](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
        HistorySelectionState selection;
        if (!list.rows().empty()) {
            selection.focus_id = list.rows().front().item.id;
            selection.selected_ids = {selection.focus_id};
        }
        list.list.selection = std::move(selection);
        list.list.list_state.scroll_to(uikit::ListOffset{0, 0});
        lcx.notify();
    });
}

// V: the list's and the favorites page's shown state followed; H: the host-state document.
void follow_visibility(ClipboardPreview& view, const HostChromeState& chrome, HostEventBatch& batch,
                       uikit::Context<ClipboardPreview>& cx) {
    Json document = host_of(view).host_state_document();
    const bool favorites_shown = view.favorites_mode && chrome.shown;
    const bool list_shown = !view.favorites_mode && chrome.shown;
    HostTickState& tick = view.tick;

    if (view.history_actions && list_shown != tick.shown_seen) {
        // Shown: the deferred clear and the worker's failures are caught up with; hidden: no
        // dialog of the actions stays open.
        view.history_actions->update(
            cx.app(), [&](HistoryActions& actions, uikit::Context<HistoryActions>& acx) {
                set_history_view_active(actions, list_shown, acx);
            });
        cx.notify();
    } else if (view.history_actions && list_shown) {
        view.history_actions->update(
            cx.app(), [](HistoryActions& actions, uikit::Context<HistoryActions>& acx) {
                refresh_history_actions_if_due(actions, acx);
            });
    }
    if (tick.shown_seen && !list_shown) {
        clear_filters_on_hide(view, batch, cx);
        // An error line belongs to the showing it was raised in; a refusal raised while the
        // window is hidden (and shows it) is kept.
        if (view.error_message) {
            view.error_message.reset();
            cx.notify();
        }
    }
    if (list_shown && !tick.shown_seen && !tick.host_visible_seen) {
        tick.focus_first_row_pending = true;
    } else if (!list_shown) {
        tick.focus_first_row_pending = false;
    }
    if (tick.focus_first_row_pending) {
        // The changed clips of this batch start their reload after this step.
        focus_first_row_when_loaded(view, batch.clip_touched, cx);
    }
    tick.shown_seen = list_shown;
    tick.host_visible_seen = favorites_shown;

    if (document != view.host_state_json) {
        view.host_state_json = std::move(document);
        cx.notify();
    }
}

}  // namespace

void HistoryRequestDrain::apply_own(const SurfaceRequestEnvelope& envelope) {
    for (const HistoryRequestRoute& route : kHistoryRequestRoutes) {
        if (kind_byte(route.kind) != envelope.request.kind)
            continue;
        if (!gate_history_request(view, envelope.request, window, cx))
            route.apply(view, envelope, window, cx);
        return;
    }
}

void register_history_window_requests(WindowRequestRegistry& registry) {
    for (const HistoryRequestRoute& route : kHistoryRequestRoutes)
        registry.add_drained(route.kind, "history");
}

std::shared_ptr<const WindowRequestRegistry> history_window_requests() {
    auto registry = std::make_shared<WindowRequestRegistry>();
    register_history_window_requests(*registry);
    return registry;
}

namespace {

class HistoryWindowModule final : public WindowModule {
public:
    std::string_view name() const override { return "history"; }
    void register_requests(WindowRequestRegistry& registry) override {
        register_history_window_requests(registry);
    }
};

}  // namespace

std::shared_ptr<WindowModule> history_window_module() {
    return std::make_shared<HistoryWindowModule>();
}

namespace {

// A drag of history rows that ended (dropped somewhere, cancelled, or back from the system
// drag) is taken out of the list: clicks are ignored for 300 ms, so the release is no click;
// a drag that ended without being dropped leaves the favorites page for the history list.
void end_finished_row_drag_step(ClipboardPreview& view, uikit::Window& window,
                                uikit::Context<ClipboardPreview>& cx) {
    std::optional<DragFinish> ended;
    update_list(view, cx, [&](HistoryListView& list, uikit::Context<HistoryListView>&) {
        ended = list.take_ended_row_drag();
    });
    if (!ended)
        return;
    view.suppress_clicks_until = cx.app().now() + std::chrono::milliseconds(300);
    if (*ended != DragFinish::Dropped && view.favorites_mode)
        navigate_surface(view, "/clipboard", window, cx);
    cx.notify();
}

}  // namespace

void apply_host_tick(HostEventBatch batch, ClipboardPreview& view, uikit::Window& window,
                     uikit::Context<ClipboardPreview>& cx) {
    // Without the host (design preview) the events are dropped.
    if (view.preview_mode()) {
        return;
    }
    // 2. The page's modal and overlay flags reach the host.
    sync_host_overlay_state(view);

    // 3. A drag of rows that ended.
    end_finished_row_drag_step(view, window, cx);

    // 4. Configuration and settings.
    if (batch.clip_config_changed) {
        apply_clip_config_step(view, window, cx);
    }

    // 5. Theme and language.
    check_theme_mode_change(view, window, cx);
    follow_ui_language(view, window, cx);

    // 6. Presets, foreground, service error (the LAN events have no management window here).
    apply_presets_step(batch, view, window, cx);
    apply_foreground_step(batch, view, cx);
    if (batch.service_error) {
        view.error_message = std::move(*batch.service_error);
        cx.notify();
    }

    // 7. The window synchronisation and the requests it hands back; the parked route.
    sync_window_and_requests(view, window, cx);
    if (const std::optional<std::string> route = host_of(view).take_route("clipboard")) {
        navigate_surface(view, *route, window, cx);
    }
    // The sequential-paste preview's keys the host captured, and its capture renewed.
    if (view.sequential_paste_panel && !view.quit.quitting) {
        const std::shared_ptr<SequentialPastePreviewPanel> panel = view.sequential_paste_panel;
        panel->follow_sequential_paste_keyboard(window, window.is_window_active(), cx.app());
    }

    // 8. The results of drag and drop with other programs, then chrome, icons, row prefetch,
    // visibility, host-state document. The results come first: each was taken for the page bound
    // when it happened (a drop refused, an import finished), and the chrome check may give the
    // window a new identity, and so a new page, for what the host heard only after the drop
    // (the keyboard going to the program the drag came from): a refusal polled after that
    // rebinding would be lost, and the user would never learn why the drop was not taken.
    if (!view.quit.quitting)
        apply_native_drop_results(view, window, cx);
    const HostChromeState chrome = view.live->operations->chrome_state(window);
    check_chrome(view, chrome, window, cx);
    if (view.favorites_mode && !view.quit.quitting) {
        view.favorites->sync_favorites(
            FavoritesPageTick{view.native_interactions, window_lets_page_take_input(view),
                              chrome.shown, chrome.collapsed},
            window, cx.app());
    }
    load_process_icons_step(view, window, cx);
    if (!view.favorites_mode && chrome.shown && !view.quit.quitting) {
        update_list(view, cx, [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
            list.prefetch_row_contents(window, lcx);
        });
    }
    follow_visibility(view, chrome, batch, cx);

    // 10. Changed clips; changed favorites load the favorites page again.
    if (batch.favorites_touched) {
        view.favorites->favorites_changed(window, cx.app());
    }
    apply_changed_clips_step(batch, view, window, cx);

    // The other windows follow the host's state after each batch, with the window's look.
    if (view.modules) {
        view.modules->follow_host_batch(
            cx.app(), HostBatchFollow{.dark = view.dark,
                                      .tokens = &view.tokens,
                                      .favorites_changed = batch.favorites_touched,
                                      .settings_changed = batch.clip_config_changed ||
                                                          batch.native_settings_changed,
                                      .background = view.extras.window_background.loaded,
                                      .background_settings = view.extras.window_background.settings,
                                      .lan_events = &batch.lan_events});
    }
}

void start_host_event_task(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx) {
    if (view.preview_mode() || view.tick.pump) {
        return;
    }
    auto pump = std::make_shared<HostEventPump>();
    const std::shared_ptr<Shared>& shared = pump->shared;
    shared->poster = cx.app().poster();
    const std::weak_ptr<Shared> weak_shared = shared;
    const uikit::WeakEntity<ClipboardPreview> weak_view = cx.weak_entity();
    const uikit::AnyWindowHandle target = window.handle();
    shared->run_woken_tick = [weak_view, target, weak_shared](uikit::App& app) {
        const std::shared_ptr<Shared> strong = weak_shared.lock();
        if (strong && !run_tick(app, weak_view, target, &strong->inbox, TickCause::Woken)) {
            strong->stop = true;
        }
    };

    // The window takes the host's clipboard surface: the pass synchronises only the registered
    // window, and the binding release gives the surface back when the view goes.
    if (view.native_binding) {
        host_of(view).register_history_window(view.native_binding->bound_window);
    }
    // Subscribed here, so that nothing sent after the view exists is missed.
    runtime::UiEventReceiver receiver = view.live->events.subscribe();
    pump->interrupt_reader = receiver.interrupter();
    pump->reader = std::thread(read_host_events, shared, std::move(receiver));
    pump->waker = host_of(view).ui_waker();
    pump->waker->set_callback([weak_shared] {
        if (const std::shared_ptr<Shared> strong = weak_shared.lock()) {
            post_wake(strong);
        }
    });

    // The still period's wakes: the pointer's moves (when the desktop reports them), the
    // window's activation and its bounds.
    if (const auto windows = host_of(view).window_system()) {
        const std::uint64_t listener = windows->add_pointer_move_listener([weak_shared] {
            if (const std::shared_ptr<Shared> strong = weak_shared.lock()) {
                post_wake(strong);
            }
        });
        if (listener != 0) {
            pump->pointer_moves_reported = true;
            pump->remove_pointer_listener = [windows, listener] {
                windows->remove_pointer_move_listener(listener);
            };
        }
    }
    const auto wake_on_window_change = [weak_shared](uikit::Window&, uikit::App&) {
        if (const std::shared_ptr<Shared> strong = weak_shared.lock()) {
            post_wake(strong);
        }
    };
    view.tick.activation_wake = window.observe_window_activation(wake_on_window_change);
    view.tick.bounds_wake = window.observe_window_bounds(wake_on_window_change);
    // A window standing still stops its period (see follow_period); then these wake it as well:
    // the window's look and the desktop's settings (the theme), and the input the window gets
    // (keys, presses, and the pointer's moves over it, which come for a pointer a program warped
    // too, while the desktop's raw moves do not).
    view.tick.appearance_wake = window.observe_window_appearance(wake_on_window_change);
    view.tick.input_wake =
        window.observe_window_input([weak_shared](const uikit::InputEvent&, uikit::Window&) {
            if (const std::shared_ptr<Shared> strong = weak_shared.lock()) {
                post_wake(strong);
            }
        });
    pump->settings_listener = uikit::add_desktop_settings_listener([weak_shared] {
        if (const std::shared_ptr<Shared> strong = weak_shared.lock()) {
            post_wake(strong);
        }
    });

    view.tick.binding_release =
        cx.on_release([host = view.live->operations](ClipboardPreview& released, uikit::App&) {
            if (released.native_binding) {
                host->release_surface(released.native_binding->bound_window);
            }
        });
    auto body = [target, weak_shared](uikit::WeakEntity<ClipboardPreview> self,
                                      uikit::AsyncApp& acx) {
        return host_tick_task(std::move(self), target, weak_shared, acx);
    };
    view.tick.restart = body;
    view.tick.task = cx.spawn(std::move(body));
    view.tick.pump = std::move(pump);
}

}  // namespace qm

#include "ui/sequential_paste_preview/sequential_paste_panel.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/surface/service/sequential_paste_preview/sequential_paste_preview_requests.h"
#include "core/util/text.h"

namespace qm {

namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// The panel-wide counter of keyboard session ids; it never wraps (an exhausted counter hands out
// none, and such a panel takes no keys).
std::atomic<std::uint64_t> g_keyboard_sessions{0};

std::optional<std::uint64_t> next_keyboard_session_id() {
    std::uint64_t current = g_keyboard_sessions.load();
    do {
        if (current == std::numeric_limits<std::uint64_t>::max())
            return std::nullopt;
    } while (!g_keyboard_sessions.compare_exchange_weak(current, current + 1));
    return current + 1;
}

// The request's lease: a non-negative integer, else none.
std::optional<std::uint64_t> request_lease(const Json& request) {
    if (!request.is_object())
        return std::nullopt;
    const auto found = request.find("nativeMenuLease");
    if (found == request.end())
        return std::nullopt;
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    return std::nullopt;
}

bool usable_id(const Json& row) {
    if (!row.is_object())
        return false;
    const auto id = row.find("id");
    return id != row.end() && id->is_string() && !is_blank(id->get_ref<const std::string&>());
}

void report_end(SequentialPastePanel& panel, SequentialPastePreviewEnd end, const Json& result, App& app) {
    if (panel.end_reported || !panel.env.on_end)
        return;
    panel.end_reported = true;
    app.defer(
        [on_end = panel.env.on_end, end, result](App& deferred) { on_end(end, result, deferred); });
}

// Applies a load's result (or a failure of the open) when the panel still waits for it.
void apply_load_result(SequentialPastePanel& panel, std::uint64_t generation,
                       const Expected<Json, std::string>& result, Context<SequentialPastePanel>& cx) {
    if (!panel.open || !panel.loading || panel.generation != generation)
        return;
    panel.loading = false;
    panel.starting = false;
    if (!result) {
        panel.error = result.error();
    } else if (result->is_array()) {
        const bool well_formed = std::ranges::all_of(*result, usable_id);
        panel.rows.clear();
        if (!well_formed) {
            panel.error = std::string(
                process_ui_text("无法预览连续粘贴队列", "Unable to preview the paste queue"));
        } else {
            panel.rows.assign(result->begin(), result->end());
            if (panel.rows.empty())
                panel.error = std::string(process_ui_text(
                    "没有可连续粘贴的条目", "No items available for sequential paste"));
        }
    } else {
        panel.error = std::string(
            process_ui_text("无法预览连续粘贴队列", "Unable to preview the paste queue"));
    }
    panel.row_focus.clear();
    for (std::size_t i = 0; i < panel.rows.size(); ++i)
        panel.row_focus.emplace_back(cx.app());
    panel.task.reset();
    cx.notify();
}

uikit::Task<void> load_task(uikit::WeakEntity<SequentialPastePanel> weak,
                            std::shared_ptr<const SequentialPastePanelHost> host, Json request,
                            SequentialPastePreviewSession session, std::uint64_t generation,
                            uikit::AsyncApp cx) {
    auto job = [host = std::move(host), request = std::move(request),
                session]() -> Expected<Json, std::string> {
        if (!host->session_valid(session))
            return std::unexpected(std::string(kSequentialPastePreviewStaleText));
        Expected<Json, std::string> rows = host->preview_items(request);
        if (rows && !host->session_valid(session))
            return std::unexpected(std::string(kSequentialPastePreviewStaleText));
        return rows;
    };
    uikit::BackgroundTask<Expected<Json, std::string>> pending =
        cx.app().background().spawn(std::move(job));
    const Expected<Json, std::string> result = co_await pending;
    (void)weak.update(cx.app(), [&](SequentialPastePanel& panel, Context<SequentialPastePanel>& pcx) {
        if (!panel.open || !panel.loading || panel.generation != generation)
            return;
        if (!panel.session) {
            close_sequential_paste_panel(panel, pcx);
            return;
        }
        if (!check_sequential_paste_panel_session(panel)) {
            close_sequential_paste_panel(panel, pcx);
            return;
        }
        apply_load_result(panel, generation, result, pcx);
    });
}

uikit::Task<void> arm_task(uikit::WeakEntity<SequentialPastePanel> weak,
                           std::shared_ptr<const SequentialPastePanelHost> host, std::vector<std::string> ids,
                           SequentialPastePreviewSession session, std::uint64_t generation,
                           uikit::AsyncApp cx) {
    auto job = [host, ids = std::move(ids), session]() -> Expected<Json, std::string> {
        Json params = Json::object();
        params["ids"] = Json(ids);
        return host->arm(params, session);
    };
    uikit::BackgroundTask<Expected<Json, std::string>> pending =
        cx.app().background().spawn(std::move(job));
    const Expected<Json, std::string> result = co_await pending;
    (void)weak.update(cx.app(), [&](SequentialPastePanel& panel, Context<SequentialPastePanel>& pcx) {
        const auto fits = [&] {
            return panel.open && panel.starting && panel.generation == generation;
        };
        if (!fits())
            return;
        bool confirmed = false;
        if (panel.session) {
            confirmed = result ? host->confirm_armed(*panel.session, *result)
                               : check_sequential_paste_panel_session(panel);
        }
        if (!confirmed && fits()) {
            close_sequential_paste_panel(panel, pcx);
            return;
        }
        panel.task.reset();
        if (fits()) {
            panel.starting = false;
            if (!result) {
                panel.error = result.error();
            } else {
                panel.open = false;
                panel.loading = false;
                ++panel.generation;
                panel.rows.clear();
                panel.row_focus.clear();
                panel.selected_start = 0;
                panel.error.reset();
                report_end(panel, SequentialPastePreviewEnd::Armed, *result, pcx.app());
            }
        }
        pcx.notify();
    });
}

// The action of a focus target; none for the panel itself and outside the panel.
std::optional<SequentialPastePanelAction> target_action(SequentialPasteTarget target) {
    switch (target.kind) {
        case SequentialPasteTargetKind::Row:
            return SequentialPastePanelAction::SelectRow;
        case SequentialPasteTargetKind::Retry:
            return SequentialPastePanelAction::Retry;
        case SequentialPasteTargetKind::Start:
            return SequentialPastePanelAction::Start;
        case SequentialPasteTargetKind::Cancel:
            return SequentialPastePanelAction::Cancel;
        default:
            return std::nullopt;
    }
}

bool in_panel(SequentialPasteTarget target) {
    return target.kind != SequentialPasteTargetKind::None;
}

// The focus stops in tab order (rows, Retry, Start, Cancel).
std::vector<SequentialPasteTarget> focus_stops(const SequentialPastePanel& panel) {
    std::vector<SequentialPasteTarget> stops;
    if (panel.starting)
        return stops;
    if (!panel.loading) {
        for (std::size_t i = 0; i < panel.rows.size(); ++i)
            stops.push_back({SequentialPasteTargetKind::Row, i});
        if (panel.error)
            stops.push_back({SequentialPasteTargetKind::Retry, 0});
    }
    if (sequential_paste_start_ids(panel))
        stops.push_back({SequentialPasteTargetKind::Start, 0});
    stops.push_back({SequentialPasteTargetKind::Cancel, 0});
    return stops;
}

bool no_modifiers(const uikit::Modifiers& m) {
    return !m.any();
}

// A stale or missing session closes the panel; true when it did.
bool close_when_stale(SequentialPastePanel& panel, Context<SequentialPastePanel>& cx) {
    if (panel.session && check_sequential_paste_panel_session(panel))
        return false;
    close_sequential_paste_panel(panel, cx);
    return true;
}

void select_start(SequentialPastePanel& panel, std::size_t row) {
    if (!panel.open || panel.loading || panel.starting || row >= panel.rows.size())
        return;
    panel.selected_start = row;
    panel.list_scroll.scroll_to_item(row);
}

}  // namespace

SequentialPastePanel::SequentialPastePanel(SequentialPastePanelEnvironment environment, DesignTokens design, bool dark_mode,
                     Json opened_with, Window& owner, App& app)
    : env(std::move(environment)),
      request(std::move(opened_with)),
      tokens(std::move(design)),
      dark(dark_mode),
      window(owner.handle()),
      panel_focus(app),
      retry_focus(app),
      start_focus(app),
      cancel_focus(app),
      restore_focus(owner.focused()) {}

uikit::Entity<SequentialPastePanel> create_sequential_paste_panel(SequentialPastePanelEnvironment environment, DesignTokens tokens,
                                           bool dark, Json request, Window& window, App& app) {
    uikit::Entity<SequentialPastePanel> panel = app.make<SequentialPastePanel>([&](Context<SequentialPastePanel>&) {
        return SequentialPastePanel(std::move(environment), std::move(tokens), dark, std::move(request),
                         window, app);
    });
    panel.update(app, [&](SequentialPastePanel& p, Context<SequentialPastePanel>& cx) {
        // The window's keys go to the panel from now on (the list's own bindings are not on the
        // focus path while the panel holds the focus); the focus goes back when it closes.
        p.panel_focus.focus(window);
        open_sequential_paste_panel(p, window, cx);
    });
    return panel;
}

bool check_sequential_paste_panel_session(const SequentialPastePanel& panel) {
    return panel.session && panel.env.host->session_valid(*panel.session);
}

void open_sequential_paste_panel(SequentialPastePanel& panel, Window&, Context<SequentialPastePanel>& cx) {
    panel.open = true;
    panel.loading = true;
    panel.starting = false;
    ++panel.generation;
    panel.rows.clear();
    panel.error.reset();
    panel.selected_start = 0;
    panel.list_scroll = uikit::ScrollHandle();
    panel.drag = SequentialPasteScrollbarDrag{};
    panel.row_focus.clear();
    panel.keyboard_session_id.reset();
    panel.snapshot.reset();
    panel.pending_space.reset();
    panel.keyboard_revision = 0;
    panel.recorded_focus.reset();
    panel.session.reset();
    panel.task.reset();

    const std::uint64_t generation = panel.generation;
    const std::optional<std::uint64_t> lease = request_lease(panel.request);
    if (!lease) {
        apply_load_result(panel, generation,
                          std::unexpected(std::string(process_ui_text(
                              "缺少连续粘贴预览租约。", "Missing FIFO preview lease."))),
                          cx);
        return;
    }
    Expected<SequentialPastePreviewSession, std::string> session = panel.env.host->open_session(*lease);
    if (!session) {
        apply_load_result(panel, generation, std::unexpected(std::move(session.error())), cx);
        return;
    }
    panel.session = *session;
    panel.keyboard_session_id = next_keyboard_session_id();
    panel.task =
        cx.spawn([host = panel.env.host, request = panel.request, session = std::move(*session),
                  generation](uikit::WeakEntity<SequentialPastePanel> weak, uikit::AsyncApp& acx) mutable {
            return load_task(std::move(weak), std::move(host), std::move(request),
                             std::move(session), generation, acx);
        });
    cx.notify();
}

std::optional<std::vector<std::string>> sequential_paste_start_ids(const SequentialPastePanel& panel) {
    if (!panel.open || panel.loading || panel.starting || panel.selected_start >= panel.rows.size())
        return std::nullopt;
    std::vector<std::string> ids;
    for (std::size_t i = panel.selected_start; i < panel.rows.size(); ++i) {
        if (!usable_id(panel.rows[i]))
            return std::nullopt;
        ids.push_back(panel.rows[i].at("id").get<std::string>());
    }
    return ids;
}

bool sequential_paste_action_enabled(const SequentialPastePanel& panel, SequentialPastePanelAction action, std::size_t row) {
    if (!panel.open || panel.starting)
        return false;
    switch (action) {
        case SequentialPastePanelAction::SelectRow:
            return !panel.loading && row < panel.rows.size();
        case SequentialPastePanelAction::Retry:
            return !panel.loading && panel.error.has_value();
        case SequentialPastePanelAction::Start:
            return sequential_paste_start_ids(panel).has_value();
        case SequentialPastePanelAction::Cancel:
            return true;
    }
    return false;
}

void perform_sequential_paste_action(SequentialPastePanel& panel, SequentialPastePanelAction action, std::size_t row, Window& window,
                         Context<SequentialPastePanel>& cx) {
    if (!sequential_paste_action_enabled(panel, action, row))
        return;
    switch (action) {
        case SequentialPastePanelAction::SelectRow:
            select_start(panel, row);
            break;
        case SequentialPastePanelAction::Retry:
            panel.panel_focus.focus(window);
            open_sequential_paste_panel(panel, window, cx);
            break;
        case SequentialPastePanelAction::Start:
            start_sequential_paste_from_preview(panel, panel.generation, window, cx);
            break;
        case SequentialPastePanelAction::Cancel:
            cancel_sequential_paste_panel(panel, window, cx);
            break;
    }
    cx.notify();
}

void start_sequential_paste_from_preview(SequentialPastePanel& panel, std::uint64_t seen_generation, Window&,
                             Context<SequentialPastePanel>& cx) {
    if (!panel.open || !panel.session || panel.generation != seen_generation)
        return;
    if (!check_sequential_paste_panel_session(panel)) {
        close_sequential_paste_panel(panel, cx);
        return;
    }
    std::optional<std::vector<std::string>> ids = sequential_paste_start_ids(panel);
    if (!ids)
        return;
    ++panel.generation;
    panel.starting = true;
    panel.error.reset();
    panel.drag = SequentialPasteScrollbarDrag{};
    panel.snapshot.reset();
    panel.pending_space.reset();
    panel.task = cx.spawn([host = panel.env.host, ids = std::move(*ids), session = *panel.session,
                           generation = panel.generation](uikit::WeakEntity<SequentialPastePanel> weak,
                                                          uikit::AsyncApp& acx) mutable {
        return arm_task(std::move(weak), std::move(host), std::move(ids), std::move(session),
                        generation, acx);
    });
    cx.notify();
}

void cancel_sequential_paste_panel(SequentialPastePanel& panel, Window&, Context<SequentialPastePanel>& cx) {
    if (panel.session) {
        const std::uint64_t generation = panel.generation;
        const bool valid = check_sequential_paste_panel_session(panel);
        if (!panel.open || panel.starting || panel.generation != generation)
            return;
        close_sequential_paste_panel(panel, cx, valid ? SequentialPastePreviewEnd::Dismissed : SequentialPastePreviewEnd::Closed);
        return;
    }
    if (panel.open && !panel.starting)
        close_sequential_paste_panel(panel, cx);
}

void close_sequential_paste_panel(SequentialPastePanel& panel, Context<SequentialPastePanel>& cx, SequentialPastePreviewEnd end,
                      const Json& result) {
    App& app = cx.app();
    end_sequential_paste_keyboard_capture(panel);
    if (const std::optional<std::uint64_t> lease = request_lease(panel.request))
        panel.env.host->release_route(*lease);
    ++panel.generation;
    panel.open = false;
    panel.loading = false;
    panel.starting = false;
    panel.rows.clear();
    panel.selected_start = 0;
    panel.error.reset();
    panel.session.reset();
    panel.task.reset();
    panel.keyboard_session_id.reset();
    panel.snapshot.reset();
    panel.pending_space.reset();

    std::vector<uikit::FocusHandle> handles = std::move(panel.row_focus);
    panel.row_focus.clear();
    handles.push_back(panel.panel_focus);
    handles.push_back(panel.retry_focus);
    handles.push_back(panel.start_focus);
    handles.push_back(panel.cancel_focus);
    std::optional<uikit::FocusHandle> restore = std::exchange(panel.restore_focus, std::nullopt);
    app.defer([window = panel.window, handles = std::move(handles),
               restore = std::move(restore)](App& deferred) {
        (void)window.update(deferred, [&](Window& w, App&) {
            const bool ours = std::ranges::any_of(
                handles, [&](const uikit::FocusHandle& h) { return h.is_focused(w); });
            if (!ours)
                return;
            if (restore)
                restore->focus(w);
            else
                w.blur();
        });
    });
    report_end(panel, end, result, app);
    cx.notify();
}

void focus_sequential_paste_target(SequentialPastePanel& panel, SequentialPasteTarget target, Window& window) {
    switch (target.kind) {
        case SequentialPasteTargetKind::Panel:
            panel.panel_focus.focus(window);
            break;
        case SequentialPasteTargetKind::Row:
            if (target.row < panel.row_focus.size()) {
                panel.row_focus[target.row].focus(window);
                panel.list_scroll.scroll_to_item(target.row);
            }
            break;
        case SequentialPasteTargetKind::Retry:
            panel.retry_focus.focus(window);
            break;
        case SequentialPasteTargetKind::Start:
            panel.start_focus.focus(window);
            break;
        case SequentialPasteTargetKind::Cancel:
            panel.cancel_focus.focus(window);
            break;
        case SequentialPasteTargetKind::None:
            break;
    }
}

SequentialPasteTarget sequential_paste_focus_target(const SequentialPastePanel& panel, const Window& window) {
    for (std::size_t i = 0; i < panel.row_focus.size(); ++i) {
        if (panel.row_focus[i].is_focused(window))
            return {SequentialPasteTargetKind::Row, i};
    }
    if (panel.retry_focus.is_focused(window))
        return {SequentialPasteTargetKind::Retry, 0};
    if (panel.start_focus.is_focused(window))
        return {SequentialPasteTargetKind::Start, 0};
    if (panel.cancel_focus.is_focused(window))
        return {SequentialPasteTargetKind::Cancel, 0};
    if (panel.panel_focus.is_focused(window))
        return {SequentialPasteTargetKind::Panel, 0};
    return {};
}

void track_sequential_paste_focus(SequentialPastePanel& panel, const Window& window) {
    panel.recorded_focus = std::pair{sequential_paste_focus_target(panel, window), panel.selected_start};
    panel.snapshot.reset();
    panel.pending_space.reset();
    if (panel.keyboard_revision == std::numeric_limits<std::uint64_t>::max()) {
        panel.keyboard_session_id.reset();
        return;
    }
    ++panel.keyboard_revision;
}

std::optional<SequentialPasteKeyboardSnapshot> sequential_paste_keyboard_snapshot(SequentialPastePanel& panel, const Window& window) {
    const SequentialPasteTarget focus = sequential_paste_focus_target(panel, window);
    if (!panel.recorded_focus) {
        panel.recorded_focus = std::pair{focus, panel.selected_start};
    } else if (!(panel.recorded_focus->first == focus &&
                 panel.recorded_focus->second == panel.selected_start)) {
        track_sequential_paste_focus(panel, window);
    }
    panel.snapshot.reset();
    if (!panel.open || !panel.session || !panel.keyboard_session_id || !in_panel(focus))
        return std::nullopt;
    panel.snapshot = SequentialPasteKeyboardSnapshot{
        .focus = focus,
        .stops = focus_stops(panel),
        .session_id = *panel.keyboard_session_id,
        .revision = panel.keyboard_revision,
        .selected_start = panel.selected_start,
        .stale = false,
        .starting = panel.starting,
    };
    return panel.snapshot;
}

bool handle_sequential_paste_key_down(SequentialPastePanel& panel, const uikit::KeyDownEvent& event, Window& window,
                          Context<SequentialPastePanel>& cx) {
    if (!panel.open)
        return false;
    const std::string& key = event.keystroke.key;
    const uikit::Modifiers& mods = event.keystroke.modifiers;
    const bool space = key == "space" || key == " ";

    // 1. Tab walks the focus stops (Shift: backwards).
    if (key == "tab" && !mods.control && !mods.alt && !mods.platform && !mods.function) {
        if (panel.starting)
            return true;
        if (close_when_stale(panel, cx))
            return true;
        const std::vector<SequentialPasteTarget> stops = focus_stops(panel);
        if (!stops.empty()) {
            const SequentialPasteTarget now = sequential_paste_focus_target(panel, window);
            const auto at = std::ranges::find(stops, now);
            std::size_t next = mods.shift ? stops.size() - 1 : 0;
            if (at != stops.end()) {
                const auto index = static_cast<std::size_t>(at - stops.begin());
                next = mods.shift ? (index + stops.size() - 1) % stops.size()
                                  : (index + 1) % stops.size();
            }
            focus_sequential_paste_target(panel, stops[next], window);
        }
        track_sequential_paste_focus(panel, window);
        cx.notify();
        return true;
    }
    // 2. Enter and Space activate the focused control.
    if ((key == "enter" || space) && no_modifiers(mods)) {
        const SequentialPasteTarget focus = sequential_paste_focus_target(panel, window);
        if (panel.starting)
            return true;
        if (close_when_stale(panel, cx))
            return true;
        if (!in_panel(focus))
            return false;
        std::optional<SequentialPastePanelAction> action = target_action(focus);
        if (key == "enter" && focus.kind == SequentialPasteTargetKind::Panel)
            action = SequentialPastePanelAction::Start;
        if (event.is_held)
            action.reset();
        if (space) {
            if (!event.is_held) {
                track_sequential_paste_focus(panel, window);
                const bool enabled = action && sequential_paste_action_enabled(panel, *action, focus.row);
                panel.pending_space = SequentialPastePendingSpace{
                    .target = focus,
                    .action = enabled ? action : std::nullopt,
                    .row = focus.row,
                    .generation = panel.generation,
                };
            }
        } else if (action && sequential_paste_action_enabled(panel, *action, focus.row)) {
            track_sequential_paste_focus(panel, window);
            perform_sequential_paste_action(panel, *action, focus.row, window, cx);
            cx.notify();
        }
        return true;
    }
    return handle_sequential_paste_list_key(panel, event, window, cx);
}

bool handle_sequential_paste_list_key(SequentialPastePanel& panel, const uikit::KeyDownEvent& event, Window& window,
                          Context<SequentialPastePanel>& cx) {
    const std::string& key = event.keystroke.key;
    const bool navigation = key == "up" || key == "down" || key == "escape";
    if (event.keystroke.modifiers.any() || !navigation)
        return false;
    if (panel.starting)
        return true;
    if (panel.session && !check_sequential_paste_panel_session(panel)) {
        close_sequential_paste_panel(panel, cx);
        return true;
    }
    if (key == "escape") {
        if (!event.is_held)
            cancel_sequential_paste_panel(panel, window, cx);
        return true;
    }
    if (panel.open && !panel.loading && !panel.starting && !panel.rows.empty()) {
        const std::size_t last = panel.rows.size() - 1;
        const std::size_t row = key == "up"
                                    ? (panel.selected_start == 0 ? 0 : panel.selected_start - 1)
                                    : std::min(panel.selected_start + 1, last);
        select_start(panel, row);
        cx.notify();
    }
    if (panel.selected_start < panel.row_focus.size()) {
        panel.row_focus[panel.selected_start].focus(window);
        track_sequential_paste_focus(panel, window);
    }
    return true;
}

bool handle_sequential_paste_key_up(SequentialPastePanel& panel, const uikit::KeyUpEvent& event, Window& window,
                        Context<SequentialPastePanel>& cx) {
    const std::string& key = event.keystroke.key;
    if (key != "space" && key != " ")
        return false;
    // A Space the host captured ends with the host's release.
    if (!panel.pending_space || panel.pending_space->captured)
        return false;
    std::optional<SequentialPastePendingSpace> pending = std::exchange(panel.pending_space, std::nullopt);
    if (close_when_stale(panel, cx))
        return true;
    const SequentialPasteTarget focus = sequential_paste_focus_target(panel, window);
    const std::optional<SequentialPastePanelAction> now = target_action(focus);
    const bool same = pending->action && now == pending->action &&
                      (*pending->action != SequentialPastePanelAction::SelectRow || focus.row == pending->row);
    if (pending->generation == panel.generation && same &&
        no_modifiers(event.keystroke.modifiers) &&
        sequential_paste_action_enabled(panel, *pending->action, pending->row)) {
        track_sequential_paste_focus(panel, window);
        perform_sequential_paste_action(panel, *pending->action, pending->row, window, cx);
        cx.notify();
    }
    return true;
}

SequentialPasteFocusTarget sequential_paste_host_target(SequentialPasteTarget target) {
    switch (target.kind) {
        case SequentialPasteTargetKind::Row:
            return {SequentialPasteFocusCode::Item, target.row};
        case SequentialPasteTargetKind::Retry:
            return {SequentialPasteFocusCode::Secondary, 0};
        case SequentialPasteTargetKind::Start:
            return {SequentialPasteFocusCode::Primary, 0};
        case SequentialPasteTargetKind::Cancel:
            return {SequentialPasteFocusCode::Escape, 0};
        case SequentialPasteTargetKind::Panel:
        case SequentialPasteTargetKind::None:
            break;
    }
    return {};
}

SequentialPasteTarget sequential_paste_panel_target(SequentialPasteFocusTarget target) {
    switch (target.code) {
        case SequentialPasteFocusCode::Item:
            return {SequentialPasteTargetKind::Row, static_cast<std::size_t>(target.item_id)};
        case SequentialPasteFocusCode::Secondary:
            return {SequentialPasteTargetKind::Retry, 0};
        case SequentialPasteFocusCode::Primary:
            return {SequentialPasteTargetKind::Start, 0};
        case SequentialPasteFocusCode::Escape:
            return {SequentialPasteTargetKind::Cancel, 0};
        case SequentialPasteFocusCode::None:
            break;
    }
    return {};
}

void end_sequential_paste_keyboard_capture(SequentialPastePanel& panel) {
    if (std::optional<SequentialPasteKeyCaptureHandle> handle =
            std::exchange(panel.capture_handle, std::nullopt))
        panel.env.host->end_key_capture(*handle);
    panel.capture.reset();
    if (panel.pending_space && panel.pending_space->captured)
        panel.pending_space.reset();
}

void sync_sequential_paste_keyboard_capture(SequentialPastePanel& panel, Window& window, bool window_active) {
    const std::optional<SequentialPasteKeyboardSnapshot> snapshot = sequential_paste_keyboard_snapshot(panel, window);
    if (!snapshot || snapshot->stops.empty()) {
        end_sequential_paste_keyboard_capture(panel);
        return;
    }
    if (!panel.session)
        return;
    SequentialPasteKeyCaptureRequest asked{
        .session_token = snapshot->session_id,
        .revision = snapshot->revision,
        .focus = sequential_paste_host_target(snapshot->focus),
        .selected_row = snapshot->selected_start,
        .window_active = window_active,
        .starting = snapshot->starting,
    };
    for (const SequentialPasteTarget& stop : snapshot->stops)
        asked.targets.push_back(sequential_paste_host_target(stop));
    Expected<SequentialPasteKeyCaptureHandle, std::string> started =
        panel.env.host->start_key_capture(*panel.session, asked);
    if (!started) {
        end_sequential_paste_keyboard_capture(panel);
        return;
    }
    // A captured Space waits only within the capture it was pressed in.
    const bool changed = !panel.capture || panel.capture->session_token != asked.session_token ||
                         panel.capture->revision != asked.revision ||
                         panel.capture->window_active != asked.window_active;
    if (changed && panel.pending_space && panel.pending_space->captured)
        panel.pending_space.reset();
    panel.capture_handle = std::move(*started);
    panel.capture = std::move(asked);
}

bool is_sequential_paste_target_enabled(const SequentialPastePanel& panel, SequentialPasteTarget target) {
    const std::optional<SequentialPastePanelAction> action = target_action(target);
    return action && sequential_paste_action_enabled(panel, *action, target.row);
}

void activate_sequential_paste_target(SequentialPastePanel& panel, SequentialPasteTarget target, Window& window,
                          Context<SequentialPastePanel>& cx) {
    const std::optional<SequentialPastePanelAction> action = target_action(target);
    if (!action || !is_sequential_paste_target_enabled(panel, target))
        return;
    perform_sequential_paste_action(panel, *action, target.row, window, cx);
}

void track_sequential_paste_focus_target(SequentialPastePanel& panel, const Window& window) {
    panel.recorded_focus = std::pair{sequential_paste_focus_target(panel, window), panel.selected_start};
}

std::optional<SequentialPastePendingSpace> take_pending_sequential_paste_space(SequentialPastePanel& panel,
                                                        const SequentialPastePreviewKeyEvent& release) {
    const std::optional<SequentialPastePendingSpace>& pending = panel.pending_space;
    if (!pending || !pending->captured ||
        !(pending->target == sequential_paste_panel_target(release.selection)) ||
        pending->session_token != release.first_token || pending->revision != release.second_token)
        return std::nullopt;
    return std::exchange(panel.pending_space, std::nullopt);
}

void close_sequential_paste_panel_by_key(SequentialPastePanel& panel, Window& window, Context<SequentialPastePanel>& cx) {
    cancel_sequential_paste_panel(panel, window, cx);
}

void handle_sequential_paste_key_event(SequentialPastePanel& panel, const SequentialPastePreviewKeyEvent& event, Window& window,
                           Context<SequentialPastePanel>& cx) {
    // 1. The event of the capture the panel holds, on a target it exposes.
    if (!panel.open || !panel.session || !panel.capture || !panel.capture_handle)
        return;
    const SequentialPasteKeyCaptureRequest& capture = *panel.capture;
    if (event.first_token != capture.session_token || event.second_token != capture.revision ||
        capture.window_active || capture.starting ||
        std::ranges::find(capture.targets, event.selection) == capture.targets.end())
        return;
    // 2. The host still hands it to this panel.
    if (!panel.env.host->accept_key_event(*panel.capture_handle, *panel.session, event))
        return;
    // 3. By key and state.
    const SequentialPasteTarget target = sequential_paste_panel_target(event.selection);
    const std::string_view key = event.key;
    if (key == "Tab") {
        if (event.down)
            focus_sequential_paste_target(panel, target, window);
    } else if (key == "Enter") {
        if (event.down && !event.repeat)
            activate_sequential_paste_target(panel, target, window, cx);
    } else if (key == "Space" && event.down) {
        if (!event.repeat) {
            const bool enabled = is_sequential_paste_target_enabled(panel, target);
            panel.pending_space = SequentialPastePendingSpace{
                .target = target,
                .action = enabled ? target_action(target) : std::nullopt,
                .row = target.row,
                .generation = panel.generation,
                .captured = true,
                .session_token = event.first_token,
                .revision = event.second_token,
            };
        }
    } else if (key == "Space") {
        const std::optional<SequentialPastePendingSpace> pending = take_pending_sequential_paste_space(panel, event);
        const bool modifier = event.alt || event.ctrl || event.shift || event.win;
        if (pending && !modifier && pending->action && pending->generation == panel.generation) {
            const SequentialPasteTarget focused = sequential_paste_focus_target(panel, window);
            if (focused == pending->target &&
                (pending->target.kind != SequentialPasteTargetKind::Row || focused.row == pending->row))
                activate_sequential_paste_target(panel, pending->target, window, cx);
        }
    } else if (key == "Escape") {
        if (event.down && !event.repeat)
            close_sequential_paste_panel_by_key(panel, window, cx);
    } else if (key == "ArrowUp" || key == "ArrowDown") {
        if (event.down && target.kind == SequentialPasteTargetKind::Row && panel.open && !panel.loading &&
            !panel.starting && target.row < panel.rows.size()) {
            select_start(panel, target.row);
            focus_sequential_paste_target(panel, target, window);
        }
    }
    // 4. The panel's own record of its focus follows; the capture stays.
    if (panel.open)
        track_sequential_paste_focus_target(panel, window);
    cx.notify();
}

void run_sequential_paste_keyboard_bridge(SequentialPastePanel& panel, Window& window, bool window_active,
                              Context<SequentialPastePanel>& cx) {
    for (const SequentialPastePreviewKeyEvent& event : panel.env.host->take_key_events(kSequentialPasteKeyQueueLimit))
        handle_sequential_paste_key_event(panel, event, window, cx);
    sync_sequential_paste_keyboard_capture(panel, window, window_active);
}

SequentialPastePanelTexts sequential_paste_panel_texts() {
    const auto t = [](std::string_view zh, std::string_view en) {
        return std::string(process_ui_text(zh, en));
    };
    return SequentialPastePanelTexts{
        .title = t("连续粘贴（先进先出）", "Sequential paste (FIFO)"),
        .subtitle = t("最早在上，点一行可裁掉更早的条目",
                      "Oldest first; select a row to skip earlier items"),
        .loading = t("加载中…", "Loading…"),
        .retry = t("重试", "Retry"),
        .start = t("开始", "Start"),
        .starting = t("开始中…", "Starting…"),
        .cancel = t("取消", "Cancel"),
        .end_marker = t("终点", "End"),
    };
}

}  // namespace qm

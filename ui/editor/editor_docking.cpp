#include "ui/editor/editor_docking.h"

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "ui/editor/model/editor_style.h"
#include "ui/native/frame_hit_test.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_moves.h"
#include "ui/native/window_procedure.h"
#include "uikit/app.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "uikit/window_fit.h"

namespace qm {
namespace {

using uikit::WindowChange;
using uikit::WindowId;

// What one docking watches on one window (the counterpart of a window subclass).
struct DockWatch {
    WindowId window = 0;
    uikit::Subscription changes;
    std::optional<std::size_t> hook;
};

struct DockWatches {
    DockWatch editor;
    DockWatch companion;
};

// The App's dockings: their records, what each watches, and the companions that keep their
// watch until their restore request has run.
struct EditorDockState {
    std::shared_ptr<const EditorHost> host;
    DockRegistry registry;
    std::map<std::uint64_t, DockWatches> watches;                           // by dock id
    std::map<WindowId, std::pair<std::uint64_t, DockWatch>> restore_watch;  // by companion
};

EditorDockState& dock_state(uikit::App& app) {
    if (!app.has_global<EditorDockState>()) {
        app.set_global(EditorDockState{});
    }
    return app.global<EditorDockState>();
}

void dock_log(std::string_view prefix, std::string_view text) {
    std::fprintf(stderr, "%.*s%.*s\n", int(prefix.size()), prefix.data(), int(text.size()),
                 text.data());
}

// A window that can take part in a docking: still there, not closing, owned by this thread.
uikit::Window* docking_window(uikit::App& app, WindowId id) {
    uikit::Window* window = app.window_registry().find(id);
    if (window == nullptr || window->is_removed() || !owned_window_hwnd(*window)) {
        return nullptr;
    }
    return window;
}

DockRect dock_rect_of(const uikit::PhysicalBounds& bounds) {
    return {bounds.x, bounds.y, bounds.width, bounds.height};
}

uikit::PhysicalBounds physical_of(const DockRect& rect) {
    return {rect.x, rect.y, std::max(rect.width, 1), std::max(rect.height, 1)};
}

// The window's rectangle (its client area, as it is placed) and what the user sees of it (grown
// by the frame the window manager draws, when it is shown).
Expected<DockWindowGeometry, std::string> read_window_geometry(uikit::Window& window) {
    QM_ASSIGN_OR_RETURN(uikit::NativeWindow * native, owned_window_hwnd(window));
    DockWindowGeometry geometry;
    geometry.window = dock_rect_of(native->physical_bounds());
    geometry.visible = geometry.window;
    if (native->state().visible) {
        const uikit::FrameExtents frame = native->frame_extents();
        geometry.visible = {geometry.window.x - frame.left, geometry.window.y - frame.top,
                            geometry.window.width + frame.left + frame.right,
                            geometry.window.height + frame.top + frame.bottom};
    }
    return geometry;
}

// The work area of the display the companion is on.
Expected<DockRect, std::string> companion_work_area(const DockWindowGeometry& companion) {
    const std::vector<uikit::DisplayInfo> displays = uikit::displays();
    const std::optional<std::size_t> index =
        uikit::display_for_window(physical_of(companion.visible), displays);
    if (!index) {
        return std::unexpected(std::string(kDockingWorkAreaText));
    }
    return dock_rect_of(displays[*index].physical_work_area);
}

std::uint32_t docking_dpi(uikit::Window& window) {
    return window_dpi(window.scale_factor());
}

bool shown_and_not_minimised(uikit::Window& window) {
    uikit::NativeWindow& native = window.native();
    return native.state().visible && !native.is_minimized();
}

// Whether the history window must keep its place: it is tucked at a screen edge, sliding there
// or back, or the user is moving it.
bool companion_must_stay(const EditorHost* host, uikit::Window& companion) {
    if (host == nullptr) {
        return false;
    }
    return host->history_window_must_stay(host_window_handle(companion));
}

// Whether the pointer is on the companion (its visible rect, physical pixels): a window that
// moves then moves the control the user is about to click, or just clicked, away from it.
bool pointer_on(const DockRect& visible) {
    const uikit::Point logical = uikit::cursor_position();
    const std::optional<uikit::DisplayInfo> display = uikit::display_at(logical);
    if (!display) {
        return false;
    }
    const double scale = display->scale_factor;
    const double x = display->physical_bounds.x + (logical.x - display->bounds.origin.x) * scale;
    const double y = display->physical_bounds.y + (logical.y - display->bounds.origin.y) * scale;
    return x >= visible.x && x < double(visible.x) + visible.width && y >= visible.y &&
           y < double(visible.y) + visible.height;
}

// The narrowest and widest the docked editor may be made (visible widths, physical pixels).
struct DockWidthLimits {
    std::int64_t least = 1;
    std::int64_t most = 1;
};

Expected<DockWidthLimits, std::string> dock_width_limits(uikit::Window& companion) {
    QM_ASSIGN_OR_RETURN(const DockWindowGeometry c, read_window_geometry(companion));
    QM_ASSIGN_OR_RETURN(const DockRect work, companion_work_area(c));
    DockWidthLimits limits;
    limits.least =
        docked_min_width(editor_dock_token("minWidth", 320), docking_dpi(companion), work.width);
    limits.most = std::max<std::int64_t>(limits.least, std::int64_t{work.width} - c.visible.width);
    return limits;
}

void undock_editor(uikit::App& app, WindowId editor, std::uint64_t dock_id, bool destroyed);
void schedule_dock_sync(uikit::App& app, WindowId editor, std::uint64_t dock_id);

void drop_watch(uikit::App& app, DockWatch& watch) {
    watch.changes = uikit::Subscription();
    if (watch.hook) {
        if (uikit::Window* window = app.window_registry().find(watch.window)) {
            remove_window_procedure_hook(*window, *watch.hook);
        }
        watch.hook.reset();
    }
}

// One layout pass.
Expected<void, std::string> sync_editor_dock(uikit::App& app, WindowId editor_id,
                                             std::uint64_t dock_id) {
    EditorDockState& state = dock_state(app);
    if (!state.registry.begin_pass(editor_id, dock_id)) {
        return {};
    }
    struct EndPass {
        uikit::App& app;
        WindowId editor;
        std::uint64_t dock_id;
        ~EndPass() { dock_state(app).registry.end_pass(editor, dock_id); }
    } end_pass{app, editor_id, dock_id};

    std::optional<DockRecord> record = state.registry.copy(editor_id, dock_id);
    uikit::Window* editor = docking_window(app, editor_id);
    uikit::Window* companion = record ? docking_window(app, record->companion) : nullptr;
    if (editor == nullptr || companion == nullptr) {
        undock_editor(app, editor_id, dock_id, false);
        return {};
    }
    const bool companion_shown = shown_and_not_minimised(*companion);
    if (!companion_shown) {
        if (editor->native().state().visible) {
            QM_TRY(editor->native().hide());
        }
        dock_state(app).registry.mark_show_pending(editor_id, dock_id);
    } else if (!companion->native().is_known_mapped()) {
        // Shown, but its mapping not yet seen: the window manager may still be taking it to its
        // place, and what it reports now is no place to lay out from. The pass its mapping
        // brings lays out and shows the editor.
        dock_state(app).registry.mark_show_pending(editor_id, dock_id);
        return {};
    }

    record = dock_state(app).registry.copy(editor_id, dock_id);
    if (!record) {
        return {};
    }
    QM_ASSIGN_OR_RETURN(const DockWindowGeometry c, read_window_geometry(*companion));
    QM_ASSIGN_OR_RETURN(const DockWindowGeometry e, read_window_geometry(*editor));
    QM_ASSIGN_OR_RETURN(const DockRect work, companion_work_area(c));

    const std::uint32_t dpi = docking_dpi(*companion);
    const std::int64_t preferred = dock_logical_to_physical(record->preferred_width, dpi);
    const std::int64_t minimum =
        docked_min_width(editor_dock_token("minWidth", 320), dpi, work.width);
    // The companion keeps its place while the editor fits on either side of it; it is pushed
    // only when neither side has room, and never while it must stay or the pointer is on it.
    const std::optional<DockLayout> in_room =
        dock_layout_in_free_room(c.visible, preferred, minimum, work.x, work.width);
    const DockLayout layout =
        in_room ? *in_room
        : companion_must_stay(dock_state(app).host.get(), *companion) || pointer_on(c.visible)
            ? compute_dock_layout_fixed_companion(c.visible, preferred, minimum, work.x, work.width)
            : compute_dock_layout(c.visible, preferred, minimum, work.x, work.width);

    if (layout.companion_x != c.visible.x) {
        dock_state(app).registry.save_home(editor_id, dock_id, c.window);
        const DockRect moved{
            saturate_dock_coordinate(std::int64_t{c.window.x} + layout.companion_x - c.visible.x),
            c.window.y, c.window.width, c.window.height};
        QM_TRY(companion->native().set_physical_bounds(physical_of(moved)));
    }

    record = dock_state(app).registry.copy(editor_id, dock_id);
    if (!record) {
        return {};
    }
    QM_ASSIGN_OR_RETURN(const DockWindowGeometry c_after, read_window_geometry(*companion));
    if (c_after.window != c.window) {
        // Reports of where it was may still come before the window manager has moved it.
        dock_state(app).registry.note_companion_move(editor_id, dock_id, c.window, c_after.window);
    }
    dock_state(app).registry.store_companion_rect(editor_id, dock_id, c_after.window);

    const DockRect target = dock_window_rect_for(layout.editor, e);
    const bool show = record->show_pending && companion_shown;
    // Placed already: the same target as the last pass asked for, and the editor still where
    // that left it (a window manager that adjusts the rectangle is not asked again and again).
    const bool placed = target == e.window || (record->placed_editor_target == target &&
                                               record->placed_editor_rect == e.window);
    const bool was_visible = editor->native().state().visible;
    if (!placed) {
        QM_TRY(editor->native().set_physical_bounds(physical_of(target)));
    }
    // Without X (offscreen) nothing shows a window without activating it; the opening's show
    // task shows it there.
    if (show && !was_visible && editor->native().can_show_without_activation()) {
        QM_TRY(editor->native().show_without_activation());
    }
    QM_ASSIGN_OR_RETURN(const DockWindowGeometry e_after, read_window_geometry(*editor));
    {
        DockRegistry& registry = dock_state(app).registry;
        registry.store_placed_editor_rect(editor_id, dock_id, target, e_after.window);
        if (show) {
            registry.clear_show_pending(editor_id, dock_id);
        }
        registry.end_pass(editor_id, dock_id);
    }
    // The visible frame of a window shown just now can be read only after it is on screen.
    if (show && !was_visible) {
        schedule_dock_sync(app, editor_id, dock_id);
    }
    return {};
}

// Posts one layout pass to the editor unless one waits already or a pass runs.
void schedule_dock_sync(uikit::App& app, WindowId editor_id, std::uint64_t dock_id) {
    if (!dock_state(app).registry.mark_sync_posted(editor_id, dock_id)) {
        return;
    }
    uikit::Window* editor = app.window_registry().find(editor_id);
    NativeResult posted = std::unexpected(std::string(kDockingNeedsTwoWindowsText));
    if (editor != nullptr) {
        // The pass belongs to the docking alone, whatever guard the change arrived under.
        const NativeTaskGuardScope scope(app, push_native_task_guard(app, nullptr));
        posted = post_native_window_task(*editor, [dock_id](uikit::Window& window) {
            if (auto done = sync_editor_dock(window.app(), window.id(), dock_id); !done) {
                dock_log(kEditorDockingLogPrefix, done.error());
            }
            return NativeResult{};
        });
    }
    if (!posted) {
        dock_state(app).registry.clear_sync_posted(editor_id, dock_id);
    }
}

// The companion restore request: puts the companion back at its home position when nobody
// moved it since the docking left it.
NativeResult restore_companion(uikit::Window& companion, std::uint64_t dock_id) {
    uikit::App& app = companion.app();
    EditorDockState& state = dock_state(app);
    const std::optional<PendingCompanionRestore> pending =
        state.registry.find_restore(companion.id());
    if (!pending || pending->dock_id != dock_id) {
        return {};
    }
    (void)state.registry.take_restore(companion.id());
    if (auto watch = state.restore_watch.find(companion.id());
        watch != state.restore_watch.end() && watch->second.first == dock_id) {
        DockWatch dropped = std::move(watch->second.second);
        state.restore_watch.erase(watch);
        drop_watch(app, dropped);
    }
    if (docking_window(app, companion.id()) == nullptr) {
        return {};
    }
    const auto geometry = read_window_geometry(companion);
    if (!geometry || geometry->window != pending->docked_rect) {
        return {};
    }
    const DockRect home{pending->home_rect.x, pending->home_rect.y, geometry->window.width,
                        geometry->window.height};
    (void)companion.native().set_physical_bounds(physical_of(home));
    return {};
}

void undock_editor(uikit::App& app, WindowId editor, std::uint64_t dock_id, bool destroyed) {
    EditorDockState& state = dock_state(app);
    const std::optional<DockRecord> record = state.registry.remove(editor, dock_id);
    if (!record) {
        return;
    }
    DockWatches watches;
    if (auto found = state.watches.find(dock_id); found != state.watches.end()) {
        watches = std::move(found->second);
        state.watches.erase(found);
    }
    drop_watch(app, watches.editor);

    uikit::Window* companion = docking_window(app, record->companion);
    if (destroyed && record->restore_allowed && record->home_rect && companion != nullptr) {
        dock_state(app).registry.put_restore(
            record->companion, {*record->home_rect, record->last_companion_rect, dock_id});
        const NativeTaskGuardScope scope(app, push_native_task_guard(app, nullptr));
        const NativeResult posted = post_native_window_task(
            *companion,
            [dock_id](uikit::Window& window) { return restore_companion(window, dock_id); });
        if (posted) {
            EditorDockState& now = dock_state(app);
            if (auto old = now.restore_watch.find(record->companion);
                old != now.restore_watch.end()) {
                DockWatch replaced = std::move(old->second.second);
                now.restore_watch.erase(old);
                drop_watch(app, replaced);
            }
            dock_state(app).restore_watch.emplace(
                record->companion, std::make_pair(dock_id, std::move(watches.companion)));
            return;
        }
        (void)dock_state(app).registry.take_restore(record->companion);
    }
    drop_watch(app, watches.companion);
}

// ----- What each window reports

void on_editor_change(uikit::App& app, WindowId editor_id, std::uint64_t dock_id,
                      WindowChange change) {
    const std::optional<DockRecord> record = dock_state(app).registry.copy(editor_id, dock_id);
    if (!record) {
        return;
    }
    if (change == WindowChange::Destroyed) {
        undock_editor(app, editor_id, dock_id, true);
        return;
    }
    if ((change == WindowChange::Resized || change == WindowChange::Moved) && !record->busy) {
        uikit::Window* editor = docking_window(app, editor_id);
        uikit::Window* companion = docking_window(app, record->companion);
        if (editor != nullptr && companion != nullptr) {
            const auto e = read_window_geometry(*editor);
            const auto limits = dock_width_limits(*companion);
            // A width the docking did not place is the user's (the right edge is the only one
            // that sizes the editor); its position and height are put back by the pass.
            if (e && limits && record->placed_editor_rect &&
                e->window.width != record->placed_editor_rect->width) {
                const std::int64_t visible_width = std::max<std::int64_t>(e->visible.width, 1);
                const std::int64_t wanted = std::clamp(visible_width, limits->least, limits->most);
                dock_state(app).registry.set_preferred_width(editor_id, dock_id, wanted,
                                                             docking_dpi(*editor));
            }
        }
    }
    schedule_dock_sync(app, editor_id, dock_id);
}

void on_companion_change(uikit::App& app, WindowId companion_id, std::uint64_t dock_id,
                         WindowChange change) {
    EditorDockState& state = dock_state(app);
    if (change == WindowChange::Destroyed) {
        (void)state.registry.take_restore(companion_id);
    }
    const std::optional<DockRecord> record = state.registry.find_involving(companion_id, dock_id);
    if (!record || record->companion != companion_id) {
        if (change == WindowChange::Destroyed) {
            if (auto watch = state.restore_watch.find(companion_id);
                watch != state.restore_watch.end() && watch->second.first == dock_id) {
                DockWatch dropped = std::move(watch->second.second);
                state.restore_watch.erase(watch);
                drop_watch(app, dropped);
            }
        }
        return;
    }
    if (change == WindowChange::Destroyed) {
        undock_editor(app, record->editor, dock_id, false);
        return;
    }
    if (change == WindowChange::Moved || change == WindowChange::Resized) {
        if (uikit::Window* companion = docking_window(app, companion_id)) {
            // Before its mapping has been seen, it has no place the user could have moved it from.
            const auto c = read_window_geometry(*companion);
            if (c && companion->native().is_known_mapped()) {
                dock_state(app).registry.check_companion_rect(record->editor, dock_id, c->window);
            }
        }
    }
    schedule_dock_sync(app, record->editor, dock_id);
}

bool is_window_state_property(const uikit::NativeWindowEvent& event) {
    return event.kind == uikit::NativeWindowEventKind::PropertyChanged &&
           (event.property == "_NET_WM_STATE" || event.property == "WM_STATE");
}

// The editor's X events: it is never minimised while docked (unless with its companion).
void on_editor_native_event(uikit::Window& editor, std::uint64_t dock_id,
                            const uikit::NativeWindowEvent& event) {
    if (!is_window_state_property(event)) {
        return;
    }
    uikit::App& app = editor.app();
    const std::optional<DockRecord> record = dock_state(app).registry.copy(editor.id(), dock_id);
    if (!record) {
        return;
    }
    uikit::Window* companion = docking_window(app, record->companion);
    if (editor.native().is_minimized() && companion != nullptr &&
        !companion->native().is_minimized()) {
        (void)editor.native().restore_without_activation();
    }
    schedule_dock_sync(app, editor.id(), dock_id);
}

// The companion's X events: minimising and restoring it.
void on_companion_native_event(uikit::Window& companion, std::uint64_t dock_id,
                               const uikit::NativeWindowEvent& event) {
    const bool relevant = is_window_state_property(event) ||
                          event.kind == uikit::NativeWindowEventKind::Mapped ||
                          event.kind == uikit::NativeWindowEventKind::Unmapped;
    if (!relevant) {
        return;
    }
    uikit::App& app = companion.app();
    const std::optional<DockRecord> record =
        dock_state(app).registry.find_involving(companion.id(), dock_id);
    if (record && record->companion == companion.id()) {
        schedule_dock_sync(app, record->editor, dock_id);
    }
}

// Watches both windows for the docking; false when a hook an X window needs cannot be added.
bool install_dock_watches(uikit::App& app, uikit::Window& editor, uikit::Window& companion,
                          std::uint64_t dock_id) {
    DockWatches watches;
    watches.editor.window = editor.id();
    watches.companion.window = companion.id();
    watches.editor.changes =
        editor.observe_window_changes([&app, dock_id](WindowChange change, uikit::Window& window) {
            on_editor_change(app, window.id(), dock_id, change);
        });
    watches.companion.changes = companion.observe_window_changes(
        [&app, dock_id](WindowChange change, uikit::Window& window) {
            on_companion_change(app, window.id(), dock_id, change);
        });
    bool ok = true;
    if (editor.native().is_x11()) {
        auto hook = add_window_procedure_hook(
            editor, [dock_id](uikit::Window& window, const uikit::NativeWindowEvent& event) {
                on_editor_native_event(window, dock_id, event);
            });
        ok = ok && hook.has_value();
        if (hook) {
            watches.editor.hook = *hook;
        }
    }
    if (companion.native().is_x11()) {
        auto hook = add_window_procedure_hook(
            companion, [dock_id](uikit::Window& window, const uikit::NativeWindowEvent& event) {
                on_companion_native_event(window, dock_id, event);
            });
        ok = ok && hook.has_value();
        if (hook) {
            watches.companion.hook = *hook;
        }
    }
    dock_state(app).watches.insert_or_assign(dock_id, std::move(watches));
    return ok;
}

// Left presses of the docked editor: its right border (corners included) starts the window
// manager's resize at the right edge; every other press, the caption's too, is the content's.
bool docked_editor_press(uikit::App& app, WindowId editor_id, std::int32_t x) {
    uikit::Window* editor = app.window_registry().find(editor_id);
    if (editor == nullptr || !dock_state(app).registry.find_editor(editor_id)) {
        return false;
    }
    const std::int32_t width = editor->native().physical_bounds().width;
    const std::int32_t border = resizable_window_border(docking_dpi(*editor));
    if (x < width - border) {
        return false;
    }
    if (auto started = editor->native().start_system_resize(uikit::ResizeEdge::Right); !started) {
        dock_log(kEditorDockingLogPrefix, started.error());
    } else {
        begin_tracked_window_drag(*editor);
    }
    return true;
}

// Makes the editor an owned tool window of the companion: no taskbar entry, always in front of
// it, never maximised, sized only at its right edge.
Expected<void, std::string> configure_docked_editor(uikit::App& app, uikit::Window& editor,
                                                    uikit::Window& companion,
                                                    std::uint64_t dock_id) {
    if (auto owned = editor.native().set_owner(&companion.native()); !owned) {
        return std::unexpected(std::string(kDockingOwnerFailedText) + owned.error());
    }
    if (!dock_state(app).registry.copy(editor.id(), dock_id)) {
        return {};
    }
    if (auto tool = apply_tool_window_style(editor); !tool) {
        return std::unexpected(std::string(kDockingToolWindowFailedText) + tool.error());
    }
    editor.native().set_maximize_allowed(false);
    editor.native().set_left_press_filter(
        [&app, editor_id = editor.id()](std::int32_t x, std::int32_t) {
            return docked_editor_press(app, editor_id, x);
        });
    return {};
}

// An editor asked for while its companion is hidden or minimised: docked, it would wait
// unseen with the companion, so it opens on its own instead, centred in the work area of the
// display under the pointer (where the user asked for it) and fitted into it. A docking it had
// ends, and it is no longer held above the companion.
Expected<void, std::string> open_editor_free(uikit::App& app, uikit::Window& editor) {
    if (const auto record = dock_state(app).registry.find_editor(editor.id())) {
        undock_editor(app, editor.id(), record->dock_id, false);
        editor.native().set_left_press_filter(nullptr);
        editor.native().set_maximize_allowed(true);
        if (auto owned = editor.native().set_owner(nullptr); !owned) {
            return std::unexpected(std::string(kDockingOwnerFailedText) + owned.error());
        }
    }
    const std::optional<uikit::DisplayInfo> display = uikit::display_at(uikit::cursor_position());
    if (!display) {
        return std::unexpected(std::string(kDockingWorkAreaText));
    }
    uikit::NativeWindow& native = editor.native();
    const uikit::PhysicalBounds client = native.physical_bounds();
    const uikit::FrameExtents frame = native.frame_extents();
    const uikit::PhysicalBounds& work = display->physical_work_area;
    const std::int32_t outer_width = client.width + frame.left + frame.right;
    const std::int32_t outer_height = client.height + frame.top + frame.bottom;
    const uikit::PhysicalBounds centred{work.x + (work.width - outer_width) / 2 + frame.left,
                                        work.y + (work.height - outer_height) / 2 + frame.top,
                                        client.width, client.height};
    return native.set_physical_bounds(uikit::fit_client_to_work_area(
        centred, frame, work, uikit::minimum_within_work_area({1, 1}, frame, work)));
}

}  // namespace

std::optional<uikit::WindowId> find_companion_window(uikit::App& app, WindowHandle companion) {
    if (companion == 0) {
        return std::nullopt;
    }
    for (const uikit::AnyWindowHandle& handle : app.windows()) {
        uikit::Window* window = app.window_registry().find(handle.window_id());
        if (window != nullptr && host_window_handle(*window) == companion) {
            return window->id();
        }
    }
    return std::nullopt;
}

Expected<void, std::string> dock_editor_beside_companion(uikit::Window& editor,
                                                         std::shared_ptr<const EditorHost> host,
                                                         WindowHandle companion) {
    const std::optional<WindowId> window = find_companion_window(editor.app(), companion);
    if (!window) {
        return std::unexpected(std::string(kDockingNeedsTwoWindowsText));
    }
    return dock_editor_beside_window(editor, std::move(host), *window);
}

Expected<void, std::string> dock_editor_beside_window(uikit::Window& editor_window,
                                                      std::shared_ptr<const EditorHost> host,
                                                      WindowId companion_id) {
    uikit::App& app = editor_window.app();
    const WindowId editor_id = editor_window.id();
    uikit::Window* editor = docking_window(app, editor_id);
    uikit::Window* companion = docking_window(app, companion_id);
    if (editor_id == companion_id || editor == nullptr || companion == nullptr) {
        return std::unexpected(std::string(kDockingNeedsTwoWindowsText));
    }
    dock_state(app).host = std::move(host);
    if (!shown_and_not_minimised(*companion)) {
        return open_editor_free(app, *editor);
    }

    if (const auto existing = dock_state(app).registry.find_editor(editor_id);
        existing && existing->companion == companion_id) {
        dock_state(app).registry.mark_show_pending(editor_id, existing->dock_id);
        return sync_editor_dock(app, editor_id, existing->dock_id);
    }
    for (const DockRecord& other :
         dock_state(app).registry.records_touching(editor_id, companion_id)) {
        undock_editor(app, other.editor, other.dock_id, false);
    }
    {
        EditorDockState& state = dock_state(app);
        (void)state.registry.take_restore(companion_id);
        if (auto watch = state.restore_watch.find(companion_id);
            watch != state.restore_watch.end()) {
            DockWatch dropped = std::move(watch->second.second);
            state.restore_watch.erase(watch);
            drop_watch(app, dropped);
        }
    }

    const std::uint64_t dock_id = dock_state(app).registry.take_dock_id();
    QM_ASSIGN_OR_RETURN(const DockWindowGeometry e, read_window_geometry(*editor));
    QM_ASSIGN_OR_RETURN(const DockWindowGeometry c, read_window_geometry(*companion));

    DockRecord record;
    record.editor = editor_id;
    record.companion = companion_id;
    record.dock_id = dock_id;
    record.preferred_width =
        dock_physical_to_logical(std::max(e.visible.width, 1), docking_dpi(*editor));
    record.last_companion_rect = c.window;
    record.companion_rect_known = companion->native().is_known_mapped();
    dock_state(app).registry.insert(record);

    if (!install_dock_watches(app, *editor, *companion, dock_id)) {
        undock_editor(app, editor_id, dock_id, false);
        return std::unexpected(std::string(kDockingHandlersFailedText));
    }
    if (auto configured = configure_docked_editor(app, *editor, *companion, dock_id); !configured) {
        undock_editor(app, editor_id, dock_id, false);
        return configured;
    }
    dock_state(app).registry.end_configuration(editor_id, dock_id);
    return sync_editor_dock(app, editor_id, dock_id);
}

std::optional<DockRecord> editor_dock_record(uikit::App& app, uikit::WindowId editor) {
    return dock_state(app).registry.find_editor(editor);
}

std::optional<PendingCompanionRestore> pending_companion_restore(uikit::App& app,
                                                                 uikit::WindowId companion) {
    return dock_state(app).registry.find_restore(companion);
}

}  // namespace qm

/*
 * Each call of sync_panel_frame first settles what a drag left behind and hands over queued search
 * text, then compares the host's state with the generation the panel presents. A match runs the
 * live step; a mismatch resets a panel that is still presenting and posts the hiding of its
 * window. The live step ends early on a failed native task, otherwise works from native events
 * through readiness, geometry and waiting reloads to the native binding and the theme.
 * refresh_panel and the live step share reload_pending, and the native binding is renewed whenever
 * one of the presentation's generations moves, except during a drag.
 */
#include "ui/panel/panel_frame.h"

#include <utility>

#include "core/config/service/window_state_recording.h"
#include "core/favorites/panel/panel_pages.h"
#include "core/favorites/panel/service/panel_window_state.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_moves.h"
#include "ui/panel/panel_drag.h"
#include "ui/panel/panel_icon_button.h"
#include "ui/panel/panel_native_events.h"
#include "ui/panel/panel_page_loading.h"
#include "ui/panel/panel_page_records.h"
#include "ui/panel/panel_presentation.h"
#include "ui/panel/panel_show.h"
#include "ui/panel/panel_sidebar.h"
#include "ui/panel/panel_tiles.h"
#include "ui/panel/panel_wiring.h"
#include "uikit/native_window.h"

namespace qm {

using uikit::Context;
using uikit::Window;

namespace {

// The folder tiles shown and the rows of the folder column: a file or text let go over one is
// stored in that folder (over the detached-favorites row, which is no folder, it is refused).
std::vector<FolderDropSpot> panel_folder_drop_spots(const PanelWindow& panel) {
    // The sidebar rows go in first, then the folder tiles. Each spot pairs an element id with a
    // folder id, so the prefix and key used here must stay equal to the ids the rows and tiles are
    // drawn with, or a drop finds no folder.
    std::vector<FolderDropSpot> spots;
    for (const PanelNavRow& row : panel_sidebar_rows(panel))
        spots.push_back(FolderDropSpot{"panel-nav:" + panel_nav_row_key(row.path), row.folder_id});
    for (const Json& item : panel.page.visible_items) {
        // An entry that is not an object gives end() for both lookups, so the test below drops it
        // without reading a value.
        const auto folder = item.is_object() ? item.find("isFolder") : item.end();
        const auto id = item.is_object() ? item.find("id") : item.end();
        // Types are tested before values are read, and the chain stops at the first failure. An
        // entry with isFolder true and id "f1" gives a spot; one with isFolder as the string
        // "true", or with an empty id, gives none.
        if (folder != item.end() && folder->is_boolean() && folder->get<bool>() &&
            id != item.end() && id->is_string() && !id->get_ref<const std::string&>().empty())
            spots.push_back(FolderDropSpot{panel_tile_element_id(id->get<std::string>()),
                                           id->get<std::string>()});
    }
    return spots;
}

// The spring-loaded folder and the edge scroll of a resting drag.
void step_resting_drag(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    // Once the active drag is finished, a pending folder opening or edge scroll must not act any
    // more, so both are dropped. Without an active_drag the step goes on.
    if (panel.drag.active_drag && drag_finish_state(*panel.drag.active_drag) != DragFinish::Live) {
        panel.drag.hover_open.reset();
        panel.drag.auto_scroll.reset();
        return;
    }
    const uikit::Point pointer = panel_pointer_position(window);
    const PanelClock::time_point now = PanelClock::now();
    if (panel.drag.auto_scroll) {
        // Copied out first, because the call below receives the whole panel and auto_scroll is not
        // read again after it.
        const PanelScrollList list = panel.drag.auto_scroll->list;
        // A further frame is requested only when there was a step to scroll. That keeps the list
        // moving under a pointer that rests and sends no mouse events.
        if (const std::optional<float> step = step_panel_auto_scroll(panel, pointer, now)) {
            scroll_panel_list(panel, list, *step);
            window.request_animation_frame();
        }
    }
    if (const std::optional<PanelHoverOpen> open = take_due_panel_hover_open(panel, pointer, now)) {
        if (open->mode == PanelHoverOpenMode::Open) {
            // One arm is a temporary, so the conditional yields a copy that lives until the end of
            // this block. The iterator and end() below therefore belong to the same object.
            const Json& current = panel.page.page.is_object() ? panel.page.page : Json::object();
            const auto shown = current.find("currentFavorId");
            const bool already = shown != current.end() && shown->is_string() &&
                                 shown->get<std::string>() == open->folder_id;
            if (!already && !panel.page.page_loading) {
                // Saved before navigating, while the list's scroll position is still that of the
                // old page, and only if no origin is held. When one drag opens B from A and then C
                // from B, the place recorded at A is kept.
                if (!panel.drag.origin)
                    save_panel_drag_origin(panel, panel_list_scroll(panel));
                navigate_panel_folder(panel, open->favorite_id,
                                      open->further_folder_id.empty()
                                          ? std::nullopt
                                          : std::optional<std::string>(open->further_folder_id),
                                      PanelOverlayState{}, window, cx);
                // This step has already handed over its queued text in sync_panel_frame, so this
                // one reaches the search input in the next step.
                panel.pending_search_text = "";
            }
        } else if (!panel.page.expanded_folders.contains(open->folder_id)) {
            // The expansion is saved before the first insertion of a drag, so the saved set does
            // not contain the folders the drag itself opened.
            if (!panel.drag.saved_expansion)
                save_panel_drag_expansion(panel);
            panel.page.expanded_folders.insert(open->folder_id);
            cx.notify();
        }
    }
}

// Runs only while the host is visible with the generation this panel presents. The menu check
// comes before the native binding, so that a menu dismissed here no longer blocks drops or
// suppresses hover in the same step.
void step_live_presentation(PanelWindow& panel, const PanelHostView& host, bool dark,
                            Window& window, Context<PanelWindow>& cx) {
    uikit::App& app = cx.app();
    // A native task that failed hides the panel with its text.
    if (auto failed = take_native_task_error(window); failed && *failed) {
        panel.notice = std::move(**failed);
        (void)hide_panel_through_host(panel);
        // The host state of this step was read before the hide and still says visible, so the
        // reset is done here and the rest of the step is skipped.
        reset_panel_presentation(panel, window, cx);
        return;
    }
    // The results of drag and drop with other programs, in order.
    if (panel.interactions && panel.interactions->attached()) {
        // Events are applied before the binding further down can move to a new drop route
        // generation.
        for (NativeInteractionEvent& event : panel.interactions->poll_native_interaction_events())
            apply_panel_native_event(panel, std::move(event), window, app, panel_drag_handlers());
    }
    if (panel.presentation.presenting) {
        const auto pending = native_window_has_pending_tasks(window);
        // Queued tasks and a query without an answer both skip this block; the next step tries
        // again.
        if (pending && !*pending) {
            if (!panel.presentation.ready) {
                // The flag makes this run once until it is cleared. It is set on the panel and the
                // host before the loaded page is applied, so that code already sees a ready panel.
                panel.presentation.ready = true;
                panel.host->set_panel_ready_flag(true);
                apply_loaded_panel_page(panel, window, cx);
            }
            if (auto native = owned_window_hwnd(window)) {
                const uikit::PhysicalBounds bounds = (*native)->physical_bounds();
                const PanelGeometry geometry{bounds.x, bounds.y, bounds.width, bounds.height,
                                             window.scale_factor()};
                // An empty size is neither recorded nor remembered. Bounds that go from 400 by 600
                // to 0 by 0 and back to the same place and scale are recorded only the first time.
                if (geometry.width != 0 && geometry.height != 0 &&
                    panel.presentation.last_geometry != geometry) {
                    if (panel.window_states)
                        panel.host->record_window_placement_px(
                            *panel.window_states, "panel", geometry.x, geometry.y,
                            static_cast<std::uint32_t>(geometry.width),
                            static_cast<std::uint32_t>(geometry.height), geometry.scale);
                    // Remembered even without window_states, so the list rows are reconciled once
                    // per change and not on every step.
                    panel.presentation.last_geometry = geometry;
                    reconcile_panel_list_rows(panel, window, cx);
                }
            }
            const PanelNoActivate wanted =
                host.no_focus ? PanelNoActivate::True : PanelNoActivate::False;
            if (panel.presentation.applied_no_activate != wanted) {
                // The guard lives to the end of this block, so the post below happens within its
                // context. The reader captures its own copy of the host handle and not the panel.
                NativeTaskGuardScope context(
                    app, push_panel_presentation_context(
                             app, [h = panel.host] { return h->panel_state_json(); },
                             panel.presentation.presentation_generation, host.no_focus));
                // The applied mark changes only when the post succeeded; after a failure it still
                // differs from the wanted value and the next step posts again.
                if (auto posted = post_noactivate_policy(window, host.no_focus); posted)
                    panel.presentation.applied_no_activate = wanted;
                else
                    panel.notice = posted.error();
            }
            if (panel.page.reload_pending && idle_for_reload(panel)) {
                // Cleared before the reload, so a request that arrives while the reload starts is
                // not wiped out.
                panel.page.reload_pending = false;
                reload_panel_page(panel, window, cx);
            }
        }
    }
    if (panel.menu.target) {
        const bool owner_lost = !panel.host->input_route_owned_by(panel.menu.target->token);
        if (owner_lost)
            dismiss_panel_menu(panel, app);
    }
    sync_panel_native_interactions(panel, window, cx);
    if (dark != panel.dark) {
        if (panel.interactions && panel.interactions->attached())
            panel.interactions->cancel_owner_hover();
        clear_hover_bindings(panel.hover_bindings);
        // Set before the refresh, which is passed no theme and has only the panel to take it from.
        panel.dark = dark;
        refresh_panel_appearance(panel, app);
        cx.notify();
    }
}

}  // namespace

void sync_panel_frame(PanelWindow& panel, bool framework_drag, const Json& host_state, bool dark,
                      Window& window, Context<PanelWindow>& cx) {
    uikit::App& app = cx.app();
    if (panel.drag.handling && !framework_drag)
        end_panel_drag(panel, window, app, panel_drag_handlers());
    // The exchange empties the field, so a text is applied once. Without a search input it is
    // dropped and not kept for later.
    if (auto text = std::exchange(panel.pending_search_text, std::nullopt);
        text && panel.search_input)
        panel.search_input->update(
            app, [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(input, *text, icx);
                icx.notify();
            });
    // Tested afresh, since ending the drag above can change it.
    if (panel.drag.handling)
        step_resting_drag(panel, window, cx);

    const PanelHostView host = read_panel_host_state(host_state);
    // Visibility alone is not enough: if the panel presents generation 7 and the host already
    // shows 8, the panel is not live and is reset.
    const bool live =
        host.visible && host.presentation_generation == panel.presentation.presentation_generation;
    if (live) {
        step_live_presentation(panel, host, dark, window, cx);
    } else if (panel.presentation.presenting) {
        reset_panel_presentation(panel, window, cx);
        (void)post_native_window_task(window, &hide_window_task);
    }
}

void refresh_panel(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    // A request for a panel that is not current is not remembered either: reload_pending stays as
    // it was.
    if (!is_panel_presentation_current(panel))
        return;
    if (idle_for_reload(panel))
        reload_panel_page(panel, window, cx);
    else
        panel.page.reload_pending = true;
}

void sync_panel_native_interactions(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    if (!panel.interaction_service || panel.window_handle == 0 || panel.host->headless())
        return;
    const PanelInteractionBinding binding{true, panel.presentation.reset_generation,
                                          panel.presentation.load_generation,
                                          panel.presentation.presentation_generation};
    // During a drag the old binding and route generation stay in force, so the drag keeps the
    // route it began with. The stored binding still differs afterwards, and a later call catches
    // up.
    if (panel.interaction_binding != binding && !panel.drag.handling &&
        !panel.drag.system_drag_out) {
        panel.interaction_binding = binding;
        panel.drop_route_generation = next_page_generation(cx.app());
        clear_hover_bindings(panel.hover_bindings);
        panel.system_drag_hover.reset();
        panel.drag.system_drag_out = false;
        cx.notify();
    }
    const std::pair<std::uint64_t, std::uint64_t> presentation{
        panel.presentation.reset_generation, panel.presentation.presentation_generation};
    // The load generation is left out of this key. If a presentation begins at route generation 20
    // and a page load raises it to 23, the floor stays at 20 until the next reset or presentation.
    if (panel.presentation_drop_key != presentation) {
        panel.presentation_drop_key = presentation;
        panel.presentation_drop_floor = panel.drop_route_generation;
    }
    const std::string scope = panel.page.folder_id.value_or(panel.page.favorite_id);
    if (!panel.interactions) {
        // Attached on first need. After a failure interactions stays empty, so the next call tries
        // again.
        auto attached = panel.interaction_service(window);
        if (!attached) {
            panel.notice = std::move(attached.error());
            cx.notify();
            return;
        }
        panel.interactions = std::move(*attached);
    }
    // Drops from other programs are taken while the page is presented and ready and nothing is
    // under way or open over it, in a real folder (not the detached favorites).
    const PanelDragHandlers& handlers = panel_drag_handlers();
    // A handler that is not set counts as nothing being open.
    const bool accepted = is_panel_presentation_current(panel) && panel.presentation.ready &&
                          !panel.command.in_flight &&
                          !(handlers.dialog_open && handlers.dialog_open(panel)) &&
                          !(handlers.settings_shown && handlers.settings_shown(panel)) &&
                          !panel.menu.target && !scope.empty() && scope != kPanelDetachedFolderId;
    // The optional carries a failure text, so an empty result is success. The call is also made
    // when accepted is false, which is how drops get switched off; after a failure the hover state
    // and drop spots are still updated.
    if (auto failed = panel.interactions->update_native_interaction_page(
            panel.drop_route_generation, accepted,
            NativePageKey{.page_id = scope, .surface = "panel", .scope = -1})) {
        panel.notice = std::move(*failed);
    }
    if (const auto owner = panel.interactions->hover_owner())
        (void)owner->registry().set_hover_owner_suppressed(*owner, panel.menu.target.has_value());
    // Rebuilt on every call, because the sidebar rows and visible tiles can change without a new
    // binding.
    panel.interactions->set_folder_drop_spots(panel_folder_drop_spots(panel));
}

}  // namespace qm

#include "ui/panel/panel_wiring.h"

#include <utility>

#include "core/favorites/panel/panel_pages.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/panel/panel_commands.h"
#include "ui/panel/panel_dialog_editing.h"
#include "ui/panel/panel_drop_targets.h"
#include "ui/panel/panel_invocation.h"
#include "ui/panel/panel_menus.h"
#include "ui/panel/panel_page_records.h"
#include "ui/panel/panel_presentation.h"
#include "uikit/canvas.h"

namespace qm {

using uikit::App;
using uikit::Context;
using uikit::Window;
using Cx = Context<PanelWindow>;

void start_panel_item_image_load(PanelWindow& panel, const std::string& item_id,
                                 const std::string& icon, Cx& cx);

namespace {

// Runs `fn(PanelWindow&, Window&, Cx&)` inside an update of the panel of `window`.
template <class F>
void with_panel_context(Window& window, App& app, F&& fn) {
    if (auto root = window.root_view<PanelWindow>())
        (void)root->update(app, [&](PanelWindow& p, Cx& cx) { fn(p, window, cx); });
}

std::optional<uikit::Bounds> items_viewport(const PanelWindow& panel) {
    return panel.page.rows.list_state.viewport_bounds();
}

// The drag a tile or a folder row prepared starts: the framework's drag with its preview, then
// the panel's handling of its own drag.
void start_panel_press_drag(PanelWindow& panel, const RowDragStart<ContentDrag>& start,
                            Window& window, App& app) {
    const ContentDrag& drag = start.press;
    app.active_drag() = uikit::AnyDrag(
        drag, window.handle().window_id(),
        [drag](Window& w, App&) { return render_drag_preview(drag, w); }, uikit::Point{0, 0});
    const bool began = begin_panel_item_drag(panel, drag, window, app, panel_drag_handlers());
    if (!began)
        app.active_drag().reset();
}

void attach_press_drag(uikit::Div& element, ContentDrag payload) {
    element.on_mouse_down(uikit::MouseButton::Left,
                          [payload = std::move(payload)](const uikit::MouseDownEvent& event,
                                                         Window& window, App& app) {
                              with_panel_context(window, app, [&](PanelWindow& p, Window&, Cx&) {
                                  // A drag handed to the desktop ends with its release in the
                                  // other program, which the panel never hears (nor, on a busy
                                  // machine, of the drag's end before the next press): a left
                                  // press comes only after the last one's release, so it starts
                                  // afresh.
                                  if (p.drag_press.dragging())
                                      p.drag_press.cancel();
                                  p.drag_press.press(event, clone_drag_payload(payload));
                              });
                          });
}

PanelTileSite tile_site(const PanelTileDropSite& site) {
    return PanelTileSite{.item_id = site.item_id,
                         .folder_id = site.current_favorite_id,
                         .favorite_id = site.favorite_id,
                         .is_folder = site.is_folder,
                         .rows = site.rows};
}

PanelFolderRowSite row_site(const PanelNavDropSite& site, const std::string& root) {
    return PanelFolderRowSite{.id = site.id,
                              .root_id = root,
                              .path = site.path,
                              .parent_id = site.parent_id,
                              .first_visible_child = site.first_visible_child};
}

}  // namespace

// ----- Tile pictures

void start_panel_item_image_load(PanelWindow& panel, const std::string& item_id,
                                 const std::string& icon, Cx& cx) {
    const Json* item = nullptr;
    for (const Json& visible : panel.page.visible_items)
        if (panel_item_id(visible) == item_id)
            item = &visible;
    if (item == nullptr)
        return;
    PanelImageTicket ticket{.key = panel.presentation_key(),
                            .item_id = item_id,
                            .signature = panel_item_signature(*item, panel.page.tree)};
    panel.page.image_tasks[item_id] =
        cx.spawn([ticket = std::move(ticket), icon](uikit::WeakEntity<PanelWindow> weak,
                                                    uikit::AsyncApp& app) -> uikit::Task<void> {
            return [](uikit::WeakEntity<PanelWindow> w, PanelImageTicket t, std::string i,
                      uikit::AsyncApp cx2) -> uikit::Task<void> {
                // A named job: GCC 12 frees a lambda made inside the co_await twice.
                auto load = [i] { return load_panel_item_image(i); };
                std::optional<uikit::Image> image =
                    co_await cx2.app().background().spawn(std::move(load));
                if (!image)
                    co_return;
                (void)w.update(cx2.app(), [&](PanelWindow& p, Cx& pcx) {
                    finish_item_image_load(p, t, std::move(*image), pcx);
                });
            }(std::move(weak), ticket, icon, app);
        });
}

// ----- Facts of the view

PanelOverlayState panel_overlays(const PanelWindow& panel) {
    return PanelOverlayState{.dialog_open = panel.command.dialog.has_value(),
                             .settings_shown = panel.settings.forms.has_value()};
}

bool panel_clicks_allowed(const PanelWindow& panel) {
    return !panel.drag.handling &&
           !(panel.click_suppression_deadline &&
             std::chrono::steady_clock::now() < *panel.click_suppression_deadline);
}

bool idle_for_reload(const PanelWindow& panel) {
    return !panel.command.in_flight && !panel.page.load_task.is_valid() && !panel.drag.handling &&
           !panel.command.dialog && !panel.settings.forms;
}

std::optional<FavoriteDropTarget> panel_marked_drop_target(const PanelWindow& panel) {
    if (panel.drag.shown_target || !panel.interactions)
        return panel.drag.shown_target;
    // A drag of another program over a folder tile or row marks the folder its drop goes into
    // (the detached-favorites row is no folder and takes no drop).
    const std::optional<std::string> folder = panel.interactions->external_drag_folder();
    if (!folder || folder->empty() || *folder == kDetachedOrphansPage)
        return std::nullopt;
    return FavoriteDropTarget{*folder, std::nullopt, DropPlacement::Into};
}

std::vector<PanelNavRow> panel_sidebar_rows(const PanelWindow& panel) {
    return build_panel_nav_rows(panel.page.layout, panel.page.expanded_folders);
}

// ----- Steps

void hide_panel_through_host(PanelWindow& panel) {
    (void)panel.host->hide_favor_panel();
}

void undo_panel_drag(PanelWindow& panel, Window& window, Cx& cx) {
    std::optional<PanelUndoWrite> write = start_panel_undo(panel, window);
    if (!write)
        return;
    auto shared = std::make_shared<PanelUndoWrite>(std::move(*write));
    (void)start_panel_command(panel,
                              PanelHostWork{.run =
                                                [shared](const FavoritePanelHost& host) {
                                                    return run_panel_undo_write(host.favorites(),
                                                                                std::move(*shared));
                                                },
                                            .reload_on_success = true},
                              window, cx);
}

void reconcile_panel_list_rows(PanelWindow& panel, Window& window, Cx& cx) {
    rebuild_visible_items(panel, window, cx);
}

void scroll_panel_list(PanelWindow& panel, PanelScrollList list, float step) {
    if (list == PanelScrollList::Items) {
        (void)panel.page.rows.list_state.scroll_by(step);
    } else {
        uikit::Point offset = panel.tiles.folder_scroll.offset();
        offset.y -= step;
        panel.tiles.folder_scroll.set_offset(offset);
    }
}

PanelListScroll panel_list_scroll(const PanelWindow& panel) {
    const uikit::ListOffset top = panel.page.rows.list_state.logical_scroll_top();
    return PanelListScroll{.top_row = top.item_ix, .offset = top.offset_in_item};
}

// ----- The drag over the panel

bool panel_drop_refused(const PanelWindow& panel) {
    return panel.drag.handling && panel.drag.last_hover_target && !panel.drag.shown_target;
}

std::optional<std::string> panel_drop_hint_folder(const PanelWindow& panel) {
    if (panel.drag.shown_target)
        return panel.drag.shown_target->folder;
    return std::nullopt;
}

bool panel_drag_from_history(const PanelWindow& panel) {
    return panel.drag.active_drag &&
           panel.drag.active_drag->source.kind == DragSource::Kind::History;
}

bool panel_drag_copies(const Window& window) {
    return window.modifiers().control;
}

bool panel_drop_over_shown_folder(const PanelWindow& panel) {
    if (!panel.drag.handling || !panel.drag.shown_target ||
        panel.drag.shown_target->placement != DropPlacement::Into)
        return false;
    const std::optional<std::string> current =
        panel_optional_text(panel.page.page, "currentFavorId");
    return panel.drag.shown_target->folder == current;
}

void attach_panel_back_drop_target(uikit::Div& back, PanelWindow&, Cx& cx) {
    back.on_drag_move<ContentDrag>(
        cx.listener([](PanelWindow& p, const uikit::DragMoveEvent<ContentDrag>& move, Window& w,
                       Cx&) { panel_back_button_drag_move(p, move, w, panel_drag_handlers()); }));
    back.on_drop<ContentDrag>(
        cx.listener([](PanelWindow& p, const ContentDrag& drag, Window& w, Cx& pcx) {
            commit_panel_drop(
                p, drag, panel_back_drop_target(p.drag.last_hover_target, panel_back_target(p)),
                w.modifiers().control, w, pcx.app(), panel_drag_handlers());
        }));
}

void attach_panel_contents_drop_target(uikit::Div& contents, PanelWindow&, Cx& cx) {
    contents.on_drag_move<ContentDrag>(cx.listener(
        [](PanelWindow& p, const uikit::DragMoveEvent<ContentDrag>& move, Window& w, Cx&) {
            panel_item_area_drag_move(p, move, items_viewport(p).value_or(move.bounds), w,
                                      panel_drag_handlers());
        }));
    contents.on_drop<ContentDrag>(cx.listener([](PanelWindow& p, const ContentDrag& drag, Window& w,
                                                 Cx& pcx) {
        commit_panel_drop(p, drag,
                          panel_background_drop_target(p.drag.last_hover_target,
                                                       panel_text(p.page.page, "currentFavorId")),
                          w.modifiers().control, w, pcx.app(), panel_drag_handlers());
    }));
}

void attach_panel_root_drag_tracking(uikit::Div& root, PanelWindow&, Cx& cx) {
    root.on_drag_move<ContentDrag>(
        cx.listener([](PanelWindow& p, const uikit::DragMoveEvent<ContentDrag>& move, Window& w,
                       Cx& pcx) { hand_off_panel_drag(p, move, w, pcx.app()); }));
    // A press on a tile or a folder row becomes a drag once the pointer moved far enough.
    root.capture_mouse_move(
        cx.listener([](PanelWindow& p, const uikit::MouseMoveEvent& event, Window& w, Cx& pcx) {
            if (pcx.app().has_active_drag() && refresh_drag_target_window(event, w, pcx.app()))
                return;
            if (auto start = p.drag_press.move(event))
                start_panel_press_drag(p, *start, w, pcx.app());
        }));
    root.on_mouse_up(uikit::MouseButton::Left,
                     cx.listener([](PanelWindow& p, const uikit::MouseUpEvent&, Window&, Cx&) {
                         (void)p.drag_press.release();
                     }));
}

uikit::AnyElement panel_window_listeners(PanelWindow&, Cx&) {
    return uikit::canvas([](uikit::Bounds, Window&, App&) {},
                         [](uikit::Bounds, Window& window, App&) {
                             window.on_mouse_event<uikit::MouseUpEvent>(forward_drag_mouse_up);
                         })
        .absolute()
        .top(uikit::px(0))
        .left(uikit::px(0))
        .size_full();
}

// ----- The handler sets

const PanelDragHandlers& panel_drag_handlers() {
    static const PanelDragHandlers handlers{
        // The drag steps run inside an update of the panel: the reload follows on the next
        // turn, in an update of its own.
        .reload_page =
            [](PanelWindow& p, Window&, App& a) {
                a.defer([handle = p.window_ref](App& later) {
                    (void)handle.update(later, [](Window& win, App& owner) {
                        with_panel_context(win, owner, [](PanelWindow& panel, Window& w, Cx& cx) {
                            reload_panel_page(panel, w, cx);
                        });
                    });
                });
            },
        .keep_view_context =
            [](PanelWindow& p, PanelDragOrigin origin) {
                p.page.saved_view = PanelSavedViewContext{
                    .selected = std::move(origin.selected),
                    .cursor = origin.cursor,
                    .anchor = origin.anchor,
                    .top_row = origin.scroll.top_row,
                    .offset = origin.scroll.offset,
                    .favorite_id = std::move(origin.favorite_id),
                    .folder_id = std::move(origin.folder_id),
                    .navigation_path = std::move(origin.navigation_path),
                    .search_text = std::move(origin.search_text),
                };
            },
        .find_folder_path =
            [](const Json& tree, const std::string& root, const std::string& folder) {
                return find_folder_path(tree, root, folder);
            },
        .back_target = [](const PanelWindow& p) { return panel_back_target(p); },
        .owning_root =
            [](const Json& layout, const std::string& folder) {
                return owning_root_favor_id(layout, folder);
            },
        .dialog_open = [](const PanelWindow& p) { return p.command.dialog.has_value(); },
        .settings_shown = [](const PanelWindow& p) { return p.settings.forms.has_value(); },
        .report_overlay_open =
            [](PanelWindow& p, bool open) {
                tell_panel_window_state(p, "setSpaOverlayOpen", open);
            },
        .reach =
            [](App& app, PanelStep step) {
                for (const uikit::AnyWindowHandle& handle : app.windows()) {
                    (void)handle.update(app, [&](Window& window, App& a) {
                        if (auto root = window.root_view<PanelWindow>())
                            (void)root->update(a, [&](PanelWindow& p, Cx&) { step(p, window, a); });
                    });
                }
            },
    };
    return handlers;
}

const PanelNavigationHandlers& panel_navigation_handlers() {
    static const PanelNavigationHandlers handlers{
        .activate_cursor_item = [](PanelWindow& p,
                                   const std::optional<SurfaceRequestEnvelope>& request, Window& w,
                                   Cx& cx) { activate_cursor_item(p, request, w, cx); },
    };
    return handlers;
}

const PanelTileHandlers& panel_tile_handlers() {
    static const PanelTileHandlers handlers{
        .select = [](PanelWindow& p, std::size_t index, bool toggle, bool range, Window&,
                     Cx& cx) { select_panel_item(p, index, toggle, range, cx); },
        .activate =
            [](PanelWindow& p, Json item, Window& w, Cx& cx) {
                if (panel_clicks_allowed(p) && !p.drag_press.dragging())
                    activate_panel_item(p, item, std::nullopt, w, cx);
            },
        .show_item_menu = [](PanelWindow& p, const std::string& id, Window& w,
                             Cx& cx) { show_panel_item_menu(p, id, panel_menu_actions(), w, cx); },
        .attach_drag = [](uikit::Div& tile,
                          ContentDrag payload) { attach_press_drag(tile, std::move(payload)); },
        .drag_move =
            [](PanelWindow& p, const uikit::DragMoveEvent<ContentDrag>& move,
               const PanelTileDropSite& site, Window& w,
               Cx&) { panel_tile_drag_move(p, move, tile_site(site), w, panel_drag_handlers()); },
        .drop =
            [](PanelWindow& p, const ContentDrag& drag, const std::string& id, Window& w, Cx& cx) {
                commit_panel_drop(p, drag, panel_tile_drop_target(p.drag.last_hover_target, id),
                                  w.modifiers().control, w, cx.app(), panel_drag_handlers());
            },
        .load_image = [](PanelWindow& p, const std::string& id, const std::string& icon, Window&,
                         Cx& cx) { start_panel_item_image_load(p, id, icon, cx); },
        .shown_drop_target = panel_marked_drop_target,
        .overlay_open = [](const PanelWindow& p) { return p.command.dialog || p.settings.forms; },
    };
    return handlers;
}

const PanelSidebarHandlers& panel_sidebar_handlers() {
    static const PanelSidebarHandlers handlers{
        .navigate_folder =
            [](PanelWindow& p, const std::string& root, const std::string& folder, Window& w,
               Cx& cx) {
                navigate_panel_folder(
                    p, root, folder == root ? std::nullopt : std::optional<std::string>(folder),
                    panel_overlays(p), w, cx);
            },
        .open_menu =
            [](PanelWindow& p, std::vector<std::string> targets,
               std::vector<PanelMenuEntry> entries, Window& w, Cx& cx) {
                show_panel_menu_at_cursor(p, std::move(targets), std::move(entries),
                                          panel_menu_actions(), w, cx);
            },
        .attach_drag = [](uikit::Div& row,
                          ContentDrag payload) { attach_press_drag(row, std::move(payload)); },
        .column_drag_move =
            [](PanelWindow& p, const uikit::DragMoveEvent<ContentDrag>& move, Window& w, Cx&) {
                panel_folder_column_drag_move(p, move, w, panel_drag_handlers());
            },
        .column_drop =
            [](PanelWindow& p, const ContentDrag& drag, Window& w, Cx& cx) {
                commit_panel_drop(p, drag,
                                  panel_folder_column_drop_target(p.drag.last_hover_target),
                                  w.modifiers().control, w, cx.app(), panel_drag_handlers());
            },
        .row_drag_move =
            [](PanelWindow& p, const uikit::DragMoveEvent<ContentDrag>& move,
               const PanelNavDropSite& site, Window& w, Cx&) {
                if (site.detached)
                    return;
                const std::string root = site.path.empty() ? site.id : site.path.front();
                panel_folder_row_drag_move(p, move, row_site(site, root), w, panel_drag_handlers());
            },
        .row_drop =
            [](PanelWindow& p, const ContentDrag& drag, const PanelNavDropSite& site, Window& w,
               Cx& cx) {
                commit_panel_drop(p, drag,
                                  panel_folder_row_drop_target(p.drag.last_hover_target, site.id),
                                  w.modifiers().control, w, cx.app(), panel_drag_handlers());
            },
        .shown_drop_target = panel_marked_drop_target,
    };
    return handlers;
}

const PanelMenuActions& panel_menu_actions() {
    static const PanelMenuActions actions{
        .dialog_open = [](const PanelWindow& p,
                          const App&) { return p.command.dialog.has_value(); },
        .settings_shown = [](const PanelWindow& p,
                             const App&) { return p.settings.forms.has_value(); },
        .has_undo_record = [](const PanelWindow& p, const App&) { return p.drag.undo.has_value(); },
        .select_item_alone = [](PanelWindow& p, std::size_t index, Window&,
                                Cx& cx) { select_panel_item(p, index, false, false, cx); },
        .paste_items = [](PanelWindow& p, std::vector<std::string> ids, Window& w,
                          Cx& cx) { paste_selected_panel_items(p, std::move(ids), w, cx); },
        .copy_items = [](PanelWindow& p, std::vector<std::string> ids, Window& w,
                         Cx& cx) { copy_selected_panel_items(p, std::move(ids), w, cx); },
        .open_path =
            [](PanelWindow& p, std::string path, Window& w, Cx& cx) {
                (void)start_panel_command(
                    p,
                    PanelShellPath{.action = PanelShellPath::Action::Open, .path = std::move(path)},
                    w, cx);
            },
        .reveal_path =
            [](PanelWindow& p, std::string path, Window& w, Cx& cx) {
                (void)start_panel_command(
                    p,
                    PanelShellPath{.action = PanelShellPath::Action::RevealFile,
                                   .path = std::move(path)},
                    w, cx);
            },
        .open_dialog = [](PanelWindow& p, std::string id, std::vector<std::string> ids,
                          PanelPresentationKey key, Window& w,
                          Cx& cx) { open_panel_menu_dialog(p, id, std::move(ids), key, w, cx); },
        .reload_page = [](PanelWindow& p, Window& w, Cx& cx) { reload_panel_page(p, w, cx); },
        .undo_drag = [](PanelWindow& p, Window& w, Cx& cx) { undo_panel_drag(p, w, cx); },
        .add_browser_link =
            [](PanelWindow& p, std::string folder, Window& w, Cx& cx) {
                (void)start_panel_command(p, PanelAddLink{.parent_id = std::move(folder)}, w, cx);
            },
        .add_from_clipboard =
            [](PanelWindow& p, std::string folder, std::optional<std::string> key, Window& w,
               Cx& cx) {
                (void)start_panel_command(p,
                                          PanelAddFromClipboard{.parent_id = std::move(folder),
                                                                .option_key = std::move(key)},
                                          w, cx);
            },
        .report_overlay_open = [](PanelWindow& p, Window&,
                                  Cx&) { tell_panel_window_state(p, "setSpaOverlayOpen", true); },
        .add_paths =
            [](PanelWindow& p, std::string folder, std::string id, Window& w, Cx& cx) {
                if (auto work = panel_add_command(id, std::move(folder))) {
                    if (auto* paths = std::get_if<PanelAddPaths>(&*work))
                        paths->owner = static_cast<WindowHandle>(p.window_handle);
                    (void)start_panel_command(p, std::move(*work), w, cx);
                }
            },
    };
    return actions;
}

PanelCommandHandlers panel_command_handlers() {
    return PanelCommandHandlers{
        .navigate_folder =
            [](PanelWindow& p, std::string favorite, std::optional<std::string> folder, Window& w,
               Cx& cx) { navigate_panel_folder(p, favorite, folder, panel_overlays(p), w, cx); },
        .reload_page = [](PanelWindow& p, Window& w, Cx& cx) { reload_panel_page(p, w, cx); },
        .collect_descendants =
            [](const Json& tree, const std::string& id, std::set<std::string>& ids) {
                collect_descendant_ids(tree, id, ids);
            },
        .navigation_rows =
            [](const PanelWindow& p, const std::set<std::string>& expanded) {
                std::vector<PanelMoveFolderRow> rows;
                for (PanelNavRow& row : build_panel_nav_rows(p.page.layout, expanded))
                    rows.push_back(PanelMoveFolderRow{.folder_id = std::move(row.folder_id),
                                                      .title = std::move(row.title),
                                                      .depth = row.depth});
                return rows;
            },
    };
}

}  // namespace qm

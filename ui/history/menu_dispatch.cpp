#include "ui/history/menu_dispatch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/clipboard/clipboard_sessions.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/ui_language/unavailable.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/input/service/route_ownership.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/history/action_launchers.h"
#include "ui/history/action_tasks.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/item_actions.h"
#include "ui/history/pin_tool_probe.h"
#include "ui/history/surface_navigation.h"
#include "ui/native/native_tasks.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

class UnavailableListMenuPopup final : public ListMenuPopup {
public:
    Expected<void, std::string> open(const HistoryWindowOperations&, WindowHandle, std::uint64_t,
                                     ScreenPoint, std::vector<ContextMenuLine>,
                                     const EffectiveTheme&, ListMenuChoice, App&) override {
        return std::unexpected(operation_unavailable_message("The context menu"));
    }
    void hide(App&) override {}
    bool shown(const App&) const override { return false; }
};

// The history window's menus in the context-menu popup (ui/context_menu): one slot, its window
// made on the first menu and reused.
class ContextMenuListPopup final : public ListMenuPopup {
public:
    Expected<void, std::string> open(const HistoryWindowOperations& host, WindowHandle owner,
                                     std::uint64_t lease, ScreenPoint at,
                                     std::vector<ContextMenuLine> lines,
                                     const EffectiveTheme& theme, ListMenuChoice choose,
                                     App& app) override {
        ContextMenuPalette palette{theme.tokens.typography.font_family, theme.tokens.themes.light,
                                   theme.tokens.themes.dark};
        ContextMenuChoice on_choose = [choose = std::move(choose)](
                                          std::uint64_t route, std::string id, App& choice_app) {
            choose(route, id, choice_app);
        };
        return open_context_menu_popup(slot_, host.context_menu_host(), owner, lease, at.x, at.y,
                                       std::move(lines), std::move(palette), theme.dark,
                                       std::move(on_choose), app);
    }
    void hide(App& app) override { hide_context_menu_popup(slot_, app); }
    bool shown(const App& app) const override { return context_menu_popup_shown(slot_, app); }
    std::optional<uikit::AnyWindowHandle> window() const override {
        if (!slot_.window)
            return std::nullopt;
        return slot_.window->any();
    }
    bool step(ContextMenuStep step, App& app) override {
        return step_context_menu_popup(slot_, step, app);
    }
    bool choose_selected(App& app) override {
        return choose_context_menu_popup_selection(slot_, app);
    }
    std::optional<std::string> selected(const App& app) const override {
        return context_menu_popup_selected(slot_, app);
    }

private:
    ContextMenuSlot slot_;
};

ListMenuPopup& popup_of(ClipboardPreview& view) {
    if (!view.menu_popup)
        view.menu_popup = unavailable_list_menu_popup();
    return *view.menu_popup;
}

void set_list_hover_suppressed(ClipboardPreview& view, bool suppressed, App& app) {
    if (!view.list || view.list->read(app).hover_suppressed == suppressed)
        return;
    view.list->update(app, [&](HistoryListView& list, Context<HistoryListView>& lcx) {
        // A retired registration has nothing to suppress: its error is of no use here.
        (void)list.set_hover_suppressed(suppressed);
        lcx.notify();
    });
}

// The menu's record ends (targets, anchor, hover suppression, popup); the targets it held.
std::optional<std::vector<std::string>> end_menu_record(ClipboardPreview& view, App& app) {
    std::optional<std::vector<std::string>> targets = std::exchange(view.menu_targets, {});
    view.context_menu_popup_open = false;
    set_list_hover_suppressed(view, false, app);
    ListMenuPopup& popup = popup_of(view);
    if (popup.shown(app))
        popup.hide(app);
    return targets;
}

bool no_list_load_running(const ClipboardPreview& view, const App& app) {
    if (!view.list)
        return false;
    const HistoryListState& state = view.list->read(app).list;
    return state.applied_generation == state.request_generation;
}

// The editor on a row chosen in the menu: its row is selected first.
void edit_item(ClipboardPreview& view, const std::string& id, Window& window,
               Context<ClipboardPreview>& cx) {
    if (view.preview_mode() || id.empty() || view.quit.quitting)
        return;
    if (view.list) {
        const auto rows = view.list->read(cx.app()).rows();
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const HistoryRow& row) { return row.item.id == id; });
        if (found != rows.end())
            select_single_row(view, static_cast<std::size_t>(found - rows.begin()), cx.app());
        cx.notify();
    }
    dismiss_list_context_menu(view, cx);
    open_item_editor(view, id, false, window, cx);
}

void show_capture_failure(ClipboardPreview& view, std::string text, Context<ClipboardPreview>& cx) {
    view.error_message = std::move(text);
    cx.notify();
}

void scroll_list_to_top(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    if (view.list && !view.list->read(cx.app()).rows().empty()) {
        view.list->update(cx.app(), [](HistoryListView& list, Context<HistoryListView>& lcx) {
            list.list.list_state.scroll_to(uikit::ListOffset{0, 0});
            lcx.notify();
        });
    }
    cx.notify();
}

void start_sequential_paste_at(ClipboardPreview& view, std::vector<std::string> target_ids,
                   std::optional<ScreenPoint> anchor, Window& window,
                   Context<ClipboardPreview>& cx);

// Step 7 of the dispatch: exactly one call for the id.
void dispatch_id(ClipboardPreview& view, const std::string& id, std::vector<std::string> targets,
                 std::optional<ScreenPoint> anchor, Window& window, Context<ClipboardPreview>& cx) {
    const HistoryWindowOperations& host = *view.live->operations;
    const std::string first = targets.empty() ? std::string() : targets.front();
    if (id == "edit") {
        edit_item(view, first, window, cx);
    } else if (id == "paste" || id == "reverse-paste" || id == "paste-plain-text" ||
               id == "paste-standard-text") {
        auto target = host.resolve_paste_target(std::nullopt);
        if (!target)
            return show_capture_failure(view, std::move(target.error()), cx);
        launch_paste_items(view, window, cx, std::move(*target), std::move(targets),
                           id == "reverse-paste" ? "descending" : "selection",
                           id.starts_with("paste-"));
    } else if (id == "delete") {
        launch_delete_items(view, window, cx, std::move(targets));
    } else if (id == "favorite") {
        launch_favorite_items(view, window, cx, std::move(targets));
    } else if (id == "pin-toggle") {
        launch_toggle_pins(view, window, cx, std::move(targets));
    } else if (id == "distinct") {
        launch_remove_duplicates(view, window, cx);
    } else if (id == "copy-only" || id == "copy-as-gif" || id == "pin-snipaste" ||
               id == "pin-pixpin") {
        auto session = host.capture_clipboard_session();
        if (!session)
            return show_capture_failure(view, std::move(session.error()), cx);
        if (id == "copy-only")
            launch_copy_items(view, window, cx, std::move(*session), std::move(targets));
        else if (id == "copy-as-gif")
            launch_copy_as_gif(view, window, cx, std::move(*session), first);
        else
            launch_pin_images(view, window, cx, std::move(*session), std::move(targets),
                              id == "pin-snipaste" ? "snipaste" : "pixpin");
    } else if (id == "lan-share") {
        launch_lan_share(view, window, cx, std::move(targets));
    } else if (id == "split-lines") {
        launch_split_lines(view, window, cx, first);
    } else if (id == "split-files") {
        launch_split_files(view, window, cx, first);
    } else if (id == "reveal-file" || id == "reveal-folder") {
        auto remembered = host.remember_paste_target();
        if (!remembered)
            return show_capture_failure(view, std::move(remembered.error()), cx);
        launch_reveal_item(view, window, cx, std::move(*remembered), first,
                           id == "reveal-file" ? "file" : "folder");
    } else if (id == "fifo-paste") {
        start_sequential_paste_at(view, std::move(targets), anchor, window, cx);
    } else if (id == "add-text") {
        request_history_dialog(view, HistoryDialogMode::AddText, window, cx);
    } else if (id == "clear-history") {
        request_history_dialog(view, HistoryDialogMode::ClearHistory, window, cx);
    } else if (id == "scroll-top") {
        scroll_list_to_top(view, cx);
    }
}

void start_sequential_paste_at(ClipboardPreview& view, std::vector<std::string> target_ids,
                   std::optional<ScreenPoint> anchor, Window& window,
                   Context<ClipboardPreview>& cx) {
    App& app = cx.app();
    if (view.preview_mode() || history_actions_blocked(view) || target_ids.empty() ||
        !no_list_load_running(view, app))
        return;
    const HistoryWindowOperations& host = *view.live->operations;
    if (!anchor)
        anchor = host.window_system()->cursor_position();
    // The window's transient panels close; the list menu's own lease, when the dispatch started
    // the preview, was given back already.
    dismiss_hover(view, app);
    dismiss_list_context_menu(view, cx);
    const std::uint64_t lease = take_input_route_lease(app);
    if (!host.claim_input_route(lease))
        return;
    host.name_route_owner_window(lease, host.history_window_handle().value_or(0));

    Json params = Json::object();
    params["ids"] = Json(target_ids);
    params["endId"] = target_ids.front();
    params["nativeMenuLease"] = lease;
    std::vector<std::string> visible;
    for (const HistoryRow& row : view.list->read(app).rows())
        visible.push_back(row.item.id);
    params["visibleIds"] = Json(visible);

    app.defer([view = cx.weak_entity(), handle = window.handle(), params = std::move(params),
               host = view.live->operations, lease, anchor](App& deferred) mutable {
        update_history_view(view, handle, deferred,
                            [&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& vcx) {
                                open_sequential_paste_menu_for_view(v, *host, std::move(params), lease, anchor,
                                                        w, vcx);
                            });
    });
}

}  // namespace

void open_sequential_paste_menu_for_view(ClipboardPreview& view, const HistoryWindowOperations& host,
                             Json params, std::uint64_t lease, std::optional<ScreenPoint> anchor,
                             Window& window, Context<ClipboardPreview>& cx) {
    // The lease must still own the route: another owner that took it meanwhile keeps it.
    if (!host.input_route_held(lease))
        return;
    const auto fail = [&](std::string text) {
        (void)host.release_input_route(lease);
        view.error_message = std::move(text);
        cx.notify();
    };
    // The anchor in the window's logical pixels: the menu's screen point, else the pointer.
    uikit::Point at = window.mouse_position();
    if (anchor) {
        auto native = owned_window_hwnd(window);
        if (!native)
            return fail(std::move(native.error()));
        const WindowHandle own = view.native_binding ? view.native_binding->bound_window : 0;
        if (own == 0 || own != host.history_window_handle().value_or(0))
            return fail(std::string(kSequentialPasteOwnerReplacedMessage));
        const float scale = window.scale_factor();
        if (!std::isfinite(scale) || scale <= 0)
            return fail(std::string(kSequentialPasteOwnerScaleMessage));
        const uikit::Bounds bounds = window.bounds();
        at = {static_cast<float>(anchor->x) / scale - bounds.origin.x,
              static_cast<float>(anchor->y) / scale - bounds.origin.y};
    }
    params["x"] = std::isfinite(at.x) ? Json(at.x) : Json(nullptr);
    params["y"] = std::isfinite(at.y) ? Json(at.y) : Json(nullptr);
    // Hover previews end before the panel covers the list.
    dismiss_hover(view, cx.app());
    if (view.native_interactions->attached())
        view.native_interactions->cancel_owner_hover();

    SequentialPastePreviewRequest request{
        .params = std::move(params),
        .tokens = view.theme.tokens,
        .dark = view.theme.dark,
        .on_end =
            [weak = cx.weak_entity(), handle = window.handle(), lease](SequentialPastePreviewEnd, const Json&,
                                                                       App& app) {
                update_history_view(
                    weak, handle, app,
                    [&](ClipboardPreview& v, Window&, Context<ClipboardPreview>& vcx) {
                        if (!v.sequential_paste_panel || v.sequential_paste_panel_lease != lease)
                            return;
                        v.sequential_paste_panel.reset();
                        v.sequential_paste_panel_lease = 0;
                        sync_host_overlay_state(v);
                        vcx.notify();
                    });
            },
    };
    auto opened = view.windows.get<SequentialPastePreviewOpener>()->open_sequential_paste_preview(std::move(request),
                                                                           window, cx.app());
    if (!opened) {
        // The preview never took the route: it goes back, so that no key is held for a panel
        // that is not there.
        return fail(std::move(opened.error()));
    }
    view.sequential_paste_panel = std::move(*opened);
    view.sequential_paste_panel_lease = lease;
    sync_host_overlay_state(view);
    cx.notify();
}

std::shared_ptr<ListMenuPopup> unavailable_list_menu_popup() {
    return std::make_shared<UnavailableListMenuPopup>();
}

std::shared_ptr<ListMenuPopup> context_menu_list_popup() {
    return std::make_shared<ContextMenuListPopup>();
}

bool history_actions_blocked(const ClipboardPreview& view) {
    return view.quit.quitting || view.favorites_mode || view.modal_open || view.modal_pending ||
           view.dialog_open || view.open_menu || view.category_editor_open ||
           view.list_popover_open || view.list_overlay_open || view.history_dialog_open ||
           view.actions_overlay_open || view.sequential_paste_panel != nullptr;
}

void open_list_context_menu(ClipboardPreview& view, std::vector<std::string> target_ids,
                            std::vector<ContextMenuLine> lines, Window& window,
                            Context<ClipboardPreview>& cx) {
    if (view.preview_mode() || history_actions_blocked(view))
        return;
    App& app = cx.app();
    const HistoryWindowOperations& host = *view.live->operations;
    const std::optional<ScreenPoint> cursor = host.window_system()->cursor_position();
    if (!cursor)
        return;
    dismiss_list_context_menu(view, cx);
    const std::uint64_t lease = take_input_route_lease(app);
    if (!host.claim_input_route(lease))
        return;
    dismiss_hover(view, app);
    if (view.native_interactions->attached())
        view.native_interactions->cancel_owner_hover();
    set_list_hover_suppressed(view, true, app);
    view.context_menu_popup_open = true;
    view.menu_anchor_point = *cursor;
    view.menu_targets = std::move(target_ids);
    view.menu_lease = lease;
    sync_host_overlay_state(view);
    probe_pin_tools(view, cx);
    cx.notify();

    app.defer([weak = cx.weak_entity(), handle = window.handle(), lease, at = *cursor,
               lines = std::move(lines)](App& deferred) mutable {
        // What the popup needs, read while the menu is still the one this open made.
        std::shared_ptr<ListMenuPopup> popup;
        std::shared_ptr<const HistoryWindowOperations> popup_host;
        EffectiveTheme theme;
        update_history_view(weak, handle, deferred,
                            [&](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
                                if (v.preview_mode() || !v.menu_targets || v.menu_lease != lease)
                                    return;
                                popup_of(v);
                                popup = v.menu_popup;
                                popup_host = v.live->operations;
                                theme = v.theme;
                            });
        if (!popup)
            return;
        ListMenuChoice choose = [weak, handle](std::uint64_t chosen, const std::string& id,
                                               App& choice_app) {
            dispatch_list_menu_action(weak, handle, chosen, id, choice_app);
        };
        auto opened = popup->open(*popup_host, popup_host->history_window_handle().value_or(0),
                                  lease, at, std::move(lines), theme, std::move(choose), deferred);
        if (opened)
            return;
        update_history_view(weak, handle, deferred,
                            [&](ClipboardPreview& v, Window&, Context<ClipboardPreview>& vcx) {
                                if (v.menu_lease != lease || !v.menu_targets)
                                    return;
                                dismiss_list_context_menu(v, vcx);
                                v.error_message = std::move(opened.error());
                                vcx.notify();
                            });
    });
}

bool step_list_menu(ClipboardPreview& view, NavStep step, App& app) {
    if (!view.context_menu_popup_open)
        return false;
    std::optional<ContextMenuStep> menu_step;
    switch (step) {
        case NavStep::Up:
            menu_step = ContextMenuStep::Up;
            break;
        case NavStep::Down:
            menu_step = ContextMenuStep::Down;
            break;
        case NavStep::Home:
            menu_step = ContextMenuStep::Home;
            break;
        case NavStep::End:
            menu_step = ContextMenuStep::End;
            break;
        default:
            return false;
    }
    (void)popup_of(view).step(*menu_step, app);
    return true;
}

bool take_list_menu_key(ClipboardPreview& view, std::string_view key, App& app) {
    if (!view.context_menu_popup_open)
        return false;
    if (key == "enter" || key == "Enter") {
        (void)popup_of(view).choose_selected(app);
        return true;
    }
    return step_list_menu(view, parse_history_nav_key(key), app);
}

void dismiss_list_context_menu(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    const bool was_open = view.context_menu_popup_open || view.menu_targets.has_value();
    const std::optional<std::vector<std::string>> targets = end_menu_record(view, cx.app());
    if (targets && !view.preview_mode())
        (void)view.live->operations->release_input_route(view.menu_lease);
    if (!was_open)
        return;
    sync_host_overlay_state(view);
    cx.notify();
}

void dispatch_list_menu_action(const uikit::WeakEntity<ClipboardPreview>& view,
                               uikit::AnyWindowHandle window, std::uint64_t lease,
                               const std::string& id, App& app) {
    update_history_view(
        view, window, app, [&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            if (v.preview_mode() || !v.menu_targets || v.menu_lease != lease)
                return;  // dismissed or replaced meanwhile
            const std::optional<ScreenPoint> anchor =
                v.context_menu_popup_open ? std::optional<ScreenPoint>(v.menu_anchor_point)
                                          : std::nullopt;
            std::vector<std::string> targets = std::move(*end_menu_record(v, cx.app()));
            // The host must see the menu gone before a capture checks the
            // window's session.
            sync_host_overlay_state(v);
            cx.notify();
            if (!v.live->operations->release_input_route(lease))
                return;  // another owner took the route over
            if (v.quit.quitting)
                return;
            ++v.action_seq;
            dispatch_id(v, id, std::move(targets), anchor, w, cx);
        });
}

void start_sequential_paste_preview(ClipboardPreview& view, std::vector<std::string> target_ids,
                              Window& window, Context<ClipboardPreview>& cx) {
    const std::optional<ScreenPoint> anchor =
        view.context_menu_popup_open ? std::optional<ScreenPoint>(view.menu_anchor_point)
                                     : std::nullopt;
    start_sequential_paste_at(view, std::move(target_ids), anchor, window, cx);
}

void request_history_dialog(ClipboardPreview& view, HistoryDialogMode mode, Window& window,
                            Context<ClipboardPreview>& cx) {
    dismiss_hover(view, cx.app());
    dismiss_list_context_menu(view, cx);
    open_history_dialog(view, mode == HistoryDialogMode::AddText ? 0 : 1, window, cx);
}

}  // namespace qm

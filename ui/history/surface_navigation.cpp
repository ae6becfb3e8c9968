/*
 * Moves the history window between its list and the favorites page, and carries what the favorites
 * page asks for back into the window. navigate_surface is the centre: it shows the favorites page
 * first, then clears the transient state of the surface being left, records the new mode, reports
 * the route and settles the focus. Requests from the page enter through the callback made in
 * attach_favorites_page, wait until the page's update is over and end in
 * handle_favorites_page_request. The callbacks hold the view weakly, so one that fires after the
 * view is gone changes nothing.
 */
#include "ui/history/surface_navigation.h"

#include <string>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/menu_dispatch.h"
#include "ui/history/window_extras.h"
#include "ui/widgets/overlay_scrollbar.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

void send_window_state(ClipboardPreview& view, std::string_view command, bool value) {
    HistoryWindowHost& live = *view.live;
    (void)live.operations->window_state_command(*live.window_states, command, value);
}

void reset_list_scroll(ClipboardPreview& view, App& app) {
    if (view.list)
        reset_list_scroll_state(*view.list->read(app).scroll_cell);
}

// Everything that belongs to the surface being left.
void leave_surface(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    App& app = cx.app();
    reset_list_scroll(view, app);
    dismiss_hover(view, app);
    view.page_generation = next_page_generation(app);
    // The focus goes to the list only when a modal was really closed here; with none open, the
    // keys stay where they are.
    if (close_modal(view, cx)) {
        focus_history_list(view, window, cx);
    }
    close_context_menu_popup(view, cx);
    view.row_menu_open = false;
    view.dialog_open = false;
    view.open_menu = false;
    drop_category_editor(view, app);
    with_history_list(view, window, app,
                      [](HistoryListView& list, Window&, Context<HistoryListView>& lcx) {
                          list.category_menu_open = false;
                          lcx.notify();
                      });
    view.list_popover_open = false;
    send_window_state(view, "setSpaOverlayOpen", true);
    send_window_state(view, "setSpaOverlayOpen", false);
}

}  // namespace

bool is_favorites_route(std::string_view route) {
    // Without a "?" or "#", find_first_of gives npos and substr keeps the whole route.
    // "/favorites?x=1" is cut to "/favorites", exactly 10 bytes, and matches; "/favorite" has 9
    // and does not.
    const std::size_t end = route.find_first_of("?#");
    const std::string_view path = route.substr(0, end);
    return path.size() >= 10 && path.starts_with("/favorites");
}

void navigate_surface(ClipboardPreview& view, std::string_view route, Window& window,
                      Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    const bool favorites = is_favorites_route(route);
    if (favorites) {
        // The favorites page must exist before the list is left for it.
        if (auto shown = view.favorites->show_favorites(route, window, cx.app()); !shown) {
            view.error_message = std::move(shown.error());
            cx.notify();
            return;
        }
    }
    // favorites_mode still names the old surface here, so it must be set after this test. Going
    // from "/favorites" to "/favorites?x=1" shows the new route but keeps menus, hover and
    // dialogs, because the surface stays the same.
    if (favorites != view.favorites_mode)
        leave_surface(view, window, cx);
    view.favorites_mode = favorites;

    view.live->operations->report_chrome(route, view.windows.get<ItemEditorOpener>()->editor_open());

    if (!favorites) {
        // The favorites page is left before the list takes the focus, so the list is the last to
        // claim it.
        view.favorites->leave_favorites(window, cx.app());
        focus_history_list(view, window, cx);
    }
    sync_host_chrome_and_interactions(view, window, cx);
    cx.notify();
}

void attach_favorites_page(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    // The request is copied into the deferred call, because the page's reference need not live
    // that long. The window is reached through its handle and the view through a weak entity; if
    // either is gone by then, the request is dropped.
    auto on_request = [self = cx.weak_entity(), handle = window.handle()](
                          const FavoritesPageRequest& request, Window&, App& app) {
        // The page asks from inside its own update: the window acts once that update is over.
        app.defer([self, handle, request](App& deferred) {
            (void)handle.update(deferred, [&](Window& w, App& a) {
                (void)self.update(a, [&](ClipboardPreview& v, Context<ClipboardPreview>& vcx) {
                    handle_favorites_page_request(v, request, w, vcx);
                });
            });
        });
    };
    FavoritesPageHost page;
    page.tokens = view.tokens;
    page.dark = view.dark;
    page.window_states = view.live->window_states;
    page.interactions = view.native_interactions;
    page.on_request = std::move(on_request);
    view.favorites->attach_favorites(std::move(page));
}

void handle_favorites_page_request(ClipboardPreview& view, const FavoritesPageRequest& request,
                                   Window& window, Context<ClipboardPreview>& cx) {
    using Kind = FavoritesPageRequest::Kind;
    switch (request.kind) {
        case Kind::Edit:
            open_item_editor(view, request.favorite_id, true, window, cx);
            return;
        case Kind::OpenPanel:
            if (auto opened = view.windows.get<FavoritePanelOpener>()->open_favorite_panel(request.favorite_id);
                !opened) {
                view.error_message = std::move(opened.error());
                cx.notify();
            }
            return;
        case Kind::OpenSettings:
            if (auto opened = view.windows.get<SettingsOpener>()->open_settings("/main/settings");
                !opened) {
                view.error_message = std::move(opened.error());
                cx.notify();
            }
            return;
        case Kind::Tab:
            // Goes through navigate_surface rather than flipping the mode, so the transients are
            // cleared and the host learns the route.
            navigate_surface(view, "/clipboard", window, cx);
            return;
    }
}

void open_item_editor(ClipboardPreview& view, std::string_view item_id, bool is_favorite, Window&,
                      Context<ClipboardPreview>& cx) {
    // The id is copied into an owned string: the deferred step reads the request after this call
    // has returned, when the caller's string_view may no longer be valid.
    ItemEditorRequest request{.is_favorite = is_favorite,
                              .item_id = std::string(item_id),
                              .tokens = view.tokens,
                              .dark = view.dark};
    // The editor may open a window and read the host: not while this view is borrowed.
    cx.app().defer([self = cx.weak_entity(), editor = view.windows.get<ItemEditorOpener>(),
                    request = std::move(request)](App& app) {
        auto opened = editor->open_item_editor(request, app);
        if (opened)
            return;
        (void)self.update(app, [&](ClipboardPreview& v, Context<ClipboardPreview>& vcx) {
            // The error text is moved straight into the view; when the view is gone, the update
            // does not run and the text is dropped.
            v.error_message = std::move(opened.error());
            vcx.notify();
        });
    });
}

void observe_history_window(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    view.subscriptions.push_back(
        window.observe_window_bounds([self = cx.weak_entity()](Window&, App& app) {
            (void)self.update(app, [](ClipboardPreview& v, Context<ClipboardPreview>& vcx) {
                // Hover and popup were placed for the old bounds, so both go. A change of
                // activation moves nothing, so the observer below closes the popup alone.
                dismiss_hover(v, vcx.app());
                close_context_menu_popup(v, vcx);
            });
        }));
    view.subscriptions.push_back(
        window.observe_window_activation([self = cx.weak_entity()](Window&, App& app) {
            (void)self.update(app, [](ClipboardPreview& v, Context<ClipboardPreview>& vcx) {
                close_context_menu_popup(v, vcx);
            });
        }));
}

void close_context_menu_popup(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    dismiss_list_context_menu(view, cx);
}

}  // namespace qm

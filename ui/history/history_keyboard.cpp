#include "ui/history/history_keyboard.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "ui/content_drag/drag_routing.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/item_actions.h"
#include "ui/history/list_settings_dialog.h"
#include "ui/history/main_frame.h"
#include "ui/history/menu_dispatch.h"
#include "ui/history/surface_navigation.h"
#include "ui/native/focus_handoff.h"
#include "ui/native/tool_window.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "ui/widgets/search_input.h"
#include "uikit/keymap.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::KeyDownEvent;
using uikit::Window;

// Marks that the window's key bindings are installed in an App.
struct HistoryWindowKeymapInstalled {};

bool no_modifiers(const uikit::Modifiers& m) {
    return !m.control && !m.alt && !m.shift && !m.platform && !m.function;
}
bool shift_only(const uikit::Modifiers& m) {
    return !m.control && !m.alt && !m.platform && !m.function;
}

void move_selection(ClipboardPreview& view, NavStep step, bool extend, Window& window,
                    Context<ClipboardPreview>& cx) {
    with_history_list(view, window, cx.app(),
                      [&](HistoryListView& list, Window& w, Context<HistoryListView>& lcx) {
                          list.move_history_selection(step, extend, w, lcx);
                      });
}

bool list_popover_open(const ClipboardPreview& view, App& app) {
    return view.list_popover_open || (view.list && view.list->read(app).category_menu_open);
}

// Whether the popover of further categories has the keys: it is open and nothing that sees the
// keys before it (the sequential-paste preview, a drag, the editors and dialogs over the list,
// the favorites page) is up.
bool category_menu_has_keys(const ClipboardPreview& view, App& app) {
    return list_popover_open(view, app) && !view.context_menu_popup_open && !view.sequential_paste_panel &&
           !live_routed_drag(app) && !view.modal_open && !view.modal_pending &&
           !view.history_dialog_open && !view.actions_overlay_open && !view.favorites_mode;
}

std::optional<ContextMenuStep> menu_step_of(NavStep step) {
    switch (step) {
        case NavStep::Up:
            return ContextMenuStep::Up;
        case NavStep::Down:
            return ContextMenuStep::Down;
        case NavStep::Home:
            return ContextMenuStep::Home;
        case NavStep::End:
            return ContextMenuStep::End;
        default:
            return std::nullopt;
    }
}

template <class A>
void on_move(uikit::Div& root, Context<ClipboardPreview>& cx, NavStep step, bool extend) {
    root.on_action<A>(cx.listener([step, extend](ClipboardPreview& view, const A&, Window& w,
                                                 Context<ClipboardPreview>& vcx) {
        move_selection(view, step, extend, w, vcx);
    }));
}

// The list's movement keys while the list menu is open walk the menu's entries instead, ahead
// of the list and the search field on the focus path; the list behind the menu stays put.
template <class A>
void capture_menu_move(uikit::Div& root, Context<ClipboardPreview>& cx, NavStep step, bool extend) {
    root.capture_action<A>(cx.listener([step, extend](ClipboardPreview& view, const A&, Window& w,
                                                      Context<ClipboardPreview>& vcx) {
        if (view.context_menu_popup_open) {
            if (!extend)
                (void)step_list_menu(view, step, vcx.app());
        } else if (category_menu_has_keys(view, vcx.app())) {
            if (const std::optional<ContextMenuStep> menu_step = menu_step_of(step);
                menu_step && !extend)
                (void)step_category_menu(view, *menu_step, w, vcx);
        } else {
            return;
        }
        w.stop_propagation();
    }));
}

// While the popover of further categories is open every key is its, before anything on the focus
// path sees it: it has no focus of its own. Escape closes it, Up, Down, Home and End walk its
// entries, Enter chooses the selected one.
void category_menu_key_down(ClipboardPreview& view, const KeyDownEvent& event, Window& window,
                            Context<ClipboardPreview>& cx) {
    const std::string& key = event.keystroke.key;
    if (no_modifiers(event.keystroke.modifiers)) {
        if (key == "escape") {
            if (!event.is_held)
                close_list_popover(view, cx);
        } else if (key == "enter") {
            if (!event.is_held)
                (void)choose_category_menu_selection(view, window, cx);
        } else if (const std::optional<ContextMenuStep> step =
                       menu_step_of(parse_history_nav_key(key))) {
            (void)step_category_menu(view, *step, window, cx);
        }
    }
    window.stop_propagation();
}

// While the list menu is open every key is its, before anything on the focus path sees it: the
// popup has no focus of its own. Escape closes it, Up, Down, Home and End walk its entries,
// Enter chooses the selected one.
void menu_key_down(ClipboardPreview& view, const KeyDownEvent& event, Window& window,
                   Context<ClipboardPreview>& cx) {
    if (!view.context_menu_popup_open) {
        if (category_menu_has_keys(view, cx.app()))
            category_menu_key_down(view, event, window, cx);
        return;
    }
    const std::string& key = event.keystroke.key;
    if (no_modifiers(event.keystroke.modifiers)) {
        if (key == "escape") {
            if (!event.is_held)
                dismiss_list_context_menu(view, cx);
        } else if (key != "enter" || !event.is_held) {
            (void)take_list_menu_key(view, key, cx.app());
        }
    }
    window.stop_propagation();
}

template <class A>
void on_item_action(uikit::Div& root, Context<ClipboardPreview>& cx, std::string_view action) {
    root.on_action<A>(cx.listener(
        [action](ClipboardPreview& view, const A&, Window& w, Context<ClipboardPreview>& vcx) {
            // The keys are the open menu's: none acts on the rows behind it.
            if (view.context_menu_popup_open)
                return;
            run_list_operation(view, action, w, vcx);
        }));
}

}  // namespace

void install_history_window_keymap(App& app) {
    install_history_list_keymap(app);  // the eight list movements, in their own batch
    if (app.has_global<HistoryWindowKeymapInstalled>())
        return;
    app.set_global(HistoryWindowKeymapInstalled{});
    namespace a = clip_preview;
    app.actions()
        .add_all<a::FocusSearch, a::SelectSearchText, a::Close, a::Paste, a::Copy, a::Delete,
                 a::Pin>();
    const auto bind = [](std::string_view keys, const uikit::Action& action) {
        auto binding = uikit::KeyBinding::make(keys, action, kClipPreviewContext);
        if (!binding)
            uikit::detail::fail_fast("history window binding \"" + std::string(keys) +
                                     "\": " + binding.error());
        return std::move(*binding);
    };
    std::vector<uikit::KeyBinding> bindings;
    bindings.push_back(bind("ctrl-f", a::FocusSearch{}));
    bindings.push_back(bind("ctrl-a", a::SelectSearchText{}));
    bindings.push_back(bind("ctrl-c", a::Copy{}));
    bindings.push_back(bind("delete", a::Delete{}));
    bindings.push_back(bind("ctrl-p", a::Pin{}));
    app.keymap().add_bindings(std::move(bindings));
}

uikit::Div& add_history_action_listeners(uikit::Div& root, Context<ClipboardPreview>& cx) {
    namespace a = clip_preview;
    root.on_action<a::FocusSearch>(
        cx.listener([](ClipboardPreview& view, const a::FocusSearch&, Window& w,
                       Context<ClipboardPreview>& vcx) { focus_search_input(view, w, vcx); }));
    root.on_action<a::SelectSearchText>(
        cx.listener([](ClipboardPreview& view, const a::SelectSearchText&, Window& w,
                       Context<ClipboardPreview>& vcx) {
            // Nothing to select here (the favorites page's own keys, an empty search): the key
            // goes on to the other handlers.
            if (!select_search_text(view, vcx))
                w.propagate();
        }));
    on_move<a::Next>(root, cx, NavStep::Down, false);
    on_move<a::Previous>(root, cx, NavStep::Up, false);
    on_move<a::First>(root, cx, NavStep::Home, false);
    on_move<a::Last>(root, cx, NavStep::End, false);
    on_move<a::RangeNext>(root, cx, NavStep::Down, true);
    on_move<a::RangePrevious>(root, cx, NavStep::Up, true);
    on_move<a::RangeFirst>(root, cx, NavStep::Home, true);
    on_move<a::RangeLast>(root, cx, NavStep::End, true);
    capture_menu_move<a::Next>(root, cx, NavStep::Down, false);
    capture_menu_move<a::Previous>(root, cx, NavStep::Up, false);
    capture_menu_move<a::First>(root, cx, NavStep::Home, false);
    capture_menu_move<a::Last>(root, cx, NavStep::End, false);
    capture_menu_move<a::RangeNext>(root, cx, NavStep::Down, true);
    capture_menu_move<a::RangePrevious>(root, cx, NavStep::Up, true);
    capture_menu_move<a::RangeFirst>(root, cx, NavStep::Home, true);
    capture_menu_move<a::RangeLast>(root, cx, NavStep::End, true);
    root.capture_key_down(cx.listener(&menu_key_down));
    root.on_action<a::Close>(cx.listener(
        [](ClipboardPreview& view, const a::Close&, Window& w, Context<ClipboardPreview>& vcx) {
            // An open list menu takes the Escape: it closes, the window stays.
            if (view.context_menu_popup_open)
                dismiss_list_context_menu(view, vcx);
            else if (!search_composing(view, vcx.app()))
                hide_history_window_view(view, w, vcx);
        }));
    on_item_action<a::Paste>(root, cx, "paste");
    on_item_action<a::Copy>(root, cx, "copy");
    on_item_action<a::Delete>(root, cx, "delete");
    on_item_action<a::Pin>(root, cx, "pin");
    return root;
}

void handle_history_key_down(ClipboardPreview& view, const KeyDownEvent& event, Window& window,
                             Context<ClipboardPreview>& cx) {
    App& app = cx.app();
    const std::string& key = event.keystroke.key;
    const uikit::Modifiers& mods = event.keystroke.modifiers;
    const bool escape = key == "escape";
    const auto consume = [&] { window.stop_propagation(); };

    // 0. The sequential-paste preview sees every key first; what it takes goes no further.
    if (view.sequential_paste_panel && view.sequential_paste_panel->sequential_paste_key_down(event, window, app)) {
        consume();
        return;
    }

    // 1. Escape ends an internal content drag (one the UI framework carries ends there before
    // the key arrives; this is the drag the registry still holds), and does nothing else.
    if (escape && live_routed_drag(app)) {
        if (!event.is_held)
            cancel_content_drag(window, app);
        consume();
        return;
    }
    // 2. Every other key press ends the hover.
    dismiss_hover(view, app);

    // 3. The modal (the process-filter editor) takes Escape and nothing else: the open editor
    // leaves its rename or is dismissed (its outcome closes the modal); a modal still waiting
    // for its presets closes at once.
    if (view.modal_open || view.modal_pending) {
        if (!escape || !no_modifiers(mods) || event.is_held)
            return;
        if (view.modal_open && view.process_filter_editor->escape_process_filter_editor(app)) {
            consume();
            return;
        }
        if (close_modal(view, cx))
            focus_history_list(view, window, cx);
        consume();
        return;
    }
    // 4. A history-action dialog is the actions' own: they see the key first (focused child).
    if (view.history_dialog_open && escape && no_modifiers(mods)) {
        if (!event.is_held && view.history_actions)
            view.history_actions->update(cx.app(),
                                         [](HistoryActions& actions, Context<HistoryActions>& acx) {
                                             cancel_history_dialog(actions, acx);
                                         });
        consume();
        return;
    }
    // 5.
    if (view.actions_overlay_open)
        return;
    // 6. An open list menu took its keys before this (menu_key_down).
    // 7.
    if (view.favorites_mode)
        return;
    // 8. The popover of further categories took its keys before this (menu_key_down).
    // 9.
    if (view.dialog_open || view.open_menu || view.category_editor_open)
        return;
    // The list's own panels (filter panel, list settings) keep their keys; Escape closes the
    // list settings.
    if (view.list && view.list->read(app).navigation_blocked()) {
        bool closed = false;
        if (escape && no_modifiers(mods) && !event.is_held)
            view.list->update(app, [&](HistoryListView& list, Context<HistoryListView>& lcx) {
                closed = escape_list_settings(list, lcx);
            });
        if (closed)
            consume();
        return;
    }

    // 10. The focus gate.
    const bool on_view = view_has_focus(view, window);
    const bool on_search = search_has_focus(view, window);
    const bool composing = search_composing(view, app);
    if ((on_view || on_search) && !composing && shift_only(mods)) {
        if (key == "tab" && !event.is_held) {
            navigate_surface(view, "/favorites", window, cx);
            consume();
            return;
        }
        if (on_view) {
            const bool space = key == "space" || event.keystroke.key_char == " ";
            const NavStep step = key == "left"    ? NavStep::Left
                                 : key == "right" ? NavStep::Right
                                 : space          ? NavStep::Space
                                                  : NavStep::None;
            if (step != NavStep::None) {
                move_selection(view, step, mods.shift, window, cx);
                consume();
                return;
            }
        }
    }

    // 11. Enter and Escape on the view itself.
    if (key != "enter" && !escape)
        return;
    if (!no_modifiers(mods) || !on_view)
        return;
    if (event.is_held || composing) {
        consume();
        return;
    }
    if (key == "enter")
        run_list_operation(view, "paste", window, cx);
    else
        hide_history_window_view(view, window, cx);
    consume();
}

bool view_has_focus(const ClipboardPreview& view, const Window& window) {
    if (view.focus_handle.is_focused(window))
        return true;
    // The list's own focus handle is tracked by its root; read it without an update.
    return view.list_focus_handle && view.list_focus_handle->is_focused(window);
}

bool search_has_focus(const ClipboardPreview& view, const Window& window) {
    return view.search_focus_handle && view.search_focus_handle->contains_focused(window);
}

bool search_composing(const ClipboardPreview& view, App& app) {
    return view.search_input && view.search_input->read(app).composing();
}

void focus_search_input(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    if (view.modal_open || view.modal_pending || view.actions_overlay_open ||
        view.history_dialog_open)
        return;
    if (view.favorites_mode)
        return;  // the favorites page focuses its own search field
    close_context_menu_popup(view, cx);
    cx.app().defer([self = cx.weak_entity(), handle = window.handle()](App& app) {
        (void)handle.update(app, [&](Window& w, App& a) {
            (void)self.update(a, [&](ClipboardPreview& v, Context<ClipboardPreview>&) {
                NativeResult asked = v.preview_mode() ? post_noactivate_policy(w, false)
                                                      : v.live->operations->request_focus(w);
                (void)asked;  // the focus moves in the window either way
                if (v.search_focus_handle)
                    v.search_focus_handle->focus(w);
            });
        });
    });
}

bool select_search_text(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    if (view.favorites_mode || !view.search_input || view.query_text.empty())
        return false;
    bool selected = false;
    view.search_input->update(cx.app(),
                              [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                                  selected = input.text() == view.query_text && !input.composing();
                                  if (selected)
                                      widgets::select_all_input_text(input, icx);
                              });
    return selected;
}

void focus_history_list(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    if (view.list_focus_handle)
        view.list_focus_handle->focus(window);
    else
        view.focus_handle.focus(window);
    reapply_window_focus_policy(view, window);
    cx.notify();
}

void dismiss_hover(ClipboardPreview& view, App& app) {
    if (!view.list)
        return;
    view.list->update(
        app, [](HistoryListView& list, Context<HistoryListView>&) { list.cancel_list_hover(); });
}

void reapply_window_focus_policy(ClipboardPreview& view, Window& window) {
    bool no_activate = view.start_no_focus;
    if (!view.preview_mode()) {
        const HistoryWindowOperations& host = *view.live->operations;
        host.report_chrome(host.current_route(), false);
        no_activate = host.no_focus_session_shown();
    }
    if (auto posted = post_noactivate_policy(window, no_activate); !posted)
        view.error_message = std::move(posted.error());
}

bool close_modal(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    const bool was_open = view.modal_open || view.modal_pending;
    if (was_open) {
        const bool editor_shown = view.modal_open;
        view.modal_pending = false;
        view.modal_open = false;
        if (editor_shown)
            view.process_filter_editor->close_process_filter_editor(cx.app());
        ++view.modal_revision;
        if (!view.preview_mode()) {
            HistoryWindowHost& live = *view.live;
            (void)live.operations->window_state_command(
                *live.window_states, "setSpaModalOpen",
                view.actions_overlay_open || view.windows.get<ItemEditorOpener>()->editor_open());
        }
    }
    sync_host_overlay_state(view);
    if (was_open)
        cx.notify();
    return was_open;
}

void close_list_popover(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    App& app = cx.app();
    if (!list_popover_open(view, app))
        return;
    view.list_popover_open = false;
    if (view.list)
        view.list->update(app, [](HistoryListView& list, Context<HistoryListView>& lcx) {
            list.category_menu_open = false;
            lcx.notify();
        });
    view.list_overlay_open = false;
    sync_host_overlay_state(view);
    cx.notify();
}

}  // namespace qm

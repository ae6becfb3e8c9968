// The favorites page's commands on its view: the checks before each, the background step and
// the outcome back on the UI thread; the dialogs' open, submit and close; the menus; the keys
// and the routed requests of the history window.

#include <algorithm>
#include <utility>

#include "core/clipboard/clipboard_sessions.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/input/routing/input_routing_state.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/input/service/route_ownership.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_command_jobs.h"
#include "ui/favorites/favorites_display_popover.h"
#include "ui/favorites/favorites_drag_workers.h"
#include "ui/favorites/favorites_drop.h"
#include "ui/favorites/favorites_keys.h"
#include "ui/favorites/favorites_menus.h"
#include "ui/favorites/favorites_outcomes.h"
#include "ui/favorites/favorites_view.h"
#include "ui/favorites/favorites_view_state_file.h"
#include "ui/lists/effective_theme.h"
#include "ui/native/focus_handoff.h"
#include "ui/widgets/text_edit.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using View = NativeFavoritesView;

bool chinese_ui() {
    return process_ui_text("zh", "en") == "zh";
}

void defer_favorites_dialog(View& view, FavoritesMenuChoice choice, Window& window,
                            Context<View>& cx);
void show_favorites_menu_popup(View& view, std::uint64_t lease, ScreenPoint at,
                               std::vector<ContextMenuLine> lines, Window& window,
                               Context<View>& cx);
void run_favorites_dialog_choice(View& view, const FavoritesMenuChoice& choice, Window& window,
                                 Context<View>& cx);

void set_modal_mark(View& view, bool open) {
    if (view.window_states)
        (void)view.host->handle_window_state_command(*view.window_states, "setSpaModalOpen", open,
                                                     "clipboard");
}

// Runs `job` on the background executor and applies its outcome: the command protocol's steps
// 3 to 5 (the caller made the checks, set the busy flag where the command sets it and cleared
// the notice).
void finish_favorites_command(View& view, FavoritesCommandKind kind,
                              std::function<FavoritesJobResult()> job, std::string draft_id,
                              Window& window, Context<View>& cx) {
    const std::uint64_t captured = favorites_command_uses_dialog_generation(kind)
                                       ? view.dialog_generation
                                       : view.rows_generation;
    auto task = cx.spawn(
        [handle = window.handle(), job = std::move(job), kind, captured,
         draft_id = std::move(draft_id)](uikit::WeakEntity<View> self,
                                         uikit::AsyncApp& app) mutable -> uikit::Task<void> {
            FavoritesJobResult result = co_await app.app().background().spawn(std::move(job));
            (void)handle.update(app.app(), [&](Window& w, App& a) {
                (void)self.update(a, [&](View& v, Context<View>& vcx) {
                    FavoritesCommandFinish finish;
                    finish.kind = kind;
                    finish.captured_generation = captured;
                    finish.current_generation = favorites_command_uses_dialog_generation(kind)
                                                    ? v.dialog_generation
                                                    : v.rows_generation;
                    finish.page_active = v.page_active;
                    finish.draft_id = draft_id;
                    apply_favorites_command_outcome(v, favorites_command_outcome(finish, result), w,
                                                    vcx);
                });
            });
        });
    task.detach();
    cx.notify();
}

// Sets the busy flag, clears the notice and runs the command.
void start_favorites_command(View& view, FavoritesCommandKind kind,
                             std::function<FavoritesJobResult()> job, Window& window,
                             Context<View>& cx) {
    view.busy = true;
    view.notice.reset();
    view.write_failure.reset();
    finish_favorites_command(view, kind, std::move(job), {}, window, cx);
}

std::optional<SurfaceRequestEnvelope> routed(const FavoritesPasteRequest& request) {
    return request.routed;
}

std::optional<SurfaceRequest> routed_request(const FavoritesPasteRequest& request) {
    if (!request.routed)
        return std::nullopt;
    return request.routed->request;
}

const FavorItemDto* tree_item(const View& view, std::string_view id) {
    const auto it = view.tree.items.find(std::string(id));
    return it == view.tree.items.end() ? nullptr : &it->second;
}

}  // namespace

void apply_favorites_command_outcome(View& view, const FavoritesCommandOutcome& outcome,
                                     Window& window, Context<View>& cx) {
    if (outcome.clear_busy)
        view.busy = false;
    if (!outcome.redraw)
        return;
    if (outcome.enable_dialog_inputs)
        set_favorites_dialog_inputs_busy(view, false, cx);
    if (outcome.notice)
        view.notice = *outcome.notice;
    if (outcome.close_dialog)
        close_favorites_dialog(view, window, cx);
    if (outcome.open_dialog)
        open_favorites_dialog(view, outcome.open_dialog->name_text, outcome.open_dialog->dialog,
                              window, cx, outcome.open_dialog->body_text);
    if (outcome.reload)
        reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
    cx.notify();
}

// --- Paste, copy, open

void paste_favorite(View& view, std::string_view id, const FavoritesPasteRequest& request,
                    Window& window, Context<View>& cx) {
    FavoritePasteInput input;
    input.page_active = view.page_active;
    input.busy = view.busy;
    input.id = id;
    input.rows = view.list.rows;
    input.in_tree_items = tree_item(view, id) != nullptr;
    input.list_layout = view_layout(view) == FavoritesLayout::SidebarList ||
                        view_layout(view) == FavoritesLayout::List;
    if (!input.list_layout) {
        const auto row = std::ranges::find_if(view.list.tree_rows, [&](const TreeRow& tree_row) {
            return tree_row.path == view.selected_path;
        });
        if (row != view.list.tree_rows.end() && row->has_children)
            input.expandable_selected_path = row->path;
    }
    const FavoritePasteDecision decision = decide_favorite_paste(input);
    switch (decision.kind) {
        case FavoritePasteDecision::Kind::Ignore:
            return;
        case FavoritePasteDecision::Kind::ToggleExpanded:
            toggle_favorite_expanded(view, decision.path, window, cx);
            return;
        case FavoritePasteDecision::Kind::OpenPanel:
            emit_favorites_event(view, {FavoritesViewEvent::Kind::OpenPanel, decision.folder_id},
                                 window, cx);
            return;
        case FavoritePasteDecision::Kind::Paste:
            break;
    }
    auto target = view.host->resolve_clipboard_paste_target(routed(request));
    if (!target) {
        view.notice = std::move(target.error());
        cx.notify();
        return;
    }
    start_favorites_command(
        view, FavoritesCommandKind::Paste,
        [host = view.host, id = std::string(id), target = std::move(*target)]() mutable {
            return paste_favorite_job(*host, std::move(id), std::move(target));
        },
        window, cx);
}

void paste_current_favorite(View& view, const FavoritesPasteRequest& request, Window& window,
                            Context<View>& cx) {
    paste_favorite(view, std::string(view.selected_id), request, window, cx);
}

void copy_favorite_only(View& view, std::string_view id, const FavoritesPasteRequest& request,
                        Window& window, Context<View>& cx) {
    if (!favorite_copy_may_start(view.page_active, view.busy, id, view.list.rows))
        return;
    auto session = view.host->snapshot_clipboard_session(routed_request(request));
    if (!session) {
        view.notice = std::move(session.error());
        cx.notify();
        return;
    }
    start_favorites_command(
        view, FavoritesCommandKind::CopyOnly,
        [host = view.host, id = std::string(id), session = std::move(*session)]() mutable {
            return copy_favorite_only_job(*host, std::move(id), std::move(session));
        },
        window, cx);
}

void open_favorite_path(View& view, std::string path, std::string key, Window& window,
                        Context<View>& cx) {
    if (!favorites_command_may_start(view.busy))
        return;
    start_favorites_command(
        view, FavoritesCommandKind::OpenPath,
        [host = view.host, path = std::move(path), key = std::move(key)]() mutable {
            return open_favorite_path_job(*host, std::move(path), std::move(key));
        },
        window, cx);
}

void open_favorite_link(View& view, FavoriteLink link, std::uint64_t rows_generation,
                        std::uint64_t interaction_generation, Window& window, Context<View>& cx) {
    FavoriteLinkClickState state;
    state.page_active = view.page_active;
    state.interactive = favorites_page_takes_input(view);
    state.load_in_flight = view.in_flight;
    state.busy = view.busy;
    state.dialog_open = view.dialog.open();
    state.menu_open = view.menu_open;
    state.drag_out = view.drag_out;
    state.drag_started = view.drag_started;
    state.drag_live = favorites_drag_live(view);
    state.click_suppressed =
        view.click_suppressed_until && FavoritesClock::now() < *view.click_suppressed_until;
    state.row_rows_generation = rows_generation;
    state.rows_generation = view.rows_generation;
    state.row_interaction_generation = interaction_generation;
    state.interaction_generation = view.interaction_generation;
    state.link_in_content = !link.text.empty();
    if (!favorite_link_click_may_start(state))
        return;
    auto session = view.host->snapshot_clipboard_session(std::nullopt);
    if (!session) {
        view.notice = std::move(session.error());
        cx.notify();
        return;
    }
    start_favorites_command(
        view, FavoritesCommandKind::OpenLink,
        [host = view.host, link = std::move(link), session = std::move(*session)]() mutable {
            return open_favorite_link_job(*host, std::move(link), std::move(session));
        },
        window, cx);
}

// --- Adding

void add_favorite_link(View& view, std::optional<std::string> folder_id, Window& window,
                       Context<View>& cx) {
    if (!favorites_command_may_start(view.busy))
        return;
    start_favorites_command(
        view, FavoritesCommandKind::AddLink,
        [host = view.host, folder = std::move(folder_id)]() mutable {
            return add_favorite_link_job(host->favorites(), std::move(folder));
        },
        window, cx);
}

void add_favorite_paths(View& view, std::optional<std::string> folder_id, std::string key,
                        Window& window, Context<View>& cx) {
    if (!favorites_command_may_start(view.busy))
        return;
    set_modal_mark(view, true);
    start_favorites_command(
        view, FavoritesCommandKind::AddPaths,
        [host = view.host, states = view.window_states, folder = std::move(folder_id),
         key = std::move(key)]() mutable {
            return add_favorite_paths_job(*host, std::move(states), std::move(folder),
                                          std::move(key));
        },
        window, cx);
}

void collect_clipboard_to_favorites(View& view, std::optional<std::string> folder_id,
                                    Window& window, Context<View>& cx) {
    if (!favorites_command_may_start(view.busy))
        return;
    start_favorites_command(
        view, FavoritesCommandKind::AddFromClipboard,
        [host = view.host, folder = std::move(folder_id)]() mutable {
            return collect_clipboard_to_favorites_job(host->favorites(), std::move(folder));
        },
        window, cx);
}

// --- Delete, move, folders

void delete_favorite(View& view, std::string_view id, Window& window, Context<View>& cx) {
    FavoriteDeleteInput input;
    input.busy = view.busy;
    input.item = tree_item(view, id);
    if (input.item)
        input.display_title = std::string(strip_favorites_add_marker(input.item->title));
    input.children = &favorite_tree_index(view).children;
    const FavoriteDeleteDecision decision = decide_favorite_delete(input);
    switch (decision.kind) {
        case FavoriteDeleteDecision::Kind::Ignore:
            return;
        case FavoriteDeleteDecision::Kind::Confirm:
            open_favorites_dialog(view, {}, decision.dialog, window, cx);
            return;
        case FavoriteDeleteDecision::Kind::Delete:
            break;
    }
    start_favorites_command(
        view, FavoritesCommandKind::Delete,
        [host = view.host, id = std::string(id)]() mutable {
            return delete_favorite_job(host->favorites(), std::move(id));
        },
        window, cx);
}

void delete_current_favorite(View& view, Window& window, Context<View>& cx) {
    delete_favorite(view, std::string(view.selected_id), window, cx);
}

void move_favorite_to_folder(View& view, std::string folder_id, Window& window, Context<View>& cx) {
    std::optional<FavoriteMoveRequest> request =
        select_favorite_move(view.dialog, view.busy, folder_id);
    if (!request)
        return;
    view.busy = true;
    view.notice.reset();
    view.write_failure.reset();
    finish_favorites_command(
        view, FavoritesCommandKind::Move,
        [host = view.host, move = std::move(*request)]() mutable {
            return move_favorite_job(host->favorites(), std::move(move.item_id),
                                     std::move(move.folder_id));
        },
        {}, window, cx);
}

void open_favorites_folder(View& view, std::optional<std::string> folder_id, Window& window,
                           Context<View>& cx) {
    sync_favorites_view_state(view);
    if (folder_id != view.list.open_folder_id) {
        view.host->discard_history_surface_requests();
    }
    view.list.open_folder_id = std::move(folder_id);
    if (!view.list.open_folder_id)
        set_favorites_active_folder(view, {});
    else if (view.view_state.active_folder.empty() ||
             view.view_state.active_folder.back() != *view.list.open_folder_id)
        set_favorites_active_folder(view, favorite_context_path(view, *view.list.open_folder_id));
    view.selected_path.clear();
    restore_folder_context(view);
    window.focus(view.focus_handle);
    refresh_favorites_host_chrome(view, window, cx);
    reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
    queue_favorites_view_state_save(view, cx);
}

void refresh_favorites_host_chrome(View& view, Window& window, Context<View>& cx) {
    if (auto text = request_host_chrome(view, window)) {
        view.notice = std::move(*text);
        cx.notify();
    }
}

// --- The keyboard cursor and the category

void move_favorites_cursor(View& view, int step, bool jump, Window& window, Context<View>& cx) {
    if (view.list.rows.empty())
        return;
    // The current row: by path in the tree layouts (a favorite may show twice), else by id.
    std::ptrdiff_t current = 0;
    if (is_favorites_tree_layout(view.list.layout)) {
        const auto found = std::ranges::find_if(view.list.tree_rows, [&](const TreeRow& row) {
            return row.path == view.selected_path;
        });
        if (found != view.list.tree_rows.end())
            current = found - view.list.tree_rows.begin();
    } else {
        const auto found =
            std::find_if(view.list.rows.begin(), view.list.rows.end(),
                         [&](const FavorItemDto& row) { return row.id == view.selected_id; });
        if (found != view.list.rows.end())
            current = found - view.list.rows.begin();
    }
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(view.list.rows.size());
    std::ptrdiff_t next =
        jump ? (step < 0 ? 0 : count - 1) : std::clamp(current + step, {0}, count - 1);
    select_favorite_row(view, static_cast<std::size_t>(next));
    select_only_favorite_row(view, static_cast<std::size_t>(next));
    view.list.list_state.scroll_to_reveal_item(static_cast<std::size_t>(next));
    if (next + 10 >= count)
        load_more_favorites(view, window, cx);
    queue_favorites_view_state_save(view, cx);
    cx.notify();
}

void cycle_favorites_category(View& view, int step, Context<View>& cx) {
    const int current = view.list.category_filter >= 1 && view.list.category_filter <= 4
                            ? static_cast<int>(view.list.category_filter)
                            : 0;
    view.list.category_filter = static_cast<std::uint8_t>(((current + step) % 5 + 5) % 5);
    rebuild_favorites_rows(view);
    cx.notify();
}

// --- Dialogs

void open_favorites_dialog(View& view, std::string_view name_text, FavoritesDialog dialog,
                           Window& window, Context<View>& cx, std::string_view body_text) {
    if (!view.page_active)
        return;
    cancel_favorites_hover(view);
    close_favorites_menu(view, cx);
    ++view.dialog_generation;
    set_favorites_dialog_inputs_busy(view, false, cx);
    view.dialog = std::move(dialog);
    view.notice.reset();
    set_modal_mark(view, true);
    if (view.name_input)
        view.name_input->update(
            cx.app(), [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(input, name_text, icx);
            });
    if (view.text_input)
        view.text_input->update(
            cx.app(), [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                widgets::set_multiline_text(input, body_text, icx);
            });
    const FavoritesDialogFocus focus = favorites_dialog_focus_target(view.dialog);
    cx.app().defer([self = cx.weak_entity(), handle = window.handle(),
                    interaction = view.interaction_generation, generation = view.dialog_generation,
                    focus](App& app) {
        (void)handle.update(app, [&](Window& w, App& a) {
            (void)self.update(a, [&](View& v, Context<View>&) {
                if (v.interaction_generation != interaction || v.dialog_generation != generation)
                    return;
                // A window shown without the focus asks the host for it: the dialog's field
                // takes typed text itself.
                if (focus != FavoritesDialogFocus::None)
                    if (auto handed = v.host->request_focus(w); !handed)
                        v.notice = std::move(handed.error());
                if (focus == FavoritesDialogFocus::Text && v.text_input)
                    w.focus(v.text_input->read(a).focus_handle);
                else if (focus == FavoritesDialogFocus::Name && v.name_input)
                    w.focus(v.name_input->read(a).focus_handle);
            });
        });
    });
    cx.notify();
}

void submit_favorites_dialog(View& view, Window& window, Context<View>& cx) {
    if (view.busy || !view.dialog.open())
        return;
    App& app = cx.app();
    const widgets::SearchInput& name = view.name_input->read(app);
    const widgets::MultilineInput& text = view.text_input->read(app);
    FavoritesDialogSubmitInput input;
    input.busy = view.busy;
    input.composing = name.composing() || text.composing();
    input.name_text = name.text();
    input.body_text = text.text();
    input.current_folder = view.list.open_folder_id;
    FavoritesDialogSubmit submit = select_favorites_dialog_submit(view.dialog, input);
    if (submit.kind == FavoritesDialogSubmit::Kind::Notice) {
        view.notice = std::move(submit.notice);
        cx.notify();
        return;
    }
    if (submit.kind != FavoritesDialogSubmit::Kind::Start || !submit.job)
        return;
    view.busy = true;
    set_favorites_dialog_inputs_busy(view, true, cx);
    view.notice.reset();
    finish_favorites_command(
        view, FavoritesCommandKind::DialogSubmit,
        [host = view.host, job = std::move(*submit.job)]() mutable {
            return run_favorites_dialog_job(*host, std::move(job));
        },
        {}, window, cx);
}

void close_favorites_dialog(View& view, Window& window, Context<View>& cx) {
    if (view.busy)
        return;
    if (std::optional<std::string> draft = favorites_dialog_draft_to_discard(view.dialog)) {
        // Not waited for: the dialog closes whether or not the discard succeeds.
        auto job = [host = view.host, id = std::move(*draft)]() mutable {
            (void)discard_collect_draft_job(host->favorites(), std::move(id));
        };
        (void)cx.app().background().spawn(std::move(job));
    }
    view.dialog = FavoritesDialog{};
    ++view.dialog_generation;
    set_modal_mark(view, false);
    window.focus(view.focus_handle);
    refresh_favorites_host_chrome(view, window, cx);
    cx.notify();
}

void set_favorites_dialog_inputs_busy(View& view, bool busy, Context<View>& cx) {
    if (view.name_input)
        view.name_input->update(
            cx.app(), [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                input.edit.read_only = busy;
                icx.notify();
            });
    if (view.text_input)
        view.text_input->update(
            cx.app(), [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                widgets::set_multiline_read_only(input, busy, icx);
            });
}

void on_favorites_dialog_input_event(View& view, bool submit, bool escape, Window& window,
                                     Context<View>& cx) {
    if (submit)
        submit_favorites_dialog(view, window, cx);
    else if (escape)
        close_favorites_dialog(view, window, cx);
}

void on_favorites_search_event(View& view, const widgets::SearchInputEvent& event, Window& window,
                               Context<View>& cx) {
    using Kind = widgets::SearchInputEvent::Kind;
    switch (event.kind) {
        case Kind::Changed:
            view.list.search_text = event.text;
            reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
            return;
        case Kind::Escape:
            refresh_favorites_host_chrome(view, window, cx);
            return;
        case Kind::Submit:
            refresh_favorites_host_chrome(view, window, cx);
            paste_current_favorite(view, FavoritesPasteRequest{}, window, cx);
            return;
    }
}

// --- The collect draft of an open request

void open_collect_draft(View& view, std::string draft_id, Window& window, Context<View>& cx) {
    // The job's copy is made before the id moves into the outcome's record: the order in which
    // a call's arguments are evaluated is not fixed.
    auto job = [host = view.host, draft = draft_id]() mutable {
        return read_collect_draft_job(host->favorites(), std::move(draft));
    };
    finish_favorites_command(view, FavoritesCommandKind::CollectPreparation, std::move(job),
                             std::move(draft_id), window, cx);
}

// --- Menus

void open_favorites_menu(View& view, std::string target, std::vector<ContextMenuLine> lines,
                         Window& window, Context<View>& cx) {
    if (view.dialog.open() || !view.page_active)
        return;
    App& app = cx.app();
    const std::optional<ScreenPoint> cursor = view.host->cursor_position();
    if (!cursor)
        return;
    close_favorites_menu(view, cx);
    const std::uint64_t lease = take_input_route_lease(app);
    if (!view.host->set_input_route_owner(lease, kHistorySurface))
        return;
    cancel_favorites_hover(view);
    view.menu_open = true;
    view.menu_session = lease;
    view.menu_target = std::move(target);
    (void)view.host->set_route_owner_window(lease, view.host->history_window().value_or(0));
    cx.notify();
    // The popup opens after the event that asked for it (a press still held goes to this window
    // first), while the menu is still the one this open made.
    app.defer([self = cx.weak_entity(), handle = window.handle(), lease, at = *cursor,
               lines = std::move(lines)](App& deferred) mutable {
        (void)handle.update(deferred, [&](Window& w, App& a) {
            (void)self.update(a, [&](View& v, Context<View>& vcx) {
                if (!v.menu_open || v.menu_session != lease)
                    return;
                show_favorites_menu_popup(v, lease, at, std::move(lines), w, vcx);
            });
        });
    });
}

namespace {

void show_favorites_menu_popup(View& view, std::uint64_t lease, ScreenPoint at,
                               std::vector<ContextMenuLine> lines, Window& window,
                               Context<View>& cx) {
    const auto owner = view.host->history_window();
    ContextMenuPalette palette{view.tokens.typography.font_family, view.tokens.themes.light,
                               view.tokens.themes.dark};
    auto opened = view.host->open_context_menu_popup(
        view.menu_slot, owner.value_or(0), lease, at.x, at.y, std::move(lines), std::move(palette),
        view.dark,
        [self = cx.weak_entity(), handle = window.handle()](std::uint64_t route, std::string id,
                                                            App& choice_app) {
            (void)handle.update(choice_app, [&](Window& w, App& a) {
                (void)self.update(a, [&](View& v, Context<View>& vcx) {
                    if (!v.menu_open || v.menu_session != route)
                        return;
                    const std::string chosen = v.menu_target.value_or(std::string());
                    close_favorites_menu(v, vcx);
                    run_favorites_menu_command(v, id, chosen, w, vcx);
                });
            });
        },
        cx.app());
    if (!opened) {
        close_favorites_menu(view, cx);
        view.notice = std::move(opened.error());
    }
    cx.notify();
}

}  // namespace

void close_favorites_menu(View& view, Context<View>& cx) {
    const bool was_open = std::exchange(view.menu_open, false);
    view.menu_target.reset();
    if (was_open) {
        (void)view.host->release_input_route_lease(view.menu_session);
        hide_context_menu_popup(view.menu_slot, cx.app());
    }
}

void run_favorites_menu_command(View& view, std::string_view id, std::string_view target,
                                Window& window, Context<View>& cx) {
    if (!view.page_active)
        return;
    FavoritesMenuInput input;
    input.target = std::string(target);
    input.active_folder_id = view.list.open_folder_id;
    input.busy = view.busy;
    input.target_item = tree_item(view, target);
    input.window_id = window.handle().window_id();
    input.interaction_generation = view.interaction_generation;
    input.rows_generation = view.rows_generation;
    input.dialog_generation = view.dialog_generation;
    input.chinese = chinese_ui();
    FavoritesMenuCommand command = favorites_menu_command(id, input);
    using Kind = FavoritesMenuCommand::Kind;
    switch (command.kind) {
        case Kind::None:
            return;
        case Kind::UndoDrag:
            start_drag_undo(view, window, cx);
            return;
        case Kind::EmitEdit:
            emit_favorites_event(view, {FavoritesViewEvent::Kind::Edit, command.target}, window,
                                 cx);
            return;
        case Kind::EmitOpenPanel:
            emit_favorites_event(view, {FavoritesViewEvent::Kind::OpenPanel, command.target},
                                 window, cx);
            return;
        case Kind::Paste:
            paste_favorite(view, command.target, FavoritesPasteRequest{}, window, cx);
            return;
        case Kind::CopyOnly:
            copy_favorite_only(view, command.target, FavoritesPasteRequest{}, window, cx);
            return;
        case Kind::AddLink:
            add_favorite_link(view, command.folder_id, window, cx);
            return;
        case Kind::AddClipboard:
            collect_clipboard_to_favorites(view, command.folder_id, window, cx);
            return;
        case Kind::AddPaths:
            add_favorite_paths(view, command.folder_id, command.key, window, cx);
            return;
        case Kind::OpenPath:
            open_favorite_path(view, command.path, command.key, window, cx);
            return;
        case Kind::AddActionNotice:
            view.notice = command.notice;
            emit_favorites_event(view, {FavoritesViewEvent::Kind::OpenPanel, {}}, window, cx);
            cx.notify();
            return;
        case Kind::SetLayout:
            set_favorites_layout(view, command.layout, window, cx);
            return;
        case Kind::DeferDialog:
            if (command.choice)
                defer_favorites_dialog(view, std::move(*command.choice), window, cx);
            return;
    }
}

namespace {

void defer_favorites_dialog(View&, FavoritesMenuChoice choice, Window& window, Context<View>& cx) {
    cx.app().defer(
        [self = cx.weak_entity(), handle = window.handle(), choice = std::move(choice)](App& app) {
            (void)handle.update(app, [&](Window& w, App& a) {
                (void)self.update(a, [&](View& v, Context<View>& vcx) {
                    FavoritesMenuChoiceNow now{v.page_active, w.handle().window_id(),
                                               v.interaction_generation, v.rows_generation,
                                               v.dialog_generation};
                    if (!favorites_menu_choice_current(choice, now))
                        return;
                    run_favorites_dialog_choice(v, choice, w, vcx);
                });
            });
        });
}

void run_favorites_dialog_choice(View& view, const FavoritesMenuChoice& choice, Window& window,
                                 Context<View>& cx) {
    switch (choice.dialog) {
        case FavoriteMenuDialog::Move:
            open_favorites_dialog(view, {}, FavoritesDialog{FavoritesDialog::Move{choice.target}},
                                  window, cx);
            return;
        case FavoriteMenuDialog::NewFolder:
            open_favorites_dialog(view, {}, FavoritesDialog{FavoritesDialog::NewFolder{}}, window,
                                  cx);
            return;
        case FavoriteMenuDialog::Delete:
            delete_favorite(view, choice.target, window, cx);
            return;
        case FavoriteMenuDialog::Rename:
            ++view.dialog_generation;
            finish_favorites_command(
                view, FavoritesCommandKind::RenamePreparation,
                [host = view.host, id = choice.target]() mutable {
                    return read_favorite_for_rename_job(host->favorites(), std::move(id));
                },
                {}, window, cx);
            return;
        case FavoriteMenuDialog::AddText:
        case FavoriteMenuDialog::AddBatchText:
            open_favorites_dialog(view, {},
                                  FavoritesDialog{FavoritesDialog::AddText{
                                      choice.dialog == FavoriteMenuDialog::AddBatchText}},
                                  window, cx);
            return;
    }
}

}  // namespace

// --- Routed requests of the history window

bool handle_favorites_surface_request(View& view, const SurfaceRequestEnvelope& envelope,
                                      Window& window, Context<View>& cx) {
    const SurfaceRequest& request = envelope.request;
    using K = SurfaceRequestKind;
    const auto kind = static_cast<K>(request.kind);
    if (kind == K::RouteOwnerReleased) {
        const Json* owner = json_member(request.payload, "owner_id");
        if (view.menu_open && owner && owner->is_number_integer() &&
            owner->get<std::uint64_t>() == view.menu_session) {
            close_favorites_menu(view, cx);
            cx.notify();
            return true;
        }
        return false;
    }
    if (!view.page_active)
        return false;
    if (view.dialog.open()) {
        if (kind == K::RoutedEscape && request.payload.is_null())
            close_favorites_dialog(view, window, cx);
        return true;
    }
    FavoritesPasteRequest paste{envelope};
    // A key typed into the search replaces the field's selection (all of it after Ctrl+A).
    const auto type_into_search = [&](std::string_view typed) {
        const widgets::SearchInput* input =
            view.search_input ? &view.search_input->read(cx.app()) : nullptr;
        view.list.search_text = widgets::routed_search_edit(input, view.list.search_text, typed);
        apply_routed_search_text(view, window, cx);
    };
    switch (kind) {
        case K::RoutedDigit: {
            const Json* digit = json_member(request.payload, "digit");
            if (digit && digit->is_number_integer() && digit->get<std::int64_t>() >= 0 &&
                digit->get<std::int64_t>() <= 9) {
                const char typed = static_cast<char>('0' + digit->get<int>());
                type_into_search(std::string_view(&typed, 1));
            } else {
                apply_routed_search_text(view, window, cx);
            }
            return true;
        }
        case K::RoutedKey: {
            const Json* key = json_member(request.payload, "key");
            const std::string name = key && key->is_string() ? key->get<std::string>() : "";
            // Space is a space in a search that holds text.
            if (name == " " && !view.list.search_text.empty()) {
                type_into_search(" ");
            } else if (name == "Up" || name == "ArrowUp")
                move_favorites_cursor(view, -1, false, window, cx);
            else if (name == "Down" || name == "ArrowDown")
                move_favorites_cursor(view, 1, false, window, cx);
            else if (name == "Home")
                move_favorites_cursor(view, -1, true, window, cx);
            else if (name == "End")
                move_favorites_cursor(view, 1, true, window, cx);
            else if (name == "Left" || name == "ArrowLeft")
                step_favorites_left_right(view, -1, window, cx);
            else if (name == "Right" || name == "ArrowRight")
                step_favorites_left_right(view, 1, window, cx);
            else if (name == "Enter")
                paste_current_favorite(view, paste, window, cx);
            else if (name == "Delete")
                delete_current_favorite(view, window, cx);
            return true;
        }
        case K::RoutedTab: {
            const Json* shift = json_member(request.payload, "shift");
            cycle_favorites_category(
                view, shift && shift->is_boolean() && shift->get<bool>() ? -1 : 1, cx);
            return true;
        }
        case K::RoutedBackspace:
            type_into_search({});
            return true;
        case K::ClipboardRoutingActivated:
        case K::RoutedFocusSearch:
            focus_favorites_search(view, window, cx);
            return true;
        case K::RoutedChar: {
            // The host routes the typed text itself (one character, or a letter).
            const Json* typed = json_member(request.payload, "character");
            if (typed && typed->is_string() && !typed->get_ref<const std::string&>().empty())
                type_into_search(typed->get_ref<const std::string&>());
            else
                apply_routed_search_text(view, window, cx);
            return true;
        }
        case K::RoutedEscape: {
            // The open list-display popover takes the Escape: it closes, the window stays.
            if (escape_favorites_display_popover(view, cx))
                return true;
            // The history window leaves the routed keys of this page to it: the Escape of the
            // window's keyboard session hides the window through the host, unless the search
            // field is composing text.
            const bool composing =
                view.search_input && view.search_input->read(cx.app()).composing();
            if (!composing)
                (void)view.host->confirm_history_window_session(
                    host_state_token_hex(envelope.host_state_token),
                    format_session_id_hex(envelope.generation));
            return true;
        }
        default:
            return false;
    }
}

// --- Keys of the page

void handle_favorites_key_down(View& view, const uikit::KeyDownEvent& event, Window& window,
                               Context<View>& cx) {
    cancel_favorites_hover(view);
    App& app = cx.app();
    FavoritesKeyState state;
    state.dialog_open = view.dialog.open();
    state.list_settings_open = view.list_settings_open;
    if (view.search_input) {
        const widgets::SearchInput& search = view.search_input->read(app);
        state.search_focused = search.focus_handle.is_focused(window);
        state.search_composing = search.composing();
    }
    state.view_focused = view.focus_handle.is_focused(window);
    state.drag_active = favorites_drag_live(view);
    state.undo_available = favorite_drag_undo_id(view.last_drag_result).has_value();
    state.search_has_text = !view.list.search_text.empty();
    const FavoritesKeyAction action = decide_favorites_key(event, state);
    using A = FavoritesKeyAction;
    switch (action) {
        case A::NotHandled:
            return;
        case A::CancelDrag:
            cancel_content_drag(window, app);
            clear_favorites_drag_state(view, cx);
            break;
        case A::UndoDrag:
            start_drag_undo(view, window, cx);
            break;
        case A::CloseListSettings:
            view.list_settings_open = false;
            break;
        case A::EmitTab:
            emit_favorites_event(view, {FavoritesViewEvent::Kind::Tab, {}}, window, cx);
            break;
        case A::CopyCurrent:
            copy_favorite_only(view, std::string(view.selected_id), FavoritesPasteRequest{}, window,
                               cx);
            break;
        case A::FocusSearch:
            focus_favorites_search(view, window, cx);
            break;
        case A::SelectSearchText:
            if (view.search_input)
                view.search_input->update(
                    app, [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                        if (input.text() == view.list.search_text)
                            widgets::select_all_input_text(input, icx);
                    });
            break;
        case A::CursorUp:
            move_favorites_cursor(view, -1, false, window, cx);
            break;
        case A::CursorDown:
            move_favorites_cursor(view, 1, false, window, cx);
            break;
        case A::CursorFirst:
            move_favorites_cursor(view, -1, true, window, cx);
            break;
        case A::CursorLast:
            move_favorites_cursor(view, 1, true, window, cx);
            break;
        case A::StepLeft:
            step_favorites_left_right(view, -1, window, cx);
            break;
        case A::StepRight:
            step_favorites_left_right(view, 1, window, cx);
            break;
        case A::PasteCurrent:
            paste_current_favorite(view, FavoritesPasteRequest{}, window, cx);
            break;
        case A::DeleteCurrent:
            delete_current_favorite(view, window, cx);
            break;
        case A::HideWindow: {
            // The host's hide of the history window; the page has nothing to do when it cannot.
            view.host->hide_history_window();
            break;
        }
    }
    window.stop_propagation();
    cx.notify();
}

// --- Presses in the page

void on_favorites_mouse_down(View& view, Window& window, Context<View>& cx) {
    // A new press begins a new gesture: the mark of the last drag goes (its clicks stay
    // suppressed until the deadline passes).
    if (!favorites_drag_live(view))
        view.drag_started = false;
    const FavoritesMouseDownDecision decision =
        decide_favorites_mouse_down(true, view.dialog.open(), view.list_settings_open);
    if (decision.end_hover)
        cancel_favorites_hover(view);
    if (decision.close_list_settings) {
        view.list_settings_open = false;
        cx.notify();
    }
    if (decision.focus_view) {
        // After the press: a row or a button it lands on acts first, then the keys are the
        // page's (Up, Down, Enter, Delete) rather than the search field's.
        cx.app().defer([self = cx.weak_entity(), handle = window.handle()](App& app) {
            (void)handle.update(app, [&](Window& w, App& a) {
                (void)self.update(a, [&](View& v, Context<View>&) {
                    if (!v.dialog.open())
                        w.focus(v.focus_handle);
                });
            });
        });
    }
}

// --- Row clicks

void run_favorite_row_click(View& view, const FavoriteRowClick& click, std::size_t click_count,
                            bool keyboard, uikit::Modifiers modifiers, Window& window,
                            Context<View>& cx) {
    FavoriteRowClickState state;
    state.keyboard = keyboard;
    state.click_count = click_count;
    state.modifiers = modifiers;
    state.now = FavoritesClock::now();
    state.page_active = view.page_active;
    state.busy = view.busy;
    state.dialog_open = view.dialog.open();
    state.menu_open = view.menu_open;
    state.rows_generation = view.rows_generation;
    state.drag_active = favorites_drag_live(view) || view.drag_started || view.drag_out;
    state.click_blocked_until = view.click_suppressed_until;
    if (click.index < view.list.rows.size())
        state.current_id = view.list.rows[click.index].id;
    if (click.index < view.list.tree_rows.size())
        state.current_path = view.list.tree_rows[click.index].path;
    state.layout = view.list.layout;
    state.execute_mode = view.execute_mode;
    const FavoriteRowClickDecision decision = decide_favorite_row_click(click, state);
    if (decision.end_hover)
        cancel_favorites_hover(view);
    if (decision.select) {
        select_favorite_row(view, click.index);
        select_only_favorite_row(view, click.index);
        queue_favorites_view_state_save(view, cx);
    }
    using Then = FavoriteRowClickDecision::Then;
    const std::string id = click.favorite_id.value_or(std::string());
    switch (decision.then) {
        case Then::Nothing:
            break;
        case Then::ToggleExpansion:
            toggle_favorite_expanded(view, click.path, window, cx);
            break;
        case Then::OpenFolder:
            open_favorites_folder(view, id, window, cx);
            break;
        case Then::Paste:
            paste_favorite(view, id, FavoritesPasteRequest{}, window, cx);
            break;
        case Then::Copy:
            copy_favorite_only(view, id, FavoritesPasteRequest{}, window, cx);
            break;
    }
    cx.notify();
}

}  // namespace qm

namespace qm {

void open_favorites_add_menu(NativeFavoritesView& view, uikit::Window& window,
                             uikit::Context<NativeFavoritesView>& cx) {
    open_favorites_menu(view, {},
                        build_favorites_add_menu(
                            favorite_drag_undo_id(view.last_drag_result).has_value(), chinese_ui()),
                        window, cx);
}

void open_favorite_row_menu(NativeFavoritesView& view, const std::string& id, uikit::Window& window,
                            uikit::Context<NativeFavoritesView>& cx) {
    const auto it = view.tree.items.find(id);
    if (it == view.tree.items.end())
        return;
    open_favorites_menu(
        view, id,
        build_favorite_row_menu(
            favorite_row_menu_facts(it->second,
                                    favorite_drag_undo_id(view.last_drag_result).has_value()),
            chinese_ui()),
        window, cx);
}

namespace {

// The folders the move dialog offers for the favorite it moves.
std::vector<FavoriteMoveDestination> move_destinations_of(const NativeFavoritesView& view) {
    const auto* move = std::get_if<FavoritesDialog::Move>(&view.dialog.state);
    if (!move)
        return {};
    std::vector<FavoriteFolderNode> folders;
    for (const auto& [id, item] : view.tree.items)
        if (item.is_folder)
            folders.push_back({id, item.parent_id, strip_favorites_add_marker(item.title)});
    return favorite_move_destinations(folders, build_favorite_child_index(view.tree),
                                      move->item_id);
}

}  // namespace

std::optional<uikit::AnyElement> render_favorites_page_dialog(
    NativeFavoritesView& view, uikit::Window&, uikit::Context<NativeFavoritesView>& cx) {
    if (!view.dialog.open() || !view.name_input || !view.text_input)
        return std::nullopt;
    const auto listener = [&](auto body) {
        return cx.listener([body](NativeFavoritesView& v, const uikit::ClickEvent&,
                                  uikit::Window& w,
                                  uikit::Context<NativeFavoritesView>& vcx) { body(v, w, vcx); });
    };
    FavoritesDialogHandlers handlers;
    handlers.cancel = listener(
        [](NativeFavoritesView& v, uikit::Window& w, uikit::Context<NativeFavoritesView>& vcx) {
            close_favorites_dialog(v, w, vcx);
        });
    handlers.save = listener(
        [](NativeFavoritesView& v, uikit::Window& w, uikit::Context<NativeFavoritesView>& vcx) {
            submit_favorites_dialog(v, w, vcx);
        });
    handlers.toggle_lines = listener(
        [](NativeFavoritesView& v, uikit::Window&, uikit::Context<NativeFavoritesView>& vcx) {
            if (toggle_add_text_lines(v.dialog))
                vcx.notify();
        });
    auto weak = cx.weak_entity();
    handlers.choose_folder = [weak](const std::string& folder, uikit::Window&, uikit::App& app) {
        (void)weak.update(app,
                          [&](NativeFavoritesView& v, uikit::Context<NativeFavoritesView>& vcx) {
                              if (choose_collect_folder(v.dialog, v.busy, folder))
                                  vcx.notify();
                          });
    };
    handlers.move_to = [weak](const std::string& folder, uikit::Window& w, uikit::App& app) {
        (void)weak.update(app,
                          [&](NativeFavoritesView& v, uikit::Context<NativeFavoritesView>& vcx) {
                              move_favorite_to_folder(v, folder, w, vcx);
                          });
    };
    view.move_destinations = move_destinations_of(view);
    FavoritesDialogView dialog_view{view.dialog,
                                    view.busy,
                                    view.notice,
                                    view.move_destinations,
                                    view.tokens,
                                    view.dark,
                                    FavoritesDialogInputs{*view.name_input, *view.text_input},
                                    std::move(handlers)};
    return render_favorites_dialog(dialog_view);
}

}  // namespace qm

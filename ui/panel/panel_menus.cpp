#include "ui/panel/panel_menus.h"

#include "ui/panel/panel_page_records.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/config/ui_language/unavailable.h"
#include "core/favorites/panel/service/panel_input_session.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_clipboard_adding.h"
#include "core/input/service/route_ownership.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/hover/hover_binding.h"
#include "ui/panel/panel_presentation.h"
#include "uikit/executor.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

std::string label(bool chinese, std::string_view zh, std::string_view en) {
    return std::string(chinese ? zh : en);
}

bool ask_menu(const PanelMenuQuery& query, const PanelWindow& panel, const App& app) {
    return query && query(panel, app);
}

std::uint64_t unsigned_member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return 0;
    const auto found = object.find(std::string(key));
    // A non-negative integer counts whichever way nlohmann stores it.
    if (found == object.end() || !found->is_number_integer() ||
        (!found->is_number_unsigned() && found->get<std::int64_t>() < 0))
        return 0;
    return found->get<std::uint64_t>();
}

// The folder the panel shows, as its page reports it or, before the page came, as it was asked.
bool shows_detached_folder(const PanelWindow& panel) {
    return panel_current_folder_id(panel) == kDetachedOrphansFolderId ||
           panel.page.folder_id == kDetachedOrphansFolderId;
}

bool search_composing(const PanelWindow& panel, const App& app) {
    return panel.search_input && panel.search_input->read(app).composing();
}

// Takes the panel's hover previews down and keeps them down while the menu is open; the menu's
// end (its dispatch, or dismiss_panel_menu) allows them again.
void silence_panel_hover(PanelWindow& panel) {
    if (panel.interactions && panel.interactions->attached()) {
        panel.interactions->cancel_owner_hover();
        if (const auto owner = panel.interactions->hover_owner())
            (void)owner->registry().set_hover_owner_suppressed(*owner, true);
    }
    clear_hover_bindings(panel.hover_bindings);
}

// The deferred half of open_panel_menu: the popup, for the menu of `token` when it is still the
// panel's and the host's.
void open_panel_menu_popup(PanelWindow& panel, std::uint64_t token, PanelPresentationKey key,
                           ScreenPoint at, std::vector<PanelMenuEntry> entries,
                           std::shared_ptr<const PanelMenuActions> actions, Window& window,
                           Context<PanelWindow>& cx) {
    if (!is_panel_presentation_current(panel) || panel.presentation_key() != key ||
        !panel.host->input_route_owned_by(token) || !panel.menu.target ||
        panel.menu.target->token != token)
        return;
    ContextMenuPalette palette{panel.tokens.typography.font_family, panel.tokens.themes.light,
                               panel.tokens.themes.dark};
    ContextMenuChoice on_choose = [self = cx.weak_entity(), handle = window.handle(), actions](
                                      std::uint64_t route, std::string id, App& app) {
        (void)handle.update(app, [&](Window& w, App& a) {
            (void)self.update(a, [&](PanelWindow& p, Context<PanelWindow>& pcx) {
                dispatch_panel_menu_command(p, route, id, *actions, w, pcx);
            });
        });
    };
    auto opened = panel.host->open_context_menu_popup(
        panel.menu.popup, static_cast<WindowHandle>(panel.window_handle), token, at.x, at.y,
        panel_menu_lines(entries), std::move(palette), panel.dark, std::move(on_choose), cx.app());
    if (!opened) {
        dismiss_panel_menu(panel, cx.app());
        panel.notice = std::move(opened.error());
    }
    cx.notify();
}

uikit::Task<void> run_panel_add_menu(uikit::WeakEntity<PanelWindow> weak,
                                     uikit::AnyWindowHandle window, PanelAddMenuSnapshot snapshot,
                                     std::shared_ptr<const PanelMenuActions> actions,
                                     uikit::BackgroundTask<Json> offers, uikit::AsyncApp cx) {
    const Json reply = co_await offers;
    (void)window.update(cx.app(), [&](Window& w, App& app) {
        (void)weak.update(app, [&](PanelWindow& panel, Context<PanelWindow>& pcx) {
            show_panel_add_menu(panel, snapshot, reply, *actions, w, pcx);
        });
    });
}

}  // namespace

PanelMenuEntry PanelMenuEntry::entry(std::string label, std::string id, bool grouped, bool danger) {
    return PanelMenuEntry{Kind::Entry, std::move(label), std::move(id), danger, grouped};
}

PanelMenuEntry PanelMenuEntry::separator() {
    return PanelMenuEntry{.kind = Kind::Separator};
}

PanelMenuEntry PanelMenuEntry::heading(std::string text) {
    return PanelMenuEntry{.kind = Kind::Heading, .label = std::move(text)};
}

std::vector<ContextMenuLine> panel_menu_lines(std::span<const PanelMenuEntry> entries) {
    std::vector<ContextMenuLine> lines;
    lines.reserve(entries.size());
    for (const PanelMenuEntry& entry : entries) {
        switch (entry.kind) {
            case PanelMenuEntry::Kind::Entry:
                lines.push_back(
                    ContextMenuLine::action(entry.label, entry.id, entry.danger, entry.grouped));
                break;
            case PanelMenuEntry::Kind::Separator:
                lines.push_back(ContextMenuLine::separator());
                break;
            case PanelMenuEntry::Kind::Heading:
                lines.push_back(ContextMenuLine::section(entry.label));
                break;
        }
    }
    return lines;
}

std::vector<PanelMenuEntry> panel_add_menu_entries(const Json& offers, bool has_undo_record,
                                                   bool chinese) {
    const bool zh = chinese;
    std::vector<PanelMenuEntry> entries;
    if (offers.is_object()) {
        if (const auto options = offers.find("options");
            options != offers.end() && options->is_array()) {
            for (const Json& offer : *options) {
                const std::optional<std::string> key = panel_optional_text(offer, "key");
                if (!key || (*key != "text" && *key != "files" && *key != "action"))
                    continue;
                entries.push_back(PanelMenuEntry::entry(
                    panel_optional_text(offer, "label").value_or(""), "clipboard-" + *key, false));
            }
        }
    }
    if (!entries.empty())
        entries.push_back(PanelMenuEntry::separator());
    entries.push_back(PanelMenuEntry::heading(label(zh, "添加", "Add")));
    const auto grouped = [&](std::string_view cn, std::string_view en, std::string id) {
        entries.push_back(PanelMenuEntry::entry(label(zh, cn, en), std::move(id), true));
    };
    grouped("文本", "Text", "add-text");
    grouped("收藏夹", "Favorite folder", "new-folder");
    grouped("动作", "Action", "add-action-hint");
    grouped("添加当前打开网址", "Add current browser URL", "add-link");
    grouped("文件", "Files", "add-files");
    grouped("文件夹", "Directories", "add-directories");
    grouped("批量文本", "Text line by line", "add-batch-text");
    entries.push_back(PanelMenuEntry::separator());
    entries.push_back(PanelMenuEntry::entry(label(zh, "刷新", "Refresh"), "refresh", false));
    if (has_undo_record)
        entries.push_back(PanelMenuEntry::entry(label(zh, "撤销上次整理", "Undo last organization"),
                                                "undo-drag", false));
    return entries;
}

std::vector<PanelMenuEntry> panel_item_menu_entries(std::size_t target_count, bool has_file_paths,
                                                    bool chinese) {
    const bool zh = chinese;
    std::vector<PanelMenuEntry> entries{
        PanelMenuEntry::entry(label(zh, "粘贴", "Paste"), "paste", true),
        PanelMenuEntry::entry(label(zh, "复制", "Copy"), "copy-only", true),
        PanelMenuEntry::entry(label(zh, "移除", "Remove"), "delete", true, /*danger=*/true),
    };
    if (target_count == 1) {
        entries.push_back(PanelMenuEntry::separator());
        entries.push_back(PanelMenuEntry::entry(label(zh, "编辑", "Edit"), "rename", false));
        if (has_file_paths) {
            entries.push_back(PanelMenuEntry::entry(label(zh, "打开", "Open"), "open-file", false));
            entries.push_back(
                PanelMenuEntry::entry(label(zh, "定位文件", "Reveal file"), "reveal-file", false));
            entries.push_back(PanelMenuEntry::entry(label(zh, "定位文件夹", "Reveal folder"),
                                                    "reveal-folder", false));
        }
    }
    entries.push_back(PanelMenuEntry::entry(label(zh, "移动到…", "Move to…"), "move", false));
    return entries;
}

PanelItemMenuTargets panel_item_menu_targets(std::span<const Json> visible_items,
                                             const std::set<std::string>& selected,
                                             std::string_view clicked_id) {
    PanelItemMenuTargets targets;
    const std::string clicked(clicked_id);
    if (!selected.contains(clicked)) {
        for (std::size_t i = 0; i < visible_items.size(); ++i) {
            if (panel_optional_text(visible_items[i], "id") == clicked) {
                targets.select_alone = i;
                break;
            }
        }
        targets.ids.push_back(clicked);
        return targets;
    }
    for (const Json& item : visible_items) {
        const std::optional<std::string> id = panel_optional_text(item, "id");
        if (id && selected.contains(*id) &&
            std::ranges::find(targets.ids, *id) == targets.ids.end())
            targets.ids.push_back(*id);
    }
    return targets;
}

bool panel_menu_may_open(const PanelWindow& panel, const PanelMenuActions& actions,
                         const App& app) {
    return is_panel_presentation_current(panel) && !panel.page.page_loading &&
           !panel.command.in_flight && !ask_menu(actions.dialog_open, panel, app) &&
           !ask_menu(actions.settings_shown, panel, app) && !search_composing(panel, app);
}

void show_panel_item_menu(PanelWindow& panel, std::string_view item_id,
                          const PanelMenuActions& actions, Window& window,
                          Context<PanelWindow>& cx) {
    const PanelItemMenuTargets targets =
        panel_item_menu_targets(panel.page.visible_items, panel.selection.selected, item_id);
    if (targets.select_alone) {
        if (actions.select_item_alone)
            actions.select_item_alone(panel, *targets.select_alone, window, cx);
        else
            panel.notice = operation_unavailable_message("Selecting a panel item");
    }
    const bool files =
        targets.ids.size() == 1 && favorite_has_file_paths(panel.page.tree, targets.ids.front());
    std::vector<PanelMenuEntry> entries =
        panel_item_menu_entries(targets.ids.size(), files, process_ui_is_chinese());
    show_panel_menu_at_cursor(panel, targets.ids, std::move(entries), actions, window, cx);
    cx.notify();
}

void show_panel_menu_at_cursor(PanelWindow& panel, std::vector<std::string> target_ids,
                               std::vector<PanelMenuEntry> entries, const PanelMenuActions& actions,
                               Window& window, Context<PanelWindow>& cx) {
    const std::optional<ScreenPoint> cursor = panel.host->cursor_position();
    if (!cursor)
        return;
    open_panel_menu(panel, std::move(target_ids), std::move(entries), *cursor, actions, window, cx);
}

void open_panel_menu(PanelWindow& panel, std::vector<std::string> target_ids,
                     std::vector<PanelMenuEntry> entries, ScreenPoint at,
                     const PanelMenuActions& actions, Window& window, Context<PanelWindow>& cx) {
    App& app = cx.app();
    if (!panel_menu_may_open(panel, actions, app))
        return;
    // The open menu gives its route back before the new one takes it.
    dismiss_panel_menu(panel, app);
    const std::uint64_t token = take_input_route_lease(app);
    if (!panel.host->set_input_route_owner(token, kPanelSurface))
        return;
    silence_panel_hover(panel);
    panel.menu.target = PanelMenuTarget{token, std::move(target_ids)};
    cx.notify();
    // The popup opens after the event that asked for it, while the menu is still this one.
    app.defer([self = cx.weak_entity(), handle = window.handle(), token,
               key = panel.presentation_key(), at, entries = std::move(entries),
               actions = std::make_shared<const PanelMenuActions>(actions)](App& deferred) mutable {
        (void)handle.update(deferred, [&](Window& w, App& a) {
            (void)self.update(a, [&](PanelWindow& p, Context<PanelWindow>& pcx) {
                open_panel_menu_popup(p, token, key, at, std::move(entries), std::move(actions), w,
                                      pcx);
            });
        });
    });
}

std::pair<std::uint64_t, std::uint64_t> panel_input_generations(const Json& panel_state) {
    return {unsigned_member(panel_state, "windowInputGeneration"),
            unsigned_member(panel_state, "inputGeneration")};
}

bool panel_add_menu_current(const PanelWindow& panel, const PanelAddMenuSnapshot& snapshot) {
    if (!is_panel_presentation_current(panel) || panel.presentation_key() != snapshot.key ||
        panel.presentation.menu_generation != snapshot.menu_generation)
        return false;
    return panel_input_generations(panel.host->panel_state_json()) ==
           std::pair(snapshot.window_input_generation, snapshot.input_generation);
}

void open_panel_add_menu(PanelWindow& panel, const PanelMenuActions& actions, Window& window,
                         Context<PanelWindow>& cx) {
    App& app = cx.app();
    if (shows_detached_folder(panel) || !panel_menu_may_open(panel, actions, app))
        return;
    const std::optional<ScreenPoint> cursor = panel.host->cursor_position();
    if (!cursor)
        return;
    dismiss_panel_menu(panel, app);
    PanelAddMenuSnapshot snapshot;
    snapshot.key = panel.presentation_key();
    snapshot.menu_generation = panel.presentation.menu_generation;
    std::tie(snapshot.window_input_generation, snapshot.input_generation) =
        panel_input_generations(panel.host->panel_state_json());
    snapshot.at = *cursor;

    auto offers = app.background().spawn(
        [host = panel.host] { return get_clipboard_paste_options(host->favorites()); });
    panel.menu.add_menu_task = cx.spawn(
        [handle = window.handle(), snapshot,
         actions = std::make_shared<const PanelMenuActions>(actions), offers = std::move(offers)](
            uikit::WeakEntity<PanelWindow> self, uikit::AsyncApp& async) mutable {
            return run_panel_add_menu(std::move(self), handle, snapshot, std::move(actions),
                                      std::move(offers), async);
        });
    cx.notify();
}

void show_panel_add_menu(PanelWindow& panel, const PanelAddMenuSnapshot& snapshot,
                         const Json& offers, const PanelMenuActions& actions, Window& window,
                         Context<PanelWindow>& cx) {
    if (!panel_add_menu_current(panel, snapshot))
        return;
    std::vector<PanelMenuEntry> entries = panel_add_menu_entries(
        offers, ask_menu(actions.has_undo_record, panel, cx.app()), process_ui_is_chinese());
    open_panel_menu(panel, {}, std::move(entries), snapshot.at, actions, window, cx);
}

}  // namespace qm

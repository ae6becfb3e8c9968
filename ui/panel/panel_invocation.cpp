/*
 * Turns a choice of panel items into a command. Activation, paste and copy first resolve a target,
 * which then travels inside the command; a failed resolution leaves only a notice. Removal needs
 * no target but counts descendants first and goes through a dialog if there are some. Paste, copy
 * and delete use start_panel_command, while an activation does its own checks and uses
 * launch_panel_command.
 */
#include "ui/panel/panel_invocation.h"

#include <set>
#include <utility>

#include "core/favorites/panel/service/panel_input_session.h"
#include "ui/panel/panel_commands.h"
#include "ui/panel/panel_dialog_editing.h"
#include "ui/panel/panel_presentation.h"

namespace qm {
namespace {

// Gives an empty string for a row that is not an object or has no string id, so callers need no
// check of their own.
std::string row_id(const Json& row) {
    if (!row.is_object())
        return {};
    const auto id = row.find("id");
    return id != row.end() && id->is_string() ? id->get<std::string>() : std::string();
}

// The target for a paste (strict) or a copy; the notice shows the resolver's text and nothing
// starts when it fails.
std::optional<PanelInputSession> resolve_target_or_notice(
    PanelWindow& panel, const std::optional<SurfaceRequestEnvelope>& route_request, bool strict,
    uikit::Context<PanelWindow>& cx) {
    // A failure moves the error text into the notice and returns nullopt, which every caller takes
    // as the signal to stop.
    auto target = panel.host->resolve_panel_paste_target(route_request, strict);
    if (!target) {
        panel.notice = std::move(target.error());
        cx.notify();
        return std::nullopt;
    }
    return std::move(*target);
}

}  // namespace

void activate_panel_item(PanelWindow& panel, const Json& row,
                         std::optional<SurfaceRequestEnvelope> route_request, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx) {
    // Checked before the target is resolved, so an activation during a command or a page load ends
    // without a notice.
    if (panel.command.in_flight || panel.page.page_loading)
        return;
    if (!is_panel_presentation_current(panel))
        return;
    // Finding no window is no failure here: the core decides what the item does without one.
    auto target = resolve_target_or_notice(panel, route_request, false, cx);
    if (!target)
        return;
    std::string favorite_id = panel.page.favorite_id;
    // Asked again because the target was resolved in between, and the command must not start for a
    // presentation that is no longer current.
    if (!is_panel_presentation_current(panel))
        return;
    launch_panel_command(panel,
                         PanelInvokeItem{std::move(favorite_id), row_id(row), std::move(*target)},
                         window, cx);
}

void activate_cursor_item(PanelWindow& panel, std::optional<SurfaceRequestEnvelope> route_request,
                          uikit::Window& window, uikit::Context<PanelWindow>& cx) {
    const std::optional<std::size_t> cursor = panel.selection.cursor;
    // The cursor can outlast a list that became shorter: with 3 visible items, cursor 2 is the
    // last valid one and 3 does nothing.
    if (!cursor || *cursor >= panel.page.visible_items.size())
        return;
    // Copied, because the activation takes the row by reference while it works on the panel that
    // owns the list.
    const Json row = panel.page.visible_items[*cursor];
    activate_panel_item(panel, row, std::move(route_request), window, cx);
}

void paste_selected_panel_items(PanelWindow& panel, std::vector<std::string> item_ids,
                                uikit::Window& window, uikit::Context<PanelWindow>& cx) {
    if (item_ids.empty())
        return;
    // Resolved before the runner's checks, so that a missing target shows even while another
    // command runs.
    auto target = resolve_target_or_notice(panel, std::nullopt, true, cx);
    if (!target)
        return;
    (void)start_panel_command(panel, PanelPasteItems{std::move(item_ids), std::move(*target)},
                              window, cx);
}

void copy_selected_panel_items(PanelWindow& panel, std::vector<std::string> item_ids,
                               uikit::Window& window, uikit::Context<PanelWindow>& cx) {
    if (item_ids.empty())
        return;
    // Resolved without the strict flag, unlike a paste, since a copy does not depend on a window
    // to receive it.
    auto target = resolve_target_or_notice(panel, std::nullopt, false, cx);
    if (!target)
        return;
    (void)start_panel_command(panel, PanelCopyItems{std::move(item_ids), std::move(*target)},
                              window, cx);
}

void remove_panel_items(PanelWindow& panel, std::vector<std::string> item_ids,
                        uikit::Window& window, uikit::Context<PanelWindow>& cx) {
    if (item_ids.empty())
        return;
    // Without the count nothing is removed: a folder's contents must never go unconfirmed.
    if (!panel.command.handlers.collect_descendants) {
        report_panel_step_unavailable(panel, window);
        return;
    }
    // A set, so an id reached through two selected folders counts once. If A holds B and B holds
    // x, selecting A and B gives B and x, a count of 2.
    std::set<std::string> descendants;
    for (const std::string& id : item_ids)
        panel.command.handlers.collect_descendants(panel.page.tree, id, descendants);
    if (!descendants.empty()) {
        const std::uint64_t count = descendants.size();
        // The ids move into the dialog and no delete command starts here. Items without
        // descendants, empty folders included, skip this branch and are deleted directly.
        open_panel_dialog(panel,
                          PanelDialog{PanelDialog::RemoveFolders{std::move(item_ids), count}}, {},
                          window, cx);
        return;
    }
    (void)start_panel_command(panel, PanelDeleteItems{std::move(item_ids)}, window, cx);
}

}  // namespace qm

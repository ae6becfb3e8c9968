#include "ui/favorites/favorites_keys.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ui/lists/favorites_reconcile.h"

namespace qm {
namespace {

using KeyAction = FavoritesKeyAction;
using ClickThen = FavoriteRowClickDecision::Then;

bool shift_at_most(const uikit::Modifiers& m) {
    return !m.control && !m.alt && !m.platform && !m.function;
}

KeyAction plain_key_action(std::string_view key) {
    if (key == "up")
        return KeyAction::CursorUp;
    if (key == "down")
        return KeyAction::CursorDown;
    if (key == "home")
        return KeyAction::CursorFirst;
    if (key == "end")
        return KeyAction::CursorLast;
    if (key == "left")
        return KeyAction::StepLeft;
    if (key == "right")
        return KeyAction::StepRight;
    if (key == "enter")
        return KeyAction::PasteCurrent;
    if (key == "delete")
        return KeyAction::DeleteCurrent;
    if (key == "escape")
        return KeyAction::HideWindow;
    return KeyAction::NotHandled;
}

ClickThen item_click_action(std::int32_t execute_mode, std::size_t clicks) {
    switch (execute_mode) {
        case 1:
            return clicks == 1 ? ClickThen::Paste : ClickThen::Nothing;
        case 2:
            return clicks == 1 ? ClickThen::Copy : ClickThen::Paste;
        case 3:
            return clicks >= 2 ? ClickThen::Paste : ClickThen::Nothing;
        default:
            return ClickThen::Nothing;
    }
}

}  // namespace

FavoritesKeyAction decide_favorites_key(const uikit::KeyDownEvent& event,
                                        const FavoritesKeyState& state) {
    const std::string& key = event.keystroke.key;
    const uikit::Modifiers& mods = event.keystroke.modifiers;
    const bool repeat = event.is_held;

    if (key == "escape" && state.drag_active)
        return KeyAction::CancelDrag;
    if (state.dialog_open)
        return KeyAction::NotHandled;
    if (state.list_settings_open)
        return key == "escape" && !repeat ? KeyAction::CloseListSettings : KeyAction::NotHandled;

    if (key == "tab" && !repeat && shift_at_most(mods) &&
        (state.search_focused || state.view_focused) && !state.search_composing)
        return KeyAction::EmitTab;
    if (state.search_focused)
        return KeyAction::NotHandled;

    if (mods.control) {
        if (key == "z" && state.undo_available)
            return KeyAction::UndoDrag;
        if (key == "c" && !repeat)
            return KeyAction::CopyCurrent;
        if (key == "f" && !repeat)
            return KeyAction::FocusSearch;
        if (key == "a" && !repeat && state.search_has_text)
            return KeyAction::SelectSearchText;
    }
    if (repeat && (key == "enter" || key == "delete"))
        return KeyAction::NotHandled;
    if (mods.any())
        return KeyAction::NotHandled;
    return plain_key_action(key);
}

FavoriteRowClickDecision decide_favorite_row_click(const FavoriteRowClick& click,
                                                   const FavoriteRowClickState& state) {
    FavoriteRowClickDecision decision;
    if (state.drag_active || (state.click_blocked_until && state.now < *state.click_blocked_until))
        return decision;
    if (!state.page_active || state.busy || state.dialog_open || state.menu_open ||
        state.rows_generation != click.rows_generation)
        return decision;
    if (click.favorite_id && state.current_id != click.favorite_id)
        return decision;
    if (!click.path.empty() && state.current_path != click.path)
        return decision;

    decision.end_hover = true;
    if (!state.keyboard && state.modifiers.any())
        return decision;
    decision.select = true;

    const bool tree = is_favorites_tree_layout(state.layout);
    if (click.is_folder) {
        if (!tree)
            decision.then = click.favorite_id ? ClickThen::OpenFolder : ClickThen::Nothing;
        else if (click.expandable)
            decision.then = ClickThen::ToggleExpansion;
        return decision;
    }
    if (!click.favorite_id)
        return decision;
    const std::size_t clicks = state.keyboard ? 1 : std::max<std::size_t>(state.click_count, 1);
    decision.then = item_click_action(state.execute_mode, clicks);
    return decision;
}

FavoritesMouseDownDecision decide_favorites_mouse_down(bool pointer_over_root, bool dialog_open,
                                                       bool list_settings_open) {
    FavoritesMouseDownDecision decision;
    if (!pointer_over_root)
        return decision;
    decision.end_hover = true;
    if (dialog_open)
        return decision;
    if (list_settings_open)
        decision.close_list_settings = true;
    else
        decision.focus_view = true;
    return decision;
}

std::optional<MissingReferenceRemoval> decide_missing_reference_removal(bool busy,
                                                                        std::string parent_id,
                                                                        std::string child_id) {
    if (busy || parent_id.empty())
        return std::nullopt;
    return MissingReferenceRemoval{std::move(parent_id), std::move(child_id)};
}

}  // namespace qm

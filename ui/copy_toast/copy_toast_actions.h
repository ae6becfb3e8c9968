#pragma once
// The actions of a copy-toast card on its copied item: the paste button and the quick-action
// buttons (pin with a screenshot tool, simulated typing, open), a double click that opens the
// editor, and the context menu with every action (paste, paste and Enter, copy, edit, favorite,
// the quick actions, the containing folder). The runner checks that the card is still current,
// claims the operation on the host (which also brings the target window to the front), marks the
// card busy and runs the action on a background task whose reply the card task applies.
//
// UI thread only, except compute_card_quick_actions (a background job).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/drop/row_actions.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/content/content_model.h"
#include "ui/context_menu/context_menu_lines.h"
#include "ui/copy_toast/copy_toast_overlay.h"
#include "ui/copy_toast/copy_toast_window_host.h"
#include "uikit/entity.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {

// The action ids of a card (the quick actions use kRowActionPin, kRowActionSimulate and
// kRowActionOpen).
inline constexpr std::string_view kToastPasteAction = "paste";
inline constexpr std::string_view kToastPasteEnterAction = "paste-enter";
inline constexpr std::string_view kToastCopyOnlyAction = "copy-only";
inline constexpr std::string_view kToastEditAction = "edit";
inline constexpr std::string_view kToastFavoriteAction = "favorite";
inline constexpr std::string_view kToastRevealFolderAction = "reveal-folder";

// The owner name under which a card's context menu takes the host's keyboard routing.
inline constexpr std::string_view kCopyToastRouteOwner = "copy-toast";

// The card's texts, in each language.
inline constexpr std::string_view kToastShortcutUnavailableZh = "该快捷操作当前不可用。";
inline constexpr std::string_view kToastShortcutUnavailableEn =
    "This shortcut action is unavailable.";
inline constexpr std::string_view kToastEditorFailedZh = "无法打开编辑器。";
inline constexpr std::string_view kToastEditorFailedEn = "Could not open the editor.";
inline constexpr std::string_view kToastActionFailedZh = "操作失败。";
inline constexpr std::string_view kToastActionFailedEn = "The action failed.";

// The action id of a quick action ("pin", "simulate", "open"); "" for an unknown kind.
std::string_view toast_quick_action_id(const RowAction& action);

// The button and menu label of a quick action in the UI language of the moment: "Snipaste 贴图"
// / "PixPin Pin image" ("Snipaste" only for the provider "snipaste"), "模拟输入" / "Simulate
// typing", "打开" / "Open".
std::string toast_quick_action_label(const RowAction& action);

// The quick actions of an item: the row-action rules over its summary, with the screenshot tool
// that runs (none: no pin action).
std::vector<RowAction> toast_item_quick_actions(const ToastItemSummary& summary,
                                                std::optional<std::string_view> pin_provider);

// One entry of a card's context menu.
struct ToastMenuEntry {
    std::string label;
    std::string action;

    bool operator==(const ToastMenuEntry&) const = default;
};

// The menu of an item of `kind` with these quick actions: paste, paste and Enter, copy, edit,
// favorite, then one entry per quick action in order, then the containing folder for a file or
// image item. Labels in the UI language of the moment.
std::vector<ToastMenuEntry> toast_card_menu_entries(std::string_view kind,
                                                    std::span<const RowAction> quick_actions);

// The host request of an action on the item `item_id`: {"action", "id"} with "provider" for
// "pin" and "targetKind" and "value" for "open", taken from the first quick action of that id.
// The unavailable-shortcut text when the card has no such quick action.
Expected<Json, std::string> build_toast_action_request(std::string_view action,
                                                       std::string_view item_id,
                                                       std::span<const RowAction> quick_actions);

// Whether the action types or pastes into the window in front ("paste", "paste-enter",
// "simulate").
bool toast_action_needs_target(std::string_view action);

// What the item task computes off the UI thread.
struct CardQuickActionsJob {
    ToastFlag presentation;
    ToastFlag alive;
    Json clip_item;
    std::optional<ItemContentModel> content;
    std::string color;  // the theme text colour the content's pictures are prepared in
};
struct CardQuickActions {
    std::vector<RowAction> actions;
    // The content's pictures, when the card has content and both flags still held.
    std::optional<ContentResources> resources;
};

// The item task's job: nothing once either flag is down; else the screenshot tool that runs
// ("snipaste" first, then "pixpin"), the item's quick actions with it, and the content's pictures
// in the job's colour.
CardQuickActions compute_card_quick_actions(const CopyToastWindowHost& host,
                                            const CardQuickActionsJob& job);

// A right press at `pressed_at` (window coordinates) on a card: unless the card is busy or not
// current or its item has no id, takes the host's keyboard routing for the menu under a new lease
// (the card pauses while it is held) and opens the menu after this event where the press was on
// the screen (the press's own place: the pointer may have been read before it got there). A
// chosen entry releases the lease and runs its action; a menu that outlived its card or lease is
// closed again.
void open_toast_card_menu(CopyToastOverlay& overlay, std::uint64_t card_id, uikit::Point pressed_at,
                          uikit::Window& window, uikit::Context<CopyToastOverlay>& cx);

// Runs one action of one card (buttons, double click, menu). "edit" asks the host to open the
// editor at once; every other action is claimed on the host, marks the card busy and runs on a
// background task. A card that is not current, or whose item has no id, does nothing; a refusal
// becomes the card's error text.
void run_toast_card_action(CopyToastOverlay& overlay, std::uint64_t card_id,
                           std::string_view action_id, uikit::Window& window,
                           uikit::Context<CopyToastOverlay>& cx);

}  // namespace qm

#pragma once
// The history list's context menu from its opening to the chosen entry: the window takes the
// keyboard input route for the menu under a lease token from the App's lease counter, opens the
// popup at the pointer, and when an entry is chosen checks that the choice belongs to the menu
// it still holds, ends the menu (giving the route back) and turns the id into exactly one call:
// a launcher (action_launchers.h), a window command, or the start of the sequential-paste
// preview.
//
// The popup never takes the keyboard focus: the window keeps it, hands the menu its Up, Down,
// Home, End and Enter (no key of the open menu reaches the list), and dismisses the menu on
// Escape, on a click in the window and when it loses the focus. A choice that arrives for a
// replaced or dismissed menu finds another token and does nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "ui/context_menu/context_menu_layout.h"
#include "ui/context_menu/context_menu_lines.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/history/history_window_operations.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/history_selection.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// The choice a popup reports: the lease token it was opened with and the chosen id. Runs on the
// UI thread outside any update.
using ListMenuChoice =
    std::function<void(std::uint64_t lease, const std::string& id, uikit::App& app)>;

// The popup window of the history list's menus, as the window asks for it.
class ListMenuPopup {
public:
    virtual ~ListMenuPopup() = default;
    // Opens (or moves and refills) the popup at `at` (physical screen pixels) over the host's
    // history window `owner`; the error text when it cannot.
    virtual Expected<void, std::string> open(const HistoryWindowOperations& host,
                                             WindowHandle owner, std::uint64_t lease,
                                             ScreenPoint at, std::vector<ContextMenuLine> lines,
                                             const EffectiveTheme& theme, ListMenuChoice choose,
                                             uikit::App& app) = 0;
    // Disarms and hides the popup (nothing when it is not shown).
    virtual void hide(uikit::App& app) = 0;
    virtual bool shown(const uikit::App& app) const = 0;
    // The popup's own window, once it exists (for the window state report's controls).
    virtual std::optional<uikit::AnyWindowHandle> window() const { return std::nullopt; }
    // The shown menu's keyboard: moves its selection, chooses the selected entry, names it.
    virtual bool step(ContextMenuStep, uikit::App&) { return false; }
    virtual bool choose_selected(uikit::App&) { return false; }
    virtual std::optional<std::string> selected(const uikit::App&) const { return std::nullopt; }
};
// The context-menu popup of ui/context_menu (one window, made on the first menu and reused).
std::shared_ptr<ListMenuPopup> context_menu_list_popup();
// A popup this process does not have: opening fails with "The context menu is not available in
// this process.".
std::shared_ptr<ListMenuPopup> unavailable_list_menu_popup();

// Opens the list's context menu with `lines` on `target_ids` at the pointer. Nothing (both
// dropped) without a live host, while a blocking state of the window holds, or when the
// pointer cannot be read. An open menu is dismissed first; then the route is taken under a new
// lease (stopping when the host refuses), the hover ends and the list's hover looks are off,
// the anchor, targets and lease are recorded, the pin tools are probed again, and after the
// update the popup opens; a popup that cannot open ends the menu with its text on the error
// line.
void open_list_context_menu(ClipboardPreview& view, std::vector<std::string> target_ids,
                            std::vector<ContextMenuLine> lines, uikit::Window& window,
                            uikit::Context<ClipboardPreview>& cx);
// A key the window took while its menu is open, by name (the window's own or a routed key's):
// Up, Down, Home and End move the menu's selection and Enter chooses the selected entry. False
// for any other key; the caller keeps every key from the list behind the menu all the same.
bool take_list_menu_key(ClipboardPreview& view, std::string_view key, uikit::App& app);
// The same for a list movement the window's key bindings made of the key.
bool step_list_menu(ClipboardPreview& view, NavStep step, uikit::App& app);
// Ends the open menu: no anchor, hover looks back, the targets dropped; with targets and a live
// host the lease's route is given back; the popup hides.
void dismiss_list_context_menu(ClipboardPreview& view, uikit::Context<ClipboardPreview>& cx);

// A choice of the popup (the view held weakly): nothing unless the view lives with a live host
// and holds an open menu of `lease`; the menu ends, its route is given back (a route another
// owner took drops the choice), and unless the window exits the action sequence rises and `id`
// is dispatched. A capture the id needs (session, paste target, remembered target) that fails
// puts its text on the error line and launches nothing.
void dispatch_list_menu_action(const uikit::WeakEntity<ClipboardPreview>& view,
                               uikit::AnyWindowHandle window, std::uint64_t lease,
                               const std::string& id, uikit::App& app);

// Starts the sequential-paste preview on `target_ids` at the menu's anchor (else the pointer):
// only with a live host, no blocking state, no in-window overlay, targets, and no list load
// under way. The window's panels close, the route is taken under a new lease for the window's
// own handle, and after the update the preview is opened through the window's pages with
// {"ids", "endId", "nativeMenuLease", "visibleIds"} (open_sequential_paste_menu_for_view); a refusal puts
// its text on the error line and gives the route back.
void start_sequential_paste_preview(ClipboardPreview& view, std::vector<std::string> target_ids,
                              uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

// The refusals of the sequential-paste panel's opening, on the window's error line.
inline constexpr UiTextPair kSequentialPasteOwnerReplacedMessage{
    "剪贴板窗口已重新打开，连续粘贴面板未打开，请再试一次。",
    "The clipboard window was opened again meanwhile, so the sequential-paste panel did not "
    "open. Try once more."};
inline constexpr UiTextPair kSequentialPasteOwnerScaleMessage{
    "读不到剪贴板窗口的缩放比例，连续粘贴面板未打开。",
    "The clipboard window's scale could not be read, so the sequential-paste panel did not "
    "open."};

// The step after the update that start_sequential_paste_preview queued: only while the lease still
// owns the host's input route (else nothing happens). The anchor (physical screen pixels; none:
// the window's pointer) becomes the window's logical coordinates "x" and "y" of the parameters
// (kSequentialPasteOwnerReplacedMessage when the window's X window is not the one the host holds,
// kSequentialPasteOwnerScaleMessage for a scale that is not a finite number above 0), the hover ends,
// and the preview opens over the list through the window's opener; the view keeps the open
// panel and its lease until the panel ends. A failure gives the route back and puts its text on
// the error line.
void open_sequential_paste_menu_for_view(ClipboardPreview& view, const HistoryWindowOperations& host,
                             Json params, std::uint64_t lease, std::optional<ScreenPoint> anchor,
                             uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

// The history dialogs the window opens for its commands.
enum class HistoryDialogMode : std::uint8_t { AddText = 0, ClearHistory = 1 };
// Ends the hover and the menu, then opens the dialog of `mode` on the window's history actions.
void request_history_dialog(ClipboardPreview& view, HistoryDialogMode mode, uikit::Window& window,
                            uikit::Context<ClipboardPreview>& cx);

// Whether a state of the window holds back its menus and actions: exiting, the favorites page,
// a modal, dialog, menu, popover, list overlay, history dialog or the actions' overlay.
bool history_actions_blocked(const ClipboardPreview& view);

}  // namespace qm

#pragma once
// The panel's two menus and the one opening step they share. The item menu opens on a right
// click on a tile or row, for that item or for the whole visible selection it belongs to; the
// add menu opens from the footer's add button, for the folder shown, a moment after the press:
// the clipboard's offers are read on the background executor first, and the menu is shown only
// when nothing changed in the panel meanwhile (presentation, page load, menu, the host's input
// generations).
//
// While a menu is open the panel owns the host's keyboard input route for "panel" under the
// menu's token (from the App's counter that every context menu of the program draws from) and
// its hover previews are silenced; the popup opens after the update that asked for it and
// answers with dispatch_panel_menu_command (panel_menu_dispatch.h). dismiss_panel_menu
// (panel_presentation.h) ends an open menu the other way.
//
// The entry builders are pure: a menu's entries follow from a few facts and the UI language.
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/context_menu/context_menu_lines.h"
#include "ui/panel/panel_menu_dispatch.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// One line of a panel menu: a choosable entry, a separator, or a heading that only carries a
// text. Consecutive `grouped` entries share one row of the popup; `danger` marks Remove.
struct PanelMenuEntry {
    enum class Kind : std::uint8_t { Entry, Separator, Heading };
    Kind kind = Kind::Entry;
    std::string label;  // Entry: the visible text; Heading: its text
    std::string id;     // Entry: the command id handed back to the dispatcher
    bool danger = false;
    bool grouped = false;

    static PanelMenuEntry entry(std::string label, std::string id, bool grouped,
                                bool danger = false);
    static PanelMenuEntry separator();
    static PanelMenuEntry heading(std::string text);

    bool operator==(const PanelMenuEntry&) const = default;
};

// The popup's lines of the entries (grouped entries become its quick entries).
std::vector<ContextMenuLine> panel_menu_lines(std::span<const PanelMenuEntry> entries);

// The add menu: one entry per recognised offer of the reply's `options` ("text", "files",
// "action" as `clipboard-<key>`, labelled as the core labels it) and a separator after them,
// the heading "Add" with its seven grouped entries, a separator and Refresh, and with an undo
// record "Undo last organization".
std::vector<PanelMenuEntry> panel_add_menu_entries(const Json& offers, bool has_undo_record,
                                                   bool chinese);

// The item menu for `target_count` items: Paste, Copy and Remove (danger) grouped, then for one
// item a separator and Edit, and Open, Reveal file and Reveal folder when it has file paths;
// Move to… last.
std::vector<PanelMenuEntry> panel_item_menu_entries(std::size_t target_count, bool has_file_paths,
                                                    bool chinese);

// Whom a right click on `clicked_id` acts on: the visible selected items in display order when
// the selection holds the clicked item, else the clicked item alone, which is then selected
// alone (`select_alone`: its index among the visible items, when it is one of them).
struct PanelItemMenuTargets {
    std::vector<std::string> ids;
    std::optional<std::size_t> select_alone;

    bool operator==(const PanelItemMenuTargets&) const = default;
};
PanelItemMenuTargets panel_item_menu_targets(std::span<const Json> visible_items,
                                             const std::set<std::string>& selected,
                                             std::string_view clicked_id);

// Whether a menu may open now: the presentation is current, no page loads, no command runs, no
// dialog is open, the settings page is not shown and the search input composes nothing.
bool panel_menu_may_open(const PanelWindow& panel, const PanelMenuActions& actions,
                         const uikit::App& app);

// The right press on an item's tile or row (installed by the tiles for the right button, so it
// runs in the bubble phase while the item is hovered): selects the item alone unless the
// selection holds it, builds the item menu for the targets and opens it at the pointer.
void show_panel_item_menu(PanelWindow& panel, std::string_view item_id,
                          const PanelMenuActions& actions, uikit::Window& window,
                          uikit::Context<PanelWindow>& cx);

// Opens a menu at the pointer; no menu when the pointer position cannot be read.
void show_panel_menu_at_cursor(PanelWindow& panel, std::vector<std::string> target_ids,
                               std::vector<PanelMenuEntry> entries, const PanelMenuActions& actions,
                               uikit::Window& window, uikit::Context<PanelWindow>& cx);

// The opening step of both menus: when a menu may open, dismisses the open one, takes a new
// token, makes the panel the owner of the host's input route for it (nothing further when the
// host refuses), silences hover previews, stores the target ids with the token and defers the
// popup to after the current update. The popup opens only while the panel still shows the same
// presentation and the host's route owner and the panel's menu are still this token's; when it
// cannot open, the menu is dismissed and its text becomes the notice.
void open_panel_menu(PanelWindow& panel, std::vector<std::string> target_ids,
                     std::vector<PanelMenuEntry> entries, ScreenPoint at,
                     const PanelMenuActions& actions, uikit::Window& window,
                     uikit::Context<PanelWindow>& cx);

// What the add button's press captured: the presentation key, the menu generation (after the
// press dismissed the open menu), the host's two input generations and the pointer position.
struct PanelAddMenuSnapshot {
    PanelPresentationKey key;
    std::uint64_t menu_generation = 0;
    std::uint64_t window_input_generation = 0;
    std::uint64_t input_generation = 0;
    ScreenPoint at{};

    bool operator==(const PanelAddMenuSnapshot&) const = default;
};

// The host's `windowInputGeneration` and `inputGeneration` of panel_state_json; a value that is
// missing or not an unsigned integer is 0.
std::pair<std::uint64_t, std::uint64_t> panel_input_generations(const Json& panel_state);

// Whether a press's menu may still be shown: the presentation is current, the presentation key
// and the menu generation are the snapshot's, and the host reports the same input generations.
bool panel_add_menu_current(const PanelWindow& panel, const PanelAddMenuSnapshot& snapshot);

// The add button: nothing in the detached-favorites folder, when the presentation is not
// current, while a page loads, a command runs, a dialog or the settings page is open, the search
// input composes, or when the pointer position cannot be read. Otherwise the open menu is
// dismissed and the menu task starts: the clipboard's offers are read on the background
// executor, then, when the press is still current, the add menu opens at the press's position
// (show_panel_add_menu).
void open_panel_add_menu(PanelWindow& panel, const PanelMenuActions& actions, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx);

// The menu task's end on the UI thread with the core's offers: drops them without a word when
// the press is out of date, else builds the add menu and opens it (no target ids).
void show_panel_add_menu(PanelWindow& panel, const PanelAddMenuSnapshot& snapshot,
                         const Json& offers, const PanelMenuActions& actions, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx);

}  // namespace qm

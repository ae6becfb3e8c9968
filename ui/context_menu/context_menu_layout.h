#pragma once
// The geometry of a context menu, worked out before anything is drawn: the lines a window hands
// over gathered into the entries the card shows (runs of quick actions become tile or chip
// groups), the card's size estimated from character counts (text is never measured), and the
// popup window's rectangle at the anchor inside the monitor's work area.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/window_placement.h"
#include "ui/context_menu/context_menu_lines.h"

namespace qm {

// The card's width bounds and its least height, logical pixels.
inline constexpr float kContextMenuMinWidth = 312;
inline constexpr float kContextMenuMaxWidth = 420;
inline constexpr float kContextMenuMinHeight = 72;
// The transparent margin around the card: the window is twice this larger than the card.
inline constexpr float kContextMenuMargin = 8;
// The sizes the estimate below and the card share, logical pixels.
inline constexpr float kContextMenuCardInset = 12;  // padding 5 and border 1 on each side
inline constexpr float kContextMenuEntryGap = 1;
inline constexpr float kContextMenuHeaderHeight = 19;
inline constexpr float kContextMenuSeparatorHeight = 7;
inline constexpr float kContextMenuItemLineHeight = 18;
inline constexpr float kContextMenuTileHeight = 46;
inline constexpr float kContextMenuTileGap = 2;
inline constexpr float kContextMenuChipHeight = 26;
inline constexpr float kContextMenuChipGap = 4;
inline constexpr float kContextMenuGroupPadding = 2;  // below a group

// One line of the menu as the card draws it.
struct ContextMenuEntry {
    enum class Kind : std::uint8_t { Group, Item, Separator, Header };
    Kind kind = Kind::Item;
    std::vector<ContextMenuItem> items;  // Group: two or more quick actions
    bool chips = false;                  // Group: a flow of chips instead of a grid of tiles
    ContextMenuItem item;                // Item
    std::string header;                  // Header

    static ContextMenuEntry group(std::vector<ContextMenuItem> items, bool chips);
    static ContextMenuEntry action(ContextMenuItem item);
    static ContextMenuEntry separator();
    static ContextMenuEntry section(std::string title);

    bool operator==(const ContextMenuEntry&) const = default;
};

// The entries of `lines`, in order. A run of consecutive quick items becomes one Group when it
// holds two or more (chips when it holds fewer than four, or when a Header stands before it with
// no Separator in between; tiles otherwise) and an ordinary Item when it holds one.
std::vector<ContextMenuEntry> group_context_menu_lines(std::vector<ContextMenuLine> lines);

// The card's width: 312, widened to 12 px per character of each Item's label plus 58, at most
// 420. Groups and headers do not count.
float context_menu_card_width(std::span<const ContextMenuEntry> entries);

// Columns of a tile group of `count` tiles: all in one row up to five, else three per row.
std::size_t context_menu_tile_columns(std::size_t count);

// A chip's width: 12 px per character of its label plus 37, at most the card's inner width
// (card width - 12).
float context_menu_chip_width(std::string_view label, float card_width);

// The estimated height of one entry on a card of `card_width`.
float context_menu_entry_height(const ContextMenuEntry& entry, float card_width);

// The card's estimated height: its padding, the gaps between entries and every entry, at
// least 72.
float context_menu_card_height(std::span<const ContextMenuEntry> entries, float card_width);

// The ids of the menu's choosable elements in keyboard order: items, and the tiles or chips of
// a group left to right; separators and headers have none.
std::vector<std::string> context_menu_choosable_ids(std::span<const ContextMenuEntry> entries);

// The keys that walk a menu's choosable elements.
enum class ContextMenuStep : std::uint8_t { Up, Down, Home, End };

// The element selected after `step` among `count` choosable ones, from `current` (none: nothing
// selected yet). Down from nothing takes the first and Up the last; past either end the
// selection wraps round, as a desktop menu's does. None when there is nothing to choose.
std::optional<std::size_t> step_context_menu_selection(std::optional<std::size_t> current,
                                                       std::size_t count, ContextMenuStep step);

// The popup window's rectangle in physical pixels and whether the card must scroll.
struct ContextMenuWindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool scrolls = false;  // the window is cut to the work area's height

    bool operator==(const ContextMenuWindowRect&) const = default;
};

// The window for a card of `card_width` x `card_height` anchored at (x, y): on each axis the card
// starts at the anchor where the work area has room for it, else ends at it (flipped left or
// up), and is pushed inside the area only when neither side has room; never larger than the
// area (the monitor's vertical scale converts logical to physical pixels). `margin` is the
// transparent margin around the card (logical pixels): 0 makes the window the card itself.
ContextMenuWindowRect context_menu_window_rect(float card_width, float card_height, std::int32_t x,
                                               std::int32_t y, const MonitorWorkArea& monitor,
                                               float margin = kContextMenuMargin);

}  // namespace qm

#pragma once
// The lines of a context menu as a window hands them to the menu popup: choosable items, thin
// separators and section captions, in display order.

#include <cstdint>
#include <string>

namespace qm {

// One choosable line: `id` is handed back when it is chosen and picks its icon; `danger` draws
// it in the theme's error colour; runs of `quick` items are gathered into button groups.
struct ContextMenuItem {
    std::string label;
    std::string id;
    bool danger = false;
    bool quick = false;

    bool operator==(const ContextMenuItem&) const = default;
};

// One line of a menu.
struct ContextMenuLine {
    enum class Kind : std::uint8_t { Item, Separator, Header };
    Kind kind = Kind::Item;
    ContextMenuItem item;  // Item
    std::string header;    // Header

    static ContextMenuLine action(std::string label, std::string id, bool danger, bool quick);
    static ContextMenuLine separator();
    static ContextMenuLine section(std::string title);

    bool operator==(const ContextMenuLine&) const = default;
};

}  // namespace qm

#include "ui/context_menu/context_menu_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/util/utf.h"

namespace qm {
namespace {

// Per character of a label, and what an Item row adds to it (icon box, gap, padding).
constexpr double kCharWidth = 12;
constexpr double kItemChrome = 58;
// The label area of an Item row is the card less 52 px (padding, border, icon box and gap).
constexpr double kItemLabelInset = 52;
constexpr double kItemPadding = 8;
constexpr std::size_t kTilesInOneRow = 5;
constexpr std::size_t kTilesPerRowBeyond = 3;
constexpr double kChipChrome = 37;
// Fewer quick items than this form chips even without a header before them.
constexpr std::size_t kTileRunMinimum = 4;

double label_chars(std::string_view label) {
    return static_cast<double>(scalar_count(label));
}

double chips_height(std::span<const ContextMenuItem> items, double card_width) {
    const double row_limit = card_width - kContextMenuCardInset;
    std::size_t rows = 1;
    double row_width = 0;
    bool row_used = false;
    for (const ContextMenuItem& item : items) {
        const double chip = context_menu_chip_width(item.label, static_cast<float>(card_width));
        if (row_used && row_width + kContextMenuChipGap + chip > row_limit) {
            ++rows;
            row_width = chip;
        } else {
            row_width = row_used ? row_width + kContextMenuChipGap + chip : chip;
        }
        row_used = true;
    }
    const auto r = static_cast<double>(rows);
    return kContextMenuChipHeight * r + kContextMenuChipGap * (r - 1) + kContextMenuGroupPadding;
}

std::int32_t round_pixels(double value) {
    return static_cast<std::int32_t>(std::round(value));
}

// The window's start on one axis: the card begins at the anchor when it fits after it, else it
// ends at the anchor, so the pointer that opened the menu stays at the card's corner and never
// lands on an entry (a press released there, or a second click, would choose it). The
// transparent margin may be cut by the area's edge (the window then stays inside and the card
// off the pointer); only when the card fits on neither side is it pushed over the anchor. The upper
// bound is never below the lower one: the window is at most the area's size (an empty work area
// gives an empty window at its corner).
std::int32_t beside_anchor(std::int32_t anchor, std::int32_t offset, std::int32_t size,
                           std::int32_t area_start, std::int32_t area_size) {
    const std::int32_t last = std::max(area_start, area_start + area_size - size);
    const std::int32_t after = anchor - offset;
    if (after <= last)
        return std::max(after, area_start);
    const std::int32_t before = anchor + offset - size;
    if (before >= area_start)
        return std::min(before, last);
    return last;
}

}  // namespace

ContextMenuEntry ContextMenuEntry::group(std::vector<ContextMenuItem> items, bool chips) {
    ContextMenuEntry entry;
    entry.kind = Kind::Group;
    entry.items = std::move(items);
    entry.chips = chips;
    return entry;
}

ContextMenuEntry ContextMenuEntry::action(ContextMenuItem item) {
    ContextMenuEntry entry;
    entry.item = std::move(item);
    return entry;
}

ContextMenuEntry ContextMenuEntry::separator() {
    ContextMenuEntry entry;
    entry.kind = Kind::Separator;
    return entry;
}

ContextMenuEntry ContextMenuEntry::section(std::string title) {
    ContextMenuEntry entry;
    entry.kind = Kind::Header;
    entry.header = std::move(title);
    return entry;
}

std::vector<ContextMenuEntry> group_context_menu_lines(std::vector<ContextMenuLine> lines) {
    std::vector<ContextMenuEntry> entries;
    entries.reserve(lines.size());
    std::vector<ContextMenuItem> run;
    // Set once a Header was appended and cleared by a Separator: a block of quick actions right
    // under a section caption stays a compact row of chips.
    bool after_header = false;
    const auto close_run = [&] {
        if (run.size() == 1) {
            entries.push_back(ContextMenuEntry::action(std::move(run.front())));
        } else if (run.size() > 1) {
            const bool chips = run.size() < kTileRunMinimum || after_header;
            entries.push_back(ContextMenuEntry::group(std::move(run), chips));
        }
        run.clear();
    };
    for (ContextMenuLine& line : lines) {
        if (line.kind == ContextMenuLine::Kind::Item && line.item.quick) {
            run.push_back(std::move(line.item));
            continue;
        }
        close_run();
        switch (line.kind) {
            case ContextMenuLine::Kind::Item:
                entries.push_back(ContextMenuEntry::action(std::move(line.item)));
                break;
            case ContextMenuLine::Kind::Separator:
                entries.push_back(ContextMenuEntry::separator());
                after_header = false;
                break;
            case ContextMenuLine::Kind::Header:
                entries.push_back(ContextMenuEntry::section(std::move(line.header)));
                after_header = true;
                break;
        }
    }
    close_run();
    return entries;
}

float context_menu_card_width(std::span<const ContextMenuEntry> entries) {
    double width = kContextMenuMinWidth;
    for (const ContextMenuEntry& entry : entries) {
        if (entry.kind != ContextMenuEntry::Kind::Item)
            continue;
        const double wanted = kCharWidth * label_chars(entry.item.label) + kItemChrome;
        width = std::max(width, std::min(wanted, static_cast<double>(kContextMenuMaxWidth)));
    }
    return static_cast<float>(width);
}

std::size_t context_menu_tile_columns(std::size_t count) {
    return count <= kTilesInOneRow ? count : kTilesPerRowBeyond;
}

float context_menu_chip_width(std::string_view label, float card_width) {
    const double wanted = kCharWidth * label_chars(label) + kChipChrome;
    return static_cast<float>(
        std::min(wanted, static_cast<double>(card_width) - kContextMenuCardInset));
}

float context_menu_entry_height(const ContextMenuEntry& entry, float card_width) {
    switch (entry.kind) {
        case ContextMenuEntry::Kind::Separator:
            return kContextMenuSeparatorHeight;
        case ContextMenuEntry::Kind::Header:
            return kContextMenuHeaderHeight;
        case ContextMenuEntry::Kind::Item: {
            const double chars = label_chars(entry.item.label);
            const double lines =
                std::max(std::ceil(kCharWidth * chars / (card_width - kItemLabelInset)), 1.0);
            return static_cast<float>(lines * kContextMenuItemLineHeight + kItemPadding);
        }
        case ContextMenuEntry::Kind::Group:
            break;
    }
    if (entry.chips)
        return static_cast<float>(chips_height(entry.items, card_width));
    const std::size_t count = entry.items.size();
    const std::size_t columns = context_menu_tile_columns(count);
    const std::size_t rows = columns == 0 ? 0 : (count + columns - 1) / columns;
    return static_cast<float>(kContextMenuTileHeight * static_cast<double>(rows) +
                              kContextMenuGroupPadding);
}

float context_menu_card_height(std::span<const ContextMenuEntry> entries, float card_width) {
    double height = kContextMenuCardInset;
    if (!entries.empty())
        height += kContextMenuEntryGap * static_cast<double>(entries.size() - 1);
    for (const ContextMenuEntry& entry : entries)
        height += context_menu_entry_height(entry, card_width);
    return static_cast<float>(std::max(height, static_cast<double>(kContextMenuMinHeight)));
}

ContextMenuWindowRect context_menu_window_rect(float card_width, float card_height, std::int32_t x,
                                               std::int32_t y, const MonitorWorkArea& monitor,
                                               float margin) {
    const double scale = monitor.scale_y;
    const std::int32_t work_left = round_pixels(monitor.left);
    const std::int32_t work_top = round_pixels(monitor.top);
    const std::int32_t work_width = round_pixels(monitor.width);
    const std::int32_t work_height = round_pixels(monitor.height);

    const auto wanted_width = static_cast<std::int32_t>(
        std::ceil((static_cast<double>(card_width) + 2 * margin) * scale));
    const auto wanted_height = static_cast<std::int32_t>(
        std::ceil((static_cast<double>(card_height) + 2 * margin) * scale));
    const std::int32_t offset = round_pixels(margin * scale);

    ContextMenuWindowRect rect;
    rect.width = std::min(wanted_width, work_width);
    rect.height = std::min(wanted_height, work_height);
    rect.left = beside_anchor(x, offset, rect.width, work_left, work_width);
    rect.top = beside_anchor(y, offset, rect.height, work_top, work_height);
    rect.scrolls = wanted_height > work_height;
    return rect;
}

std::vector<std::string> context_menu_choosable_ids(std::span<const ContextMenuEntry> entries) {
    std::vector<std::string> ids;
    for (const ContextMenuEntry& entry : entries) {
        if (entry.kind == ContextMenuEntry::Kind::Item)
            ids.push_back(entry.item.id);
        else if (entry.kind == ContextMenuEntry::Kind::Group)
            for (const ContextMenuItem& item : entry.items)
                ids.push_back(item.id);
    }
    return ids;
}

std::optional<std::size_t> step_context_menu_selection(std::optional<std::size_t> current,
                                                       std::size_t count, ContextMenuStep step) {
    if (count == 0)
        return std::nullopt;
    // A selection left over from a longer menu counts as none.
    if (current && *current >= count)
        current.reset();
    switch (step) {
        case ContextMenuStep::Home:
            return 0;
        case ContextMenuStep::End:
            return count - 1;
        case ContextMenuStep::Down:
            return current ? (*current + 1) % count : 0;
        case ContextMenuStep::Up:
            return current ? (*current + count - 1) % count : count - 1;
    }
    return current;
}

}  // namespace qm

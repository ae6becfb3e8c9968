// The menu's geometry before anything is drawn: which runs of quick actions become tile or chip
// groups, the card's width and height from character counts, and the window's rectangle at the
// anchor inside the monitor's work area at several scales.
#include "ui/context_menu/context_menu_layout.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/ui/context_menu/context_menu_test_support.h"

namespace qm {
namespace {

using context_menu_test::repeat;

using Line = ContextMenuLine;
using Entry = ContextMenuEntry;

Line quick(std::string id) {
    return Line::action("Label " + id, std::move(id), false, true);
}
Line plain(std::string id) {
    return Line::action("Label " + id, std::move(id), false, false);
}

// The entries in a short notation: "tiles[a b]", "chips[a b]", "item a", "sep", "header T".
std::vector<std::string> describe(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& entry : entries) {
        switch (entry.kind) {
            case Entry::Kind::Group: {
                std::string ids;
                for (const ContextMenuItem& item : entry.items)
                    ids += (ids.empty() ? "" : " ") + item.id;
                out.push_back(fmt::format("{}[{}]", entry.chips ? "chips" : "tiles", ids));
                break;
            }
            case Entry::Kind::Item:
                out.push_back("item " + entry.item.id);
                break;
            case Entry::Kind::Separator:
                out.push_back("sep");
                break;
            case Entry::Kind::Header:
                out.push_back("header " + entry.header);
                break;
        }
    }
    return out;
}

TEST(ContextMenuGrouping, GathersRunsOfQuickActions) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"five quick actions make one row of tiles",
         {quick("a"), quick("b"), quick("c"), quick("d"), quick("e")},
         {"tiles[a b c d e]"}},
        {"six make a tile grid too",
         {quick("a"), quick("b"), quick("c"), quick("d"), quick("e"), quick("f")},
         {"tiles[a b c d e f]"}},
        {"three make chips", {quick("a"), quick("b"), quick("c")}, {"chips[a b c]"}},
        {"two make chips", {quick("a"), quick("b")}, {"chips[a b]"}},
        {"four under a header make chips",
         {Line::section("H"), quick("a"), quick("b"), quick("c"), quick("d")},
         {"header H", "chips[a b c d]"}},
        {"a separator after the header brings tiles back",
         {Line::section("H"), Line::separator(), quick("a"), quick("b"), quick("c"), quick("d")},
         {"header H", "sep", "tiles[a b c d]"}},
        {"ordinary items do not end the header's reach",
         {Line::section("H"), plain("x"), quick("a"), quick("b"), quick("c"), quick("d")},
         {"header H", "item x", "chips[a b c d]"}},
        {"a lone quick action stays an item",
         {plain("x"), quick("a"), plain("y")},
         {"item x", "item a", "item y"}},
        {"an ordinary item ends a run",
         {quick("a"), quick("b"), quick("c"), quick("d"), plain("x"), quick("e"), quick("f")},
         {"tiles[a b c d]", "item x", "chips[e f]"}},
        {"a header closes the run before it counts",
         {quick("a"), quick("b"), quick("c"), quick("d"), Line::section("H"), quick("e"),
          quick("f"), quick("g"), quick("h")},
         {"tiles[a b c d]", "header H", "chips[e f g h]"}},
        {"a separator closes the run and clears the header",
         {Line::section("H"), quick("a"), quick("b"), Line::separator(), quick("c"), quick("d"),
          quick("e"), quick("f")},
         {"header H", "chips[a b]", "sep", "tiles[c d e f]"}},
        {"the end of the lines closes the last run",
         {plain("x"), quick("a"), quick("b"), quick("c"), quick("d"), quick("e")},
         {"item x", "tiles[a b c d e]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(group_context_menu_lines(c.lines)), c.entries);
    }
}

TEST(ContextMenuGrouping, KeepsEveryItemAsItCame) {
    const std::vector<Entry> entries = group_context_menu_lines({
        Line::action("粘贴", "paste", false, true),
        Line::action("删除", "delete", true, true),
        Line::action("Show folder", "reveal-folder", false, false),
        Line::action("Copy", "copy-only", true, true),
    });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].items, (std::vector<ContextMenuItem>{{"粘贴", "paste", false, true},
                                                              {"删除", "delete", true, true}}));
    EXPECT_EQ(entries[1].item, (ContextMenuItem{"Show folder", "reveal-folder", false, false}));
    // The lone quick action keeps its flag and its danger mark.
    EXPECT_EQ(entries[2].item, (ContextMenuItem{"Copy", "copy-only", true, true}));
}

TEST(ContextMenuSize, WidthFollowsTheLongestItemLabel) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        float width;
    };
    const std::vector<Case> cases = {
        {"no entries", {}, 312},
        {"ten characters", {Line::action(repeat("a", 10), "x", false, false)}, 312},
        {"twenty-one characters still fit",
         {Line::action(repeat("a", 21), "x", false, false)},
         312},
        {"twenty-two widen the card", {Line::action(repeat("a", 22), "x", false, false)}, 322},
        {"forty characters reach the cap", {Line::action(repeat("a", 40), "x", false, false)}, 420},
        {"far longer labels stay at the cap",
         {Line::action(repeat("a", 200), "x", false, false)},
         420},
        // 25 characters of three bytes each: counted as characters, not bytes.
        {"characters, not bytes", {Line::action(repeat("粘", 25), "x", false, false)}, 358},
        {"the widest item wins",
         {Line::action(repeat("a", 25), "x", false, false),
          Line::action(repeat("a", 30), "y", false, false),
          Line::action(repeat("a", 5), "z", false, false)},
         418},
        {"a lone quick item counts",
         {plain("p"), Line::action(repeat("a", 30), "q", false, true)},
         418},
        {"grouped quick items do not",
         {Line::action(repeat("a", 40), "q1", false, true),
          Line::action(repeat("a", 40), "q2", false, true)},
         312},
        {"headers do not", {Line::section(repeat("a", 40))}, 312},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(context_menu_card_width(group_context_menu_lines(c.lines)), c.width);
    }
}

std::vector<ContextMenuItem> items_of(std::vector<std::string> labels) {
    std::vector<ContextMenuItem> items;
    for (std::string& label : labels)
        items.push_back({std::move(label), "id", false, true});
    return items;
}

std::vector<ContextMenuItem> tiles(int count) {
    return items_of(std::vector<std::string>(static_cast<std::size_t>(count), "Tile"));
}

TEST(ContextMenuSize, EstimatesEachEntrysHeight) {
    struct Case {
        const char* name;
        Entry entry;
        float card_width;
        float height;
    };
    const std::vector<Case> cases = {
        {"separator", Entry::separator(), 312, 7},
        {"header", Entry::section("Section"), 312, 19},
        {"item on one line", Entry::action({"Paste", "paste"}), 312, 26},
        {"item without a label", Entry::action({"", "paste"}), 312, 26},
        // 12 x 21 = 252 px of text in a 260 px label area: one line.
        {"item just fitting", Entry::action({repeat("a", 21), "x"}), 312, 26},
        // 12 x 22 = 264 px: two lines.
        {"item wrapping once", Entry::action({repeat("a", 22), "x"}), 312, 44},
        // 12 x 70 = 840 px in a 368 px label area: three lines.
        {"item wrapping twice", Entry::action({repeat("a", 70), "x"}), 420, 62},
        {"two tiles", Entry::group(tiles(2), false), 312, 48},
        {"five tiles in one row", Entry::group(tiles(5), false), 312, 48},
        {"six tiles in two rows", Entry::group(tiles(6), false), 312, 94},
        {"seven tiles in three rows", Entry::group(tiles(7), false), 312, 140},
        {"nine tiles in three rows", Entry::group(tiles(9), false), 312, 140},
        // Chips 4 characters: 85 px each; three take 263 of the 300 px row.
        {"chips in one row", Entry::group(items_of({"Copy", "Copy", "Copy"}), true), 312, 28},
        // Ten characters: 157 px; two would take 318 px, more than the row's 300.
        {"chips wrapping",
         Entry::group(items_of({repeat("a", 10), repeat("a", 10), repeat("a", 10)}), true), 312,
         88},
        // The same chips fit two to a row on the widest card (408 px rows).
        {"chips wrapping on a wide card",
         Entry::group(items_of({repeat("a", 10), repeat("a", 10), repeat("a", 10)}), true), 420,
         58},
        // A chip cut to the row's width fills a row of its own.
        {"an overlong chip", Entry::group(items_of({"Copy", repeat("a", 40), "Copy"}), true), 312,
         88},
        {"two overlong chips", Entry::group(items_of({repeat("a", 40), repeat("b", 50)}), true),
         312, 58},
        {"empty chip labels", Entry::group(items_of({"", ""}), true), 312, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(context_menu_entry_height(c.entry, c.card_width), c.height);
    }
}

TEST(ContextMenuSize, ChipsAreCutToTheCardsInside) {
    EXPECT_FLOAT_EQ(context_menu_chip_width("Copy", 312), 85);
    EXPECT_FLOAT_EQ(context_menu_chip_width("", 312), 37);
    EXPECT_FLOAT_EQ(context_menu_chip_width(repeat("a", 40), 312), 300);
    EXPECT_FLOAT_EQ(context_menu_chip_width(repeat("a", 40), 420), 408);
    EXPECT_FLOAT_EQ(context_menu_chip_width(repeat("复", 5), 312), 97);
}

TEST(ContextMenuSize, CardHeightAddsPaddingGapsAndEntries) {
    EXPECT_FLOAT_EQ(context_menu_card_height({}, 312), 72);
    const std::vector<Entry> seven_tiles{Entry::group(tiles(7), false)};
    EXPECT_FLOAT_EQ(context_menu_card_height(seven_tiles, 312), 12 + 140);
    // Short menus keep the least height.
    const std::vector<Entry> two_items{Entry::action({"Paste", "paste"}),
                                       Entry::action({"Copy", "copy-only"})};
    EXPECT_FLOAT_EQ(context_menu_card_height(two_items, 312), 72);
    const std::vector<Entry> menu{Entry::group(tiles(5), false), Entry::separator(),
                                  Entry::section("More"), Entry::action({"Paste", "paste"}),
                                  Entry::action({"Delete", "delete", true})};
    // 12 of padding and border, 4 gaps, then 48 + 7 + 19 + 26 + 26.
    EXPECT_FLOAT_EQ(context_menu_card_height(menu, 312), 12 + 4 + 48 + 7 + 19 + 26 + 26);
}

MonitorWorkArea monitor(double left, double top, double width, double height, double scale) {
    return MonitorWorkArea{left, top, width, height, scale, scale};
}

TEST(ContextMenuKeyboard, WalksItemsTilesAndChipsButNotSeparatorsOrHeaders) {
    const std::vector<Entry> entries = group_context_menu_lines(
        {quick("a"), quick("b"), quick("c"), quick("d"), quick("e"), Line::separator(),
         Line::section("Options"), quick("f"), quick("g"), Line::separator(), plain("h")});
    EXPECT_EQ(context_menu_choosable_ids(entries),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
    EXPECT_TRUE(context_menu_choosable_ids(
                    group_context_menu_lines({Line::separator(), Line::section("Only")}))
                    .empty());
}

TEST(ContextMenuKeyboard, StepsFromNothingAndWrapsAtEitherEnd) {
    using S = ContextMenuStep;
    struct Case {
        std::optional<std::size_t> from;
        std::size_t count;
        S step;
        std::optional<std::size_t> to;
    };
    const Case cases[] = {
        {std::nullopt, 4, S::Down, 0},
        {std::nullopt, 4, S::Up, 3},
        {std::nullopt, 4, S::Home, 0},
        {std::nullopt, 4, S::End, 3},
        {0, 4, S::Down, 1},
        {3, 4, S::Down, 0},
        {0, 4, S::Up, 3},
        {2, 4, S::Up, 1},
        {2, 4, S::Home, 0},
        {1, 4, S::End, 3},
        {0, 1, S::Down, 0},
        {0, 1, S::Up, 0},
        // A selection beyond the menu (a shorter menu replaced it) starts again.
        {7, 4, S::Down, 0},
        {7, 4, S::Up, 3},
        {std::nullopt, 0, S::Down, std::nullopt},
        {2, 0, S::End, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(step_context_menu_selection(c.from, c.count, c.step), c.to)
            << (c.from ? static_cast<long>(*c.from) : -1L) << " of " << c.count << " step "
            << static_cast<int>(c.step);
}

TEST(ContextMenuPlacement, PutsTheCardBesideTheAnchorInsideTheWorkArea) {
    struct Case {
        const char* name;
        float card_width;
        float card_height;
        std::int32_t x;
        std::int32_t y;
        MonitorWorkArea area;
        ContextMenuWindowRect rect;
    };
    const MonitorWorkArea screen = monitor(0, 0, 1280, 800, 1);
    const std::vector<Case> cases = {
        {"the card's corner on the anchor", 312, 72, 100, 100, screen, {92, 92, 328, 88, false}},
        // The card ends at the anchor on a side it has no room on: the pointer stays at its
        // corner, never on an entry.
        {"the bottom-right corner flips it up and left",
         312,
         72,
         1275,
         795,
         screen,
         {952, 712, 328, 88, false}},
        {"no room on the right flips it left only",
         312,
         72,
         1100,
         100,
         screen,
         {780, 92, 328, 88, false}},
        {"no room below flips it up only", 312, 72, 100, 760, screen, {92, 680, 328, 88, false}},
        {"room on neither side pushes it inside",
         312,
         500,
         600,
         400,
         screen,
         {592, 284, 328, 516, false}},
        {"the top-left corner keeps it inside", 312, 72, 2, 3, screen, {0, 0, 328, 88, false}},
        {"taller than the work area: cut and scrolling",
         312,
         900,
         600,
         400,
         screen,
         {592, 0, 328, 800, true}},
        {"exactly the work area's height does not scroll",
         312,
         784,
         600,
         400,
         screen,
         {592, 0, 328, 800, false}},
        {"150 %: 312 x 100 is 492 x 174, 12 px up and left",
         312,
         100,
         500,
         400,
         monitor(0, 0, 2560, 1440, 1.5),
         {488, 388, 492, 174, false}},
        // The vertical scale also sizes the width; 8 x 1.3125 = 10.5 rounds away from zero.
        {"a fractional offset rounds half away from zero",
         312,
         72,
         500,
         400,
         monitor(0, 0, 2560, 1440, 1.3125),
         {489, 389, 431, 116, false}},
        {"a second monitor with a panel on top",
         420,
         200,
         1281,
         30,
         monitor(1280, 28, 1920, 1052, 1),
         {1280, 28, 436, 216, false}},
        {"a monitor left of the primary one",
         312,
         72,
         -5,
         1000,
         monitor(-1920, 0, 1920, 1080, 1),
         {-328, 992, 328, 88, false}},
        // The work area's edges are rounded half away from zero before use.
        {"a work area on half pixels",
         312,
         72,
         -1000,
         -1000,
         monitor(-0.5, 10.5, 1280.4, 800.6, 1),
         {-1, 11, 328, 88, false}},
        {"a work area narrower than the window",
         420,
         72,
         50,
         50,
         monitor(0, 0, 300, 800, 1),
         {0, 42, 300, 88, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(context_menu_window_rect(c.card_width, c.card_height, c.x, c.y, c.area), c.rect);
    }
}

}  // namespace
}  // namespace qm

// The node and page records as the super-menu window reads them: the tab an "action" value
// names, columns built from pages of every shape, which nodes open a column, and the range,
// fraction and snapping of "Value" nodes.
#include "ui/super_menu/menu_records.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

// `action` is a Json value, so text and numbers stay apart: Json("3") is a string and
// Json::parse("3") an integer, and both kinds are tested. `name` only labels a failing row.
struct CategoryCase {
    const char* name;
    Json action;
    MenuCategory expected;
};

// Whatever names no category falls back to Favor: unknown words, numbers out of range, fractions,
// null, booleans and objects. No input is an error.
TEST(MenuRecords, ActionValuesNameTheirCategory) {
    // Names match in any letter case and with surrounding white space, no-break spaces included,
    // but numeric text is not trimmed: "3" is File while " 3" is Favor. Numbers are not the enum's
    // own values: 1 gives Text, though the enumerator with value 1 is named "file". One plus sign
    // is accepted, two are not, and 18446744073709551616 (2^64) overflows into the fallback.
    const CategoryCase cases[] = {
        {"capital window", Json("Window"), MenuCategory::Window},
        {"clipboard in spaces", Json("  clipboard \t"), MenuCategory::Clipboard},
        {"reopen in capitals", Json("REOPEN"), MenuCategory::File},
        {"file", Json("file"), MenuCategory::File},
        {"favorites is not a name", Json("favorites"), MenuCategory::Favor},
        {"plus two", Json("+2"), MenuCategory::Bookmarks},
        {"text three", Json("3"), MenuCategory::File},
        {"space before three is a name", Json(" 3"), MenuCategory::Favor},
        {"two plus signs", Json("++2"), MenuCategory::Favor},
        {"number six", Json::parse("6"), MenuCategory::File},
        {"number zero", Json::parse("0"), MenuCategory::Window},
        {"number one", Json::parse("1"), MenuCategory::Text},
        {"number four", Json::parse("4"), MenuCategory::Favor},
        {"number seven", Json::parse("7"), MenuCategory::Favor},
        {"minus one", Json::parse("-1"), MenuCategory::Favor},
        {"two point zero", Json::parse("2.0"), MenuCategory::Favor},
        {"digits past 64 bits", Json("18446744073709551616"), MenuCategory::Favor},
        {"empty text", Json(""), MenuCategory::Favor},
        {"null", Json(nullptr), MenuCategory::Favor},
        {"boolean", Json(true), MenuCategory::Favor},
        {"object", Json::object({{"category", "window"}}), MenuCategory::Favor},
        {"text with no-break spaces", Json("\u00a0text\u3000"), MenuCategory::Text},
        {"bookmarks", Json("Bookmarks"), MenuCategory::Bookmarks},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_menu_category(c.action), c.expected) << c.name;
    }
}

TEST(MenuRecords, CategoryNamesAreTheCoreTexts) {
    // Indexed by enumerator value, so the order must follow MenuCategory and there must be an
    // entry for each of the kMenuCategoryCount values; a shorter array would be read past its end.
    const char* names[] = {"window", "file", "favor", "bookmarks", "text", "clipboard"};
    for (std::size_t i = 0; i < kMenuCategoryCount; ++i) {
        const auto category = static_cast<MenuCategory>(i);
        EXPECT_EQ(menu_category_name(category), names[i]);
        // The round trip ties both functions together: a name changed in one of them must still be
        // understood by the other.
        EXPECT_EQ(parse_menu_category(Json(names[i])),
                  category == MenuCategory::Favor ? MenuCategory::Favor : category);
    }
}

// `items` counts array entries of whatever type, and an empty `cursor` means that the column
// offers no further page.
struct PageCase {
    const char* name;
    Json page;
    std::size_t items;
    std::string status;
    std::string message;
    std::optional<std::string> cursor;
};

TEST(MenuRecords, ColumnsReadPagesTolerantly) {
    // A cursor survives only when `hasMore` is the boolean true and `nextCursor` is a string; the
    // text "true" or a null cursor drops it. A status that is absent or not text reads as "Ready",
    // and a page that is no object gives an empty column.
    const PageCase cases[] = {
        {"no status", Json::parse(R"({"items":[{"id":"a"}]})"), 1, "Ready", "", std::nullopt},
        {"numeric status", Json::parse(R"({"items":[],"status":3})"), 0, "Ready", "", std::nullopt},
        {"no more but a cursor", Json::parse(R"({"hasMore":false,"nextCursor":"abcd"})"), 0,
         "Ready", "", std::nullopt},
        {"more without cursor", Json::parse(R"({"hasMore":true,"nextCursor":null})"), 0, "Ready",
         "", std::nullopt},
        {"more as text", Json::parse(R"({"hasMore":"true","nextCursor":"abcd"})"), 0, "Ready", "",
         std::nullopt},
        {"more with cursor", Json::parse(R"({"items":[1,{"id":"x"}],"hasMore":true,
            "nextCursor":"0004","status":"Ready","message":"m"})"),
         2, "Ready", "m", std::string("0004")},
        {"error page", Json::parse(R"({"items":[],"status":"Error","message":"Node not found"})"),
         0, "Error", "Node not found", std::nullopt},
        {"array page", Json::parse("[1,2]"), 0, "Ready", "", std::nullopt},
        {"null page", Json(nullptr), 0, "Ready", "", std::nullopt},
        {"items not an array", Json::parse(R"({"items":{"id":"a"}})"), 0, "Ready", "",
         std::nullopt},
    };
    for (const auto& c : cases) {
        // 42.5 has an exact float form, so the anchor can be compared with EXPECT_EQ below.
        const MenuColumn column = build_menu_column("node", kMenuChildrenMode, c.page, 42.5F);
        EXPECT_EQ(column.items.size(), c.items) << c.name;
        EXPECT_EQ(column.status, c.status) << c.name;
        EXPECT_EQ(column.message, c.message) << c.name;
        EXPECT_EQ(column.next_cursor, c.cursor) << c.name;
        EXPECT_EQ(column.node_id, "node") << c.name;
        EXPECT_EQ(column.mode, "children") << c.name;
        EXPECT_EQ(column.anchor_y, 42.5F) << c.name;
        // A freshly built column belongs to no load yet: its sequence starts at 0 and `loading` is
        // off.
        EXPECT_EQ(column.load_seq, 0U) << c.name;
        EXPECT_FALSE(column.loading) << c.name;
    }
}

TEST(MenuRecords, ColumnItemsAreKeptAsReceivedAndIdentitiesAreUnique) {
    const Json page = Json::parse(R"({"items":[7,{"id":"b","zeta":1,"alpha":{"k":[1]}}]})");
    const MenuColumn first = build_menu_column("", kMenuChildrenMode, page, 0);
    const MenuColumn second = build_menu_column("", kMenuContextMenuMode, page, 0);
    // Must stop the test on failure, because the next lines index both items.
    ASSERT_EQ(first.items.size(), 2U);
    EXPECT_EQ(first.items[0], Json(7));
    EXPECT_EQ(first.items[1].dump(), page["items"][1].dump());  // keys and their order kept
    // Both columns come from the same node id, page and anchor, so identity can't rest on those
    // alone.
    EXPECT_NE(first.identity, second.identity);
    EXPECT_EQ(second.mode, "context-menu");
}

TEST(MenuRecords, NodeFlagsAndKinds) {
    struct Case {
        const char* name;
        Json node;
        bool enabled;
        bool opens;
    };
    // Only a literal false disables a node; null, text or a missing flag leaves it enabled. A
    // column opens for the exact kind "Folder", even with `hasChildren` false, or for a boolean
    // true in `hasChildren`, but kind "Value" overrules its children.
    const Case cases[] = {
        {"enabled null", Json::parse(R"({"isEnabled":null})"), true, false},
        {"enabled yes", Json::parse(R"({"isEnabled":"yes"})"), true, false},
        {"disabled", Json::parse(R"({"isEnabled":false})"), false, false},
        {"value with children", Json::parse(R"({"kind":"Value","hasChildren":true})"), true, false},
        {"folder without children", Json::parse(R"({"kind":"Folder","hasChildren":false})"), true,
         true},
        {"lower-case folder", Json::parse(R"({"kind":"folder"})"), true, false},
        {"children", Json::parse(R"({"hasChildren":true})"), true, true},
        {"children as text", Json::parse(R"({"hasChildren":"true"})"), true, false},
        {"not an object", Json(5), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menu_node_enabled(c.node), c.enabled) << c.name;
        EXPECT_EQ(node_opens_column(c.node), c.opens) << c.name;
    }
    // An id that isn't text reads as empty, whereas the raw id value of a node without one is a
    // JSON null.
    EXPECT_EQ(menu_node_id(Json::parse(R"({"id":3})")), "");
    EXPECT_EQ(menu_node_id_value(Json::parse(R"({"x":1})")), Json(nullptr));
}

// Zero stands for "no usable handle", and negative handles are kept.
TEST(MenuRecords, WindowHandlesAreSigned64BitIntegers) {
    EXPECT_EQ(menu_node_window_handle(Json::parse(R"({"payload":{"windowHandle":1234}})")), 1234);
    EXPECT_EQ(menu_node_window_handle(Json::parse(R"({"payload":{"windowHandle":-5}})")), -5);
    // 9223372036854775808 is 2^63, one more than the largest signed 64-bit integer, so it must
    // give 0 and not wrap to a negative handle.
    EXPECT_EQ(
        menu_node_window_handle(Json::parse(R"({"payload":{"windowHandle":9223372036854775808}})")),
        0);
    // Whole but written with a fraction, 12.0 parses as floating point and is refused.
    EXPECT_EQ(menu_node_window_handle(Json::parse(R"({"payload":{"windowHandle":12.0}})")), 0);
    EXPECT_EQ(menu_node_window_handle(Json::parse(R"({"payload":{"windowHandle":"12"}})")), 0);
    EXPECT_EQ(menu_node_window_handle(Json::parse(R"({"payload":7})")), 0);
}

// `value` is spliced in as raw JSON, so "null" becomes a real null and malformed text makes the
// parse throw.
Json value_node(const char* value) {
    return Json::parse(std::string(R"({"kind":"Value","value":)") + value + "}");
}

TEST(MenuRecords, ValueRangesAndFractions) {
    // NaN fails every ordering comparison, so clamping by `<` and `>` alone would let it through;
    // the expected result is the range's minimum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        const char* value;
        double fraction;
        double expected;
    };
    // The fraction is held to 0..1, scaled over the range and rounded to whole steps, halves away
    // from zero: 0.45 of 0..100 is 45, or 4.5 steps of 10, giving 50. With step 3 over 0..10 the
    // end is 3.33 steps, which rounds to 3 and gives 9, so the maximum can be out of reach.
    const Case cases[] = {
        {"inverted range", R"({"min":10,"max":5,"step":1})", 0.7, 10},
        {"inverted range at 0", R"({"min":10,"max":5})", 0.0, 10},
        {"tens 0.44", R"({"min":0,"max":100,"step":10})", 0.44, 40},
        {"tens 0.45 rounds away", R"({"min":0,"max":100,"step":10})", 0.45, 50},
        {"fraction above 1", R"({"min":0,"max":100,"step":10})", 1.7, 100},
        {"NaN fraction", R"({"min":0,"max":100,"step":10})", nan, 0},
        {"threes never reach 10", R"({"min":0,"max":10,"step":3})", 1.0, 9},
        {"zero step counts as 1", R"({"min":0,"max":10,"step":0})", 0.55, 6},
        {"negative step counts as 1", R"({"min":0,"max":10,"step":-2})", 0.26, 3},
        {"max null is 100", R"({"min":0,"max":null,"step":1})", 1.0, 100},
        {"no value object", "null", 0.5, 50},
        {"negative fraction", R"({"min":-10,"max":10,"step":5})", -3.0, -10},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(node_value_at_fraction(value_node(c.value), c.fraction), c.expected)
            << c.name;
    }
    // An inverted range collapses onto its minimum, and the missing step becomes 1.
    EXPECT_EQ(read_node_value_range(value_node(R"({"min":10,"max":5})")),
              (MenuValueRange{10, 10, 1}));
}

TEST(MenuRecords, SnappingKeepsValuesInRange) {
    const MenuValueRange half{0, 10, 0.5};
    // 7.4 is 14.8 steps of 0.5, which rounds to 15 steps, or 7.5.
    EXPECT_DOUBLE_EQ(snap_menu_node_value(half, 7.4), 7.5);
    EXPECT_DOUBLE_EQ(snap_menu_node_value(half, -3), 0);
    EXPECT_DOUBLE_EQ(snap_menu_node_value(half, 11), 10);
    // Infinity goes to the minimum, not to the nearer end as 11 does, so it has to be caught
    // before the clamp.
    EXPECT_DOUBLE_EQ(snap_menu_node_value(half, std::numeric_limits<double>::infinity()), 0);
    // Dividing 5e307 by a step of 1e-308 overflows a double to infinity; the value must then come
    // back unsnapped instead of turning infinite.
    EXPECT_DOUBLE_EQ(snap_menu_node_value(MenuValueRange{0, 1e308, 1e-308}, 5e307), 5e307);
}

}  // namespace
}  // namespace qm

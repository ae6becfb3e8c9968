/*
 * Checks the list of filter tabs by its three sources: the built-in defaults, typed items that are
 * normalized, and JSON values that are parsed. Each source gives ClipFilterItemDto values, so
 * expect_default_list states the default tabs once and serves the fallback tests of the other two.
 * Ids are random, which is why the tests look at their shape and distinctness instead of fixed
 * texts. The larger tests are tables that pair one input with the tab it must become.
 */
#include "core/search/filters/clip_filter_defaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {
namespace {

// The zero mask, zero star type and empty icon are defaults, so a table row spells out just the
// members it is about.
ClipFilterItemDto item(std::string id, std::string display_name, std::string type,
                       std::int32_t item_type = 0, std::int32_t star_type = 0,
                       std::string icon = {}) {
    return {std::move(id), std::move(display_name), std::move(type), item_type,
            star_type,     std::move(icon)};
}

// A random version-4 id: 32 lower-case hex digits, version nibble 4, variant bits 10.
bool is_fresh_id(const std::string& id) {
    // The size test must stay first: it stops the chain before id[12] and id[16] are read from a
    // shorter text. Upper-case digits and hyphens fail the character test.
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos &&
           id[12] == '4' && std::string_view("89ab").find(id[16]) != std::string_view::npos;
}

// A failed ASSERT leaves this helper but not the test that called it, so a caller with several
// checks still runs the later ones.
void expect_default_list(const std::vector<ClipFilterItemDto>& items) {
    // Pairs of type and mask in tab order, which is not the numeric order of the masks: 64 stands
    // before 4.
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"all", 1}, {"text", 2}, {"richtext", 64}, {"image", 4}, {"file", 8}, {"url", 128}};
    // Stops here on a wrong length, because the loop indexes expected by the positions of items.
    ASSERT_EQ(items.size(), expected.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].type, expected[i].first);
        EXPECT_EQ(items[i].item_type, expected[i].second);
        EXPECT_EQ(items[i].display_name, "");
        EXPECT_EQ(items[i].icon, "");
        EXPECT_EQ(items[i].star_type, 0);
        EXPECT_TRUE(is_fresh_id(items[i].id)) << items[i].id;
        ids.insert(items[i].id);
    }
    // The set folds equal ids into one entry, so the sizes agree only when no id is used twice in
    // the list.
    EXPECT_EQ(ids.size(), items.size());
}

TEST(DefaultClipFilterItems, SixTabsInOrderWithFreshIds) {
    const auto first = default_clip_filter_items();
    expect_default_list(first);
    // Two calls must not share ids. A list built once and handed out again would pass the shape
    // check above and fail here.
    EXPECT_NE(first.front().id, default_clip_filter_items().front().id);
}

TEST(NewClipFilterItem, FreshIdNoIconNoStar) {
    // This local hides the item() helper for the rest of the test, so the helper cannot be called
    // below.
    const ClipFilterItemDto item = new_clip_filter_item("Links", "url", 128);
    EXPECT_TRUE(is_fresh_id(item.id)) << item.id;
    EXPECT_EQ(item.display_name, "Links");
    EXPECT_EQ(item.type, "url");
    EXPECT_EQ(item.item_type, 128);
    EXPECT_EQ(item.star_type, 0);
    EXPECT_EQ(item.icon, "");
    // Equal arguments still give another id, so an id cannot be a function of the label, type and
    // mask.
    EXPECT_NE(item.id, new_clip_filter_item("Links", "url", 128).id);
}

TEST(NormalizeClipFilterItems, EmptyOrFullyDroppedListGivesTheDefaults) {
    expect_default_list(normalize_clip_filter_items({}));
    // The label alone marks this tab as a star tab since its type is blank. Dropping it leaves
    // nothing, and an empty result is replaced by the defaults.
    expect_default_list(normalize_clip_filter_items({item("a", "星标", "")}));
    // The first tab goes by its type name, the second by its star type of 1, although its type and
    // mask are a valid text tab.
    expect_default_list(
        normalize_clip_filter_items({item("a", "", "Star"), item("b", "", "text", 2, 1)}));
}

// The rows follow an order of precedence: a type that is not blank decides, then a mask other than
// 0, then the label, and last "all" with mask 1. So type "text" with mask 64 becomes text with 2,
// a blank type with mask 6 becomes "mask:6", and a blank type with mask 0 and the label 网址 becomes
// url with 128. An unknown type is kept in lower case with mask 1.
TEST(NormalizeClipFilterItems, TypesMasksAndLabelsAreMadeConsistent) {
    struct Case {
        ClipFilterItemDto in;
        std::string type;
        std::int32_t item_type;
    };
    const Case cases[] = {
        {item("a", "", " IMAGE "), "image", 4},
        {item("a", "", "html"), "richtext", 64},  // the type wins over a wrong mask below
        {item("a", "", "text", 64), "text", 2},
        {item("a", "", "Default"), "all", 1},
        {item("a", "", "step"), "other", 16},
        {item("a", "", "plain"), "plaintext", 32},
        {item("a", "", "mask:12"), "mask:12", 12},
        {item("a", "", "MASK:x"), "mask:x", 1},  // a mask form that does not parse
        {item("a", "", "foo"), "foo", 1},
        {item("a", "", "FOO"), "foo", 1},
        {item("a", "", "", 6), "mask:6", 6},
        {item("a", "", "", -5), "mask:-5", -5},
        {item("a", "", "", 128), "url", 128},
        {item("a", "网址", ""), "url", 128},
        {item("a", " 步骤 ", ""), "other", 16},
        {item("a", "默认", ""), "all", 1},
        {item("a", "My tab", ""), "all", 1},
        // A pinned-state label only drops a tab without a type of its own.
        {item("a", "星标", "text"), "text", 2},
        {item("a", "置顶", "", 8), "file", 8},
    };
    for (const Case& c : cases) {
        const auto result = normalize_clip_filter_items({c.in});
        // The size also catches a tab dropped by mistake: the list would then be empty and come
        // back as the six defaults.
        ASSERT_EQ(result.size(), 1u) << c.in.type << "/" << c.in.display_name;
        EXPECT_EQ(result[0].type, c.type) << c.in.type << "/" << c.in.display_name;
        EXPECT_EQ(result[0].item_type, c.item_type) << c.in.type << "/" << c.in.display_name;
    }
}

TEST(NormalizeClipFilterItems, TextsAreTrimmedButTheIconIsKept) {
    const auto result =
        normalize_clip_filter_items({item(" id1 ", "  Mine\u3000", " text ", 0, 0, " icon ")});
    ASSERT_EQ(result.size(), 1u);
    // Id, label and type lose the white space around them, including the ideographic space U+3000
    // after the label; the blanks in the icon survive.
    EXPECT_EQ(result[0].id, "id1");
    EXPECT_EQ(result[0].display_name, "Mine");
    EXPECT_EQ(result[0].type, "text");
    EXPECT_EQ(result[0].icon, " icon ");
}

TEST(NormalizeClipFilterItems, DropsStarTabsAndKeepsTheOrderOfTheRest) {
    // Tabs 2, 3 and 4 each go for another reason: the type after trimming and case folding, a star
    // type of 2 on an image tab, and a pinned-state label without a type.
    const auto result = normalize_clip_filter_items({
        item("1", "", "file"),
        item("2", "", " sTaR "),
        item("3", "", "image", 4, 2),
        item("4", "无星标", ""),
        item("5", "", "text"),
    });
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].id, "1");
    EXPECT_EQ(result[1].id, "5");
}

TEST(NormalizeClipFilterItems, MissingAndRepeatedIdsAreReplaced) {
    const auto result = normalize_clip_filter_items({
        item("same", "", "text"),
        item(" same ", "", "image"),
        item("  ", "", "file"),
        item("", "", "url"),
    });
    ASSERT_EQ(result.size(), 4u);
    // The first holder keeps its id. The second one trims to the same text and so counts as a
    // repeat, while the blank and the empty id count as missing.
    EXPECT_EQ(result[0].id, "same");
    std::set<std::string> ids;
    for (std::size_t i = 1; i < result.size(); ++i) {
        EXPECT_TRUE(is_fresh_id(result[i].id)) << result[i].id;
        ids.insert(result[i].id);
    }
    EXPECT_EQ(ids.size(), 3u);
}

TEST(ParseClipFilterItems, ValuesThatHoldNoCategoryGiveTheDefaults) {
    // Json("[]") is a text that holds an array, unlike Json::array(). The array [1, 2] has
    // elements but no objects, and the last value is a text inside a text whose inner array is
    // empty.
    for (const Json& value :
         {Json("[]"), Json::array(), Json::parse("[1, 2]"), Json(), Json::object(), Json(true),
          Json(3), Json("   "), Json("not json"), Json("7"), Json(R"("[]")")}) {
        // Failures are reported at lines inside expect_default_list, so the trace is what tells
        // which value was being parsed.
        SCOPED_TRACE(value.dump());
        expect_default_list(parse_clip_filter_items(value));
    }
}

// Wide integers show the cut to 32 bits: 4294967298 is 2^32 + 2 and gives 2, and -4294967168 is
// -2^32 + 128 and gives 128. 18446744073709551615 does not fit in a signed 64-bit integer and ends
// as "all". Decimal texts are not cut: "2147483648" is one past the 32-bit maximum and also ends
// as "all".
TEST(ParseClipFilterItems, ReadsMembersByTheirTwoSpellings) {
    struct Case {
        const char* json;
        std::string id, display_name, type;
        std::int32_t item_type;
    };
    const Case cases[] = {
        {R"([{"Type": "IMAGE", "Id": "a"}])", "a", "", "image", 4},
        // A text holding the array, and a text holding that text.
        {R"("[{\"type\": \"text\", \"id\": \"b\"}]")", "b", "", "text", 2},
        {R"("\"[{\\\"type\\\": \\\"file\\\", \\\"id\\\": \\\"c\\\"}]\"")", "c", "", "file", 8},
        // A camelCase member of another type hides the PascalCase one.
        {R"([{"id": 5, "Id": "d", "type": "url"}])", "", "", "url", 128},
        // Integers as JSON integers (low 32 bits) or decimal texts; anything else is 0.
        {R"([{"id": "e", "itemType": "+12"}])", "e", "", "mask:12", 12},
        {R"([{"id": "e2", "itemType": "64"}])", "e2", "", "richtext", 64},
        {R"([{"id": "e3", "ItemType": -4294967168}])", "e3", "", "url", 128},
        {R"([{"id": "e4", "itemType": 18446744073709551615}])", "e4", "", "all", 1},
        {R"([{"id": "e5", "itemType": "2147483648"}])", "e5", "", "all", 1},
        {R"([{"id": "f", "ItemType": 4294967298}])", "f", "", "text", 2},
        {R"([{"id": "g", "itemType": 2.5, "displayName": "foo"}])", "g", "foo", "all", 1},
        {R"([{"id": "h", "itemType": " 4"}])", "h", "", "all", 1},
        {R"([{"id": "i", "itemType": true}])", "i", "", "all", 1},
        // A camelCase integer member that is not an integer hides the PascalCase one too.
        {R"([{"id": "j", "itemType": "x", "ItemType": 4}])", "j", "", "all", 1},
        {R"([{"Id": "k", "DisplayName": " Mine ", "Type": "FILE", "ItemType": 2}])", "k", "Mine",
         "file", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto items = parse_clip_filter_items(Json::parse(c.json));
        ASSERT_EQ(items.size(), 1u);
        // An empty id in the table means that the JSON gave no usable one, so a generated id is
        // expected.
        if (c.id.empty()) {
            EXPECT_TRUE(is_fresh_id(items[0].id)) << items[0].id;
        } else {
            EXPECT_EQ(items[0].id, c.id);
        }
        EXPECT_EQ(items[0].display_name, c.display_name);
        EXPECT_EQ(items[0].type, c.type);
        EXPECT_EQ(items[0].item_type, c.item_type);
    }
}

TEST(ParseClipFilterItems, StarCategoriesAreDroppedAndTheRestCompleted) {
    const auto items = parse_clip_filter_items(Json::parse(
        R"([{"type": "Star"}, {"starType": 1, "type": "text"}, {"StarType": "2", "Type": "file"},
            {"displayName": "网址"}, 7, {"Icon": " i ", "Type": "image"}])"));
    // Six elements go in. The first three are star tabs by type, by integer and by decimal text,
    // and the 7 is no object, which leaves the label-only tab and the image.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, "url");
    EXPECT_EQ(items[0].item_type, 128);
    EXPECT_TRUE(is_fresh_id(items[0].id));
    EXPECT_EQ(items[1].type, "image");
    EXPECT_EQ(items[1].icon, " i ");
    EXPECT_EQ(items[1].star_type, 0);
}

}  // namespace
}  // namespace qm

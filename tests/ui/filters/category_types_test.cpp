// The category model: labels, built-in names and name kinds of the resolved types, the item
// type reader, the item form of a typed list and the row seeds of the editor.

#include "ui/filters/category_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::ScopedProcessLanguage;

// One type and mask pair with what it must resolve to: the label in both languages and the name
// kind, which does not depend on the language.
struct CategoryResolvedTypeCase {
    std::string_view type;
    std::int32_t item_type;
    std::string_view label_zh;
    std::string_view label_en;
    CategoryNameKind kind;
};

// Label and name kind must come from the same resolution: first the trimmed, case-folded key, then
// the whole mask, then "all". For "mask:128" no key matches, so mask 128 gives the URL type; for
// "text" with 32 the key wins, although 32 alone means plain text.
TEST(CategoryTypes, LabelsAndNameKindsFollowTheResolvedType) {
    const CategoryResolvedTypeCase cases[] = {
        {"all", 1, "全部", "All", CategoryNameKind::Default},
        {" Image ", 1, "图片", "Images", CategoryNameKind::Image},     // trimmed, folded
        {"photos", 4, "图片", "Images", CategoryNameKind::Image},      // no key: by the mask
        {"photos", 3, "全部", "All", CategoryNameKind::Default},       // masks compare, not bits
        {"text", 32, "所有文本", "All text", CategoryNameKind::Text},  // the key wins
        {"", 32, "纯文本", "Plain text", CategoryNameKind::PlainText},
        {"RICHTEXT\u3000", 0, "富文本", "Rich text", CategoryNameKind::RichText},
        {"file", 8, "文件", "Files", CategoryNameKind::File},
        {"mask:128", 128, "网址", "URLs", CategoryNameKind::Url},
        {"other", 1, "步骤", "Steps", CategoryNameKind::Steps},
    };
    for (const CategoryResolvedTypeCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + std::to_string(c.item_type));
        EXPECT_EQ(builtin_name_kind(c.type, c.item_type), c.kind);
        {
            // builtin_type_label takes no language argument and follows the process language. The
            // inner block ends this setting before the next one starts.
            ScopedProcessLanguage language(UiLanguageCode::Chinese);
            EXPECT_EQ(builtin_type_label(c.type, c.item_type), c.label_zh);
        }
        {
            ScopedProcessLanguage language(UiLanguageCode::English);
            EXPECT_EQ(builtin_type_label(c.type, c.item_type), c.label_en);
        }
    }
}

// The table's order is a contract: a type's index equals the number of its name kind. Moving a row
// without moving the enumerator would give categories the wrong name.
TEST(CategoryTypes, TableIndexIsTheNameKind) {
    const auto table = builtin_category_types();
    const std::string_view keys[] = {"all",   "text", "plaintext", "richtext",
                                     "image", "file", "url",       "other"};
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].key, keys[i]);
        EXPECT_EQ(builtin_category_index(table[i]), i);
        // Mask 0 matches no type, so the kind can come from the key alone. For "all" the key and
        // the fallback agree.
        EXPECT_EQ(static_cast<std::size_t>(builtin_name_kind(table[i].key, 0)), i);
    }
}

// A name kind and custom text with the name expected in each language. The custom text counts for
// the Custom kind; the "x" and "mine" given to Default and Pinned must be ignored.
struct CategoryNameCase {
    CategoryNameKind kind;
    std::string_view custom;
    std::string_view zh;
    std::string_view en;
};

// These names differ from the type labels tested above: the Default kind reads "Default" here,
// where the type label says "All", and Text reads "Text" instead of "All text".
TEST(CategoryTypes, NameTextByKindAndLanguage) {
    const CategoryNameCase cases[] = {
        {CategoryNameKind::Default, "x", "默认", "Default"},
        {CategoryNameKind::Text, "", "文本", "Text"},
        {CategoryNameKind::PlainText, "", "纯文本", "Plain text"},
        {CategoryNameKind::RichText, "", "富文本", "Rich text"},
        {CategoryNameKind::Image, "", "图片", "Images"},
        {CategoryNameKind::File, "", "文件", "Files"},
        {CategoryNameKind::Url, "", "网址", "URLs"},
        {CategoryNameKind::Steps, "", "步骤", "Steps"},
        {CategoryNameKind::Pinned, "mine", "置顶", "Pinned"},
        {CategoryNameKind::Custom, "  ", "  ", "  "},  // kept even when blank
        {CategoryNameKind::Custom, " Work\u3000", " Work\u3000", " Work\u3000"},
    };
    // Each name is asked for by explicit language and again with 0, which must follow the process
    // language. 2 is English and any other nonzero value is Chinese.
    for (const CategoryNameCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(category_name_text(c.custom, c.kind, 1), c.zh);
        EXPECT_EQ(category_name_text(c.custom, c.kind, 7), c.zh);  // any nonzero but 2
        EXPECT_EQ(category_name_text(c.custom, c.kind, 2), c.en);
        {
            ScopedProcessLanguage language(UiLanguageCode::English);
            EXPECT_EQ(category_name_text(c.custom, c.kind, 0), c.en);
        }
        {
            ScopedProcessLanguage language(UiLanguageCode::Chinese);
            EXPECT_EQ(category_name_text(c.custom, c.kind, 0), c.zh);
        }
    }
}

// The reader does not fail: a missing, non-integer or too large itemType, or an element that is no
// object, counts as 1, the mask of "all". Signed 64-bit integers are cut to their low 32 bits:
// 4294967298 is 2^32 + 2 and gives 2, 2147483648 is 2^31 and becomes the smallest int32, and
// 9223372036854775807 has its low 32 bits all set, which is -1.
TEST(CategoryTypes, ItemTypeReader) {
    const struct {
        Json element;
        std::int32_t expected;
    } cases[] = {
        {Json{{"itemType", 4}}, 4},
        {Json{{"itemType", -2}}, -2},
        {Json{{"itemType", 4294967298LL}}, 2},  // the low 32 bits
        {Json{{"itemType", 2147483648LL}}, std::int32_t(-2147483647 - 1)},
        {Json::parse(R"({"itemType": 9223372036854775807})"), -1},
        // Above the largest signed 64-bit value: 1, not the low bits of a wrapped value.
        {Json::parse(R"({"itemType": 9223372036854775810})"), 1},
        {Json::parse(R"({"itemType": 18446744073709551615})"), 1},
        {Json{{"itemType", 4.0}}, 1},  // a fraction (any floating value) counts as 1
        {Json{{"itemType", "4"}}, 1},
        {Json{{"itemType", nullptr}}, 1},
        {Json::object(), 1},
        {Json::array({4}), 1},
        {Json(4), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element.dump());
        EXPECT_EQ(category_item_type(c.element), c.expected);
    }
}

// The same rule seen through the tab builder. The low 32 bits of 9223372036854775810 are 2, so
// wrapping would have made this a text tab; counting as 1 makes it the default tab.
TEST(CategoryTypes, HugeItemTypeGivesTheAllTab) {
    const Json items = Json::parse(R"([{"id":"h","type":"x","itemType":9223372036854775810}])");
    const auto tabs = build_category_tabs(items, false, 2);
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].label, "Default");
    EXPECT_EQ(tabs[0].icon, "all");
}

TEST(CategoryTypes, ItemFormHasTheSixKeysInOrder) {
    const ClipFilterItemDto items[] = {
        {"a1", "Mine", "text", 2, 0, "text"},
        {"", "", "mask:6", 6, 2, ""},
    };
    const auto values = clip_filter_items_to_values(items);
    ASSERT_TRUE(values.has_value()) << values.error();
    // Comparing the text fixes the key order as well as the values. Empty ids, names and icons are
    // written as empty strings, not left out.
    EXPECT_EQ(dump_json_compact(*values),
              R"([{"id":"a1","displayName":"Mine","type":"text","itemType":2,"starType":0,)"
              R"("icon":"text"},{"id":"","displayName":"","type":"mask:6","itemType":6,)"
              R"("starType":2,"icon":""}])");
    // The mask has to stay an integer, since category_item_type reads a floating value such as 2.0
    // as 1.
    EXPECT_TRUE((*values)[0]["itemType"].is_number_integer());
    // An empty list becomes an empty array, not null.
    EXPECT_EQ(clip_filter_items_to_values({}), Json::array());

    // The byte 0xff cannot occur in UTF-8. One such name makes the whole conversion fail, although
    // the first item is fine, so a caller never gets a shortened list.
    const ClipFilterItemDto broken[] = {{"a", "ok", "all", 1, 0, ""},
                                        {"b", "bad \xff name", "all", 1, 0, ""}};
    EXPECT_FALSE(clip_filter_items_to_values(broken).has_value());
}

// Eight elements give six rows. A nonzero integer starType, here 1 and -3, drops the element;
// everything else yields a row, even a plain string, which becomes an empty "all" row. Unlike the
// tab builder, type "star" alone does not drop an item.
TEST(CategoryTypes, RowSeedsFromStoredItems) {
    const Json items = Json::parse(R"([
        {"id":" a ","displayName":" Work ","type":"text","itemType":32},
        {"id":"s","displayName":"Stars","type":"all","itemType":1,"starType":1},
        {"id":"n","type":"all","starType":-3},
        {"id":"f","type":"image","starType":1.0},
        {"type":"URL "},
        {"id":5,"displayName":7,"type":9,"itemType":16},
        {"displayName":"Pinned-like","type":"star","starType":0},
        "not an object"
    ])");
    // get_ref hands over the array inside the Json value without a copy, so items has to outlive
    // the call.
    const std::vector<CategoryRowSeed> seeds =
        category_row_seeds(items.get_ref<const Json::array_t&>());
    struct Expected {
        std::string_view id;
        std::string_view name;
        std::string_view type;
        std::int32_t mask;
        CategoryNameKind kind;
    };
    // The mask is that of the resolved type, not the stored one: "text" with itemType 32 gives 2.
    // "Pinned-like" has the unknown type "star" and no itemType, which reads as 1 and so gives
    // "all". An id or name that is not text becomes empty.
    const Expected expected[] = {
        {" a ", " Work ", "text", 2, CategoryNameKind::Text},  // untrimmed; the key wins
        {"f", "", "image", 4, CategoryNameKind::Image},  // a fractional starType is no integer
        {"", "", "url", 128, CategoryNameKind::Url},
        {"", "", "all", 1, CategoryNameKind::Default},  // no type text: "all", which wins
        {"", "Pinned-like", "all", 1, CategoryNameKind::Default},  // starType 0 is a row
        {"", "", "all", 1, CategoryNameKind::Default},
    };
    // This must stop the test on a mismatch, because the loop indexes expected by the position in
    // seeds.
    ASSERT_EQ(seeds.size(), std::size(expected));
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seeds[i].id, expected[i].id);
        EXPECT_EQ(seeds[i].name, expected[i].name);
        EXPECT_EQ(seeds[i].type, expected[i].type);
        EXPECT_EQ(seeds[i].mask, expected[i].mask);
        EXPECT_EQ(seeds[i].name_kind, expected[i].kind);
        // type_index has to point at the table row whose key is the seed's type, so the two fields
        // can't drift apart.
        EXPECT_EQ(builtin_category_types()[seeds[i].type_index].key, seeds[i].type);
    }
}

}  // namespace
}  // namespace qm

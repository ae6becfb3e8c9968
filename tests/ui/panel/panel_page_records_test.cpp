// The panel's page records: field lookups with their defaults, the tile style and widths of a
// page, the item signature, the root that owns a folder, the folder column's rows and the path
// from a favorite down to a folder (cycles, unreachable folders and a very deep chain).
#include "ui/panel/panel_page_records.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;

// A value counts only when its JSON type is the one asked for, and nothing is converted: the
// number 3 does not read as "3", and the number 1 does not read as true.
TEST(PanelFieldLookup, MissingNullAndMistypedValuesReadAsTheDefault) {
    const Json object{{"text", "x"},
                      {"number", 3},
                      {"yes", true},
                      {"no", false},
                      {"one", 1},
                      {"null", nullptr},
                      {"list", Json::array({1})},
                      {"object", Json::object()}};
    EXPECT_EQ(panel_text(object, "text"), "x");
    for (const char* key : {"number", "yes", "null", "list", "missing"})
        EXPECT_EQ(panel_text(object, key), "") << key;
    EXPECT_TRUE(panel_flag(object, "yes"));
    for (const char* key : {"no", "one", "text", "null", "missing"})
        EXPECT_FALSE(panel_flag(object, key)) << key;
    EXPECT_EQ(panel_array(object, "list").size(), 1u);
    for (const char* key : {"object", "text", "null", "missing"})
        EXPECT_TRUE(panel_array(object, key).empty()) << key;
    EXPECT_EQ(panel_optional_text(object, "text"), "x");
    // The optional form keeps null apart from text, where panel_text folds both null and a missing
    // key into "".
    EXPECT_EQ(panel_optional_text(object, "null"), std::nullopt);
    // Not an object at all.
    EXPECT_EQ(panel_text(Json::array({"text"}), "text"), "");
    // A JSON string has no members, so asking it for one has to yield null; the library's own key
    // lookup would throw on a non-object.
    EXPECT_TRUE(panel_member(Json("text"), "text").is_null());
    // A numeric id is not turned into "7"; the item simply counts as having no id.
    EXPECT_EQ(panel_item_id(Json{{"id", 7}}), "");
    // The reverse of panel_optional_text: an absent value is written as an explicit null, so it
    // reads back as absent.
    EXPECT_EQ(optional_text_value(std::nullopt), Json(nullptr));
    EXPECT_EQ(optional_text_value(std::string("f")), Json("f"));
}

TEST(PanelPageStyle, MapsThePagesPanelStyleExactly) {
    // The style text is matched whole, with case and spaces counting: "1" is Big, but " 1",
    // "panelstyle1" and the number 1 all fall back to List.
    const struct {
        Json style;
        PanelStyle expected;
    } cases[] = {
        {"1", PanelStyle::Big},
        {"PanelStyle1", PanelStyle::Big},
        {"3", PanelStyle::Chips},
        {"PanelStyle4", PanelStyle::Icons},
        {"2", PanelStyle::List},
        {"PanelStyle2", PanelStyle::List},
        {"panelstyle1", PanelStyle::List},
        {" 1", PanelStyle::List},
        {1, PanelStyle::List},
        {nullptr, PanelStyle::List},
    };
    for (const auto& c : cases) {
        const Json page{{"appearance", {{"panelStyle", c.style}}}};
        EXPECT_EQ(panel_style_of_page(page), c.expected) << c.style.dump();
    }
    // A page without any appearance object takes the same fallback as an unknown style.
    EXPECT_EQ(panel_style_of_page(Json::object()), PanelStyle::List);
}

TEST(PanelPageTileWidth, ClampsTheAppearanceSizesAndStaysWithinTheRow) {
    const Json abc{{"title", "abc"}};
    const Json long_title{{"title", std::string(200, 'x')}};
    // Big clamps its size to 1..1024 and uses 60 when the value is not a number. 1e300 lies beyond
    // a float's range and must still come out as 1024. Chips grow with the title up to a cap,
    // which is 320 by default and 500 with smallWidth 200. "abc" at font size 15 stays below it:
    // 15 * 1.74 + 44 = 70.1. The available row width limits the result last, so the same long
    // title that reaches 500 gets 120 in a row of 120.
    const struct {
        const char* what;
        Json item;
        PanelStyle style;
        Json appearance;
        float available;
        float width;
    } cases[] = {
        {"Big 0 gives 1", abc, PanelStyle::Big, {{"bigIconWidth", 0}}, 2000, 1},
        {"Big 5000 gives 1024", abc, PanelStyle::Big, {{"bigIconWidth", 5000}}, 2000, 1024},
        {"Big 1e300 gives 1024", abc, PanelStyle::Big, {{"bigIconWidth", 1e300}}, 2000, 1024},
        {"Big text gives 60", abc, PanelStyle::Big, {{"bigIconWidth", "80"}}, 2000, 60},
        {"Icons default", abc, PanelStyle::Icons, Json::object(), 2000, 30},
        {"Chips abc at 15",
         abc,
         PanelStyle::Chips,
         {{"smallIconFontSize", 15}},
         2000,
         15 * 1.74f + 44},
        {"Chips capped at 320", long_title, PanelStyle::Chips, Json::object(), 2000, 320},
        {"Chips smallWidth 200 caps at 500",
         long_title,
         PanelStyle::Chips,
         {{"smallWidth", 200}},
         2000,
         500},
        {"Chips within the row", long_title, PanelStyle::Chips, {{"smallWidth", 200}}, 120, 120},
        {"List takes the row", abc, PanelStyle::List, Json::object(), 333, 333},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(panel_tile_width(c.item, c.style, c.appearance, c.available), c.width, 1e-3)
            << c.what;
}

TEST(PanelItemSignature, ChangesWithTheItemsPictureFields) {
    // The item's id is the key into the tree's "items", which supplies the last three fields. The
    // id itself is not part of the signature.
    const Json item{{"id", "a"}, {"kind", "Image"}, {"icon", "img"}};
    const Json tree{
        {"items", {{"a", {{"revision", "r1"}, {"updateTime", "t1"}, {"imagePath", "p.png"}}}}}};
    EXPECT_EQ(panel_item_signature(item, tree), Json::array({"Image", "img", "r1", "t1", "p.png"}));
    // No tree entry: the last three are null.
    EXPECT_EQ(panel_item_signature(Json{{"id", "b"}, {"kind", "Text"}}, tree),
              Json::array({"Text", nullptr, nullptr, nullptr, nullptr}));
    // Changed on a copy, so that the original tree still says "t1" for the comparison.
    Json touched = tree;
    touched["items"]["a"]["updateTime"] = "t2";
    EXPECT_NE(panel_item_signature(item, tree), panel_item_signature(item, touched));
    // Signatures compare by value, so a reloaded but equal tree gives the same one. Parentheses
    // matter here: Json{tree} could wrap the tree in a one-element array instead of copying it.
    EXPECT_EQ(panel_item_signature(item, tree), panel_item_signature(item, Json(tree)));
}

// Builds one navigation entry, nested through its children. A leaf still carries an empty
// "children" array, not a missing key.
Json nav(const std::string& id, Json children = Json::array()) {
    return Json{{"favorItemId", id}, {"title", "T-" + id}, {"children", std::move(children)}};
}

TEST(PanelOwningRoot, FindsTheTopLevelEntryHoldingTheFolder) {
    // The answer is the top-level entry, not the direct parent: A1 sits under A, yet its owner is
    // R1. A top-level entry owns itself.
    const Json multi{
        {"mode", "multiRoot"},
        {"navEntries",
         Json::array(
             {nav("R1", Json::array({nav("A", Json::array({nav("A1")}))})),
              // An entry listing a folder twice, and itself again below itself.
              nav("R2", Json::array({nav("B"), nav("B"), nav("R2", Json::array({nav("C")}))}))})}};
    const struct {
        const char* folder;
        std::optional<std::string> root;
    } cases[] = {
        {"R1", "R1"},
        {"A1", "R1"},
        {"B", "R2"},
        {"nowhere", std::nullopt},
        // Below the repeated R2, which is not searched twice.
        {"C", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(owning_root_favor_id(multi, c.folder), c.root) << c.folder;
    // Entries that are not an array read as an empty list, so no root is found.
    EXPECT_EQ(owning_root_favor_id(Json{{"mode", "multiRoot"}, {"navEntries", "x"}}, "A"),
              std::nullopt);
    // One root owns every folder, even one no favorite has; without a default, the empty text.
    const Json single{{"mode", "single"}, {"defaultFavorItemId", "D"}};
    // In single mode the folder is not looked up at all, and a layout without a mode behaves the
    // same way. That is why the next case gives "" and not nullopt.
    EXPECT_EQ(owning_root_favor_id(single, "nowhere"), "D");
    EXPECT_EQ(owning_root_favor_id(Json::object(), "x"), "");
}

// Writes each row as favorite>folder@depth, so one comparison covers order, nesting and ownership.
// "R>A1@2+" is folder A1 under the root favorite R, two levels down, with child folders.
std::vector<std::string> row_summary(const std::vector<PanelNavRow>& rows) {
    std::vector<std::string> out;
    for (const PanelNavRow& row : rows) {
        std::string text = row.favorite_id + ">" + row.folder_id + "@" + std::to_string(row.depth);
        // The plus tells that child folders exist, not that they are listed: a collapsed B still
        // shows as "R>B@1+".
        if (row.has_child_folders)
            text += "+";
        out.push_back(text);
    }
    return out;
}

TEST(PanelNavRows, ListExpandedFoldersDepthFirstAndTheDetachedFolderLast) {
    // The detached row's title depends on the process language. The object is named so that it
    // lives until the test ends; a temporary would be gone after this statement.
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    const Json entries =
        Json::array({nav("A", Json::array({nav("A1", Json::array({nav("A1x")})),
                                           nav("", Json::array({nav("H")})), nav("A2")})),
                     nav("B", Json::array({nav("B1")}))});
    // In single mode the root row comes from defaultFavorItemId and rootTitle, and the navEntries
    // become its children at depth 1.
    Json layout{{"mode", "single"},
                {"defaultFavorItemId", "R"},
                {"rootTitle", "Root"},
                {"navEntries", entries},
                {"detachedOrphansCount", 1}};

    const auto rows = build_panel_nav_rows(layout, {"R", "A", "A1"});
    // B is not in the expanded set, so B1 is left out. The child of A with an empty id gets no
    // row, and neither does H below it.
    EXPECT_EQ(row_summary(rows), (Ids{"R>R@0+", "R>A@1+", "R>A1@2+", "R>A1x@3", "R>A2@2", "R>B@1+",
                                      "__oru:detached-orphans>__oru:detached-orphans@0"}));
    EXPECT_EQ(rows[0].title, "Root");
    // A path runs from the root down to and including the row's own folder, so the parent is its
    // last entry but one.
    EXPECT_EQ(rows[3].path, (Ids{"R", "A", "A1", "A1x"}));
    EXPECT_EQ(rows[3].parent_folder_id, "A1");
    EXPECT_EQ(rows[0].parent_folder_id, std::nullopt);
    EXPECT_EQ(rows.back().title, "Detached favorites");
    EXPECT_EQ(rows.back().path, (Ids{"__oru:detached-orphans"}));

    // Collapsed: the root alone, still saying it has child folders.
    layout.erase("detachedOrphansCount");
    EXPECT_EQ(row_summary(build_panel_nav_rows(layout, {})), (Ids{"R>R@0+"}));
    // A single root without an id is still listed.
    EXPECT_EQ(row_summary(build_panel_nav_rows(Json{{"rootTitle", "Root"}}, {""})), (Ids{">@0"}));

    // Only a positive whole number adds the detached row; with any of these counts the collapsed
    // root stays the single row.
    for (const Json& count : {Json(0), Json(-1), Json(2.5), Json("1"), Json(nullptr)}) {
        layout["detachedOrphansCount"] = count;
        EXPECT_EQ(build_panel_nav_rows(layout, {}).size(), 1u) << count.dump();
    }
}

TEST(PanelNavRows, MultiRootListsEveryRootWithItsExpandedChildren) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Here each entry is a root of its own at depth 0, and rows below it carry that root's id as
    // their favorite. Unlike a child folder, a root with an empty id keeps its row. A count of 3
    // still adds just one detached row.
    const Json layout{
        {"mode", "multiRoot"},
        {"navEntries", Json::array({nav("R1", Json::array({nav("X")})), nav(""), nav("R2")})},
        {"detachedOrphansCount", 3}};
    const auto rows = build_panel_nav_rows(layout, {"R1"});
    EXPECT_EQ(row_summary(rows), (Ids{"R1>R1@0+", "R1>X@1", ">@0", "R2>R2@0",
                                      "__oru:detached-orphans>__oru:detached-orphans@0"}));
    EXPECT_EQ(rows[1].path, (Ids{"R1", "X"}));
    EXPECT_EQ(rows.back().title, "独立收藏");
}

TEST(PanelFolderPath, WalksChildrenByIdDepthFirstInListOrder) {
    // Lists child ids by parent id; an id without a list, such as A1, is a leaf. The 5 is not text
    // and is passed over, and the search goes on to B. The walk for Z meets R and B a second time
    // and must still end.
    const Json tree{{"childrenById",
                     {{"R", Json::array({"A", 5, "B"})},
                      {"A", Json::array({"A1", "R"})},  // back to the root: a cycle
                      {"B", Json::array({"B1", "A1"})},
                      {"B1", Json::array({"B"})}}}};
    const struct {
        const char* folder;
        std::optional<Ids> path;
    } cases[] = {
        {"R", Ids{"R"}},
        {"A1", Ids{"R", "A", "A1"}},  // the first path found, not B's
        {"B1", Ids{"R", "B", "B1"}},
        {"Z", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_folder_path(tree, "R", c.folder), c.path) << c.folder;
    // The root is its own path, so this needs no child lists and works even on a null tree.
    EXPECT_EQ(find_folder_path(Json(nullptr), "R", "R"), Ids{"R"});
    EXPECT_EQ(find_folder_path(Json(nullptr), "R", "A"), std::nullopt);
}

TEST(PanelFolderPath, FollowsAChainDeeperThanASmallStackCouldRecurse) {
    // One step per folder of a 10 000-deep chain, on a thread with a 64 KiB stack: a walk that
    // recursed once per folder would run off its end.
    constexpr int kDepth = 10'000;
    // The keys run from f0 to f9999, each with one child; f10000 appears only as a child and ends
    // the chain.
    Json children = Json::object();
    for (int i = 0; i < kDepth; ++i)
        children["f" + std::to_string(i)] = Json::array({"f" + std::to_string(i + 1)});
    const Json tree{{"childrenById", std::move(children)}};
    // Carries the input and both results through the single void pointer a thread body receives.
    struct Walk {
        const Json* tree;
        std::optional<Ids> found;
        std::optional<Ids> missing;
    } walk{&tree, {}, {}};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 65536 bytes over 10 000 levels is about 6.5 bytes each, less than one 64-bit return address.
    // The call is checked because it fails for sizes below the platform's minimum, and the thread
    // would then not have the intended stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
    pthread_t thread;
    // The lambda captures nothing, which lets it convert to the plain function pointer
    // pthread_create takes. kDepth needs no capture because it is constexpr.
    const auto body = [](void* argument) -> void* {
        auto* w = static_cast<Walk*>(argument);
        w->found = find_folder_path(*w->tree, "f0", "f" + std::to_string(kDepth));
        // The failing search goes to the end of the chain and has to give up from there, so this
        // direction is tried at full depth too.
        w->missing = find_folder_path(*w->tree, "f0", "missing");
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &walk), 0);
    // The join comes before the results are read, and it keeps walk and tree alive for as long as
    // the thread uses them.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(walk.found.has_value());
    // Both ends count: f0 to f10000 makes 10 001 ids.
    EXPECT_EQ(walk.found->size(), static_cast<std::size_t>(kDepth) + 1);
    EXPECT_EQ(walk.found->back(), "f" + std::to_string(kDepth));
    EXPECT_EQ(walk.missing, std::nullopt);
}

}  // namespace
}  // namespace qm

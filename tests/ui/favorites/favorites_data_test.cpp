// The favorites page's data: the readers of the core's tree and pages, the route's query pairs,
// the ordered children and local pages of the loaded tree, re-anchoring by id path, the list
// rows of the list layouts and the request key.
#include "ui/favorites/favorites_data.h"
#include "ui/favorites/favorites_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/util/time.h"
#include "ui/favorites/favorite_titles.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using Paths = std::vector<FavoriteIdPath>;

// Builds one record whose fields are all set the same way on every call, so whole records can be
// compared with ==. For a folder the kind argument has no effect: folder = true gives the kind
// "Favorites" whatever the caller passes.
FavorItemDto row(std::string id, std::string parent = {}, bool folder = false,
                 std::string title = {}, std::string kind = "Text") {
    FavorItemDto dto;
    dto.id = std::move(id);
    dto.parent_id = std::move(parent);
    dto.is_folder = folder;
    // The default title is built from dto.id because the id parameter has already been moved from.
    // row("a") is therefore titled "title of a", and a test that needs an empty title cannot get
    // one through this helper.
    dto.title = title.empty() ? "title of " + dto.id : std::move(title);
    dto.kind = folder ? "Favorites" : std::move(kind);
    // The 123 milliseconds past the whole second matter to the reader tests: a round trip through
    // JSON that cut the time to seconds would no longer compare equal to the original.
    dto.create_time = from_unix_millis(1'700'000'000'123);
    dto.update_time = from_unix_millis(1'700'000'100'000);
    return dto;
}

// Makes a tree from loose rows without checking that the lists agree with them, so tests can name
// missing ids, repeat an id or build cycles. Leaving ordered at nullopt means that no root order
// was saved, which is a different state from a saved order that is empty.
FavoriteTree tree_of(std::vector<FavorItemDto> rows, FavoriteChildrenById children = {},
                     Ids root = {}, std::optional<Ids> ordered = std::nullopt) {
    FavoriteTree tree;
    for (FavorItemDto& dto : rows) {
        // The key is copied out before the record is moved, so the map entry does not depend on a
        // string inside an object that is being moved from in the same call. If two rows share an
        // id, the later one replaces the earlier.
        std::string id = dto.id;
        tree.items.insert_or_assign(std::move(id), std::move(dto));
    }
    tree.children_by_id = std::move(children);
    tree.root_items = std::move(root);
    tree.ordered_root_items = std::move(ordered);
    return tree;
}

// Keeps the order and any repeats of the rows, so comparing the result with a list of ids checks
// sequence and count as well as membership.
Ids ids_of(const std::vector<FavorItemDto>& rows) {
    Ids ids;
    for (const FavorItemDto& dto : rows) {
        ids.push_back(dto.id);
    }
    return ids;
}

// --- readers ---------------------------------------------------------------------------------

TEST(FavoritePageReader, ObjectsAndArraysOfTheFourValues) {
    // In the array form the meaning comes from position alone: items, total, has_more, next_skip.
    // The two numbers differ, so a reader that swapped total and next_skip would not produce 5 and
    // 40 in the right members.
    auto array = read_favorite_page(Json::array({Json::array(), 5, true, 40}));
    ASSERT_TRUE(array.has_value()) << array.error();
    EXPECT_EQ(*array, (FavoritePage{{}, 5, true, 40}));

    // The search's extra members are skipped.
    auto object = read_favorite_page(Json{{"hits", Json::array()},
                                          {"items", Json::array()},
                                          {"total", 0},
                                          {"skip", 0},
                                          {"take", 100},
                                          {"hasMore", false},
                                          {"nextSkip", 0}});
    ASSERT_TRUE(object.has_value()) << object.error();
    EXPECT_EQ(*object, FavoritePage{});
}

// Each case breaks one thing in an otherwise plausible page: a key left out, one element too few
// or too many, a wrong type, or a broken row inside items. The numbers -1 and 2.5 are valid JSON,
// so they have to be refused by the reader and not converted to an unsigned count.
TEST(FavoritePageReader, RefusesWhatIsNotAPage) {
    struct Case {
        Json value;
        std::string error_part;
    };
    const std::vector<Case> cases = {
        {Json{{"items", Json::array()}, {"total", 0}, {"hasMore", false}},
         "missing field `nextSkip`"},
        {Json::array({Json::array(), 5, true}),
         "invalid length 3, expected struct FavoritePage with 4 elements"},
        {Json::array({Json::array(), 5, true, 40, 1}),
         "invalid length 5, expected fewer elements in array"},
        {Json{{"items", Json::array()}, {"total", -1}, {"hasMore", false}, {"nextSkip", 0}},
         "field `total`"},
        {Json{{"items", Json::array()}, {"total", 2.5}, {"hasMore", false}, {"nextSkip", 0}},
         "field `total`"},
        {Json{{"items", Json::array()}, {"total", 1}, {"hasMore", "yes"}, {"nextSkip", 0}},
         "field `hasMore`"},
        {Json{{"items", Json::array({Json{{"id", "a"}}})},
              {"total", 1},
              {"hasMore", false},
              {"nextSkip", 1}},
         "missing field `title`"},
        {Json("page"), "invalid type: a string"},
        {Json(nullptr), "invalid type: null"},
    };
    for (const Case& c : cases) {
        auto read = read_favorite_page(c.value);
        // This has to be an ASSERT: error() may not be called on a result that holds a value, so
        // the test must stop here if a bad page was accepted.
        ASSERT_FALSE(read.has_value()) << dump_json_compact(c.value);
        // The expected text is searched for as a part of the message, so wording around it may
        // change, but the field name or the length has to stay in it.
        EXPECT_NE(read.error().find(c.error_part), std::string::npos)
            << dump_json_compact(c.value) << " -> " << read.error();
    }
}

TEST(FavorItemReader, ReadsWhatTheCoreWritesAsObjectOrArray) {
    FavorItemDto dto = row("a", "F");
    dto.summary = "summary";
    dto.children_count = 2;
    dto.source_process_name = "kate";
    dto.file_count = 1;
    dto.file_paths = {"/tmp/a.txt"};
    dto.text_length = 12;
    dto.im_rich_origin = "qq";
    dto.im_rich_segments = {Json{{"kind", "text"}, {"text", "hi"}, {"path", ""}}};
    const Json object = favor_item_dto_to_json(dto);

    auto from_object = read_favor_item_dto(object);
    ASSERT_TRUE(from_object.has_value()) << from_object.error();
    EXPECT_EQ(*from_object, dto);

    // The array is made from the object's values in iteration order and then read by position.
    // This ties the two sides together: the order in which the writer's keys are iterated must be
    // the order in which the reader expects the elements, so moving a field on one side requires
    // the same move on the other.
    Json array = Json::array();
    for (const auto& [key, value] : object.items()) {
        array.push_back(value);
    }
    auto from_array = read_favor_item_dto(array);
    ASSERT_TRUE(from_array.has_value()) << from_array.error();
    EXPECT_EQ(*from_array, dto);

    // What a top-level row without rich text carries.
    Json plain = favor_item_dto_to_json(row("b"));
    // A null parentId reads as the empty string, the same value row() gives a record without a
    // parent. An absent textLength stays nullopt and does not become 0, so an unknown length
    // remains distinct from an empty text.
    plain["parentId"] = nullptr;
    plain.erase("textLength");
    plain.erase("imRichOrigin");
    auto top = read_favor_item_dto(plain);
    ASSERT_TRUE(top.has_value()) << top.error();
    EXPECT_EQ(top->parent_id, "");
    EXPECT_EQ(top->text_length, std::nullopt);
    EXPECT_TRUE(top->im_rich_segments.empty());
}

TEST(FavorItemReader, NamesTheFieldThatDoesNotRead) {
    const Json good = favor_item_dto_to_json(row("a"));
    struct Case {
        std::string key;
        Json value;  // null: the key is removed
        std::string error_part;
    };
    // The value 4'294'967'296 is 2^32, one past the largest unsigned 32-bit number. A plain
    // narrowing cast to 32 bits would turn it into 0, so the reader has to check the range before
    // converting. Likewise isFolder must be a real boolean: 0 is not accepted as false.
    const std::vector<Case> cases = {
        {"title", nullptr, "missing field `title`"},
        {"childrenCount", "3", "field `childrenCount`"},
        {"childrenCount", 4'294'967'296LL, "field `childrenCount`"},
        {"createTime", "yesterday", "field `createTime`"},
        {"filePaths", Json::array({1}), "field `filePaths`"},
        {"isFolder", 0, "field `isFolder`"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so a key erased or replaced by one case does not carry over
        // into the next and change which error is reported first.
        Json value = good;
        // Because null stands for removal in this table, it cannot also express a key that is
        // present with the value null.
        if (c.value.is_null()) {
            value.erase(c.key);
        } else {
            value[c.key] = c.value;
        }
        auto read = read_favor_item_dto(value);
        ASSERT_FALSE(read.has_value()) << c.key;
        EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
    Json short_array = Json::array();
    for (const auto& [key, value] : good.items()) {
        short_array.push_back(value);
    }
    // The full record has 15 values, so dropping the last leaves the 14 that the message must
    // report. Adding a field to the record changes this number, and the expected text has to
    // change with it.
    short_array.erase(short_array.size() - 1);
    auto read = read_favor_item_dto(short_array);
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().find("invalid length 14"), std::string::npos) << read.error();
}

// The two forms differ in strictness. An object may leave out its child lists, its revision and
// the saved root order, and unknown keys are skipped. An array has no names to tell what is
// absent, so all five elements are required.
TEST(FavoriteTreeReader, ObjectWithItsDefaultsOrArrayOfFive) {
    const Json items = Json{{"F", favor_item_dto_to_json(row("F", "", true))},
                            {"a", favor_item_dto_to_json(row("a", "F"))}};
    auto minimal = read_favorite_tree(
        Json{{"items", items}, {"rootItems", Json::array({"F"})}, {"unknown", 1}});
    ASSERT_TRUE(minimal.has_value()) << minimal.error();
    EXPECT_EQ(minimal->items.size(), 2U);
    EXPECT_EQ(minimal->items.at("a").parent_id, "F");
    EXPECT_TRUE(minimal->children_by_id.empty());
    EXPECT_EQ(minimal->drag_revision, "");
    EXPECT_EQ(minimal->root_items, (Ids{"F"}));
    // With no saved order in the input the member stays nullopt instead of becoming an empty list,
    // because the root order depends on whether a saved order exists.
    EXPECT_EQ(minimal->ordered_root_items, std::nullopt);

    auto full = read_favorite_tree(Json::array(
        {items, Json{{"F", Json::array({"a"})}}, "abc", Json::array({"F"}), Json::array({"F"})}));
    ASSERT_TRUE(full.has_value()) << full.error();
    EXPECT_EQ(full->children_by_id.at("F"), (Ids{"a"}));
    EXPECT_EQ(full->drag_revision, "abc");
    EXPECT_EQ(full->ordered_root_items, std::optional<Ids>(Ids{"F"}));

    struct Case {
        Json value;
        std::string error_part;
    };
    // Errors from inside the maps carry the key at which reading failed: the record under "x"
    // lacks fields, and the children of "F" are a string where a list is needed. The last case has
    // four elements and shows that the array form does not fill in the saved order by default.
    const std::vector<Case> cases = {
        {Json{{"items", items}}, "missing field `rootItems`"},
        {Json{{"rootItems", Json::array()}}, "missing field `items`"},
        {Json{{"items", Json{{"x", Json{{"id", "x"}}}}}, {"rootItems", Json::array()}},
         "favorite \"x\""},
        {Json{{"items", items}, {"rootItems", Json::array()}, {"childrenById", Json{{"F", "a"}}}},
         "children of \"F\""},
        {Json{{"items", Json::array()}, {"rootItems", Json::array()}}, "field `items`"},
        {Json::array({items, Json::object(), "", Json::array()}),
         "expected struct FavoriteTree with 5 elements"},
    };
    for (const Case& c : cases) {
        auto read = read_favorite_tree(c.value);
        ASSERT_FALSE(read.has_value()) << dump_json_compact(c.value);
        EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
}

// The tree the window takes as values is the one it read from the JSON snapshot before, on a
// table of stores: empty, one folder, and one with nesting, a stored list naming a missing id,
// an orphan, an empty parentId, a repeated id (first place, last record), rich text, file paths
// and times with fractions of a second, under several root orders.
TEST(FavoriteTreeFromRows, IsTheTreeReadFromTheJsonSnapshot) {
    // The parent is optional so that the table can hold both a record with no parent and one whose
    // parent id is the empty string. Deriving the update time with nanos / 3 gives the two times
    // different fractions, for example 999'999'999 and 333'333'333, so mixing them up is visible.
    const auto record = [](std::string id, std::optional<std::string> parent, bool folder,
                           std::int64_t seconds, std::int32_t nanos) {
        FavorRecord made;
        made.id = std::move(id);
        made.parent_id = std::move(parent);
        made.is_folder = folder;
        made.kind = folder ? ClipKind::FavoriteClipItem : ClipKind::TextClipItem;
        // The quotes need escaping in JSON text, and the body ends in a two-byte UTF-8 character.
        // Both must look the same whether a record passes through JSON or is taken directly.
        made.name = made.id + " \"name\"";
        if (!folder)
            made.body_text = "body of " + made.id + " caf\xc3\xa9";
        made.create_time = Instant{seconds, nanos};
        made.update_time = Instant{seconds + 7, nanos / 3};
        return made;
    };
    std::vector<FavorRecord> varied = {
        record("top", std::nullopt, true, 1'700'000'000, 0),
        record("mid", "top", true, 1'700'000'001, 123'456'789),
        record("leaf", "mid", false, 1'700'000'002, 1),
        record("orphan", "nobody", false, 1'700'000'003, 999'999'999),
        record("blank", "", false, 1'700'000'004, 500'000'000),
        record("dup", "top", false, 1'700'000'005, 0),
        record("files", std::nullopt, false, 1'700'000'006, 42),
        record("rich", "mid", false, 1'700'000'007, 0),
        record("dup", "mid", false, 1'700'000'008, 0),
    };
    // These edits address records by position: 0 is "top", 6 is "files", 7 is "rich" and 8 is the
    // second "dup". A record inserted earlier in the table shifts them, so new ones belong at the
    // end unless the indices are adjusted.
    varied[0].children = {"mid", "gone"};
    varied[6].kind = ClipKind::FileClipItem;
    varied[6].body_text.reset();
    varied[6].file_paths = {"/no/such/file.txt", "/no/such/dir"};
    varied[7].kind = ClipKind::QQRichTextItem;
    varied[7].qq_rich_text =
        "<QQRichEditFormat><EditElement type=\"0\"><![CDATA[rich]]></EditElement>"
        "</QQRichEditFormat>";
    varied[7].source_process_name = "QQ.exe";
    varied[8].name = "second dup";
    const std::vector<std::vector<FavorRecord>> stores = {
        {}, {record("f", std::nullopt, true, 1'700'000'000, 0)}, varied};
    // The second order names "mid", which is nested under "top", as if it were a root; the third
    // names an id that does not exist and repeats another. With three stores this makes nine
    // comparisons.
    const std::vector<std::vector<std::string>> orders = {
        {}, {"mid", "top"}, {"missing", "top", "top"}};
    for (std::size_t s = 0; s < stores.size(); ++s) {
        for (const std::vector<std::string>& order : orders) {
            // The orders have 0, 2 and 3 entries, so the size alone identifies the failing one. A
            // new order should have a different length to keep the trace unambiguous.
            SCOPED_TRACE(testing::Message() << "store " << s << ", order of " << order.size());
            // The JSON path supplies the expected value, and the direct path is compared with it
            // member by member through ==. A member added to the tree therefore has to be filled
            // by both paths.
            auto expected = read_favorite_tree(build_favorite_tree(stores[s], order, "rev"));
            ASSERT_TRUE(expected.has_value()) << expected.error();
            EXPECT_EQ(favorite_tree_from_rows(build_favorite_tree_rows(stores[s], order, "rev")),
                      *expected);
        }
    }
}

// --- route query -----------------------------------------------------------------------------

// --- folders and local pages -----------------------------------------------------------------

TEST(FavoriteChildrenById, ExplicitListsWinAndOtherwiseParentsCollectTheirChildren) {
    // F lists b twice and a missing id; G has an empty list of its own, so g1 naming it as
    // parent is not added; H has no list, so its children come in id order.
    const FavoriteTree tree =
        tree_of({row("F", "", true), row("G", "", true), row("H", "", true), row("b", "F"),
                 row("a", "F"), row("g1", "G"), row("h2", "H"), row("h1", "H")},
                {{"F", {"b", "gone", "b"}}, {"G", {}}}, {"F", "G", "H"});
    const FavoriteChildrenById index = build_favorite_child_index(tree);
    // The index removes the repeated "b" but keeps "gone", since it does not check ids against the
    // items. The row "a" names F as its parent yet is missing from F's own list, so it does not
    // appear.
    EXPECT_EQ(index.at("F"), (Ids{"b", "gone"}));
    EXPECT_EQ(index.at("G"), Ids{});
    EXPECT_EQ(index.at("H"), (Ids{"h1", "h2"}));

    // Listing a folder goes one step further than the index and drops ids without a record, which
    // turns {"b", "gone"} into {"b"}. An unknown folder id gives an empty list and no error.
    EXPECT_EQ(list_folder_children(tree, "F"), (Ids{"b"}));
    EXPECT_EQ(list_folder_children(tree, "G"), Ids{});
    EXPECT_EQ(list_folder_children(tree, "nothing"), Ids{});
}

TEST(FavoriteRootOrder, SavedOrderThenOrphansThenCycles) {
    // Saved order B, A (and a gone id); rootItems ignored. o is listed nowhere and has no parent;
    // a lists nothing; C and D list each other and are reachable from nowhere.
    const FavoriteTree tree =
        tree_of({row("A", "", true), row("B", "", true), row("C", "", true), row("D", "", true),
                 row("a", "A"), row("o")},
                {{"A", {"a"}}, {"C", {"D"}}, {"D", {"C"}}}, {"A", "B"}, Ids{"B", "gone", "A", "B"});
    const FavoriteChildrenById index = build_favorite_child_index(tree);
    // The saved order gives B, gone and A, and its second B is dropped. The row "a" is reached
    // through A, so it is no root, while "o" is reached from nowhere and is appended. Of the
    // cycle, C is added first and already leads to D, so one entry is enough to keep both
    // reachable.
    EXPECT_EQ(compute_favorite_root_order(tree, index), (Ids{"B", "gone", "A", "o", "C"}));
    // The page of the top level keeps only existing favorites.
    EXPECT_EQ(list_folder_children(tree, std::nullopt), (Ids{"B", "A", "o", "C"}));

    // No order is saved here, so rootItems decides. It is given as B, A so that a fallback to id
    // order would show.
    const FavoriteTree unordered =
        tree_of({row("A", "", true), row("B", "", true)}, {}, {"B", "A"});
    EXPECT_EQ(list_folder_children(unordered, std::nullopt), (Ids{"B", "A"}));
}

TEST(LocalFavoritesPage, PagesAFolderOfTwoHundredFifty) {
    std::vector<FavorItemDto> rows = {row("F", "", true)};
    Ids children;
    for (int n = 0; n < 250; ++n) {
        // Starting at 1000 keeps the ids at four digits, c1000 to c1249, so their text order and
        // their numeric order agree.
        children.push_back("c" + std::to_string(1000 + n));
        rows.push_back(row(children.back(), "F"));
    }
    const FavoriteTree tree = tree_of(rows, {{"F", children}}, {"F"});
    struct Case {
        std::uint64_t skip;
        std::uint64_t take;
        std::size_t rows;
        std::uint64_t next_skip;
        bool has_more;
    };
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The next skip is limited to the total: skipping 300 of 250 gives no rows and 250, not 300.
    // The kMax cases guard the arithmetic: 10 + kMax wraps around to 9 in 64 bits, so the end of
    // the page must not be found by a plain sum. The right answer is the remaining 240 rows.
    for (const Case& c : {Case{0, 100, 100, 100, true}, Case{100, 100, 100, 200, true},
                          Case{200, 100, 50, 250, false}, Case{0, 250, 250, 250, false},
                          Case{300, 100, 0, 250, false}, Case{10, kMax, 240, 250, false},
                          Case{kMax, kMax, 0, 250, false}}) {
        const FavoritePage page = build_local_favorites_page(tree, "F", c.skip, c.take);
        EXPECT_EQ(page.items.size(), c.rows) << c.skip << "+" << c.take;
        EXPECT_EQ(page.total, 250U);
        EXPECT_EQ(page.next_skip, c.next_skip) << c.skip << "+" << c.take;
        EXPECT_EQ(page.has_more, c.has_more) << c.skip << "+" << c.take;
        // Guards both accesses below: front() needs a row, and for skips of 300 and kMax the index
        // into children would be out of range.
        if (!page.items.empty()) {
            EXPECT_EQ(page.items.front().id, children[c.skip]);
        }
    }
}

// --- re-anchoring ----------------------------------------------------------------------------

TEST(ResolveRowByPath, ExactNeighbourOrNone) {
    const Paths previous = {{"F", "a"}, {"F", "b"}, {"F", "c"}, {"F", "d"}};
    struct Case {
        const char* what;
        Paths next;
        FavoriteIdPath target;
        ResolvedRow expected;
    };
    // The new rows are searched for the target first, which is why the empty path is Exact
    // although it was not among the old rows. Otherwise the old rows after the target are tried,
    // then those before it. For b removed, c is gone too but d is left at new index 1. If none is
    // left the old index is used, limited to the last row: c was at 2, and two new rows give 1.
    const std::vector<Case> cases = {
        {"still there", {{"F", "x"}, {"F", "b"}}, {"F", "b"}, {1, RowResolution::Exact}},
        {"removed: the next old row that is left",
         {{"F", "a"}, {"F", "d"}},
         {"F", "b"},
         {1, RowResolution::Neighbour}},
        {"removed with all after it: the previous one",
         {{"F", "x"}, {"F", "a"}},
         {"F", "c"},
         {1, RowResolution::Neighbour}},
        {"nothing old left: the old index, limited to the last row",
         {{"G", "1"}, {"G", "2"}},
         {"F", "c"},
         {1, RowResolution::Neighbour}},
        {"nothing old left, an earlier index",
         {{"G", "1"}, {"G", "2"}},
         {"F", "a"},
         {0, RowResolution::Neighbour}},
        {"no new rows", {}, {"F", "b"}, {0, RowResolution::None}},
        {"not shown before", {{"F", "a"}}, {"Z"}, {0, RowResolution::None}},
        {"the empty path matches the first empty path",
         {{"F"}, {}, {}},
         {},
         {1, RowResolution::Exact}},
        {"a longer path is another path",
         {{"F", "b", "c"}},
         {"F", "b"},
         {0, RowResolution::Neighbour}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_row_by_path(previous, c.next, c.target), c.expected) << c.what;
    }
    // Without old rows there is no position to start from, so the result is None even though a new
    // row exists that could have been chosen.
    EXPECT_EQ(resolve_row_by_path({}, Paths{{"F", "a"}}, {"F", "b"}),
              (ResolvedRow{0, RowResolution::None}));
}

// --- list rows -------------------------------------------------------------------------------

TEST(FavoriteListRows, ASearchListsItsHitsFirstAndTheMatchingFoldersLast) {
    // The current folder P holds the folder "Recipes" and the folder "Travel"; Q, elsewhere,
    // is named "Recipes" too.
    const FavoriteTree tree =
        tree_of({row("P", "", true, "Home"), row("r", "P", true, "Recipes"),
                 row("t", "P", true, "Travel"), row("Q", "", true, "Recipes"),
                 row("i1", "P", false, "recipes one"), row("i2", "P", false, "recipes two")},
                {}, {"P", "Q"});
    // The hits are given with i2 before i1, against their id order, so the expected list also
    // shows that the order of the search results is kept.
    const std::vector<FavorItemDto> hits = {tree.items.at("i2"), tree.items.at("i1")};
    // The match ignores case, since "recipes" finds the folder "Recipes". With P open, the added
    // folders are limited to P's children, which leaves out Q despite its equal title.
    const auto rows = build_favorite_list_rows(hits, tree, {"P", "recipes", 0, false});
    EXPECT_EQ(ids_of(rows), (Ids{"i2", "i1", "r"}));
    // At the top level every matching folder is listed.
    EXPECT_EQ(ids_of(build_favorite_list_rows({}, tree, {std::nullopt, "recipes", 0, false})),
              (Ids{"Q", "r"}));
    // Without a search text the loaded rows are all there is.
    EXPECT_EQ(ids_of(build_favorite_list_rows(hits, tree, {"P", "", 0, false})), (Ids{"i2", "i1"}));
}

TEST(FavoriteListRows, TheCategoryFilterKeepsOneCategoryInOrder) {
    const std::vector<FavorItemDto> loaded = {row("t1", "", false, "", "Text"),
                                              row("i1", "", false, "", "Image"),
                                              row("h1", "", false, "", "Html"),
                                              row("d1", "", false, "", "Directory"),
                                              row("f1", "", true),
                                              row("s1", "", false, "", "UlvoranActionSteps")};
    const FavoriteTree tree = tree_of(loaded);
    // The search text is empty and the name sort is off, so the category is the one setting that
    // can change the result.
    const auto filtered = [&](std::uint8_t category) {
        return ids_of(build_favorite_list_rows(loaded, tree, {std::nullopt, "", category, false}));
    };
    EXPECT_EQ(filtered(kFavoriteCategoryAll).size(), loaded.size());
    // A category can cover several kinds: Text and Html both count as text. The expected t1, h1 is
    // the loaded order and not the id order, so filtering must not rearrange rows.
    EXPECT_EQ(filtered(kFavoriteCategoryText), (Ids{"t1", "h1"}));
    EXPECT_EQ(filtered(kFavoriteCategoryFiles), (Ids{"d1"}));
    EXPECT_EQ(filtered(kFavoriteCategoryFolders), (Ids{"f1"}));
    EXPECT_EQ(filtered(kFavoriteCategoryOther), (Ids{"s1"}));
    EXPECT_EQ(filtered(kFavoriteCategoryLinks), Ids{});
}

TEST(FavoriteListRows, TheNameSortIgnoresTheAddMarkerAndFallsBackToTheId) {
    // With the marker in front, row 2 would sort before both others, because "[" comes before the
    // letters "a" and "b". Without it rows 1 and 2 are both "alpha", and the id settles the tie.
    // The rows are loaded in the reverse of the sorted order, so a sort that did nothing would be
    // noticed.
    const std::vector<FavorItemDto> loaded = {row("3", "", false, "beta"),
                                              row("2", "", false, "[favorites-add:12]alpha"),
                                              row("1", "", false, "alpha")};
    const FavoriteTree tree = tree_of(loaded);
    EXPECT_EQ(ids_of(build_favorite_list_rows(loaded, tree, {std::nullopt, "", 0, true})),
              (Ids{"1", "2", "3"}));
    EXPECT_EQ(ids_of(build_favorite_list_rows(loaded, tree, {std::nullopt, "", 0, false})),
              (Ids{"3", "2", "1"}));
}

TEST(FavoriteSelection, FollowsTheSelectedRowOrItsNeighbour) {
    const std::vector<FavorItemDto> rows = {row("a", "F"), row("c", "F"), row("d", "F")};
    // The paths run parallel to the rows: the entry at an index is the path of the row at that
    // index. A resolved index is used for both lists, so they must have the same length and order.
    const Paths paths = {{"F", "a"}, {"F", "c"}, {"F", "d"}};
    const Paths previous = {{"F", "a"}, {"F", "b"}, {"F", "c"}, {"F", "d"}};

    // The row d moved from index 3 to index 2, and the selection follows its path and not its old
    // position.
    EXPECT_EQ(resolve_favorite_selection(rows, paths, previous, "d", {"F", "d"}),
              (FavoriteSelection{"d", {"F", "d"}}));
    // b was removed by a command: the next old row still there.
    EXPECT_EQ(resolve_favorite_selection(rows, paths, previous, "b", {"F", "b"}),
              (FavoriteSelection{"c", {"F", "c"}}));
    // Nothing to follow: the first row.
    EXPECT_EQ(resolve_favorite_selection(rows, paths, {}, "", {}),
              (FavoriteSelection{"a", {"F", "a"}}));
    // No rows: nothing is selected.
    EXPECT_EQ(resolve_favorite_selection({}, {}, previous, "b", {"F", "b"}), FavoriteSelection{});
}

TEST(FavoriteRows, TheNextPageAddsOnlyRowsNotLoadedYet) {
    std::vector<FavorItemDto> loaded = {row("a"), row("b")};
    // The rows are appended in place, and the return value counts those really added: b and a are
    // already loaded, so 2 of the 4 are new. Pages are requested by offset, so a list that changed
    // between two requests can deliver a row again.
    EXPECT_EQ(append_unseen_favorite_rows(loaded, {row("b"), row("c"), row("a"), row("d")}), 2U);
    EXPECT_EQ(ids_of(loaded), (Ids{"a", "b", "c", "d"}));
}

// --- request key -----------------------------------------------------------------------------

TEST(FavoritesLoadKey, EqualOnlyWhenAllFivePartsAre) {
    FavoriteListModel model;
    model.layout = 0;
    model.open_folder_id = "F";
    model.navigation_path = {"Top", "F"};
    model.search_text = "x";
    // Stands in for the lookup of a folder's path. Its "ctx" prefix makes it visible in a key
    // whether the path came from here or from the navigation path.
    const FavoriteContextPath context = [](std::string_view id) {
        return FavoriteIdPath{"ctx", std::string(id)};
    };
    const FavoritesLoadKey key = favorites_load_key(model, context);
    // The navigation path ends at the open folder F, so it is used as it is and the lookup's
    // answer does not appear in the key.
    EXPECT_EQ(key.folder_path, (FavoriteIdPath{"Top", "F"}));

    // Five copies with one change each, so a part left out of the comparison fails for its own
    // copy instead of being hidden by another difference.
    std::vector<FavoriteListModel> changed(5, model);
    changed[0].navigation_path = {"Other"};  // no longer ends at the open folder
    changed[1].search_text = "y";
    changed[2].name_sort = true;
    changed[3].layout = 3;
    changed[4].category_filter = 2;
    for (const FavoriteListModel& other : changed) {
        EXPECT_NE(favorites_load_key(other, context), key);
    }
    // A navigation path that ends at "Other" does not describe the open folder F, so the key takes
    // the path from the lookup instead.
    EXPECT_EQ(favorites_load_key(changed[0], context).folder_path, (FavoriteIdPath{"ctx", "F"}));

    // The tree layout shows every folder at once: the folder is not part of its key.
    FavoriteListModel tree_model = model;
    tree_model.layout = 1;
    FavoriteListModel other_folder = tree_model;
    // The navigation path still ends at F here. In layout 0 these two models would give the
    // different paths Top/F and ctx/G, so equal keys show that the tree layout uses neither
    // source.
    other_folder.open_folder_id = "G";
    EXPECT_EQ(favorites_load_key(tree_model, context), favorites_load_key(other_folder, context));
    EXPECT_TRUE(favorites_load_key(tree_model, context).folder_path.empty());
}

}  // namespace
}  // namespace qm

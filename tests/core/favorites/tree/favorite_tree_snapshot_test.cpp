/*
 * Checks the JSON side of the favorites: the whole tree, the same tree written straight to text,
 * the search pages, the choice of a default folder and the reader that turns JSON into records.
 * build_favorite_tree is the reference that write_favorite_tree must match byte for byte, so their
 * output can only change together. Raw search parameters go through read_favorite_search_params,
 * and the struct it returns drives search_favorite_records; each half is tested on its own. Order
 * matters in many of the results, so whole dumps or lists of ids are compared.
 */
#include "core/favorites/tree/favorite_tree_snapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/favorites/tree/favorite_tree_order.h"
#include "core/model/favor_item_views.h"
#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using test::favorite;

// get throws on a value that is not a string, so a wrong type ends the test instead of being
// converted.
Ids texts_of(const Json& array) {
    Ids texts;
    for (const Json& value : array) {
        texts.push_back(value.get<std::string>());
    }
    return texts;
}

// Json keeps members in the order they were added, so the keys come back in output order and a
// test can pin it, as with rootItems before items.
Ids keys_of(const Json& object) {
    Ids keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Reads items only: a page made with the ids projection carries its ids in hits and would give an
// empty list here.
Ids row_ids(const Json& page) {
    Ids ids;
    for (const Json& row : page.at("items")) {
        ids.push_back(row.at("id").get<std::string>());
    }
    return ids;
}

// An item of the given kind at the top level, created and updated at `seconds`.
FavorRecord item(std::string id, ClipKind kind, std::string name,
                 std::optional<std::string> body = std::nullopt, std::int64_t seconds = 100) {
    // favorite() takes milliseconds, so the default of 100 seconds becomes 100'000.
    FavorRecord record = favorite(id, std::nullopt, false, seconds * 1000);
    record.kind = kind;
    record.name = std::move(name);
    record.body_text = std::move(body);
    return record;
}

// ---- tree ----

TEST(FavoriteTreeSnapshot, NoFavoritesGiveEmptyMembersInTheirOrder) {
    // With nothing stored, all five members must still be there, as {} or [] and not null, and the
    // revision text is passed through.
    EXPECT_EQ(build_favorite_tree({}, {}, "rev").dump(),
              R"({"rootItems":[],"items":{},"orderedRootItems":[],"childrenById":{},)"
              R"("dragRevision":"rev"})");
}

// Folders F1 ("beta", listing F3 and i1), F2 ("Alpha"), F3 (no parent but listed by F1), F4
// (parentId ""), items i1 and i2 in F1 (only i1 listed), the parentless item i3 and i4, whose
// parent i3 is not a folder.
class FavoriteTreeShapes : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and tree is built from records and
    // root_order, so it must stay below both. A test also picks records by index: 0 is F1, 1 F2, 2
    // F3, 6 i3 and 7 i4.
    std::vector<FavorRecord> records = [] {
        std::vector<FavorRecord> list;
        list.push_back(favorite("F1", std::nullopt, true, 1000, {"F3", "i1"}));
        list.back().name = "beta";
        list.push_back(favorite("F2", std::nullopt, true, 2000));
        list.back().name = "Alpha";
        list.push_back(favorite("F3", std::nullopt, true, 3000));
        list.push_back(favorite("F4", std::string(), true, 4000));
        list.push_back(favorite("i1", "F1", false, 5000));
        list.push_back(favorite("i2", "F1", false, 6000));
        list.push_back(favorite("i3", std::nullopt, false, 7000));
        list.push_back(favorite("i4", "i3", false, 8000));
        return list;
    }();
    // Names an item, a missing id and F1 twice: only F1 counts, once.
    Ids root_order = {"i3", "F1", "missing", "F1"};
    Json tree = build_favorite_tree(records, root_order, "r");
};

TEST_F(FavoriteTreeShapes, MembersAreInTheirFixedOrder) {
    EXPECT_EQ(keys_of(tree),
              (Ids{"rootItems", "items", "orderedRootItems", "childrenById", "dragRevision"}));
    EXPECT_EQ(tree.at("dragRevision"), "r");
}

TEST_F(FavoriteTreeShapes, RootItemsAreEveryParentlessIdInByteOrder) {
    // F3 stays although F1 lists it; F4's empty parentId counts as none.
    EXPECT_EQ(texts_of(tree.at("rootItems")), (Ids{"F1", "F2", "F3", "F4", "i3"}));
}

// i3 stands first in the root order but gains nothing by it, since only folders are placed from
// there. It ends up behind F4 because 4000 comes before 7000 in canonical order.
TEST_F(FavoriteTreeShapes, OrderedRootItemsPutConfiguredThenNamedFoldersThenTheRest) {
    // F1 from the root order, F2 by name, F3 dropped as somebody's child, then F4 and the item
    // i3 in canonical order.
    EXPECT_EQ(texts_of(tree.at("orderedRootItems")), (Ids{"F1", "F2", "F4", "i3"}));
}

TEST_F(FavoriteTreeShapes, ChildrenByIdHasEveryIdWithStoredThenParentLinkedChildren) {
    const Json& children = tree.at("childrenById");
    EXPECT_EQ(keys_of(children), (Ids{"F1", "F2", "F3", "F4", "i1", "i2", "i3", "i4"}));
    // i1 is listed already and keeps its place once; i2 is appended; i4 goes to no list.
    EXPECT_EQ(texts_of(children.at("F1")), (Ids{"F3", "i1", "i2"}));
    // i4 names i3 as its parent, but a parent link adds a child only to a folder. The row of i3
    // still counts i4, as the next test shows.
    EXPECT_EQ(texts_of(children.at("i3")), Ids{});
}

TEST_F(FavoriteTreeShapes, ItemsAreRowsInStoreOrderCountingRecordsThatNameTheParent) {
    const Json& items = tree.at("items");
    EXPECT_EQ(keys_of(items), (Ids{"F1", "F2", "F3", "F4", "i1", "i2", "i3", "i4"}));
    // F1 is named by i1 and i2 (F3 is only listed); i3 by i4 although it is no folder.
    const std::pair<std::size_t, std::int32_t> counts[] = {{0, 2}, {1, 0}, {2, 0}, {6, 1}, {7, 0}};
    // The count can differ from the length of the child list: F1 has three entries in childrenById
    // (F3, i1, i2) but a count of 2, as F3 has no parentId.
    for (const auto& [index, count] : counts) {
        const FavorRecord& record = records[index];
        EXPECT_EQ(items.at(record.id), favor_item_dto_to_json(build_favor_item_dto(record, count)))
            << record.id;
    }
}

// items and childrenById are keyed by id, so the later d replaces the earlier one in place: d
// stays before x, with the title "second" and the child y. rootItems is a plain list with an entry
// for each parentless record, hence d twice.
TEST(FavoriteTreeSnapshot, ARepeatedIdKeepsItsFirstPlaceAndItsLastRecord) {
    std::vector<FavorRecord> records = {favorite("d", std::nullopt, true, 1000, {"x"}),
                                        favorite("x", std::nullopt, false, 2000),
                                        favorite("d", std::nullopt, true, 3000, {"y"})};
    records[2].name = "second";
    const Json tree = build_favorite_tree(records, {}, "r");

    EXPECT_EQ(keys_of(tree.at("items")), (Ids{"d", "x"}));
    EXPECT_EQ(tree.at("items").at("d").at("title"), "second");
    EXPECT_EQ(texts_of(tree.at("childrenById").at("d")), Ids{"y"});
    EXPECT_EQ(texts_of(tree.at("rootItems")), (Ids{"d", "d", "x"}));
}

// ---- the tree written straight to text ----

// A tree with every shape the writer meets: folders three levels deep and empty ones, stored
// child lists naming missing ids, a parentId naming an item, an empty parentId, a repeated id,
// texts with quotes, backslashes, control characters, non-ASCII and malformed UTF-8, and rows
// of every kind (file paths, no body, rich text).
std::vector<FavorRecord> varied_tree() {
    // The assignments below pick records by index, so a new record belongs at the end: 3 is leaf,
    // 5 the quoted id, 6 orphan, 7 under-item, 8 blank-parent, 9 and 10 the two dup records.
    std::vector<FavorRecord> records = {
        favorite("top", std::nullopt, true, 1000, {"mid", "gone"}),
        favorite("mid", "top", true, 2000),
        favorite("deep", "mid", true, 3000),
        favorite("leaf", "deep", false, 4000),
        favorite("empty", std::nullopt, true, 5000),
        favorite("\u6536\u85cf \"quoted\" \\ back", std::nullopt, true, 6000),
        favorite("orphan", "nobody", false, 7000),
        favorite("under-item", "leaf", false, 8000),
        favorite("blank-parent", "", false, 9000),
        favorite("dup", "top", false, 10000),
        favorite("dup", "empty", false, 11000),
    };
    // JSON does not allow raw control characters in a string, so each of these must be escaped.
    // The space after \x1f is needed in the source: a hex escape takes in every hex digit that
    // follows, and the e of "end" is one.
    records[3].name = "line\nbreak\ttab\x01\x1f end";
    // Characters of two, three and four bytes come first, then 0xff, which occurs in no valid
    // UTF-8: both ways of writing the tree must treat the bad byte alike.
    records[3].body_text = "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80 bad\xff byte";
    records[5].name = "\xe4\xb8\xad\xe6\x96\x87 \"folder\"";
    records[6].kind = ClipKind::FileClipItem;
    records[6].body_text.reset();
    records[6].file_paths = {"/no/such/file.txt", "/no/such/dir"};
    records[7].kind = ClipKind::LinkClipItem;
    // The quotes have to be escaped, while JSON leaves it open whether a slash is, so the two
    // outputs must make the same choice.
    records[7].body_text = "https://example.org/?q=\"x\"&y=</script>";
    records[8].kind = ClipKind::QQRichTextItem;
    records[8].qq_rich_text =
        "<QQRichEditFormat><EditElement type=\"0\"><![CDATA[rich \"text\"]]></EditElement>"
        "</QQRichEditFormat>";
    records[8].body_text = "rich \"text\"";
    records[8].source_process_name = "QQ.exe";
    records[9].body_text.reset();
    records[10].name = "second dup";
    return records;
}

TEST(FavoriteTreeText, IsTheSerialisedTreeByteForByte) {
    const std::vector<FavorRecord> records = varied_tree();
    // In the last order missing has no record, mid has a parent and top is repeated, so the writer
    // must pass over the same names as the tree. The sizes 0, 2 and 4 differ, which lets the trace
    // tell the orders apart.
    const std::vector<std::vector<std::string>> orders = {
        {}, {"empty", "top"}, {"missing", "mid", "top", "top"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.size());
        const std::string expected =
            dump_json_compact(build_favorite_tree(records, order, "rev \"1\" \xe2\x9c\x93"));
        // Starting with text already in the string shows that the writer appends and keeps what
        // the caller put there.
        std::string text = "before";
        write_favorite_tree(text, records, order, "rev \"1\" \xe2\x9c\x93");
        EXPECT_EQ(text, "before" + expected);
    }
    // No records at all, and one empty folder.
    for (const std::vector<FavorRecord>& few :
         {std::vector<FavorRecord>{}, std::vector<FavorRecord>{favorite("f", std::nullopt, true)}}) {
        std::string text;
        write_favorite_tree(text, few, {}, "");
        EXPECT_EQ(text, dump_json_compact(build_favorite_tree(few, {}, "")));
    }
}

// The snapshot lays out the children over views of the records; its lists are the shared
// children map's, id for id and in order.
TEST(FavoriteTreeText, ChildrenByIdIsTheChildrenMap) {
    std::vector<FavorRecord> records = varied_tree();
    // This second top comes later in the store, so its list replaces the one with mid and gone; it
    // repeats leaf and names empty, a folder without a parent. The record late is stored last but
    // created at 100, before mid at 2000, so store order and canonical order disagree among the
    // children of top.
    records.push_back(favorite("top", std::nullopt, true, 500, {"leaf", "leaf", "empty"}));
    records.push_back(favorite("late", "top", false, 100));
    const Json tree = build_favorite_tree(records, {}, "r");
    // Starting from an object makes an empty map compare as {} and not as null. Comparing dumps
    // checks the order of the ids too, and plain dump() is enough because the malformed byte sits
    // in a body text, not in an id.
    Json expected = Json::object();
    for (const auto& [id, list] : build_favorite_children_map(records)) {
        expected[id] = Json(list);
    }
    EXPECT_EQ(tree.at("childrenById").dump(), expected.dump());
}

TEST(FavoriteTreeText, EachRowIsTheSerialisedRow) {
    for (const FavorRecord& record : varied_tree()) {
        SCOPED_TRACE(record.id);
        for (const std::int32_t count : {0, 3}) {
            // The caller supplies the count, so 0 and 3 are tried on every record whatever
            // children it has.
            const FavorItemDto dto = build_favor_item_dto(record, count);
            std::string text;
            JsonWriter out(text);
            write_favor_item_dto(out, dto);
            // out is still alive here, so the whole row must be in text by the time
            // write_favor_item_dto returns.
            EXPECT_EQ(text, dump_json_compact(favor_item_dto_to_json(dto)));
        }
    }
}

// ---- search parameters ----

TEST(FavoriteSearchParams, MalformedValuesFallBackToTheirDefaults) {
    struct Case {
        const char* params;
        FavoriteSearchParams expected;
    };
    // An empty expected value means the defaults, among them skip 0 and take 100. Text is trimmed,
    // the ideographic space U+3000 included, and a blank parentId counts as none. Numbers must be
    // whole. 18446744073709551615 is past the signed 64-bit range: skip falls back to 0, while
    // take is cut to its limit of 500; 9223372036854775807 still fits and is kept. A take of 0 or
    // -1 gives 100, not 1. The projection ignores case but is not trimmed.
    const Case cases[] = {
        {"null", {}},
        {"[1,2]", {}},
        {"{}", {}},
        {R"({"query":"  a b \u3000","parentId":"  f1 "})",
         {.query = "a b", .parent_id = "f1"}},
        {R"({"parentId":"   ","query":7})", {}},
        {R"({"Query":"x","ParentId":"f"})", {}},  // keys are matched exactly
        {R"({"skip":25,"take":40})", {.skip = 25, .take = 40}},
        {R"({"skip":-3,"take":0})", {}},
        {R"({"skip":"12","take":"12"})", {}},
        {R"({"skip":2.5,"take":2.5})", {}},
        {R"({"skip":18446744073709551615,"take":18446744073709551615})", {.take = 500}},
        {R"({"skip":9223372036854775807})", {.skip = 9223372036854775807}},
        {R"({"take":1})", {.take = 1}},
        {R"({"take":500})", {.take = 500}},
        {R"({"take":1000})", {.take = 500}},
        {R"({"take":-1})", {}},
        {R"({"projection":"IDSMATCH"})", {.ids_projection = true}},
        {R"({"projection":"idsMatch"})", {.ids_projection = true}},
        {R"({"projection":" idsmatch"})", {}},
        {R"({"projection":"ids"})", {}},
        {R"({"projection":true})", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_favorite_search_params(Json::parse(c.params)), c.expected) << c.params;
    }
}

// ---- search ----

TEST(FavoriteSearch, AnEmptyStoreGivesAnEmptyFirstPage) {
    // hits is present even when full rows were asked for, and nextSkip stays at 0 because no row
    // was used.
    EXPECT_EQ(search_favorite_records({}, {}).dump(),
              R"({"items":[],"hits":[],"total":0,"skip":0,"take":100,"hasMore":false,)"
              R"("nextSkip":0})");
}

// The kind decides what is read besides the name: the paths of a file item, the Title and
// Description inside an action's JSON, nothing more for an image, and the body text for the other
// kinds here. Several words may match in any order, but letters may not be skipped, so "gs" does
// not find "git status".
TEST(FavoriteSearch, EachKindMatchesByItsOwnContentOrByName) {
    struct Case {
        const char* label;
        FavorRecord record;
        const char* query;
        bool matches;
    };
    // Paths are set separately because item() has no argument for them. The record has no body
    // text and its name is "docs", so "notes" can only be found in file_paths.
    FavorRecord files = item("f", ClipKind::FileClipItem, "docs");
    files.file_paths = {"/home/u/report.pdf", "/home/u/notes.txt"};
    const std::string action = R"({"Id":"act","Title":"Resize window","Description":"halves"})";
    // Names such as "n" and "pic" contain none of the queries, so a match beside them comes from
    // the content. An action whose body does not parse is no error: it is still found by its name.
    const Case cases[] = {
        {"text body", item("t", ClipKind::TextClipItem, "n", "hello world"), "world", true},
        {"text absent body", item("t", ClipKind::TextClipItem, "n"), "world", false},
        {"html body", item("h", ClipKind::HtmlClipItem, "n", "rich <b>"), "rich", true},
        {"rich body", item("q", ClipKind::QQRichTextItem, "n", "im text"), "im text", true},
        {"file path", files, "notes", true},
        {"file misses", files, "budget", false},
        {"link name", item("l", ClipKind::LinkClipItem, "Search engine", "https://x.test"),
         "engine", true},
        {"link url", item("l", ClipKind::LinkClipItem, "n", "https://x.test/page"), "x.test",
         true},
        {"step body", item("s", ClipKind::StepClipItem, "n", "copy then paste"), "paste", true},
        {"command substring", item("c", ClipKind::CmdClipItem, "n", "git STATUS -sb"), "status -",
         true},
        {"command is plain substring", item("c", ClipKind::CmdClipItem, "n", "git status"),
         "gs", false},
        {"action title", item("a", ClipKind::ActionClipItem, "n", action), "resize", true},
        {"action description", item("a", ClipKind::ActionClipItem, "n", action), "halves", true},
        {"unreadable action", item("a", ClipKind::ActionClipItem, "n", "{not json"), "json",
         false},
        {"unreadable action by name", item("a", ClipKind::ActionClipItem, "json", "{not json"),
         "json", true},
        {"image by name only", item("i", ClipKind::ImageClipItem, "Screenshot", "shot"), "shot",
         true},
        {"image body not read", item("i", ClipKind::ImageClipItem, "pic", "hidden"), "hidden",
         false},
        {"name substring lower-cased", item("t", ClipKind::TextClipItem, "ÄBC-Δ", "x"), "äbc-δ",
         true},
        {"several words", item("t", ClipKind::TextClipItem, "n", "alpha beta gamma"),
         "gamma alpha", true},
    };
    for (const Case& c : cases) {
        const std::vector<FavorRecord> records = {c.record};
        // With one record to each search, total is a plain yes or no, 1 or 0.
        const Json page = search_favorite_records(records, {.query = c.query});
        EXPECT_EQ(page.at("total"), c.matches ? 1 : 0) << c.label;
    }
}

// Items of folder f (a, b, c with different update times), the item d in folder g, the
// folder f itself, and e in a sub-folder of f.
class FavoriteSearchPages : public ::testing::Test {
protected:
    std::vector<FavorRecord> records = [] {
        std::vector<FavorRecord> list;
        list.push_back(favorite("f", std::nullopt, true, 1000));
        list.back().name = "text folder";
        list.push_back(favorite("sub", "f", true, 1500));
        // Update times 30, 10 and 20 do not follow the creation times 2000, 3000 and 4000, so
        // sorting by creation would give another order. Newest update first, the five items are a
        // (30), c (20), d (15), b (10) and e (5). The parent g of d has no record, and d is still
        // found by a search that names no parent.
        const std::pair<const char*, std::int64_t> items[] = {{"a", 30}, {"b", 10}, {"c", 20}};
        std::int64_t created = 2000;
        for (const auto& [id, updated] : items) {
            list.push_back(favorite(id, "f", false, created));
            list.back().update_time = Instant{updated, 0};
            created += 1000;
        }
        list.push_back(favorite("d", "g", false, 9000));
        list.back().update_time = Instant{15, 0};
        list.push_back(favorite("e", "sub", false, 9500));
        list.back().update_time = Instant{5, 0};
        return list;
    }();
};

TEST_F(FavoriteSearchPages, AllItemsComeNewestUpdateFirstWithoutFolders) {
    // A blank query asks nothing more; folders never appear, even when their name would match.
    const Json page = search_favorite_records(records, {});
    EXPECT_EQ(row_ids(page), (Ids{"a", "c", "d", "b", "e"}));
    EXPECT_EQ(row_ids(search_favorite_records(records, {.query = "text"})),
              (Ids{"a", "c", "d", "b", "e"}));
    // Among these records the word finds only the name of the folder f, and folders are never
    // rows, so nothing is left.
    EXPECT_EQ(row_ids(search_favorite_records(records, {.query = "folder"})), Ids{});
}

// The sub-folder and the item e inside it are left out: a search under a parent does not go down
// the tree. Ids are compared exactly, so "F" is not "f".
TEST_F(FavoriteSearchPages, AParentGivesItsDirectChildrenOnly) {
    EXPECT_EQ(row_ids(search_favorite_records(records, {.parent_id = "f"})),
              (Ids{"a", "c", "b"}));
    EXPECT_EQ(row_ids(search_favorite_records(records, {.parent_id = "F"})), Ids{});
}

TEST_F(FavoriteSearchPages, TiesFallBackToNewestCreationThenSubIndexThenStoreOrder) {
    std::vector<FavorRecord> tied = {favorite("x", std::nullopt, false, 1000),
                                     favorite("y", std::nullopt, false, 2000),
                                     favorite("z", std::nullopt, false, 2000),
                                     favorite("w", std::nullopt, false, 2000)};
    for (FavorRecord& record : tied) {
        record.update_time = Instant{50, 0};
    }
    // x is the oldest and goes last. y, z and w share the creation time 2000, so the sub-index 1
    // puts z and w ahead of y with 2, and z precedes w because it is stored first. Creation runs
    // from the newest down, the sub-index from the lowest up.
    tied[1].sub_index = 2;
    tied[2].sub_index = 1;
    tied[3].sub_index = 1;
    EXPECT_EQ(row_ids(search_favorite_records(tied, {})), (Ids{"z", "w", "y", "x"}));
}

TEST_F(FavoriteSearchPages, PagingReportsWhatWasUsedAndWhatFollows) {
    struct Case {
        std::int64_t skip;
        std::int64_t take;
        Ids ids;
        bool has_more;
        std::int64_t next_skip;
    };
    // nextSkip is the skip plus the rows returned: 4 + 1 = 5 on the last page, not 4 + 2. A skip
    // past the end gives an empty page and is reported unchanged, 9, without being pulled back to
    // the total of 5.
    const Case cases[] = {
        {0, 2, {"a", "c"}, true, 2},
        {2, 2, {"d", "b"}, true, 4},
        {4, 2, {"e"}, false, 5},
        {9, 2, {}, false, 9},
    };
    for (const Case& c : cases) {
        const Json page = search_favorite_records(records, {.skip = c.skip, .take = c.take});
        EXPECT_EQ(row_ids(page), c.ids) << c.skip;
        EXPECT_EQ(page.at("total"), 5) << c.skip;
        EXPECT_EQ(page.at("skip"), c.skip);
        EXPECT_EQ(page.at("take"), c.take);
        EXPECT_EQ(page.at("hasMore"), c.has_more) << c.skip;
        EXPECT_EQ(page.at("nextSkip"), c.next_skip) << c.skip;
    }
}

TEST_F(FavoriteSearchPages, RowsCountStoredChildrenAndTheIdsProjectionCarriesOnlyIds) {
    // p and q have no records and a is no folder, yet the row counts 2: search takes the length of
    // the stored list, while the tree counts the records that name the parent.
    std::vector<FavorRecord> listed = {favorite("a", std::nullopt, false, 1000, {"p", "q"})};
    const Json rows = search_favorite_records(listed, {});
    EXPECT_EQ(rows.at("items").at(0), favor_item_dto_to_json(build_favor_item_dto(listed[0], 2)));
    EXPECT_EQ(rows.at("hits"), Json::array());

    // The ids projection moves the page from items to hits; total, hasMore and nextSkip stay what
    // they are for full rows.
    const Json ids = search_favorite_records(records, {.take = 2, .ids_projection = true});
    EXPECT_EQ(ids.dump(), R"({"items":[],"hits":[{"id":"a"},{"id":"c"}],"total":5,"skip":0,)"
                          R"("take":2,"hasMore":true,"nextSkip":2})");
}

// ---- default folder ----

TEST(DefaultFavoriteFolder, TheFirstFolderWithChildrenElseTheFirstFolder) {
    const FavorRecord a = favorite("A", std::nullopt, true, 1000);
    const FavorRecord b = favorite("B", std::nullopt, true, 2000);
    const FavorRecord c_listing = favorite("C", std::nullopt, true, 3000, {"gone"});
    const FavorRecord in_b = favorite("x", "B", false, 4000);
    const FavorRecord loose = favorite("y", std::nullopt, false, 500);
    struct Case {
        const char* label;
        std::vector<FavorRecord> records;
        std::optional<std::string> expected;
    };
    // A folder has children when a record names it as parent or when its stored list is not empty,
    // even if the list names only "gone", which has no record. The first such folder in store
    // order wins, so B comes before C in the first case. Without one the first stored folder is
    // taken: B in the third case, although A is older.
    const Case cases[] = {
        {"a record names B", {a, b, c_listing, in_b}, "B"},
        {"stored children of C", {a, c_listing, b}, "C"},
        {"only childless folders", {loose, b, a}, "B"},
        {"no folder", {loose, in_b}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& one : cases) {
        // The result is a pointer, null when there is no folder. Turning it into an optional id
        // lets both outcomes go through one comparison.
        const FavorRecord* picked = pick_default_favorite_folder(one.records);
        EXPECT_EQ(picked ? std::optional(picked->id) : std::nullopt, one.expected) << one.label;
    }
}

// ---- the record reader ----

constexpr const char* kRequired =
    R"("id":"r1","name":"n","kind":"TextClipItem","isFolder":false,"filePaths":[],)"
    R"("children":[],"createTime":"2024-05-01T08:09:10Z")";

// kRequired has neither braces nor a trailing comma, so extra must be empty or begin with a comma.
Result<FavorRecord> read_with(const std::string& extra) {
    return deserialize_favor_record("{" + std::string(kRequired) + extra + "}");
}

TEST(FavorRecordReader, OptionalMembersTakeTheirDefaults) {
    // Taken before the read, so that the time the reader fills in cannot be earlier. createTime
    // lies well before it, so copying that into update_time would fail the check.
    const Instant before = now_utc();
    // null is accepted for parentId and bodyText and leaves them unset; the unknown member extra
    // is skipped together with its nested value.
    auto record = read_with(R"(,"parentId":null,"bodyText":null,"extra":{"any":[1]})");
    ASSERT_TRUE(record.has_value()) << display_core_error(record.error());
    EXPECT_GE(record->update_time, before);  // no updateTime: the reading time
    EXPECT_EQ(record->parent_id, std::nullopt);
    EXPECT_EQ(record->body_text, std::nullopt);
    EXPECT_EQ(record->sub_index, 0);
    EXPECT_EQ(record->icon, "");
    EXPECT_EQ(record->execute_param, "");
    EXPECT_EQ(record->storage_revision, std::nullopt);
}

TEST(FavorRecordReader, WrongDuplicateOrMissingMembersFailTheRecord) {
    struct Case {
        std::string text;
        std::string message;  // part of the error text
    };
    // icon, subIndex and updateTime may be left out but may not be null, unlike parentId and
    // bodyText. A repeated id is an error and does not replace the first. For [] the expected part
    // is empty, and searching for an empty string finds it at 0, so any error text passes.
    const Case cases[] = {
        {"{" + std::string(kRequired) + R"(,"icon":null})", "icon"},
        {"{" + std::string(kRequired) + R"(,"subIndex":null})", "subIndex"},
        {"{" + std::string(kRequired) + R"(,"updateTime":null})", "updateTime"},
        {"{" + std::string(kRequired) + R"(,"id":"again"})", "duplicate field `id`"},
        {R"({"id":"r1","name":"n","kind":"TextClipItem","isFolder":false,"filePaths":[],)"
         R"("children":[]})",
         "missing field `createTime`"},
        {"{" + std::string(kRequired) + R"(,"kind":"textclipitem"})", "kind"},
        {"[]", ""},
    };
    for (const Case& c : cases) {
        auto record = deserialize_favor_record(c.text);
        // Stops the test if the text was read after all, since the lines below need an error to
        // look at.
        ASSERT_FALSE(record.has_value()) << c.text;
        EXPECT_NE(display_core_error(record.error()).find(c.message), std::string::npos)
            << c.text << " -> " << display_core_error(record.error());
    }
}

}  // namespace
}  // namespace qm

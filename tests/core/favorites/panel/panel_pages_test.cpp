/*
 * Checks how a flat list of favorite records becomes the panel's catalog, layout, navigation tree
 * and pages. Each test builds records in memory, calls one or two of the builders and compares
 * ids, single fields or the whole JSON text. The records carry the links in two ways, a parent id
 * on the child and a child list on the folder, and many cases set the two at odds or break them.
 * The last two tests cover the walk from a favorite up to its root folder and the moving of an id
 * within a child list.
 */
#include "core/favorites/panel/panel_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using test::favorite;

// Takes the record by value and returns it, so that a named record can be written inline in a
// list.
FavorRecord named(FavorRecord record, std::string name) {
    record.name = std::move(name);
    return record;
}

// Reduces an array of JSON objects to one string field in array order. The key must be present in
// each entry, and a value that is not a string makes get throw.
Ids ids_of(const Json& array, const char* key) {
    Ids ids;
    for (const Json& entry : array) {
        ids.push_back(entry[key].get<std::string>());
    }
    return ids;
}

// Chains the two steps under test, picking the top-level folders and then sorting them, and copies
// out the ids so that orders compare as plain strings.
Ids root_ids(std::span<const FavorRecord> records, const Ids& order) {
    Ids ids;
    for (const FavorRecord* root : sort_panel_roots(list_top_level_folders(records), order)) {
        ids.push_back(root->id);
    }
    return ids;
}

TEST(PanelRoots, SavedOrderFirstThenUnlistedByLowerCasedNameKeepingRecordOrderOnTies) {
    // The last three records must not become roots: a sub-folder, an item without a parent, and a
    // folder whose parent is an empty string instead of absent. Their name "aaa" sorts before the
    // other names, so an unlisted one let in by mistake would come ahead of apple.
    const std::vector records{
        named(favorite("A", std::nullopt, true), "zeta"),
        named(favorite("banana", std::nullopt, true), "Banana"),
        named(favorite("B", std::nullopt, true), "alpha"),
        named(favorite("apple", std::nullopt, true), "apple"),
        named(favorite("case-upper", std::nullopt, true), "Same"),
        named(favorite("case-lower", std::nullopt, true), "same"),
        named(favorite("sub", "A", true), "aaa"),
        named(favorite("item", std::nullopt, false), "aaa"),
        named(favorite("empty-parent", "", true), "aaa"),
    };
    // B before A as saved; "not-a-root" and the sub-folder are ignored; the rest by name,
    // apple before Banana (lower case), the two "same" names in record order.
    EXPECT_EQ(root_ids(records, {"B", "not-a-root", "sub", "A"}),
              (Ids{"B", "A", "apple", "banana", "case-upper", "case-lower"}));
}

TEST(PanelCatalog, ListsTheSortedRootsOrNothing) {
    // No records still gives an object with an empty array, so a reader needs no special case for
    // a missing key.
    EXPECT_EQ(build_panel_catalog({}, {}, {}).dump(), R"({"panels":[]})");
    const std::vector orphans_only{favorite("loose", std::nullopt, false)};
    EXPECT_EQ(build_panel_catalog(orphans_only, {}, {}).dump(), R"({"panels":[]})");
    // The two builders differ when there is no root folder: the catalog is empty, while the layout
    // has no value at all.
    EXPECT_FALSE(build_panel_layout(orphans_only, {}, "", {}).has_value());

    const std::vector records{named(favorite("f1", std::nullopt, true), "b"),
                              named(favorite("f2", std::nullopt, true), "a")};
    UserIcon icons;
    // The blanks around the user's icon are trimmed before it reaches the catalog.
    icons.favorites = "  star  ";
    // Compares the whole text, so the order of the keys counts too. Nothing is saved as root
    // order, so f2 with the name "a" comes before f1 with the name "b".
    EXPECT_EQ(build_panel_catalog(records, {}, icons).dump(),
              R"({"panels":[{"favorItemId":"f2","title":"a","icon":"star"},)"
              R"({"favorItemId":"f1","title":"b","icon":"star"}]})");
}

TEST(PanelLayout, OneRootIsSingleWhateverTheDefaultNames) {
    // Only "orphan" is counted as detached: an item with an absent parent is one, an item whose
    // parent is an empty string is not. That is why the count below is 1 and not 2.
    const std::vector records{
        named(favorite("root", std::nullopt, true, 1'000, {"sub"}), "Root"),
        named(favorite("sub", "root", true), "Sub"),
        favorite("orphan", std::nullopt, false),
        favorite("blank-parent", "", false),
    };
    // The default id "other" names no record. With a single root it does not matter, and the root
    // itself becomes the default.
    const auto layout = build_panel_layout(records, {}, "other", {});
    ASSERT_TRUE(layout.has_value());
    // With one root the navigation entries are the sub-folders of that root, not the root, and
    // title and icon are the root's own. The icon is the built-in one, since neither the folder
    // nor the user's settings give any.
    EXPECT_EQ(layout->dump(),
              R"({"mode":"single","defaultFavorItemId":"root","rootTitle":"Root",)"
              R"("rootIcon":"fa:Light_Folder","showPanelHomeNav":true,"navEntries":[)"
              R"({"favorItemId":"sub","title":"Sub","icon":"fa:Light_Folder","children":[]}],)"
              R"("detachedOrphansCount":1})");
}

TEST(PanelLayout, SeveralRootsPickTheTrimmedDefaultByExactId) {
    const std::vector records{
        named(favorite("r1", std::nullopt, true), "a"),
        named(favorite("r2", std::nullopt, true, 1'000, {"s"}), "b"),
        named(favorite("s", "r2", true), "s"),
    };
    struct Case {
        std::string default_id;
        std::string expected;
    };
    // " r2\t" is trimmed and matches. "R2" differs in case, "missing" and the empty id match
    // nothing, and "s" is a folder but not a root, so these four fall back to r1, the first root
    // in sorted order.
    for (const Case& c : {Case{" r2\t", "r2"}, Case{"R2", "r1"}, Case{"missing", "r1"},
                          Case{"", "r1"}, Case{"s", "r1"}}) {
        const auto layout = build_panel_layout(records, {}, c.default_id, {});
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ((*layout)["defaultFavorItemId"], c.expected) << c.default_id;
        EXPECT_EQ((*layout)["mode"], "multiRoot");
        // With several roots no single folder can give the heading, so the title is a fixed text
        // and the icon is null.
        EXPECT_EQ((*layout)["rootTitle"], "Favorite panel");
        EXPECT_TRUE((*layout)["rootIcon"].is_null());
        EXPECT_EQ((*layout)["showPanelHomeNav"], false);
        // The entries are now the roots themselves, in the same order whichever is the default.
        // Sub-folders such as s hang one level lower.
        EXPECT_EQ(ids_of((*layout)["navEntries"], "favorItemId"), (Ids{"r1", "r2"}));
        EXPECT_EQ(ids_of((*layout)["navEntries"][1]["children"], "favorItemId"), (Ids{"s"}));
    }
}

TEST(PanelNavigation, CyclesStopAtTheRepeatedFolderAndSharedFoldersShowTwice) {
    // The child lists contradict the parent ids on purpose: b lists its own parent a, and also
    // shared, whose parent is a. The child lists decide what is shown.
    const std::vector records{
        favorite("self", std::nullopt, true, 1'000, {"self", "item"}),
        favorite("item", "self", false),
        favorite("a", std::nullopt, true, 1'000, {"b", "shared"}),
        favorite("b", "a", true, 1'000, {"a", "shared"}),
        favorite("shared", "a", true),
    };
    const Json self = build_nav_entries(records, records[0], {});
    // One entry, because "item" is not a folder and navigation holds folders only. The folder's
    // reference to itself is still listed.
    ASSERT_EQ(self.size(), 1U);
    EXPECT_EQ(self[0]["favorItemId"], "self");
    // A repeated folder is listed but not opened again, which ends the recursion. Without that
    // stop a folder inside itself would never finish.
    EXPECT_EQ(self[0]["children"], Json::array());

    const Json a = build_nav_entries(records, records[2], {});
    EXPECT_EQ(ids_of(a, "favorItemId"), (Ids{"b", "shared"}));
    // Going down from a, the path a, b, a ends at the second a, which gets an empty child array.
    // shared appears here under b and above under a.
    EXPECT_EQ(ids_of(a[0]["children"], "favorItemId"), (Ids{"a", "shared"}));
    EXPECT_EQ(a[0]["children"][0]["children"], Json::array());

    // Items are one level deep: the folder listing itself shows itself as an item.
    const auto page = build_panel_page(records, "self", std::nullopt, Json::object(), {});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(ids_of((*page)["items"], "id"), (Ids{"self", "item"}));
}

TEST(PanelPage, ItemsAreTheStoredChildrenThenUnlistedOnesBySubIndex) {
    // c is stored before d but has the higher sub_index. Neither is in the child list of F, so
    // sub_index places them: d with 1, then c with 2.
    FavorRecord c = favorite("c", "F", false, 1'000);
    c.sub_index = 2;
    FavorRecord d = favorite("d", "F", false, 2'000);
    d.sub_index = 1;
    const std::vector records{
        favorite("F", std::nullopt, true, 500, {"a", "b", "dangling"}),
        favorite("a", "F", false),
        favorite("b", "F", false),
        c,
        d,
        favorite("under-item", "a", false),
    };
    // An empty folder id means the root page, just as an absent one does.
    const auto page = build_panel_page(records, "F", std::string(), Json::object(), {});
    ASSERT_TRUE(page.has_value());
    // "dangling" has no record and is skipped without an error. "under-item" belongs to a, not to
    // F, and stays out.
    EXPECT_EQ(ids_of((*page)["items"], "id"), (Ids{"a", "b", "d", "c"}));
    EXPECT_EQ((*page)["canGoBack"], false);
    EXPECT_EQ((*page)["canReorderChildren"], true);
    EXPECT_TRUE((*page)["parentFolderId"].is_null());
    // A text item without an icon of its own gives an empty string, not null or a missing key.
    EXPECT_EQ((*page)["items"][0].dump(),
              R"({"id":"a","title":"name of a","icon":"","isFolder":false,"kind":"Text",)"
              R"("summary":"text of a"})");
}

TEST(PanelPage, TargetsAndRefusals) {
    const std::vector records{
        named(favorite("F", std::nullopt, true, 1'000, {"G", "x"}), "Top"),
        named(favorite("G", "F", true), "Sub"),
        named(favorite("x", "F", false), "an item"),
        named(favorite("o2", std::nullopt, false), "Zed"),
        named(favorite("o1", std::nullopt, false), "alpha"),
    };
    const Json appearance{{"panelStyle", "P"}};

    // The first id names the panel's root and the second the folder shown inside it. The page
    // reports both, and the way back is the parent of the shown folder.
    const auto sub = build_panel_page(records, "F", std::string("G"), appearance, {});
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ((*sub)["rootFavorId"], "F");
    EXPECT_EQ((*sub)["currentFavorId"], "G");
    EXPECT_EQ((*sub)["parentFolderId"], "F");
    EXPECT_EQ((*sub)["title"], "Sub");
    EXPECT_EQ((*sub)["canGoBack"], true);
    // The appearance is passed through as given; the page builder adds nothing to it.
    EXPECT_EQ((*sub)["appearance"], appearance);

    // The pseudo-folder wins over any folder id, from either side.
    for (const auto& [favor, folder] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"__oru:detached-orphans", std::string("F")}, {"F", std::string(kDetachedOrphansPage)}}) {
        // One pair spells the id out and the other uses the constant, so a changed constant would
        // be noticed here.
        const auto page = build_panel_page(records, favor, folder, appearance, {});
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ((*page)["rootFavorId"], "__oru:detached-orphans");
        EXPECT_EQ((*page)["title"], "Detached favorites");
        EXPECT_EQ((*page)["canReorderChildren"], false);
        EXPECT_EQ((*page)["canGoBack"], false);
        // o1, named "alpha", comes before o2, named "Zed", although it is stored after it. The
        // items inside F do not appear.
        EXPECT_EQ(ids_of((*page)["items"], "id"), (Ids{"o1", "o2"}));
    }

    // Four ways to miss: an item instead of a folder, an empty id, a valid root with an unknown
    // sub-folder, and an id in the wrong case. A bad sub-folder does not fall back to the root
    // page.
    for (const auto& [favor, folder] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"x", std::nullopt}, {"", std::nullopt}, {"F", std::string("missing")},
             {"f", std::nullopt}}) {
        const auto page = build_panel_page(records, favor, folder, appearance, {});
        ASSERT_FALSE(page.has_value()) << favor;
        EXPECT_EQ(page.error(), "Panel page not found.");
    }
}

TEST(PanelRootLookup, WalksUpToAFolderAndReportsBrokenChains) {
    // The chains end in different ways: at a folder without a parent, at an item, at a parent that
    // does not exist, or in a loop of two folders that the walk must leave by itself.
    const std::vector records{
        favorite("root", std::nullopt, true),
        favorite("sub", "root", true),
        favorite("leaf", "sub", false),
        favorite("orphan", std::nullopt, false),
        favorite("lost", "nowhere", false),
        favorite("loop-a", "loop-b", true),
        favorite("loop-b", "loop-a", true),
        favorite("blank", "", true),
        favorite("under-blank", "blank", false),
        favorite("item-top", std::nullopt, false),
        favorite("under-item", "item-top", false),
    };
    struct Case {
        std::string id;
        std::optional<std::string> root;
        bool found;
    };
    // "blank" has an empty parent and still counts as the root here, although the list of panel
    // roots leaves such a folder out. "under-item" ends at an item, which cannot be a panel, so it
    // has no root.
    for (const Case& c : {Case{"leaf", "root", true}, Case{"root", "root", true},
                          Case{"orphan", std::nullopt, true}, Case{"lost", std::nullopt, true},
                          Case{"loop-a", std::nullopt, true}, Case{"under-blank", "blank", true},
                          Case{"under-item", std::nullopt, true},
                          Case{"missing", std::nullopt, false}}) {
        // Two answers: the root, null when the chain is broken, and the favorite itself, null only
        // when the id is unknown. A caller can thus tell a favorite without a panel from a missing
        // one.
        const auto [root, favorite] = find_panel_root(records, c.id);
        EXPECT_EQ(root ? std::optional(root->id) : std::nullopt, c.root) << c.id;
        EXPECT_EQ(favorite != nullptr, c.found) << c.id;
    }
}

TEST(PanelChildren, RepositionTakesEveryCopyOutAndPlacesItBeforeTheAnchorOrAtTheEnd) {
    struct Case {
        std::optional<std::string> before;
        Ids expected;
    };
    // The copies are removed before the anchor is looked up. So x before x finds no anchor and
    // goes to the end, like the empty and the unknown anchor.
    for (const Case& c : {Case{"b", {"a", "x", "b"}}, Case{std::nullopt, {"a", "b", "x"}},
                          Case{"x", {"a", "b", "x"}}, Case{"", {"a", "b", "x"}},
                          Case{"zz", {"a", "b", "x"}}}) {
        // Built anew for each case, because the function edits the list in place. With the anchor
        // b, removing both x leaves a, b, and one x put before b gives a, x, b.
        Ids children{"a", "x", "b", "x"};
        reposition_child_id(children, "x", c.before);
        EXPECT_EQ(children, c.expected) << c.before.value_or("<none>");
    }
}

}  // namespace
}  // namespace qm

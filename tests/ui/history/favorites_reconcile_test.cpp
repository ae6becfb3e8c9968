// The favorites list's in-place update: row keys from path, signature and tree row, the splices
// they give for the usual edits, and the list context recorded after each reconcile.
#include "ui/lists/favorites_reconcile.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

// The tests put rows into a FavoriteListModel, reconcile it, and check the report, the row keys
// and the recorded list context. The model carries its keys from one reconcile to the next, so a
// test of an edit needs a first call as the baseline and reads the splices from a later one. The
// two path callbacks play the part of the view and read the model when they are called, not when
// they are made. A splice {1, 2, 3} reads as: the old rows from 1 up to but not including 2 are
// replaced by three new ones.
FavorItemDto favorite(std::string id, std::string title, bool folder = false) {
    FavorItemDto row;
    row.id = std::move(id);
    row.title = std::move(title);
    row.kind = folder ? "Favorites" : "Text";
    row.is_folder = folder;
    return row;
}

// The path is the parent's path plus the row's id, and the depth is the number of ancestors: "c1"
// under {"f"} gets the path {"f", "c1"} and depth 1. An empty parent leaves parent_path unset. The
// parent is moved from last, after the path and the depth have been read from it.
TreeRow tree_row(std::string id, std::vector<std::string> parent, bool has_children = false,
                 bool expanded = false) {
    TreeRow row;
    row.item_id = id;
    row.path = parent;
    row.path.push_back(std::move(id));
    row.depth = parent.size();
    if (!parent.empty())
        row.parent_path = std::move(parent);
    row.has_children = has_children;
    row.expanded = expanded;
    return row;
}

class FavoritesReconcileTest : public ::testing::Test {
protected:
    // The favorites view's path of a row: the tree row's path in the tree layouts, else the open
    // folder's path followed by the row's id.
    FavoriteRowContextPath row_paths() {
        // Captures the fixture, so a change of layout or open folder takes effect at the next
        // reconcile. With "f" open, row b has the path {"root", "f", "b"}; with no folder open it
        // is just {"b"}. In a tree layout an index past tree_rows gives an empty path.
        return [this](std::size_t index) {
            if (is_favorites_tree_layout(model_.layout))
                return index < model_.tree_rows.size() ? model_.tree_rows[index].path
                                                       : std::vector<std::string>{};
            std::vector<std::string> path;
            if (model_.open_folder_id)
                path = {"root", *model_.open_folder_id};
            path.push_back(model_.rows[index].id);
            return path;
        };
    }
    // Counts its calls and puts "looked-up" into the path, so a test can tell a looked-up path
    // from one taken from the navigation path.
    FavoriteContextPath folder_paths() {
        return [this](std::string_view id) {
            ++context_lookups_;
            return std::vector<std::string>{"root", "looked-up", std::string(id)};
        };
    }
    ReconcileReport reconcile() {
        return reconcile_favorite_rows(model_, row_paths(), folder_paths());
    }
    // Shows `rows` for the first time (the list state starts from their count).
    void show(std::vector<FavorItemDto> rows) {
        model_.rows = std::move(rows);
        reconcile();
    }

    FavoriteListModel model_;
    int context_lookups_ = 0;
};

TEST_F(FavoritesReconcileTest, AFirstReconcileResetsTheListToTheRows) {
    model_.open_folder_id = "f";
    model_.rows = {favorite("a", "A"), favorite("b", "B")};
    // Gives the list state seven items that match no row. The count of 2 below then shows that the
    // reset replaced them instead of adding to them.
    model_.list_state.splice({0, 0}, 7);
    const ReconcileReport report = reconcile();
    EXPECT_EQ(report.action, ReconcileAction::Reset);
    EXPECT_EQ(model_.list_state.item_count(), 2u);
    ASSERT_EQ(model_.row_keys.size(), 2u);
    EXPECT_EQ(model_.row_keys[1].context_path, (std::vector<std::string>{"root", "f", "b"}));
    // In a list layout the key text is the row's signature followed by ":None".
    EXPECT_EQ(model_.row_keys[1].key_text, row_signature(model_.rows[1]) + ":None");
    EXPECT_TRUE(model_.previous_row_paths.empty());
}

TEST_F(FavoritesReconcileTest, RenamingAnItemReplacesOnlyItsRow) {
    show({favorite("a", "A"), favorite("b", "B"), favorite("c", "C")});
    // With no folder open each path is the bare id. The reconcile leaves the paths of the rows
    // shown before it in previous_row_paths.
    const auto old_paths = std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"c"}};
    model_.rows[1].title = "B renamed";
    const ReconcileReport report = reconcile();
    EXPECT_EQ(report.action, ReconcileAction::Spliced);
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{1, 2, 1}}));
    EXPECT_EQ(model_.previous_row_paths, old_paths);
}

TEST_F(FavoritesReconcileTest, AKeyAlwaysCarriesTheSignatureOfTheRowAsItIsNow) {
    // The signatures are kept between reconciles: a row changed under the same id must still
    // be signed anew, whatever field changed, and one changed back reads as before.
    using Edit = void (*)(FavorItemDto&);
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"title", [](FavorItemDto& r) { r.title += "!"; }},
        {"summary", [](FavorItemDto& r) { r.summary = "s"; }},
        {"kind", [](FavorItemDto& r) { r.kind = "Html"; }},
        {"folder flag", [](FavorItemDto& r) { r.is_folder = !r.is_folder; }},
        {"create time", [](FavorItemDto& r) { r.create_time.seconds += 1; }},
        {"update time", [](FavorItemDto& r) { r.update_time.seconds += 60; }},
        {"source", [](FavorItemDto& r) { r.source_process_name = "app"; }},
        {"file count", [](FavorItemDto& r) { r.file_count = 1; }},
        {"file paths", [](FavorItemDto& r) { r.file_paths.push_back("/x"); }},
        {"text length", [](FavorItemDto& r) { r.text_length = 4; }},
        {"rich origin", [](FavorItemDto& r) { r.im_rich_origin = "qq"; }},
        {"rich segments",
         [](FavorItemDto& r) {
             r.im_rich_segments.push_back(Json{{"t", 1}});
         }},
    };
    for (const auto& [name, edit] : edits) {
        // Empties the list between the edits, so that each one starts from the same two rows shown
        // anew.
        model_.rows.clear();
        reconcile();
        show({favorite("a", "A"), favorite("b", "B")});
        const FavorItemDto original = model_.rows[1];
        const std::string before = model_.row_keys[1].key_text;
        edit(model_.rows[1]);
        reconcile();
        EXPECT_EQ(model_.row_keys[1].key_text, row_signature(model_.rows[1]) + ":None") << name;
        EXPECT_NE(model_.row_keys[1].key_text, before) << name;
        model_.rows[1] = original;
        reconcile();
        EXPECT_EQ(model_.row_keys[1].key_text, before) << name;
    }
    // The parent and the child count are no part of the signature, kept or not.
    model_.rows[1].parent_id = "elsewhere";
    model_.rows[1].children_count = 9;
    // Read before the reconcile, so this is still the key made for row b without the two changes
    // above.
    const std::string kept = model_.row_keys[1].key_text;
    reconcile();
    EXPECT_EQ(model_.row_keys[1].key_text, kept);
}

TEST_F(FavoritesReconcileTest, SignaturesOfRowsLongGoneAreForgotten) {
    // A folder closed again keeps its rows' signatures for the next opening...
    const std::size_t count = kKeptSignaturesOfGoneRows;
    std::vector<FavorItemDto> many;
    for (std::size_t i = 0; i < count; ++i)
        many.push_back(favorite("r" + std::to_string(i), "R"));
    show(many);
    EXPECT_EQ(model_.signatures.by_id.size(), count);
    // Only r1 is shown, so count - 1 rows are gone. That is within the limit, and no signature is
    // dropped.
    model_.rows = {favorite("r1", "R")};
    reconcile();
    EXPECT_EQ(model_.signatures.by_id.size(), count);
    model_.rows = {favorite("r1", "R"), favorite("a", "A"), favorite("b", "B")};
    reconcile();
    EXPECT_EQ(model_.signatures.by_id.size(), count + 2);
    // ... until more than that many rows are gone: then what is kept is the shown rows' alone.
    model_.rows = {favorite("r1", "R")};
    // Of count + 2 signatures one belongs to a shown row, so count + 1 rows are gone, one more
    // than the limit, and only the signature of r1 remains.
    reconcile();
    EXPECT_EQ(model_.signatures.by_id.size(), 1u);
    EXPECT_EQ(model_.row_keys[0].key_text, row_signature(model_.rows[0]) + ":None");
}

TEST_F(FavoritesReconcileTest, AFolderGainingAChildKeepsItsKeyInTheListLayouts) {
    show({favorite("f", "Folder", true), favorite("b", "B")});
    // The child count is not part of the signature, and the list layouts add no tree row text, so
    // the key stays equal and nothing is spliced.
    model_.rows[0].children_count = 5;
    EXPECT_EQ(reconcile().action, ReconcileAction::Unchanged);
}

TEST_F(FavoritesReconcileTest, ExpandingAFolderInTheTreeReplacesItsRowByItAndItsChildren) {
    model_.layout = kFavoritesTreeLayout;
    model_.rows = {favorite("top", "Top"), favorite("f", "Folder", true), favorite("z", "Z")};
    // Must match rows in length and order, because the path of a row is looked up in tree_rows by
    // the row's index.
    model_.tree_rows = {tree_row("top", {}), tree_row("f", {}, true, false), tree_row("z", {})};
    reconcile();

    model_.rows = {favorite("top", "Top"), favorite("f", "Folder", true), favorite("c1", "C1"),
                   favorite("c2", "C2"), favorite("z", "Z")};
    model_.tree_rows = {tree_row("top", {}), tree_row("f", {}, true, true), tree_row("c1", {"f"}),
                        tree_row("c2", {"f"}), tree_row("z", {})};
    const ReconcileReport report = reconcile();
    // The folder's own row is replaced too, since its expanded flag is part of its key. Row z
    // moves from index 2 to 4 but keeps its key, so it stays outside the splice: 3 - 1 + 3 = 5
    // items.
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{1, 2, 3}}));
    EXPECT_EQ(model_.list_state.item_count(), 5u);
}

TEST_F(FavoritesReconcileTest, SwitchingBetweenListAndTreeChangesEveryKey) {
    model_.rows = {favorite("a", "A"), favorite("b", "B")};
    // The tree rows are set from the start, so it is the layout that decides whether they enter
    // the keys. The paths are {"a"} and {"b"} in both layouts; only the key texts differ.
    model_.tree_rows = {tree_row("a", {}), tree_row("b", {})};
    reconcile();
    model_.layout = kFavoritesSidebarTreeLayout;
    EXPECT_EQ(reconcile().splices, (std::vector<SpliceOp>{{0, 2, 2}}));
    model_.layout = 3;
    EXPECT_EQ(reconcile().splices, (std::vector<SpliceOp>{{0, 2, 2}}));
}

TEST_F(FavoritesReconcileTest, TheSameItemTwiceUnderOnePathUsesThePrefixSuffixOperation) {
    show({favorite("a", "A"), favorite("b", "B"), favorite("c", "C")});
    model_.rows = {favorite("a", "A"), favorite("x", "X"), favorite("x", "X"), favorite("c", "C")};
    // The two x rows have equal keys, so a key no longer names one row. The common start (a) and
    // the common end (c) are kept, and the one old row between them is replaced by two.
    EXPECT_EQ(reconcile().splices, (std::vector<SpliceOp>{{1, 2, 2}}));
}

TEST_F(FavoritesReconcileTest, TreeRowTextsTellEveryFieldApart) {
    // Each case changes one field of a fresh copy of this row. The last case has a single id that
    // contains quotes and a comma: without escaping, its quoted path would read just like the two
    // ids "p" and "a".
    const TreeRow base = tree_row("a", {"p"}, true, false);
    const struct {
        const char* what;
        void (*change)(TreeRow&);
    } cases[] = {
        {"expanded", [](TreeRow& row) { row.expanded = true; }},
        {"depth", [](TreeRow& row) { row.depth = 4; }},
        {"path",
         [](TreeRow& row) {
             row.path = {"q", "a"};
         }},
        {"no parent path", [](TreeRow& row) { row.parent_path.reset(); }},
        {"cycle", [](TreeRow& row) { row.is_cycle = true; }},
        {"missing", [](TreeRow& row) { row.is_missing = true; }},
        {"context only", [](TreeRow& row) { row.context_only = true; }},
        {"depth limited", [](TreeRow& row) { row.depth_limited = true; }},
        {"ids that hold separators", [](TreeRow& row) { row.path = {"p\",\"a"}; }},
    };
    for (const auto& c : cases) {
        TreeRow changed = base;
        c.change(changed);
        EXPECT_NE(tree_row_text(changed), tree_row_text(base)) << c.what;
    }
}

TEST_F(FavoritesReconcileTest, TheListContextRecordsWhatTheRowsWereBuiltFor) {
    const struct {
        const char* what;
        std::uint8_t layout;
        std::optional<std::string> open_folder;
        std::vector<std::string> navigation;
        std::vector<std::string> folder_path;
        int lookups;
    } cases[] = {
        {"the tree layout has no folder", kFavoritesTreeLayout, "f", {"root", "f"}, {}, 0},
        {"no open folder", 0, std::nullopt, {"root"}, {}, 0},
        {"the navigation path ends at the open folder", 0, "f", {"root", "f"}, {"root", "f"}, 0},
        {"otherwise the folder's context path",
         2,
         "f",
         {"root", "g"},
         {"root", "looked-up", "f"},
         1},
    };
    for (const auto& c : cases) {
        // A fresh model drops the context and keys of the case before, so the context checked
        // below comes from this case's reconcile. It has no rows, and the context must be recorded
        // all the same.
        model_ = FavoriteListModel();
        context_lookups_ = 0;
        model_.layout = c.layout;
        model_.open_folder_id = c.open_folder;
        model_.navigation_path = c.navigation;
        model_.search_text = "needle";
        model_.name_sort = true;
        model_.category_filter = 4;
        reconcile();
        ASSERT_TRUE(model_.list_context.has_value()) << c.what;
        EXPECT_EQ(*model_.list_context,
                  (FavoriteListContext{c.folder_path, "needle", true, c.layout, 4}))
            << c.what;
        // Must come before the capture below, which is given the same counting callback and may
        // look the folder up again.
        EXPECT_EQ(context_lookups_, c.lookups) << c.what;
        EXPECT_EQ(capture_favorite_list_context(model_, folder_paths()), *model_.list_context);
    }
}

}  // namespace
}  // namespace qm

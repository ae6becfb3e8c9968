// The favorites page's titles: the add marker, the name order, the folder search of the
// loaded tree and the category of a row.
#include "ui/favorites/favorite_titles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using Ids = std::vector<std::string>;

// The kind follows the folder flag, so a test that needs another kind sets it afterwards. When no
// parent is given, parent_id holds an empty string.
FavorItemDto item(std::string id, std::string title, bool folder = false, std::string parent = {},
                  std::string summary = {}) {
    FavorItemDto dto;
    dto.id = std::move(id);
    dto.title = std::move(title);
    dto.is_folder = folder;
    dto.kind = folder ? "Favorites" : "Text";
    dto.parent_id = std::move(parent);
    dto.summary = std::move(summary);
    return dto;
}

// Only the item map is filled, with no lists of children, so the functions tested with it have to
// find what they need in the rows' own fields. A repeated id would replace the earlier row.
FavoriteTree titles_tree(const std::vector<FavorItemDto>& rows) {
    FavoriteTree tree;
    for (const FavorItemDto& dto : rows) {
        tree.items.insert_or_assign(dto.id, dto);
    }
    return tree;
}

// Keeps the order of the rows, so the comparisons below check the order of a result as well as its
// members.
Ids titled_ids(const std::vector<FavorItemDto>& rows) {
    Ids ids;
    for (const FavorItemDto& dto : rows) {
        ids.push_back(dto.id);
    }
    return ids;
}

// A marker counts only at the start of the title, after any blanks, in lower case, with at least
// one digit and a closing bracket. Outer blanks are trimmed either way: the title with the
// unclosed bracket loses its two leading spaces and the trailing one but keeps the marker text.
TEST(FavoritesAddMarker, OnlyADigitMarkerWithItsBracketIsRemoved) {
    struct Case {
        std::string title;
        std::string shown;
    };
    for (const Case& c : {
             Case{"  [favorites-add:1700000000]Word", "Word"},
             Case{"[favorites-add:12]  Word  ", "Word"},
             Case{"[favorites-add:12]\u3000Word", "Word"},  // an ideographic space
             Case{"[favorites-add:1a2]Word", "[favorites-add:1a2]Word"},
             Case{"[favorites-add:]Word", "[favorites-add:]Word"},
             Case{"  [favorites-add:12 Word ", "[favorites-add:12 Word"},
             Case{"[favorites-add:12]", ""},
             Case{"[Favorites-add:12]Word", "[Favorites-add:12]Word"},
             Case{"Word [favorites-add:12]", "Word [favorites-add:12]"},
             Case{"\t plain title \n", "plain title"},
             Case{"", ""},
         }) {
        EXPECT_EQ(strip_favorites_add_marker(c.title), c.shown) << c.title;
    }
}

TEST(FavoriteNameOrder, MarkerFreeTitlesByteWiseThenIds) {
    // The row with id 2 comes before the row with id 1, so the tie between the two Alphas has to
    // be settled by id and not by the order of insertion.
    const FavoriteTree tree =
        titles_tree({item("2", "[favorites-add:9]Alpha"), item("1", "Alpha"), item("3", "Alphabet"),
                     item("4", "alpha"), item("5", "Ärger")});
    const auto less = [&](const char* a, const char* b) {
        return compare_favorites_by_name(tree, a, b);
    };
    EXPECT_TRUE(less("1", "2"));  // equal titles: by id
    EXPECT_FALSE(less("2", "1"));
    EXPECT_TRUE(less("2", "3"));  // a prefix first
    EXPECT_TRUE(less("3", "4"));  // byte-wise: upper case before lower case
    // The first byte of the umlaut is 0xC3 in UTF-8, above the 0x61 of a small a, so it sorts last
    // without any language rules.
    EXPECT_TRUE(less("4", "5"));  // UTF-8 after ASCII
    // Sorting needs a strict order, in which nothing comes before itself.
    EXPECT_FALSE(less("1", "1"));
    // Ids the tree does not hold go last.
    EXPECT_TRUE(less("5", "missing"));
    EXPECT_FALSE(less("missing", "1"));
    // Neither of two unknown ids comes before the other, whatever their text, so they count as
    // equal.
    EXPECT_FALSE(less("missing", "other"));
}

TEST(FavoriteFolderSearch, MatchesMarkerFreeTitleAndSummaryOfTheParentsFolders) {
    const FavoriteTree tree = titles_tree({
        item("f1", "[favorites-add:5]Recipes", true, "P"),
        item("f2", "Travel", true, "P", "weekend recipes"),
        item("f3", "Music", true, "P"),
        item("f4", "Recipes", true, "Q"),
        item("i1", "Recipes", false, "P"),
    });
    // f1 matches by its title and f2 only by its summary. f3 matches nowhere, f4 lies under
    // another parent and i1 is not a folder.
    EXPECT_EQ(titled_ids(search_favorite_folders(tree, "P", "recipes")), (Ids{"f1", "f2"}));
    // No parent means that all folders are searched, so f4 joins in. The query in capitals finds
    // the same words.
    EXPECT_EQ(titled_ids(search_favorite_folders(tree, std::nullopt, "RECIPES")),
              (Ids{"f1", "f2", "f4"}));
    // The marker is never searched.
    EXPECT_EQ(titled_ids(search_favorite_folders(tree, "P", "favorites-add")), Ids{});
    // A blank query keeps every folder of the parent.
    EXPECT_EQ(titled_ids(search_favorite_folders(tree, "P", "  ")), (Ids{"f1", "f2", "f3"}));
    // A blank query does not widen the search: a parent without folders still gives an empty
    // result.
    EXPECT_EQ(titled_ids(search_favorite_folders(tree, "nobody", "")), Ids{});
}

// The last case is a folder whose kind says Text: the flag decides before the kind is looked at.
// Kinds that match none of the named ones, the empty kind included, fall into the category for
// others.
TEST(FavoriteRowCategory, ByFolderFlagThenKindInAnyLetterCase) {
    struct Case {
        std::string kind;
        bool folder;
        std::uint8_t category;
    };
    for (const Case& c :
         {Case{"text", false, kFavoriteCategoryText}, Case{"HTML", false, kFavoriteCategoryText},
          Case{"Image", false, kFavoriteCategoryImages},
          Case{"File", false, kFavoriteCategoryFiles},
          Case{"Directory", false, kFavoriteCategoryFiles},
          Case{"Link", false, kFavoriteCategoryLinks}, Case{"note", false, kFavoriteCategoryOther},
          Case{"QQRichText", false, kFavoriteCategoryOther},
          Case{"", false, kFavoriteCategoryOther}, Case{"Text", true, kFavoriteCategoryFolders}}) {
        // The helper picks a kind from the flag, so the kind of the case is written over it.
        FavorItemDto dto = item("x", "x", c.folder);
        dto.kind = c.kind;
        EXPECT_EQ(favorite_row_category(dto), c.category) << c.kind;
    }
}

}  // namespace
}  // namespace qm

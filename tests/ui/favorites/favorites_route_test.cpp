/*
 * Checks that a route is judged by its path alone, without query or fragment, and that
 * route_path_part cuts both off.
 */
#include "ui/favorites/favorites_route.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(FavoritesRoute, OnlyRoutesWhosePathStartsWithTheFavoritesPath) {
    struct Case {
        std::string_view route;
        bool favorites;
    };
    // "/favorite?x=/favorites" has the right text in its query, and "?/favorites" has an empty
    // path, so neither counts.
    for (const Case& c : {Case{"/favorites", true}, Case{"/favorites?folderId=a%20b", true},
                          Case{"/favorites#top", true}, Case{"/favorites/x", true},
                          Case{"/favorite", false}, Case{"/favorite?x=/favorites", false},
                          Case{"/clipboard", false}, Case{"", false}, Case{"?/favorites", false}}) {
        EXPECT_EQ(is_favorites_route(c.route), c.favorites) << c.route;
    }
    EXPECT_EQ(route_path_part("/favorites?a=1#b"), "/favorites");
}

}  // namespace
}  // namespace qm

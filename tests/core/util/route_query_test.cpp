// The key and value pairs of a page route's query.

#include "core/util/route_query.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

TEST(RouteQueryPairs, DecodeValuesAndSkipPiecesWithoutEquals) {
    using Pairs = std::vector<RouteQueryPair>;
    EXPECT_EQ(parse_route_query_pairs("folderId=a%20b&query=x+y&focusSearch&itemId=%zz1&k=v=w"),
              (Pairs{{"folderId", "a b"}, {"query", "x y"}, {"itemId", "%zz1"}, {"k", "v=w"}}));
    // Keys are taken as they are; a trailing "%" or "%4" stays.
    EXPECT_EQ(parse_route_query_pairs("a%20b=%E6%94%B6%e8%97%8f&c=50%&d=%4"),
              (Pairs{{"a%20b", "收藏"}, {"c", "50%"}, {"d", "%4"}}));
    // Decoded bytes that are not UTF-8: the value stays undecoded.
    EXPECT_EQ(parse_route_query_pairs("draftId=%FF&x=%C3"),
              (Pairs{{"draftId", "%FF"}, {"x", "%C3"}}));
    EXPECT_EQ(parse_route_query_pairs(""), Pairs{});
    EXPECT_EQ(parse_route_query_pairs("&&=v&a="), (Pairs{{"", "v"}, {"a", ""}}));
}

}  // namespace
}  // namespace qm

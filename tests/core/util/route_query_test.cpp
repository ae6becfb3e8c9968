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

TEST(RouteQueryPairs, ARawValueIsTheFirstPairsUndecoded) {
    EXPECT_EQ(raw_route_query_value("a=1&b=2&a=3", "a"), "1");
    EXPECT_EQ(raw_route_query_value("b&b=2", "b"), "2");    // a piece without "=" never matches
    EXPECT_EQ(raw_route_query_value("x=a=b", "x"), "a=b");  // the value runs after the first "="
    EXPECT_EQ(raw_route_query_value("x=%41+1", "x"), "%41+1");  // not decoded
    EXPECT_EQ(raw_route_query_value("X=1", "x"), std::nullopt);
    EXPECT_EQ(raw_route_query_value("", "x"), std::nullopt);
    EXPECT_EQ(raw_route_query_value("x=", "x"), "");
    EXPECT_EQ(split_route_query_pairs("a=%20&b"), (std::vector<RouteQueryPair>{{"a", "%20"}}));
}

}  // namespace
}  // namespace qm

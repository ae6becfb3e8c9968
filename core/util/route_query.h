#pragma once
// The query of a route ("/favorites?folderId=...&query=...", a request target's query): its key
// and value pairs, decoded or as they are.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct RouteQueryPair {
    std::string key;
    std::string value;

    bool operator==(const RouteQueryPair&) const = default;
};

// The pairs of a route's query text (what follows its first "?"), in order: split at "&"; a
// piece without "=" is skipped; the key is the text before its first "=", as it is; the value
// the text after it with "+" read as a space and "%" with two hexadecimal digits (either case)
// as that byte ("%" without them stays). A value whose decoded bytes are not UTF-8 is kept
// undecoded.
std::vector<RouteQueryPair> parse_route_query_pairs(std::string_view query);
// The pairs split the same way, with the values as they stand in the text, nothing decoded.
std::vector<RouteQueryPair> split_route_query_pairs(std::string_view query);
// The undecoded value of the first pair whose key is exactly `key`; none when no pair has it.
std::optional<std::string> raw_route_query_value(std::string_view query, std::string_view key);

}  // namespace qm

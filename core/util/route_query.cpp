/*
 * Cuts a route query into key and value pairs in their written order, then decodes the values or
 * hands one back raw. Keys stay encoded throughout.
 */
#include "core/util/route_query.h"

#include <algorithm>
#include <utility>

#include "core/util/percent.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// A route query value: "+" a space, "%" and two hexadecimal digits that byte; the text as it
// is when the decoded bytes are not UTF-8.
std::string decode_query_value(std::string_view text) {
    // The fallback covers the whole value: "a+%FF" comes back unchanged, its "+" included.
    std::string bytes = percent_decode(text, {.plus_is_space = true});
    if (!is_valid_utf8(bytes)) {
        return std::string(text);
    }
    return bytes;
}

}  // namespace

std::vector<RouteQueryPair> split_route_query_pairs(std::string_view query) {
    std::vector<RouteQueryPair> pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        // Without a further "&" find gives npos, and min turns that into the end of the text.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        // A piece without "=" is dropped, empty ones included. Only the first "=" splits, so
        // "a=b=c" has the value "b=c".
        if (const std::size_t equals = piece.find('='); equals != std::string_view::npos) {
            pairs.push_back(
                {std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1))});
        }
        start = end + 1;
    }
    return pairs;
}

std::vector<RouteQueryPair> parse_route_query_pairs(std::string_view query) {
    std::vector<RouteQueryPair> pairs = split_route_query_pairs(query);
    for (RouteQueryPair& pair : pairs) {
        pair.value = decode_query_value(pair.value);
    }
    return pairs;
}

std::optional<std::string> raw_route_query_value(std::string_view query, std::string_view key) {
    for (RouteQueryPair& pair : split_route_query_pairs(query)) {
        // The first match wins when a key repeats, and the key must match its encoded spelling.
        if (pair.key == key) {
            return std::move(pair.value);
        }
    }
    return std::nullopt;
}

}  // namespace qm

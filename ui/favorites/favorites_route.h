#pragma once
// The favorites page's route: "/favorites", optionally followed by a query ("?folderId=...")
// or a fragment. The history window shows its favorites page for such a route and its list for
// any other.

#include <string_view>

namespace qm {

inline constexpr std::string_view favorites_route_path = "/favorites";

// The path part of a route: everything before its first "?" or "#".
std::string_view route_path_part(std::string_view route);

// Whether `route` is a favorites route: its path part is longer than nine bytes and starts with
// "/favorites" ("/favorites", "/favorites/x", "/favorites?query=a"; not "/favorite").
bool is_favorites_route(std::string_view route);

}  // namespace qm

#include "ui/favorites/favorites_route.h"

namespace qm {

std::string_view route_path_part(std::string_view route) {
    return route.substr(0, route.find_first_of("?#"));
}

bool is_favorites_route(std::string_view route) {
    return route_path_part(route).starts_with(favorites_route_path);
}

}  // namespace qm

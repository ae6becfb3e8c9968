#pragma once
// The routes a window is opened at, as text: their old spellings, and which window a route
// names (a main page of the management window, a page of the settings window).

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The refusal of a route that no window of this interface serves, in the UI language.
std::string unserved_route_message();
// A route cut for comparison: up to its first "?" or "#", trailing "/" removed.
std::string_view cut_route(std::string_view route);
// "/main/settings/dataLocation" for the data-location spellings, else none.
std::optional<std::string> data_location_route_alias(std::string_view route);
// The route with the old spellings rewritten (data location, explorer, mobile sync).
std::string apply_route_aliases(std::string_view route);
// The main-page route of a route text, or none.
std::optional<std::string> normalize_main_route(std::string_view route);
// The settings page id of a route under /main/settings or /settings ("global" for none,
// "homeGlobal" for "system"), or none.
std::optional<std::string> parse_settings_route(std::string_view route);

}  // namespace qm

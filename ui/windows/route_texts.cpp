#include "ui/windows/route_texts.h"

#include <array>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

namespace {

constexpr std::string_view kDataLocationRoute = "/main/settings/dataLocation";

}  // namespace

std::string unserved_route_message() {
    return std::string(process_ui_text(
        "此页面尚未在当前界面中提供，旧版界面仍可打开此页面。",
        "This page is not yet available in this interface; the older interface still offers it."));
}

std::string_view cut_route(std::string_view route) {
    route = route.substr(0, route.find_first_of("?#"));
    while (!route.empty() && route.back() == '/')
        route.remove_suffix(1);
    return route;
}

std::optional<std::string> data_location_route_alias(std::string_view route) {
    static constexpr std::array<std::string_view, 6> kAliases{"data",
                                                              "/main/data",
                                                              "dataLocation",
                                                              "setting dataLocation",
                                                              "/settings/dataLocation",
                                                              kDataLocationRoute};
    const std::string_view cut = cut_route(route);
    for (const std::string_view alias : kAliases) {
        if (cut == alias)
            return std::string(kDataLocationRoute);
    }
    return std::nullopt;
}

std::string apply_route_aliases(std::string_view route) {
    if (auto alias = data_location_route_alias(route))
        return std::move(*alias);
    const std::string_view cut = cut_route(route);
    if (cut == "/main/settings/explorer")
        return "/main/settings/user";
    if (cut == "/main/settings/mobileSync")
        return "/main/settings/global";
    return std::string(route);
}

std::optional<std::string> normalize_main_route(std::string_view route) {
    const std::string_view cut = cut_route(route);
    if (cut.empty())
        return std::nullopt;
    if (cut == "/main" || cut == "/main/home" || cut == "/main/sync" ||
        (cut.size() > 10 && cut.starts_with("/main/sync/"))) {
        return "/main/home";
    }
    if (cut == "/docs" || cut.starts_with("/main/docs"))
        return "/main/docs";
    if (cut == "/main/lan")
        return "/main/lan";
    return std::nullopt;
}

std::optional<std::string> parse_settings_route(std::string_view route) {
    const std::string_view cut = cut_route(route);
    std::string_view page;
    if (cut == "/main/settings" || cut == "/settings") {
        page = {};
    } else if (cut.starts_with("/main/settings/")) {
        page = cut.substr(15);
    } else if (cut.starts_with("/settings/")) {
        page = cut.substr(10);
    } else {
        return std::nullopt;
    }
    if (page.empty())
        return "global";
    if (page == "system")
        return "homeGlobal";
    return std::string(page);
}

}  // namespace qm

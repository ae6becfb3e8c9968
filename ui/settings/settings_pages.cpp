// The page list of the settings window, the page a route names and the page rows' icons.

#include "ui/settings/settings_pages.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/config/forms/settings_catalog.h"
#include "core/config/forms/settings_form_schema.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"

namespace qm {
namespace {

// Builds the settings window's page list from the catalogue, finds the page a route names and
// picks the icon of a page's row. The System page is added by the code here, with a label of its
// own, and malformed catalogue entries are skipped. Nothing is cached in these functions: labels
// are worked out again on each call, so they follow the UI language, while the ids stay the keys
// for comparing pages.
constexpr std::string_view kMainSettingsPrefix = "/main/settings";
constexpr std::string_view kSettingsPrefix = "/settings";
constexpr std::string_view kSystemPageId = "homeGlobal";

std::string system_page_label() {
    return std::string(process_ui_text("系统", "System"));
}

// One catalogue element as a page: an object whose "id" and "label" are both strings.
std::optional<SettingsCategory> read_catalogue_entry(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const auto id = entry.find("id");
    const auto label = entry.find("label");
    // Both members are checked for presence and type before get, which would throw on a value that
    // is not a string.
    if (id == entry.end() || label == entry.end() || !id->is_string() || !label->is_string())
        return std::nullopt;
    return SettingsCategory{id->get<std::string>(), label->get<std::string>()};
}

struct PageIcon {
    std::string_view page_id;
    std::string_view icon;
};

constexpr std::array<PageIcon, 9> kPageIcons{{
    {"clip", "clipboard"},
    {"user", "all"},
    {"panel", "star"},
    {"trigger", "filter"},
    {"menu_file", "file"},
    {"menu_global", "list"},
    {"quickPaste", "paste"},
    {"textAction", "edit"},
    {"dataLocation", "folder-open"},
}};

}  // namespace

std::vector<SettingsCategory> settings_pages_from_catalogue(const Json& catalogue) {
    std::vector<SettingsCategory> pages;
    if (catalogue.is_object()) {
        if (const auto configs = catalogue.find("configs");
            configs != catalogue.end() && configs->is_array()) {
            for (const Json& entry : *configs) {
                if (auto page = read_catalogue_entry(entry))
                    pages.push_back(std::move(*page));
            }
        }
    }
    SettingsCategory system{std::string(kSystemPageId), system_page_label()};
    const auto global = std::ranges::find(pages, std::string_view("global"), &SettingsCategory::id);
    // For clip, global, user the result is clip, global, homeGlobal, user. Without "global" the
    // System page comes first, and a catalogue with no usable entries still yields a list of that
    // one page.
    pages.insert(global == pages.end() ? pages.begin() : std::next(global), std::move(system));
    return pages;
}

std::vector<SettingsCategory> settings_page_catalogue() {
    // The catalogue depends on nothing but the process's UI language.
    return settings_pages_from_catalogue(get_settings_catalog());
}

std::string settings_page_label(const SettingsCategory& page) {
    if (page.id == kSystemPageId)
        return system_page_label();
    // Builds the whole list anew for each call, so the cost grows with the catalogue. The label
    // stored in the page is used only when its id is no longer listed.
    for (const SettingsCategory& listed : settings_pages_from_catalogue(get_settings_catalog())) {
        if (listed.id == page.id)
            return listed.label;
    }
    return page.label;
}

std::optional<std::string> settings_page_for_route(std::string_view route) {
    // Without "?" or "#" the search gives npos and the whole route is kept.
    // "/main/settings/System/x?a=1" becomes "/main/settings/System/x", the prefix and slash go,
    // the first segment is "System", and that is read as "homeGlobal".
    route = route.substr(0, route.find_first_of("?#"));
    while (route.ends_with('/'))
        route.remove_suffix(1);
    std::string_view rest;
    if (route.size() >= kMainSettingsPrefix.size() && route.starts_with(kMainSettingsPrefix))
        rest = route.substr(kMainSettingsPrefix.size());
    else if (route.size() >= kSettingsPrefix.size() && route.starts_with(kSettingsPrefix))
        rest = route.substr(kSettingsPrefix.size());
    else
        return std::nullopt;
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    if (rest.empty())
        return "global";
    std::string_view segment = rest.substr(0, rest.find('/'));
    // Renamed before resolve_config_id, which still has the last word: a segment it does not
    // resolve gives no page.
    if (equals_ascii_ci(segment, "system"))
        segment = "homeGlobal";
    auto resolved = resolve_config_id(segment);
    if (!resolved)
        return std::nullopt;
    return std::move(*resolved);
}

// The view refers to the constant table or to a literal, so it stays valid. Ids without a row in
// kPageIcons, "global" and "homeGlobal" among them, get "settings".
std::string_view settings_page_icon(std::string_view page_id) {
    const auto found = std::ranges::find(kPageIcons, page_id, &PageIcon::page_id);
    return found == kPageIcons.end() ? std::string_view("settings") : found->icon;
}

}  // namespace qm

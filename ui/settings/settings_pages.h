#pragma once
// The pages of the settings window: the core's catalogue (one page per configuration id, labels
// in the UI language) with the window's own System page ("homeGlobal") right after "global",
// the page a navigation route names, and the icon of each page's row.
//
// Page aliases: "system" and "homeGlobal" both denote the System section, shown at the top of
// the "global" page; wherever a page is selected or compared, they read as "global".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

// One page of the page list.
struct SettingsCategory {
    std::string id;
    std::string label;
    bool operator==(const SettingsCategory&) const = default;
};

// The page list of a catalogue reply ({"configs": [{"id", "label"}, ...]}): its entries with a
// string id and label, in order, and {"homeGlobal", "系统"/"System"} right after the first
// "global" entry (at the front without one). Pure but for the UI language.
std::vector<SettingsCategory> settings_pages_from_catalogue(const Json& catalogue);

// The page list from the core's catalogue, read synchronously on the UI thread.
std::vector<SettingsCategory> settings_page_catalogue();

// The name of the page in the UI language in effect now (the catalogue's label for its id, the
// System page's own), else the label it was listed with: the page list draws it, so that a
// language switch made outside the window shows in the next frame.
std::string settings_page_label(const SettingsCategory& page);

// The canonical configuration id a route names ("/main/settings/...", "/settings/..."), "global"
// for the bare prefix, "homeGlobal" for "system" in any case; none for any other route.
std::optional<std::string> settings_page_for_route(std::string_view route);

// The icon name of a page's row ("clipboard", "all", "star", ...; "settings" for the others).
std::string_view settings_page_icon(std::string_view page_id);

}  // namespace qm

#pragma once
// The open browser tabs as the outside launcher reports them: one tab of a reply, and the list
// a reply to "ulvoran.getAllBrowserTabs" gives (or why it gives none).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// One browser tab.
struct BrowserTab {
    std::string title;  // trimmed; the URL when the tab has no title
    std::string url;    // trimmed; never empty
    std::string icon;   // trimmed; may be empty

    bool operator==(const BrowserTab&) const = default;
};

// The tab of a launcher reply: "url"/"Url", "title"/"Title", "icon"/"Icon" (camelCase first; a
// value that is not a string counts as empty, and so does everything when the value is not an
// object). None when the trimmed URL is empty.
std::optional<BrowserTab> parse_browser_tab(const Json& value);

// The launcher method that lists the open tabs (called without a payload).
inline constexpr std::string_view kAllBrowserTabsMethod = "ulvoran.getAllBrowserTabs";

// The message of an open-tabs list when the launcher's reply is not a list of tabs (UI
// language).
std::string open_tabs_unavailable_text();

// What one request for the open tabs gave: the tabs in the launcher's order, or none and the
// reason.
struct OpenBrowserTabs {
    std::vector<BrowserTab> tabs;
    std::optional<std::string> failure;  // present only when the request failed

    bool operator==(const OpenBrowserTabs&) const = default;
};

// The open tabs of the launcher's reply to "ulvoran.getAllBrowserTabs": a failed call gives its
// error text as the failure; a JSON array gives the tabs parse_browser_tab reads from its
// elements, in order, elements without a tab skipped; any other reply gives
// open_tabs_unavailable_text().
OpenBrowserTabs read_open_tabs_reply(const Expected<Json, std::string>& reply);

}  // namespace qm

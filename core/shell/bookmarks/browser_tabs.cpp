#include "core/shell/bookmarks/browser_tabs.h"

#include <utility>

#include "core/util/text.h"

namespace qm {

namespace {

// The trimmed text of the first key present (camelCase, then PascalCase); empty when the value
// there is not a string.
std::string tab_field(const Json& value, const char* camel, const char* pascal) {
    const Json* found = nullptr;
    if (value.contains(camel)) {
        found = &value[camel];
    } else if (value.contains(pascal)) {
        found = &value[pascal];
    }
    if (found == nullptr || !found->is_string()) {
        return {};
    }
    return std::string(trim_unicode(found->get_ref<const std::string&>()));
}

}  // namespace

std::optional<BrowserTab> parse_browser_tab(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    BrowserTab tab;
    tab.url = tab_field(value, "url", "Url");
    if (tab.url.empty()) {
        return std::nullopt;
    }
    tab.title = tab_field(value, "title", "Title");
    if (tab.title.empty()) {
        tab.title = tab.url;
    }
    tab.icon = tab_field(value, "icon", "Icon");
    return tab;
}

OpenBrowserTabs read_open_tabs_reply(const Expected<Json, std::string>& reply) {
    OpenBrowserTabs result;
    if (!reply) {
        result.failure = reply.error();
        return result;
    }
    if (!reply->is_array()) {
        result.failure = std::string(kOpenTabsUnavailableText);
        return result;
    }
    for (const Json& element : *reply) {
        if (std::optional<BrowserTab> tab = parse_browser_tab(element)) {
            result.tabs.push_back(std::move(*tab));
        }
    }
    return result;
}

}  // namespace qm

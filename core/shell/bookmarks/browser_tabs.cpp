#include "core/shell/bookmarks/browser_tabs.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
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

std::string open_tabs_unavailable_text() {
    return process_ui_string("无法获取浏览器标签，请确认 Ulvoran 插件与浏览器扩展已连接",
                             "Could not get the browser's tabs: check that the Ulvoran launcher "
                             "plugin and the browser extension are connected");
}

OpenBrowserTabs read_open_tabs_reply(const Expected<Json, std::string>& reply) {
    OpenBrowserTabs result;
    if (!reply) {
        result.failure = reply.error();
        return result;
    }
    if (!reply->is_array()) {
        result.failure = open_tabs_unavailable_text();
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

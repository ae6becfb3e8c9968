#include "core/menu/nodes/menu_node_page.h"

namespace qm {

Json write_menu_node_page(const MenuNodeTable& nodes, std::span<const std::string> ids,
                          std::string_view message, bool has_more,
                          std::optional<std::string_view> next_cursor) {
    Json items = Json::array();
    for (const std::string& id : ids) {
        if (const auto found = nodes.find(id); found != nodes.end()) {
            items.push_back(write_menu_node_json(found->second));
        }
    }
    const std::string_view state = !items.empty()     ? kMenuPageReady
                                   : !message.empty() ? kMenuPageError
                                                      : kMenuPageEmpty;
    Json page = Json::object();
    page["items"] = std::move(items);
    page["state"] = state;
    page["message"] = message;
    page["hasMore"] = has_more;
    page["nextCursor"] = next_cursor ? Json(*next_cursor) : Json(nullptr);
    return page;
}

}  // namespace qm

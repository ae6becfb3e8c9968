#include "core/menu/nodes/menu_favorite_target.h"

#include <utility>

namespace qm {

Json favorite_target_payload(const Json& payload) {
    Json target_folder = nullptr;
    if (payload.is_object()) {
        if (const auto parent = payload.find("parentId"); parent != payload.end()) {
            target_folder = *parent;
        } else if (const auto favorite = payload.find("favorId"); favorite != payload.end()) {
            target_folder = *favorite;
        }
    }
    Json target = Json::object();
    target["parentId"] = target_folder;
    target["favorId"] = std::move(target_folder);
    return target;
}

}  // namespace qm

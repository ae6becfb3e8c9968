#include "core/config/service/clip_filters_read.h"

#include <utility>

#include "core/config/records/clip_filter_items.h"
#include "core/host/host_core.h"

namespace qm {

Json clip_filter_items_json(const HostCore& host) {
    Json items = Json::array();
    const auto state = host.state->lock();
    for (const ClipFilterItemDto& item : state->clip_filter_items) {
        auto value = clip_filter_item_value(item);
        if (!value) {
            return Json::array();
        }
        items.push_back(std::move(*value));
    }
    return items;
}

}  // namespace qm

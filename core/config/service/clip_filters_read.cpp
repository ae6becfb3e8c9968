/*
 * Serialises the category items live in host state, without reading ClipFilterConfig.json.
 */
#include "core/config/service/clip_filters_read.h"

#include <utility>

#include "core/config/records/clip_filter_items.h"
#include "core/host/host_core.h"

namespace qm {

Json clip_filter_items_json(const HostCore& host) {
    // Held until the conversion ends, because a settings update replaces this same list.
    const auto state = host.state->lock();
    return clip_filter_items_to_values(state->clip_filter_items).value_or(Json::array());
}

}  // namespace qm

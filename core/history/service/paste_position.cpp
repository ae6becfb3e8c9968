#include "core/history/service/paste_position.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/history/items/search_sort.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/expected.h"
#include "platform/api/platform.h"
#include "platform/api/system_info.h"

namespace qm {

namespace {

std::size_t processor_count(const HostCore& host) {
    return host.platform->system->processor_count();
}

// Newest creation time first, then sub-index ascending; pinned items take their place by time.
void sort_by_time(std::vector<ClipRecord>& records) {
    std::stable_sort(records.begin(), records.end(), [](const ClipRecord& a, const ClipRecord& b) {
        if (a.create_time != b.create_time) {
            return a.create_time > b.create_time;
        }
        return a.sub_index < b.sub_index;
    });
}

}  // namespace

Expected<Json, std::string> paste_clip_item_at_position(const HostCore& host, std::int32_t index,
                                                        bool pinned_first, bool next) {
    Result<std::vector<ClipRecord>> records = select_all_clip_items(*host.store->lock());
    if (!records) {
        return std::unexpected(display_core_error(records.error()));
    }
    if (index >= 0 && pinned_first) {
        parallel_map_chunks(*records, std::nullopt, "", processor_count(host));
    } else {
        sort_by_time(*records);
    }

    const std::size_t position = index < 0 ? 0 : static_cast<std::size_t>(index);
    if (position >= records->size()) {
        Json reply = Json::object();
        reply["executed"] = false;
        reply["next"] = next;
        reply["pinnedFirst"] = pinned_first;
        return reply;
    }
    const std::string id = (*records)[position].id;
    Json params = Json::object();
    params["id"] = id;
    if (auto pasted = host.services->paste->paste_clip_item(host, params); !pasted) {
        return std::unexpected(std::move(pasted.error()));
    }
    Json reply = Json::object();
    reply["ok"] = true;
    reply["id"] = id;
    reply["index"] = position;
    reply["pinnedFirst"] = pinned_first;
    reply["next"] = next;
    reply["count"] = 1;
    return reply;
}

}  // namespace qm

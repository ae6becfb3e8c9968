#include "core/favorites/service/favorite_usage.h"

#include <string>

#include "core/host/host_core.h"
#include "core/model/tables/usage_records.h"

namespace qm {

void record_favor_item_usage(const HostCore& host, std::string_view favorite_id) {
    const SharedStore store = host.store;
    if (!store) {
        return;
    }
    const std::string key = std::string(kFavorUsageKeyPrefix) + std::string(favorite_id);
    (void)record_item_usage(*store->lock(), key);
}

}  // namespace qm

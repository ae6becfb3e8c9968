/*
 * Turns a favorite's id into its usage key and hands that to the usage records under the store
 * lock, dropping whatever outcome comes back.
 */
#include "core/favorites/service/favorite_usage.h"

#include <string>

#include "core/config/data_layout.h"
#include "core/favorites/context/favorites_context.h"
#include "core/model/tables/usage_records.h"
#include "core/store/store_connection.h"

namespace qm {

void record_favor_item_usage(const FavoritesContext& favorites, std::string_view favorite_id) {
    const SharedStore store = favorites.store;
    // A context without a store records nothing.
    if (!store) {
        return;
    }
    const std::string key = std::string(kFavorUsageKeyPrefix) + std::string(favorite_id);
    (void)record_item_usage(*store->lock(), key);
}

}  // namespace qm

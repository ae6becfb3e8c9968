#include "core/favorites/service/favorite_copy_paste.h"

#include <string>
#include <utility>

#include "core/clipboard/write/service/paste_items.h"
#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"

namespace qm {
namespace {

std::unexpected<OperationError> copy_paste_failed(std::string text) {
    return std::unexpected(OperationError::failed(std::move(text)));
}

// The common start: the id, the favorite as its clip and the paste settings.
struct FavoriteClip {
    ClipRecord clip;
    ItemPasteRequest request;
};

OperationResult<FavoriteClip> read_favorite_clip(const HostCore& host, const Json& params) {
    auto id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    if (!host.store) {
        return std::unexpected(OperationError::not_found(std::string(kFavoriteItemNotFound)));
    }
    Result<FavorRecord> favorite = select_favor_item_by_id(*host.store->lock(), *id);
    if (!favorite) {
        return std::unexpected(describe_item_error(favorite.error()));
    }
    Expected<ClipRecord, std::string> clip = favorite_as_clip_item(*favorite);
    if (!clip) {
        return std::unexpected(OperationError::not_found(std::string(kFavoriteItemNotFound)));
    }
    FavoriteClip read{.clip = std::move(*clip)};
    read.request = paste_request_from_settings(host.state->lock()->clip_config);
    return read;
}

}  // namespace

OperationResult<Json> copy_favor_item(const HostCore& host, const Json& params) {
    auto read = read_favorite_clip(host, params);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    const Expected<void, std::string> copied =
        copy_items_to_clipboard(host, {read->clip}, read->request.options);
    if (!copied) {
        return copy_paste_failed(std::move(copied.error()));
    }
    return Json{{"ok", true}};
}

OperationResult<Json> paste_favor_item(const HostCore& host, const Json& params) {
    auto read = read_favorite_clip(host, params);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    auto target = host.services->paste_input->resolve_and_activate_target(
        host, read_paste_source_window(params));
    if (!target) {
        return copy_paste_failed(std::move(target.error()));
    }
    if (auto pasted = paste_items_into_target(host, {read->clip}, *target, read->request);
        !pasted) {
        return copy_paste_failed(std::move(pasted.error()));
    }
    return Json{{"ok", true}};
}

}  // namespace qm

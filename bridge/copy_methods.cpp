/*
 * Copies history items to the clipboard on request: the ids are validated first, and the shared
 * copy services then do the writing. A service's success becomes {"ok": true}, and its failure
 * becomes the operation's error.
 */
#include "bridge/copy_methods.h"

#include <string>
#include <utility>
#include <vector>

#include "bridge/request_readers.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/paste_items.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/surface/service/history_item_actions/item_gif_copy.h"

namespace qm {

OperationResult<Json> copy_clip_items(const HostCore& host, const Json& params) {
    auto ids = require_request_ids(params);
    if (!ids) {
        return std::unexpected(std::move(ids.error()));
    }
    // The options are copied out and the state lock released before the store lock is taken, so
    // this function never holds both.
    const PasteTextOptions options = [&] {
        auto state = host.state->lock();
        return paste_request_from_settings(state->clip_config).options;
    }();
    const std::vector<ClipRecord> records = [&] {
        auto connection = host.store->lock();
        return load_clip_records_by_ids(*connection, *ids);
    }();

    const Expected<void, std::string> copied = copy_items_to_clipboard(host, records, options);
    if (!copied) {
        // The error text from the copy is dropped here; the client gets the one fixed message
        // whatever went wrong.
        return std::unexpected(OperationError::failed(std::string(kOperationFailedMessage)));
    }
    return Json{{"ok", true}};
}

OperationResult<Json> copy_clip_item_as_gif(const HostCore& host, const Json& params) {
    auto id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    // No session to check: a client of the router acts for itself.
    QM_TRY(copy_item_image_as_gif(host, *id, SurfaceGuard{}));
    return Json{{"ok", true}};
}

}  // namespace qm

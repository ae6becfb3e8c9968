#pragma once
// What the hover previews ask of the host: the detail of a history item or of a favorite, read
// by the host's operations of clip.items.detail.get and favor.item.get. Declared here, with the
// previews; ui/app implements it over the host (ui/app/window_hosts/core_hover_host.h) and the
// start of the previews hands it to their delay tasks. Both calls block on the store and take
// the host's locks: the delay tasks call them on the runtime's blocking pool.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

class HoverHost {
public:
    virtual ~HoverHost() = default;

    // The history item's detail for {"id": id}, or the host operation's failure.
    virtual OperationResult<Json> item_detail(const Json& params) const = 0;
    // The favorite for {"id": id}, or the host operation's failure.
    virtual OperationResult<Json> favorite_item(const Json& params) const = 0;
};

}  // namespace qm

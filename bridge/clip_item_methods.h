#pragma once
// Router operations that read history rows and the category tabs, or flip an item's pin.
// (clip.processFilterPresets.get is get_process_filter_presets of
// core/search/service/process_filter_presets.h, clip.config.update is
// update_clip_config_request of core/config/service/clip_config_service.h.)

#include <string>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// clip.items.getByIds: the rows of the "ids" in request order (unknown ids left out, a
// repeated id twice); [] for no usable id; "Request body is required." for null params.
OperationResult<Json> get_clip_items_by_ids(const HostCore& host, const Json& params);

// clip.items.pin.toggle: inverts the pin of the item named by "id" ("itemId", "endId"), stamps
// its update time and queues clipChanged for it; {"ok": true}, "Item not found." or the store's
// error text.
OperationResult<Json> toggle_clip_pin(const HostCore& host, const Json& params);

// clip.filters.get: the configured category tabs in order (clip_filter_items_json); never fails.
OperationResult<Json> get_clip_filters(const HostCore& host);

}  // namespace qm

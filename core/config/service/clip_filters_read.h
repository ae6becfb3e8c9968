#pragma once
// The configured category items as the router's "clip.filters.get" answers them and as the
// windows read them for their category bar and editor.

#include "core/util/json.h"

namespace qm {

struct HostCore;

// The host's category items in order, as a JSON array of item objects (clip_filter_item_value),
// read under the host-state lock; an empty array when any item cannot be written as JSON (the
// windows then show the default categories).
Json clip_filter_items_json(const HostCore& host);

}  // namespace qm

#pragma once
// The general edit of one history item: its title, body text, HTML and source URL, messenger
// rich text and file list, checked against the revision the editor read.

#include <string>

#include "core/host/host_core.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// clip.items.patch: applies the fields of `params` that the item's kind takes, stamps the
// update time, stores the row and queues clipChanged; answers the item's new detail object.
// A string "expectedRevision" that no longer names the stored item fails with the
// WRITE_CONFLICT message and stores nothing. Pictures of a new "qqRichText" are copied into the
// data folder's image folder before the store is locked.
OperationResult<Json> patch_clip_item(const HostCore& host, const Json& params);

}  // namespace qm

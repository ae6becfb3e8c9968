#pragma once
// The general edit of one history item: its title, body text, HTML and source URL, messenger
// rich text and file list, checked against the revision the editor read.

#include <string>

#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// clip.items.patch: applies the fields of `params` that the item's kind takes, stamps the
// update time, stores the row and queues clipChanged; answers the item's new detail object.
// A string "expectedRevision" that no longer names the stored item fails with the
// WRITE_CONFLICT message and stores nothing. Pictures of a new "qqRichText" are copied into the
// data folder's image folder before the store is locked.
OperationResult<Json> patch_clip_item(const HostCore& host, const Json& params);

// An edit that cannot go onto its item (the item changed elsewhere, or is gone) kept as a new
// history item: the fields of `params` are applied, as clip.items.patch would apply them, to a
// copy of the item as it is stored now ("id"), taking none of its pin, usage or picture; when
// the item is gone, or holds a picture, the new item is a text of the sent body text (else the
// title). No revision is checked. The copy is stored as a new item at the top of the history
// and clipChanged is queued; answers the new item's detail object. Fails with "Nothing to keep."
// when no text is left to keep, or with the store's error.
OperationResult<Json> keep_clip_edit_as_new_item(const HostCore& host, const Json& params);

}  // namespace qm

#pragma once
// The two read-only operations on one history item: its detail object (everything an edit
// window shows and changes, with the revision it hands back to clip.items.patch) and the entries
// of a file item's stored paths as the file system sees them now.

#include <cstdint>
#include <string>

#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// clip.items.detail.get: the ClipItemDetail object of the item named by "id" (or "itemId",
// "endId"); fails with the id message, "Item not found." or the store error's text.
OperationResult<Json> get_clip_item_detail(const HostCore& host, const Json& params);

// clip.items.files.list: one {path, name, exists, sizeBytes, sizeText} object per non-blank
// stored path of a file item, in stored order; [] for other kinds. Fails as the detail does.
OperationResult<Json> list_clip_item_files(const HostCore& host, const Json& params);

// A size as short text: "1023B", "1.5KB", "2KB", "1024KB", "1MB", up to "TB" (two decimals,
// trailing zeros and point dropped).
std::string format_size_text(std::uint64_t bytes);

}  // namespace qm

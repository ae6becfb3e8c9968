#pragma once
// Reading the older edition's documents into this system's records: clip documents into
// ClipRecord, favorite documents into FavorRecord, usage documents into {lastUseTime, usageCount}.
// A document that these readers refuse is never written over.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/store/legacy_documents/legacy_document_fields.h"
#include "core/util/json.h"

namespace qm {

// The clip record of a "clip_item" document whose row Id is `row_id` (usage fields not read).
LegacyResult<ClipRecord> read_legacy_clip_document(std::string_view row_id, const Json& document);
// The favorite record of a "favor_item" document whose row Id is `row_id`.
LegacyResult<FavorRecord> read_legacy_favor_document(std::string_view row_id, const Json& document);
// {"lastUseTime": RFC 3339 UTC text or null (never used), "usageCount": integer}.
LegacyResult<Json> read_legacy_usage_document(std::string_view row_id, const Json& document);

// A stored image path as a usable path text: an absolute path stays, a relative one (relative
// to the older edition's image folder) is joined to `image_folder`.
std::string resolve_legacy_image_path(std::string_view path,
                                      const std::filesystem::path& image_folder);

// One legacy row as compact JSON text: "clip_item" gives the clip record's JSON form,
// "favor_item" the favorite's, any other table the usage object. Relative image paths are
// resolved against `image_folder`.
LegacyResult<std::string> decode_legacy_row(std::string_view table, std::string_view row_id,
                                            std::string_view data,
                                            const std::filesystem::path& image_folder);

}  // namespace qm

#pragma once
// Writing records back into the older edition's documents. Only the keys a record speaks for
// are set; unknown keys, key spellings, key order and values the record does not carry stay.
// A clip or favorite document is read back before it is returned, so it is always readable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/favor_record.h"
#include "core/store/legacy_documents/legacy_document_fields.h"
#include "core/util/json.h"

namespace qm {

// The new document for a record object (camelCase keys of the record JSON forms and/or the
// cache tables' snake_case columns, optionally with "extra_json") in table "clip_item"/"clip"
// or "favor_item"/"favor", built on the old document when there is one (null: none).
LegacyResult<Json> write_legacy_document(std::string_view table, const Json& record,
                                         const Json* old_document);

// The UsageInfo Data text for a usage row (`last_use_ms` Unix milliseconds, none: never used),
// built on the old Data text when there is one.
LegacyResult<std::string> encode_usage_document(std::string_view id,
                                                std::optional<std::int64_t> last_use_ms,
                                                std::int32_t usage_count,
                                                std::optional<std::string_view> old_data);

// Puts an unchanged image back into the form the old document stores it in: when the old
// document (read with the reader of `table`: "clip_item" clips, any other table favorites, with
// `id` as the row Id) keeps its image relative to the image folder, each of the record's
// "imagePath" and "image_path" that names `image_folder` joined with that relative path (compared
// component by component, "/" and "\" alike) becomes the relative text again. Reading a document
// makes relative paths absolute; this keeps a write of the same image from rewriting the
// document's image source and hashes. A document the reader refuses fails with its message.
LegacyResult<void> keep_stored_relative_image_path(Json& record, std::string_view table,
                                                   std::string_view id, const Json& old_document,
                                                   const std::filesystem::path& image_folder);

// A favorite as a record object for write_legacy_document: its JSON form's 19 members in order.
Json favor_record_to_json_value(const FavorRecord& record);

}  // namespace qm

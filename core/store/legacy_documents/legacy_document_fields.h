#pragma once
// The older edition's documents (PascalCase JSON in the Data column of "clip_item", "favor_item"
// and "UsageInfo"): how keys are found and set, the typed field readers, the item types, the
// date texts and the image sources. Failures are Chinese message texts, returned unchanged by
// every caller.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_kind.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// A value of the document codec, or the message that says why there is none.
template <typename T>
using LegacyResult = Expected<T, std::string>;

// The number when the value is a JSON integer within the signed 64-bit range.
std::optional<std::int64_t> document_int64(const Json& value);
// The number when the value is a JSON integer within the signed 32-bit range.
std::optional<std::int32_t> document_int32(const Json& value);

// Parses a Data text (or a record text handed to the codec) into a JSON value; a key given
// twice keeps its last value. The failure is the JSON reader's message.
LegacyResult<Json> parse_legacy_document_object(std::string_view text);

// The value of the key: the exact key first, else the first key equal to it with A-Z folded to
// lower case. Null when the object has neither (or is not an object).
const Json* find_document_field(const Json& object, std::string_view key);
// Sets a key: replaces the value of the exact key, else of the case-folded match (keeping that
// key's spelling and position), else appends the key. Keys are never removed or reordered.
void set_document_field(Json& object, std::string_view key, Json value);

// None for an absent or null key, else the string; other types fail.
LegacyResult<std::optional<std::string>> read_document_string(const Json& object,
                                                              std::string_view key);
// False for an absent or null key, else the boolean; other types fail.
LegacyResult<bool> read_document_flag(const Json& object, std::string_view key);
// "SubIndex": none when absent or null, else an integer within Int32; other values fail.
LegacyResult<std::optional<std::int32_t>> read_legacy_sub_index(const Json& object);
// An empty list when absent or null, else an array of strings; other values fail.
LegacyResult<std::vector<std::string>> read_legacy_string_list(const Json& object,
                                                               std::string_view key);
// Succeeds when the value is an object; `key` names it in the message.
LegacyResult<void> require_legacy_object(const Json& value, std::string_view key);

// A document date (RFC 3339 with offset, or a local date-time with "T" or a blank) as UTC.
// Local times use the time-zone rules of their own year; repeated and skipped ones fail.
LegacyResult<Instant> parse_legacy_date(const Json& value);
// Only the RFC 3339 form with a mandatory offset (Z, z or +hh:mm/-hh:mm); a second of 60 is a
// leap second and counts as the next second. The failure says what was expected.
Expected<Instant, std::string> parse_legacy_rfc3339(std::string_view text);
// The written date form: UTC with "+00:00", the fraction (3, 6 or 9 digits) only when not zero.
std::string format_legacy_date(Instant instant);

// The kind named by the item object's "ObjType" (or "Type" when there is no "ObjType").
LegacyResult<ClipKind> read_legacy_item_kind(const Json& item);
// The item-type number written for a kind (a file item that was a directory writes 30 instead).
std::int64_t legacy_item_type_number(ClipKind kind);

// The image path of an image item, strictly: "ImagePath", else "RSource", else "ImageSource".
LegacyResult<std::optional<std::string>> read_legacy_image_path(const Json& item);
// The same sources read leniently (values of other types are passed over); never fails.
std::optional<std::string> find_legacy_image_path(const Json& item);

// Whether a stored path text is absolute: a Windows drive path ("C:\", any "?:/" form), a path
// starting with two backslashes (UNC, verbatim, device), or a POSIX path starting with "/".
bool is_absolute_path_text(std::string_view text);

}  // namespace qm

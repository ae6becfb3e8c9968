#pragma once
// One entry of the favorites tree (a folder or an item), its JSON text form and kind names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_kind.h"
#include "core/model/clip_record.h"
#include "core/util/core_error.h"
#include "core/util/time.h"

namespace qm {

struct FavorRecord {
    // The older edition's document revision the record was read from; read, never written.
    std::optional<std::string> storage_revision;
    std::string id;
    std::optional<std::string> parent_id;  // absent at the top level
    bool is_folder = false;
    std::string name;
    ClipKind kind = ClipKind::TextClipItem;
    std::optional<std::string> body_text;
    std::vector<std::string> file_paths;
    std::optional<std::string> image_path;
    std::vector<std::string> children;
    Instant create_time;
    Instant update_time;
    std::optional<std::string> source_clip_id;
    std::optional<std::string> html_data;
    std::optional<std::string> html_source_url;
    std::optional<std::string> qq_rich_text;
    std::string source_process_name;
    std::int32_t sub_index = 0;
    std::string icon;
    std::string execute_param;

    bool operator==(const FavorRecord&) const = default;
};

// The compact JSON text form: 19 members (all but storageRevision) in their fixed order.
Result<std::string> serialize_favor_record(const FavorRecord& record);
// Reads the JSON text form (or the positional array form); nothing is partly read.
Result<FavorRecord> deserialize_favor_record(std::string_view text);

// "FavoriteClipItem" for a folder, else the kind's name.
std::string favor_kind_name(const FavorRecord& record);
// The item type name shown to windows: "Favorites", "Text", "Html", "Image", "File" or
// "Directory" (asks the file system), "QQRichText", "Link", "Cmd", "UlvoranActionSteps",
// "UlvoranAction".
std::string favor_item_type_name(const FavorRecord& record);

// A new favorite of the kind made now inside the given folder: a fresh id, equal creation and
// update times, nothing else set.
FavorRecord new_favor_record(ClipKind kind, std::optional<std::string> parent_id);

// A new item favorite made now from a history clip, inside the given folder.
FavorRecord new_favorite_from_clip(const ClipRecord& clip, std::optional<std::string> parent_id);

// An independent copy that shares nothing with the record.
FavorRecord clone_favor_record(const FavorRecord& record);

}  // namespace qm

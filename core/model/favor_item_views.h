#pragma once
// What windows and API clients receive for a favorite: its row in the favorites tree, its full
// detail object, and the one-text summary that panels and menus show.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/favor_record.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

struct FavorItemDto {
    std::string id;
    std::string parent_id;  // empty at the top level
    std::string title;      // the favorite's name
    std::string summary;    // derive_favorite_display_text
    std::string kind;       // the item type name ("Favorites", "Text", ..., "Directory")
    bool is_folder = false;
    std::int32_t children_count = 0;
    Instant create_time;
    Instant update_time;
    std::string source_process_name;
    std::int32_t file_count = 0;
    std::vector<std::string> file_paths;
    std::optional<std::int32_t> text_length;  // UTF-16 code units of the body text
    std::optional<std::string> im_rich_origin;
    std::vector<Json> im_rich_segments;

    bool operator==(const FavorItemDto&) const = default;
};

// The row of a favorite with the children count its caller computed; asks the file system
// whether a file favorite's first path is a folder.
FavorItemDto build_favor_item_dto(const FavorRecord& record, std::int32_t children_count);
// The JSON object of a row: all 15 keys in their fixed order, absent values as null, the dates
// in local time with their offset, imRichSegments null when there are none.
Json favor_item_dto_to_json(const FavorItemDto& dto);
// The same object written straight to text: exactly the bytes of
// dump_json_compact(favor_item_dto_to_json(dto)), without building the object.
void write_favor_item_dto(JsonWriter& out, const FavorItemDto& dto);

// The full view of a favorite as a JSON object of 27 keys, with its JSON text and revision.
Json build_favor_item_detail(const FavorRecord& record);

// The row predicate the favorites list and tree hand their builder: true where the node's flag
// is clear, i.e. for a node that is not a folder.
bool favorite_node_flag_unset(const FavorItemDto& node);

// The one-text summary of a favorite.
std::string derive_favorite_display_text(const FavorRecord& record);

// The title of a launcher action favorite: its action data's Title, else its name.
std::string favorite_action_title(const FavorRecord& record);

}  // namespace qm

#pragma once
// One category tab above the history list (an item of "FilterItems" in ClipFilterConfig.json):
// the record, its JSON object form and its reader.

#include <cstdint>
#include <span>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// A category tab. A default-built item has every field empty or zero, which is the template the
// compatibility pass completes file items against; the reader's own default type is "all".
struct ClipFilterItemDto {
    std::string id;              // 32 lower-case hex digits for tabs made by the program
    std::string display_name;    // empty for the built-in tabs
    std::string type;            // a type-filter name ("all", "text", ...) or "mask:<number>"
    std::int32_t item_type = 0;  // the type mask (all 1, text 2, image 4, file 8, ...)
    std::int32_t star_type = 0;  // star selector; 0 for ordinary tabs
    std::string icon;

    bool operator==(const ClipFilterItemDto&) const = default;
};

// The item as an object with "id", "displayName", "type", "itemType", "starType", "icon" in
// this order; an error naming the field when a text is not valid UTF-8 (JSON cannot hold it).
Expected<Json, std::string> clip_filter_item_value(const ClipFilterItemDto& item);

// The list in that item form, one object per item in order; the error of the first item a text
// of which JSON cannot hold.
Expected<Json, std::string> clip_filter_items_to_values(std::span<const ClipFilterItemDto> items);

// Reads an item from an object (the six keys matched exactly, other keys skipped, a missing key
// at its reader default) or from an array of at most six values in that order. Texts must be
// strings and the two numbers integers within 32 bits; null, a repeated key or another root
// fails, and the error names the field or "struct ClipFilterItemDto".
Expected<ClipFilterItemDto, std::string> deserialize_clip_filter_item_dto(const Json& value);

}  // namespace qm

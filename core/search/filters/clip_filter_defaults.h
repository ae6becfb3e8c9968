#pragma once
// The category tabs above the history list: the default list, and the completion that every
// stored or submitted list goes through before it is used (older labels mapped to types, star
// and pinned-state tabs dropped, type and mask made consistent, ids made unique).

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/config/records/clip_filter_items.h"
#include "core/util/json.h"

namespace qm {

// One tab with a fresh id (32 lower-case hex digits), no icon and star selector 0.
ClipFilterItemDto new_clip_filter_item(std::string_view display_name, std::string_view type,
                                       std::int32_t item_type);

// The six default tabs in this order: "all" (mask 1), "text" (2), "richtext" (64), "image" (4),
// "file" (8), "url" (128); each with a fresh id, no label and no icon, star selector 0.
std::vector<ClipFilterItemDto> default_clip_filter_items();

// The completed list, in input order: tabs with a star selector or the type "star" are dropped,
// and so are tabs with no type and no mask that carry a pinned-state label ("无星标", "星标",
// "置顶"); the others get trimmed texts, a canonical type with its mask (or the type of their
// mask, or the type of an older edition's label, or "all"), star selector 0, and a fresh id when
// theirs is empty or already taken. The default list when no tab is left.
std::vector<ClipFilterItemDto> normalize_clip_filter_items(std::vector<ClipFilterItemDto> items);

// A submitted category list read and completed: a text is trimmed and read as JSON (a blank or
// unreadable text gives the default list; the value it holds is read again); an array gives its
// objects (other elements skipped; each member under its camelCase key, else its PascalCase
// key; texts that are not strings are empty; integers as JSON integers (low 32 bits) or decimal
// texts within 32 bits, else 0), completed by normalize_clip_filter_items. Any other value gives
// the default list.
std::vector<ClipFilterItemDto> parse_clip_filter_items(const Json& value);

}  // namespace qm

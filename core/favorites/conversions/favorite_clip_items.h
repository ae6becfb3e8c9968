#pragma once
// A stored favorite as the clip a paste, copy or drag-out of it uses, and the favorite folder
// ids with a meaning of their own. Pure record work: nothing here reads the store.

#include <string>
#include <string_view>

#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/util/expected.h"

namespace qm {

// The pseudo folder the panel shows detached favorites in; never a folder of the store.
inline constexpr std::string_view kDetachedOrphansFolder = "__oru:detached-orphans";

// The failure of favorite_as_clip_item.
inline constexpr std::string_view kFavoriteNotFoundText = "Favorite not found.";

// The clip of a favorite: its id, kind, name as title, content fields, file paths, source
// process ("favor" when it has none), times and sub-index, with the content hash of its body
// text (of its file paths when it has none) and no usage. A folder or a favorites entry
// (FavoriteClipItem) is "Favorite not found.".
Expected<ClipRecord, std::string> favorite_as_clip_item(const FavorRecord& favorite);

}  // namespace qm

#pragma once
// Adding favorites from content that comes from outside the favorites: file and folder paths,
// texts, a web link, a history item, and new folders. Every way ends in add_favor_records, which
// stores a batch in one transaction at a position of its folder and announces the new ids with
// one "favoritesChanged". The windows call these operations directly; the method router hands
// them the request's params.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/favor_record.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;

// The panels' collection of favorites without a folder; as a target folder it means none.
inline constexpr std::string_view kDetachedOrphansFolderId = "__oru:detached-orphans";
// The refusal of "root" (any letter case) as the folder of new items: only folders go to the
// top level, through folder creation.
inline constexpr std::string_view kRootParentRefusal =
    "Use AddFavoriteFolder with root parent for top-level panels.";
// At most this many path favorites are made by one request.
inline constexpr std::size_t kMaxPathFavoritesPerRequest = 50;
// A text favorite is named after this many characters of its text.
inline constexpr std::size_t kTextFavoriteNameChars = 40;

// Stores the records in one transaction, the first at `index` in its folder's children list and
// each next one after it (negative or past the end: appended), then queues "favoritesChanged"
// with their ids. Each record's parent must be an existing folder, else nothing is stored. No
// records: success without a write or an event.
OperationResult<void> add_favor_records(const FavoritesContext& favorites,
                                        std::span<const FavorRecord> records, std::int32_t index);
// The same for one record; after a success the caller's index moves past it (a negative index
// stays, the largest one stays the largest).
OperationResult<void> add_favor_record_at(const FavoritesContext& favorites,
                                          const FavorRecord& record, std::int32_t& index);

// The position a request asks for: "insertIndex", or "InsertIndex" when it has no
// "insertIndex" member; an integer literal within 64 bits keeps its low 32 bits, anything else
// (or no member, or a request that is not an object) gives `fallback`.
std::int32_t read_request_insert_position(const Json& request, std::int32_t fallback);

// The request with "insertIndex" set from the favorites setting for new items (-1 for the end,
// 0 for the start) when it carries neither "insertIndex" nor "InsertIndex". Null becomes an
// object; a value that is neither an object nor null is returned unchanged.
Json read_insert_index(const FavoritesContext& favorites, Json request);

// The folder new favorites go into: none for no id, a blank id or the detached-orphans id;
// kRootParentRefusal for "root" in any case; otherwise the trimmed id when it names a stored
// folder, else not found "Favorite folder not found: " and the trimmed id.
OperationResult<std::optional<std::string>> require_favor_parent_folder(
    const FavoritesContext& favorites, std::optional<std::string_view> parent_id);

// A new favorite of a path: a file favorite named after the last component when the path's
// file-system entry can be read (links followed), else a text favorite holding the path.
FavorRecord build_path_favor_record(const std::string& path, std::optional<std::string> parent);
// A new text favorite named after the first 40 characters of the text.
FavorRecord build_text_favor_record(std::string text, std::optional<std::string> parent);

// favor.paths.add: {parentId, paths, insertIndex}; one favorite per distinct trimmed path (paths
// equal but for ASCII letter case count once), at most 50. Replies {"ok", "count",
// "createdIds"}.
OperationResult<Json> add_favor_paths(const FavoritesContext& favorites, const Json& params);
// favor.textItems.add: {parentId, text, lineByLine, items, insertIndex}; one favorite per
// trimmed text, per non-blank line with lineByLine, or per "text" of the items when there is no
// text. Replies {"ok", "count", "createdIds"}.
OperationResult<Json> add_favor_text_items(const FavoritesContext& favorites, const Json& params);
// favor.link.add: {parentId (or favorId), url (or href), title, icon, insertIndex}; without a
// link the launcher is asked for the browser's current tab. Replies the new favorite's detail.
OperationResult<Json> add_favor_browser_link(const FavoritesContext& favorites, const Json& params);
// clip.items.favorite: {id | itemId | endId, parentId}; a copy of the history item as a favorite
// in the folder `parentId` names (as require_favor_parent_folder reads it; none: the top level),
// messenger rich text's images copied into the image library. Replies {"ok": true}.
OperationResult<Json> add_clip_to_favorites(const FavoritesContext& favorites, const Json& params);
// favor.folder.create: {title (or name), parentId, insertIndex}; a new folder, at the top level
// for no parent, a blank one or "root" in any case. Replies the new folder's detail.
OperationResult<Json> create_favor_folder(const FavoritesContext& favorites, const Json& params);

}  // namespace qm

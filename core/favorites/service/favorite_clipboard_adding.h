#pragma once
// Adding the clipboard's content to a favorites folder: the ways the content can be added (for
// the windows' paste menu) and the add itself, by the way the user chose or the first that fits
// (a launcher action, the files, the text, else what a capture would make of it).

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;

// Texts of this many UTF-8 bytes or more are not added as text.
inline constexpr std::size_t kMaxClipboardTextBytes = 10240;

// The clipboard as one snapshot, read through the favorites' host calls: empty when the process
// runs headless, when the clipboard cannot be read or when it is empty.
ClipboardSnapshot read_favorites_clipboard_snapshot(const FavoritesContext& favorites);

// The paste option of each way the snapshot can be added, in the order action, files, text:
// {"options": [{"key", "label"}, ...]}.
Json clipboard_paste_options(const ClipboardSnapshot& snapshot);
// favor.clipboardPasteOptions.get: the options of the clipboard now. Never fails.
Json get_clipboard_paste_options(const FavoritesContext& favorites);

// Stores the snapshot's content by the request {parentId, optionKey, insertIndex}: the folder
// is checked first, then the way ("action", "files", "text"; none: the first that applies, the
// capture last). Replies {"ok", "count"}; a way with nothing to add, or an unknown key, replies
// {"ok": false, "count": 0} and writes nothing.
OperationResult<Json> add_favor_from_clipboard(const FavoritesContext& favorites,
                                               const Json& params,
                                               const ClipboardSnapshot& snapshot);
// favor.fromClipboard.add: the same on the clipboard as it is when the request arrives.
OperationResult<Json> add_favor_from_current_clipboard(const FavoritesContext& favorites,
                                                       const Json& params);

}  // namespace qm

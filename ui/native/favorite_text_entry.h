#pragma once
// The job behind the favorites window's "Add text" dialog: the typed text becomes favorites,
// one per non-empty line, or as a whole: one new history item that is then copied into the
// favorites; either way into the folder the window shows. Runs wherever the window's command
// runner runs its jobs; it touches no UI state and reaches the store only through the host
// operations.

#include <optional>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// What the dialog holds when it is saved.
struct FavoriteTextEntry {
    std::string text;                      // as typed
    std::optional<std::string> parent_id;  // the folder the window shows, if any
    bool one_per_line = false;             // "每行一条" / "One per line"
};

// The reply of the last operation called, or an error text: one per line asks the favorites
// service for text items in the folder ({parentId or null, text, lineByLine: true}); otherwise
// the folder is checked first, then the text becomes one history item ({text, lineByLine:
// false}) whose first created id is copied into the folder ({id, parentId or null}), or
// "创建剪贴板条目失败" / "Could not create a clipboard item." when no id came back. The
// operations' own errors pass through unchanged; a history item made before a failed copy stays
// in the history.
Expected<Json, std::string> add_favorite_text_job(const FavoriteTextEntry& entry,
                                                  const HostCore& host);

}  // namespace qm

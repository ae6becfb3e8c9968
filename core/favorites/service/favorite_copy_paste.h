#pragma once
// A favorite put on the clipboard (copy), or put on the clipboard and pasted into the window the
// request came from (paste): the favorites' twins of the history items' copy and paste, through
// the same payload builder, clipboard writer and paste service. Unlike those, a failure answers
// the failing step's own text, and a pasted favorite records no use.

#include <optional>
#include <string_view>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// The failure for a favorite that is missing, a folder or a favorites entry.
inline constexpr std::string_view kFavoriteItemNotFound = "Item not found.";

// favor.item.copy: the favorite named by "id" ("itemId", "endId") on the clipboard in the
// formats of its content, under the clipboard write lock; {"ok": true}.
OperationResult<Json> copy_favor_item(const HostCore& host, const Json& params);

// favor.item.paste: the favorite pasted into the window of "sourceHandle" or
// "sourceWindowHandle" (the first that holds an integer, else 0), or, without either member,
// the window the history remembered; {"ok": true}.
OperationResult<Json> paste_favor_item(const HostCore& host, const Json& params);

}  // namespace qm

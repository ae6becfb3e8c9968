#pragma once
// The history window's paste command: the rows the user chose are loaded, put into the order
// the window asked for and pasted into the application the window remembered, one after another
// or merged into one text. The window's paste session is checked before the store is read and
// again after it, so a paste asked for in a showing that has ended, or while a third
// application came to the front, sends nothing. The HostState lock and the store lock are each
// taken for single reads, never together and never across input.

#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// Pastes the clips named by the request's "ids" into the session's target: one by one in the
// order "mode" asks ("ascending", "descending" or, absent or anything else, "selection"; ASCII
// case ignored), or, with `merge`, as one text of their texts joined with CR LF. {"ok": true},
// or the error text.
Expected<Json, std::string> paste_history_items(const HostCore& host, const Json& params,
                                                const ClipboardPasteSession& session, bool merge);

// Writes the text to the clipboard and sends the paste chord to the options' target, which must
// be given ("Missing paste target."), under the paste lock.
Expected<void, std::string> paste_text_to_target(const HostCore& host, PasteOptions options,
                                                 std::string_view text);

}  // namespace qm

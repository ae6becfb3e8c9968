#pragma once
// Pasting history items into a window: the receiving window brought forward, the items written
// to the clipboard in the formats that window should get, the paste chord sent only while the
// clipboard still holds that write, and one use of each item counted. The window and the keys
// are input routing's (PasteInput on the host's services); the write goes through the host's
// clipboard-write thread. A whole paste holds the host's paste lock, which copies and phone-sync
// writes take too, so that writes and chords never interleave.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/paste_input.h"
#include "core/config/records/clip_config.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The shortest wait before a paste chord, in milliseconds.
inline constexpr std::uint32_t kMinimumPasteDelayMs = 50;

// How one paste of history items is made (ItemPasteRequest; a surface's paste chord request is
// PasteRequest, core/surface/service/surface_paste.h).
struct ItemPasteRequest {
    // A target chosen by the caller; none: resolved from the request's source window.
    std::optional<InputTarget> target;
    // The processes that take Shift+Insert instead of Ctrl+V.
    std::string shift_insert_processes;
    // When set, the write happens only while the clipboard sequence number still equals it.
    std::optional<std::uint32_t> write_guard;
    std::uint32_t paste_delay_ms = kMinimumPasteDelayMs;
    PasteTextOptions options;
};

// The request the clipboard settings give: their Shift+Insert processes, their paste delay
// raised to at least 50 ms, their three text switches; no target, no guard.
ItemPasteRequest paste_request_from_settings(const ClipConfigDto& config);

// The window a paste request came from: none when `params` is not an object or has neither
// "sourceHandle" nor "sourceWindowHandle"; otherwise the first of the two, in that order, that
// holds a JSON integer or a decimal text (optional sign) within the signed 64-bit range, else 0.
std::optional<std::int64_t> read_paste_source_window(const Json& params);

// Pastes the items (one: its own formats; several: their texts joined by CR LF and their files)
// into the request's target or the window resolved from `params`. A target that cannot be
// resolved or activated fails with its own text; every later failure, and an empty list, with
// "Operation failed.". Usage is counted only for a complete paste.
Expected<void, std::string> paste_items_to_window(const HostCore& host,
                                                  const std::vector<ClipRecord>& items,
                                                  const Json& params,
                                                  const ItemPasteRequest& request);

// Writes the items' payload to the clipboard (no paste), holding the clipboard write lock from
// building the payload to the end of the write; the write goes through the handle's
// clipboard-write hook when it has one. `check` (a session's guard; empty passes) runs before
// the payload is built, again after it, and as the write's own check, so a session that ends
// meanwhile stops the copy before the clipboard is taken. The check's, the builder's or the
// write's own text on failure. The router's copy, the history window's copy and the favorites'
// copy share it.
Expected<void, std::string> copy_items_to_clipboard(const HostCore& host,
                                                    const std::vector<ClipRecord>& items,
                                                    const PasteTextOptions& options,
                                                    const ClipboardWriteCheck& check = {});

// The write and chord of a paste into a target already brought forward: each failure with its
// own text, no use counted. paste_items_to_window and the favorites' paste share it.
Expected<void, std::string> paste_items_into_target(const HostCore& host,
                                                    const std::vector<ClipRecord>& items,
                                                    const InputTarget& target,
                                                    const ItemPasteRequest& request);

// Pastes the one item named by "id" with the clipboard settings; {"ok": true}, "id is
// required.", "Item not found." (or the store's text), or the paste's failure.
Expected<Json, std::string> paste_clip_item_by_id(const HostCore& host, const Json& params);

}  // namespace qm

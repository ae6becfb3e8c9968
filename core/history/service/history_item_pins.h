#pragma once
// Flipping the pin of history items (clip.items.pin.toggle), one item or a selection in one
// transaction.

#include <span>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// Inverts the pin of the item `id`, stamps its update time and queues clipChanged for it;
// {"ok": true}, "Item not found." (or the read's error text) or the write's error text.
OperationResult<Json> toggle_clip_pin_of(const HostCore& host, std::string_view id);

// toggle_clip_pin_of each id in order, as that many calls would answer: the first failure is
// the answer and the ids after it are not tried (those before it stay flipped, a repeated id
// once per time it is named); {"ok": true} when every id was flipped, also for none. The reads
// and writes share one hold of the store and one transaction, then queue one clipChanged per id
// in order, each with the record as that flip left it. In legacy mode, or when the shared read or
// write fails, the ids go one call at a time.
OperationResult<Json> toggle_clip_pins_in_order(const HostCore& host,
                                                std::span<const std::string> ids);

}  // namespace qm

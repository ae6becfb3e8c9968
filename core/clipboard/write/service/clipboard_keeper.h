#pragma once
// The clipboard kept when its owner goes away. On X11 a copy lives in the program that made it,
// so when that program ends (or lets go of the clipboard) the content is gone; as a clipboard
// manager does, this program then takes the clipboard over with the item the copy became and
// serves it until another program copies, so that a copy outlives the program, as it does where
// the desktop keeps the clipboard itself.

#include <cstdint>

#include "core/model/clip_record.h"

namespace qm {

struct HostCore;

// Puts the item on the clipboard left without owner by the change numbered
// `ownerless_sequence`, in every format a copy of the item writes, through the clipboard-write
// thread. Nothing happens when another program has taken the clipboard since (the desktop
// refuses the take then, so an owner is never displaced), in a headless process, or when the
// item cannot be written (its files are gone); each is logged at debug level.
void keep_item_on_ownerless_clipboard(const HostCore& host, const ClipRecord& item,
                                      std::uint32_t ownerless_sequence);

}  // namespace qm

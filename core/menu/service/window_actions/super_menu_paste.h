#pragma once
// Pasting and typing into the super menu's target: the clipboard hub's paste and simulated
// typing of a history item, and the two paste procedures every menu paste goes through (an item,
// one file path as a file drop). The session and the target are verified before anything is
// read, again before anything is written, and through a guard before each step that touches the
// target; the clipboard write lock is held from building the payload to the end of the chord.

#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/host/host_handle.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/menu_action_guard.h"
#include "core/model/clip_record.h"
#include "core/surface/service/surface_paste.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The clipboard hub's "paste" of the history item: {"ok": true} or the first stop message.
Expected<Json, std::string> paste_clip_item_for_menu(const HostCore& host, std::string_view item_id,
                                                     const MenuSession& session);

// The clipboard hub's "simulate": types the item's text into the target; {"ok": true} or the
// first stop message.
Expected<Json, std::string> type_clip_item_for_menu(const HostCore& host, std::string_view item_id,
                                                    const MenuSession& session);

// Pastes one item into the target: the guard before each step, activation, the item's payload
// written under the clipboard write lock, then the chord.
Expected<void, std::string> paste_item_payload_into_target(const HostCore& host,
                                                           const ClipRecord& item,
                                                           const PasteOptions& options,
                                                           const InputTarget& target,
                                                           const MenuActionGuard& guard);

// Pastes one path as a file drop (no text) into the target the same way.
Expected<void, std::string> paste_path_as_file_drop(const HostCore& host,
                                                    const PasteOptions& options,
                                                    const InputTarget& target,
                                                    const MenuActionContext& context,
                                                    std::string_view path);

// "模拟输入失败：" ("Typing failed: " in English) and the message; "Menu session has ended." passes
// unchanged.
std::string type_failure_message(std::string_view message);

}  // namespace qm

#pragma once
// Taking what the user selected in another application: a simulated Ctrl+C into the target,
// then a wait for the clipboard to change. Every surface that works on a selection (the text
// actions, the collect verb, the super menu's actions) copies through here.
//
// The copy is the program's own doing, so the clipboard monitor is told to ignore it before and
// after: the user's selection never becomes a history item, and the copied content stays on the
// clipboard. The paste lock is held for the copy and its wait, so that no paste or copy of
// another window lands between the Ctrl+C and the read of its result; the HostState lock is not
// taken. The caller's guard runs before every step (an empty guard is always live), so a
// session that ended or a user who switched windows stops the copy at its next step.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/write/paste_input.h"
#include "core/input/simulated/simulated_input.h"
#include "core/util/expected.h"

namespace qm {

struct HostCore;

// The clipboard cannot be read (sequence number 0 outside a headless process): no key is sent.
inline constexpr std::string_view kClipboardStateUnreadableText =
    "无法读取剪贴板状态，已停止获取选中内容。";

// How long the copy is waited for, and how often the clipboard is looked at meanwhile.
inline constexpr std::chrono::milliseconds kSelectionCopyWait{500};
inline constexpr std::chrono::milliseconds kSelectionCopyPoll{10};

// The copied selection: its text, with the clipboard sequence number the copy produced (none
// when the content was not obtained by waiting for the copy, as headless).
struct SelectionText {
    std::string text;
    std::optional<std::uint32_t> expected_sequence;
};

// The same for the whole clipboard content of the copy.
struct SelectionPayload {
    ClipboardSnapshot snapshot;
    std::optional<std::uint32_t> expected_sequence;
};

// Copies the target's selection and reads the text it left on the clipboard; none when no text
// arrived within kSelectionCopyWait. The content counts only when the sequence number is the
// same before and after it was read and the target had the focus both times.
Expected<std::optional<SelectionText>, std::string> copy_selection_text(
    const HostCore& host, const InputTarget& target, const SessionGuard& guard = {});

// Copies the target's selection and reads the whole clipboard content it left; none when
// nothing arrived within kSelectionCopyWait (always none headless).
Expected<std::optional<SelectionPayload>, std::string> copy_selection_payload(
    const HostCore& host, const InputTarget& target, const SessionGuard& guard = {});

}  // namespace qm

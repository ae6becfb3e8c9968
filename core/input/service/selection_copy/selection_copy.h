#pragma once
// Taking what the user selected in another application. On this desktop a selection is the
// PRIMARY selection of the window that made it, so that is read first, without a key, when a
// window of the target's process holds it. Only when it gives nothing is the selection copied
// with the key the target's program copies with (Ctrl+Shift+C in a terminal, nothing in the
// xterm-like ones, Ctrl+C elsewhere: paste_chord.h), and the clipboard waited for. Never Ctrl+C
// into a terminal: its program would take it as an interrupt. Every surface that works on a
// selection (the text actions, the collect verb, the super menu's actions, the favorites'
// "add selection") takes it through here.
//
// A copy is the program's own doing, so the clipboard monitor is told to ignore it before and
// after: the user's selection never becomes a history item, and the copied content stays on the
// clipboard. The paste lock is held for the read, the copy and its wait, so that no paste or
// copy of another window lands between them; the HostState lock is taken only to read the
// user's Shift+Insert list. The caller's guard runs before every step (an empty guard is always
// live), so a session that ended or a user who switched windows stops the copy at its next step.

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

// The copied selection: its text, with the clipboard sequence number the copy produced, or the
// one the clipboard had when the PRIMARY selection was read (none headless, where the content
// is not obtained by waiting for the copy).
struct SelectionText {
    std::string text;
    std::optional<std::uint32_t> expected_sequence;
};

// The same for the whole clipboard content of the copy.
struct SelectionPayload {
    ClipboardSnapshot snapshot;
    std::optional<std::uint32_t> expected_sequence;
};

// The target's selected text: its PRIMARY selection, else what its copy key left on the
// clipboard; none when no text arrived within kSelectionCopyWait (or the program has no copy
// key). The clipboard's content counts only when the sequence number is the same before and
// after it was read and the target had the focus both times.
Expected<std::optional<SelectionText>, std::string> copy_selection_text(
    const HostCore& host, const InputTarget& target, const SessionGuard& guard = {});

// The same for the whole content: the PRIMARY selection as a text, else the whole clipboard
// content the copy key left; none when nothing arrived within kSelectionCopyWait (always none
// headless).
Expected<std::optional<SelectionPayload>, std::string> copy_selection_payload(
    const HostCore& host, const InputTarget& target, const SessionGuard& guard = {});

}  // namespace qm

#pragma once
// The last step of a surface's paste: the paste key chord into the target window, with the
// checks that stop it when the user switched away or something else overwrote the clipboard;
// and the whole sequence for a plain text (activate the target, write the text, paste it).
//
// The chord rules (use_shift_insert, paste_delay_for_process) are those of
// core/input/simulated/paste_chord.h; the name rules (trim_exe_suffix, split_name_list) those
// of core/shell/process_names/process_names.h; the foreground wait of target activation is
// wait_for_target_foreground (core/input/target/paste_target.h). On X11 the per-format hand-over
// of a clipboard write (set_clipboard_data_block elsewhere) is the clipboard owner offering each
// encoded target of the payload at once (platform::Clipboard::write, through
// commit_clipboard_write): nothing is handed over piecemeal, so nothing is left to free.
//
// Every function runs on the caller's thread (a surface's worker or task) and blocks it while it
// waits; the host lock is taken only for single reads. Headless nothing is sent or written and
// the steps succeed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/write/clipboard_paste.h"
#include "core/clipboard/write/clipboard_payload.h"
#include "core/clipboard/write/paste_input.h"
#include "core/clipboard/write/service/paste_commands.h"
#include "core/config/records/clip_config.h"
#include "core/host/host_handle.h"
#include "core/input/simulated/paste_chord.h"
#include "core/input/target/paste_target.h"
#include "core/model/clip_record.h"
#include "core/shell/process_names/process_names.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm {

// The paste settings of one paste, read from the clipboard configuration at the time of the
// paste (PasteOptions, paste_commands.h: no target, no expected sequence number, the
// UseShiftInsertToPasteProc list, the base delay max(DefaultPasteDelay, 50), and the payload
// flags plain text, with new line, standard as build_item_clipboard_payload takes them).
PasteOptions read_paste_options(const ClipConfigDto& config);
// The same from the host's copy of the configuration (read under the host lock, released at
// once).
PasteOptions read_host_paste_options(const HostCore& host);

// What paste_into_target is given.
struct PasteRequest {
    // None: the foreground window at the time of the paste.
    std::optional<InputTarget> target;
    // The user's UseShiftInsertToPasteProc list as it stands.
    std::string shift_insert_processes;
    // When set, the clipboard sequence number must still equal `expected_sequence`, before and
    // after the delay.
    bool sequence_check = false;
    std::uint32_t expected_sequence = 0;
    // The base delay in milliseconds; negative selects the default (50 ms).
    std::int32_t base_delay_ms = -1;
    // Run first and again before each check of the focus.
    SurfaceGuard guard;
};

// The paste chord, in this order: the guard; headless: success, nothing sent; the target (the
// request's, else the foreground window captured now); the delay for the target's process
// (paste_delay_for_process); the guard, the focus and the sequence number
// ("剪贴板内容已变化，已停止本次粘贴。"); the delay; the same three checks again; Shift+Insert
// or Ctrl+V (or Ctrl+Shift+V for the terminals that take it) as use_shift_insert decides, a
// Shift+Insert after the write was offered as the PRIMARY selection too (send_paste_chord). The
// first failure is returned and no key is sent after it; the clipboard is never restored.
// The chord step is the host's PasteInput (input routing), which knows the target's process.
Expected<void, std::string> paste_into_target(const HostCore& host, const PasteRequest& request);

// A guard made of `guard` followed by ensure_target_focused(target) on the host's desktop.
SurfaceGuard check_target_focus_after_guard(const HostCore& host, SurfaceGuard guard,
                                            const InputTarget& target);

// The write-then-paste of a surface into `target` (ClipboardPaste,
// core/clipboard/write/clipboard_paste.h): the options' list and base delay, the guard (also before
// and after the chord's wait), the write through the handle's clipboard-write hook and the chord
// through its input hook; the payload and the focus checks are the caller's to set.
PasteWrite surface_paste_write(const PasteOptions& options, const InputTarget& target,
                               const SurfaceGuard& guard);

// A plain text pasted into the target window:
// 1. the guard;
// 2. through the input hook (or directly): the guard, then activate_input_target;
// 3. under clipboard_write_lock(host) until the paste ends: the guard; the text-only payload;
// 4. through the clipboard-write hook (or directly): the write, checked by the guard, and, with
//    `selection_guard` set, only while the clipboard still has `selection_sequence`
//    ("选区复制后剪贴板已变化，已取消本次文本回贴。");
// 5. through the input hook (or directly): the chord with the options' list and base delay,
//    only while the clipboard still has the number the write left (headless nothing is sent),
//    the guard and the focus checked before and after its wait.
// Of the options only the list and the base delay are used.
Expected<void, std::string> paste_text_into_target(
    const HostCore& host, const PasteOptions& options, platform::WindowId target_window,
    platform::ProcessId target_process, const SurfaceGuard& guard, std::string_view text,
    bool selection_guard, std::uint32_t selection_sequence);

// Builds the payload a paste writes; run under the clipboard write lock.
using ClipboardPayloadBuilder = std::function<Expected<EncodedClipboardPayload, std::string>()>;

// The item's clipboard payload with the options' text flags, for the host's foreground process
// and headless flag.
Expected<EncodedClipboardPayload, std::string> build_host_item_payload(const HostCore& host,
                                                                       const ClipRecord& item,
                                                                       const PasteOptions& options);

// The write and the chord of a paste into an activated target, under clipboard_write_lock(host)
// until the chord ends: the guard; the payload from `build`; through the clipboard-write hook
// (or directly) the write, checked by the guard and the target's focus; through the input hook
// (or directly) the chord with the options' list and base delay, only while the clipboard still
// has the number the write left (headless nothing is sent), the guard and the focus checked
// before and after its wait.
Expected<void, std::string> write_and_paste_into_target(const HostCore& host,
                                                        const ClipboardPayloadBuilder& build,
                                                        const PasteOptions& options,
                                                        const InputTarget& target,
                                                        const SurfaceGuard& guard);

// The host's foreground window read now; 0 when headless or when there is no window service.
WindowHandle read_host_foreground(const HostCore& host);

// The target rule (check_surface_target) with the host's foreground window read now (none when
// headless).
Expected<void, std::string> check_surface_target_now(const HostCore& host,
                                                     const SurfaceTarget& target);

}  // namespace qm

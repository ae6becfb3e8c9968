#pragma once
// Committing a quick paste: the session closes, then the selected clip is pasted into the
// window captured when the session opened (or the armed row action runs), behind a guard that
// stops the input as soon as the user pressed the trigger again, another session opened, a
// sequential paste moved on or a third window took the focus.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/commands/quick_paste_session.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"

namespace qm {

struct HostState;

// The title of the quick paste's error toasts, in the UI language.
std::string_view quick_paste_title();
// The failure of a paste whose target window changed, in the UI language.
std::string_view quick_paste_target_changed_text();
// Whether `error` is that failure in either UI language.
bool is_quick_paste_target_changed_text(std::string_view error);
// The failure of a paste whose target window is gone, in the UI language.
std::string_view quick_paste_no_target_text();
// The failure of a row action whose quick paste session ended, in the UI language.
std::string_view quick_paste_action_ended_text();
// Whether `error` is that failure in either UI language: the commit ends without a toast on it,
// and the language may have switched after the text was made.
bool is_quick_paste_action_ended_text(std::string_view error);
// Error toasts of the quick paste last this long.
inline constexpr std::int32_t kQuickPasteToastMs = 3000;

// What identifies the committed session while its paste runs.
struct QuickPasteGuard {
    HostCore host;
    // The overlay's window when the commit began (0 before the window layer registered it): in
    // front, it is no third window.
    WindowHandle overlay_window = 0;
    std::int32_t session_revision = 0;
    std::uint64_t retire_epoch = 0;
    std::uint64_t trigger_token = 0;
    std::uint64_t loaded_token = 0;
    // The sequential-paste generation when the list is the sequential-paste queue.
    std::optional<std::uint64_t> sequential_paste_generation;
    WindowHandle target_window = 0;
};

// Ok while the guarded session is still the host's: no input reset pending, the same session
// revision, retire epoch and trigger tokens, the same sequential paste, and (on a desktop) no
// third window in front: neither the target nor the overlay's window, the one the commit began
// with or the one registered now.
Expected<void, std::string> check_quick_paste_guard(const QuickPasteGuard& guard);

// The session's captured target; without one, in a headless process only, the target window
// captured now.
std::optional<InputTarget> quick_paste_target(const HostCore& host,
                                              const std::optional<InputTarget>& session_target,
                                              WindowHandle target_window);

// The paste settings of a quick paste: the Shift+Insert processes and the three text options of
// the clipboard settings, no wait, no target and no expected sequence yet (lock held).
PasteOptions read_quick_paste_paste_options(const HostState& state);

// Writes the clip to the clipboard and sends the paste chord into `target`, the guard checked
// before every step and the host's paste lock held throughout.
Expected<void, std::string> paste_quick_paste_item(const HostCore& host, PasteOptions options,
                                                   const InputTarget& target,
                                                   const QuickPasteGuard& guard,
                                                   const ClipRecord& clip);

// After a paste from the session of `session_revision` under `retire_epoch`: the remembered row
// moves on to `next`, so that the next press within the memory time opens on the row after the
// pasted one. Takes the HostState lock and the session's inside it.
void advance_quick_paste_selection(const HostCore& host, std::int32_t session_revision,
                                   std::uint64_t retire_epoch, std::uint32_t next);

// Ends the visible session and pastes its selected clip (or runs its armed action) into the
// captured target, with Enter afterwards when `paste_enter`. Failures are shown as error
// toasts, except those that only say the session ended. A commit that starts while another
// runs does nothing.
void commit_quick_paste(const HostCore& host, bool paste_enter);

}  // namespace qm

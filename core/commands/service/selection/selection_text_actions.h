#pragma once
// Work on what the user selected in another application: the selection is copied with a
// simulated Ctrl+C, the program waits for the clipboard to change, and then a text action runs
// on the text and its result is put back over the selection (pasted, or typed), the selected
// files are moved into a folder, or the whole copied content is handed to the caller.
//
// The copy and its wait are core/input/service/selection_copy, shared with the collect verb and
// the super menu's actions. A result is written back only while the clipboard still holds what
// the copy produced, so a copy the user made meanwhile is never overwritten. The HostState lock
// is taken only for single reads, never across input or clipboard calls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/write/paste_input.h"
#include "core/commands/menu_actions.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/input/service/selection_copy/selection_copy.h"
#include "core/surface/service/text_actions/text_action_steps.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/handles.h"

namespace qm {

struct HostCore;

// The texts of this module's failures (shown as they stand).
inline constexpr UiTextPair kSelectedFilesMissingText{"获取选中文件失败",
                                                      "Could not get the selected files"};

// How long the error toast of a file move without copied files stays.
inline constexpr std::int32_t kSelectionFilesToastMs = 5200;

// A result typed over the selection character by character.
struct SelectionTypingJob {
    std::string text;
    std::optional<std::uint32_t> expected_sequence;
    InputTarget target;
    std::int32_t delay_ms = 0;  // pause after each character
};

// Runs the user's text action whose position in the host's list the node's "actionId" (a
// decimal text, blanks and one leading "+" allowed) names, on the selection of the window in
// front (or, when that is `skip` or one of the program's windows, of the window the user came
// from; `skip` 0: the history window). A failed copy is told by a warning toast and closes the
// menu; an action error, a clipboard that moved on since the copy, or a failed write-back is
// the error. The menu reply closes the menu otherwise.
Expected<MenuActionResult, std::string> run_selection_text_action(const HostCore& host,
                                                                  const Json& params,
                                                                  platform::WindowId skip);

// The window whose selection is taken, captured as a target and brought to the foreground.
Expected<InputTarget, std::string> resolve_selection_target(const HostCore& host,
                                                            platform::WindowId skip);

// Moves the files selected in the window in front (as resolve_selection_target picks it) into
// `folder`, in order, stopping at the first failure. No copied content is told by an error
// toast and is no failure.
Expected<void, std::string> move_selected_files_to_folder(const HostCore& host,
                                                          std::string_view folder,
                                                          platform::WindowId skip);

// Types the job's text into its target, while the clipboard still holds what the selection copy
// produced (when the job has that number).
Expected<void, std::string> run_selection_typing_job(const HostCore& host, SelectionTypingJob job);

}  // namespace qm

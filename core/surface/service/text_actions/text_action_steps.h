#pragma once
// The steps every text action shares, whichever surface runs it: finding the action by its
// position, the transform by the action's type, the guard that the clipboard still holds the
// copied selection, and typing a result into the target character by character. The super
// menu's text actions (surface_text_actions.h) and the selection text actions of the verbs
// (core/commands/service/selection/selection_text_actions.h) are both made of these.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/operation_hooks.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/handles.h"

namespace qm {

struct HostCore;

inline constexpr UiTextPair kTextActionNotFoundText{"找不到该文本操作。", "Text action not found."};
inline constexpr UiTextPair kSelectionTextMissingText{"获取选中文本失败",
                                                      "Could not get the selected text"};
inline constexpr UiTextPair kSelectionChangedText{
    "选区复制后剪贴板已变化，已取消本次文本回贴。",
    "The clipboard changed after the selection was copied; the text was not put back."};
// How long a launcher expression of a text action may take.
inline constexpr std::chrono::milliseconds kTextActionExpressionLimit{2000};
// The wait before the paste chord of a write-back.
inline constexpr std::int32_t kSelectionPasteDelayMs = 50;

// A copy of the action whose position in the host's list the request's "actionId" names (a
// decimal text, trimmed, one optional leading "+", no overflow), taken under the HostState
// lock; "Text action not found." otherwise.
Expected<Json, std::string> find_text_action(const HostCore& host, const Json& request);

// The action's data: its "Data" (else "data"), or the default data of its type.
Json text_action_data(const Json& action);

// "Simulate" (a boolean, else false) and "SimulateDelay" (a non-negative integer as 32 bits,
// else no pause) of an action.
struct TextActionWriteBack {
    bool simulate = false;
    std::int32_t delay_ms = 0;
};
TextActionWriteBack text_action_write_back(const Json& action);

// How a transform reaches outside the program: a check run just before the launcher is asked
// for an expression (empty: none), and the call that runs a launcher action.
struct TextActionCalls {
    std::function<Expected<void, std::string>()> before_launcher;
    std::function<Expected<void, std::string>(std::string_view id, std::string_view input)>
        launcher_action;
};

// The action's output for the input text, by its canonical type: Pair, Send, Internal and
// SingleReplace as their transforms give it, ZExpression the launcher expression's value as
// text (evaluated here when it can be), UlvoranAction the input unchanged after the launcher
// action of a non-empty "Id" ran. The first failure is the message.
Expected<std::string, std::string> run_text_action_transform(const HostCore& host,
                                                             const Json& action,
                                                             std::string_view input,
                                                             const TextActionCalls& calls);

// The copied selection with its clipboard guard: `check` is set unless headless, `sequence` is
// the clipboard sequence number at which the text was read.
struct SelectedText {
    std::string text;
    bool check = false;
    std::uint32_t sequence = 0;
};

// The text stamped with the clipboard's sequence number now.
SelectedText stamp_selected_text(const HostCore& host, std::string text);

// Passes when `check` is clear; otherwise only while the process is not headless, `sequence` is
// not 0 and the clipboard still has it; else "选区复制后剪贴板已变化，已取消本次文本回贴。".
Expected<void, std::string> check_selection_clipboard_unchanged(const HostCore& host, bool check,
                                                                std::uint32_t sequence);

// A result typed over the selection.
struct TypeActionTextRequest {
    std::string text;
    bool selection_check = false;
    std::uint32_t selection_sequence = 0;
    SurfaceGuard guard;
    platform::WindowId target_window = 0;
    platform::ProcessId target_process = 0;
    std::int32_t delay_ms = 0;  // pause after each character (below 1: none)
};

// The guard, the selection check; headless success; then, CR LF as one line break, for each
// character the guard, the selection check, the target's focus and the character (a line break
// as Return), pausing after it. Characters typed before a failure stay typed.
Expected<void, std::string> type_action_text(const HostCore& host,
                                             const TypeActionTextRequest& request);
// type_action_text as the one-shot operation an input hook runs.
OneShotOperation run_type_action_text_once(const HostCore& host, TypeActionTextRequest request);
// type_action_text through the host's input hook when one is installed, else directly.
Expected<void, std::string> type_action_text_via_input_hook(const HostCore& host,
                                                            const TypeActionTextRequest& request);

}  // namespace qm

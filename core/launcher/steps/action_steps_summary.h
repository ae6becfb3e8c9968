#pragma once
// Short summaries of the outside launcher's step lists, built locally from the step JSON text:
// preview lines with icons, step and variable counts and a statistics label. The replies and
// documents that carry a summary keep the launcher's own Chinese wording; a window that shows
// one asks for it in its UI language.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// The words a summary is written in: Stored is what replies and documents carry (the launcher's
// own Chinese wording); Chinese and English are for a window to show, and name the launcher's
// step lists for what they are.
enum class StepWording : std::uint8_t { Stored, Chinese, English };

// The summary object of a step text: stepCount, variableCount, previewLines, previewText,
// primaryIcon, stats, statsLabel. Blank text gives the empty summary; never fails.
Json summarize_action_steps(std::string_view text, StepWording wording = StepWording::Stored);
// The local answer of the summary request: stepCount, variableCount, statsLabel, previewText,
// primaryIcon.
Json steps_summary_result(std::string_view text);
// The local answer of the presentation request: the summary result's members, then previewLines.
Json steps_presentation_result(std::string_view text);
// The presentation of one step object: icon, title, summary, displayText, summarySuffix,
// disabled.
Json build_step_entry(const Json& step, StepWording wording = StepWording::Stored);
// The enabled steps of a step array, nested if/else steps included; a disabled step hides what
// it holds. A value that is not an array counts 0.
std::int32_t count_enabled_steps(const Json& steps);
// The summary of no steps and no variables ("0 步 · 0 变量").
Json empty_steps_summary();
// The preview of step text that is not valid JSON: "Ulvoran 步骤" (shown: "Ulvoran 启动器步骤",
// "Ulvoran launcher steps") for text that looks like JSON, else its first line, trimmed and cut
// to 80 characters followed by "...".
std::string step_text_fallback_preview(std::string_view text,
                                       StepWording wording = StepWording::Stored);
// The preview text of a summary in `wording`, else the fallback preview.
std::string step_preview_text(std::string_view text, StepWording wording);

}  // namespace qm

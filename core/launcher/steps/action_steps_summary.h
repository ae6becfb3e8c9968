#pragma once
// Short summaries of the outside launcher's step lists, built locally from the step JSON text:
// preview lines with icons, step and variable counts and a statistics label. The texts are
// Chinese only; they do not follow the UI language.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// The summary object of a step text: stepCount, variableCount, previewLines, previewText,
// primaryIcon, stats, statsLabel. Blank text gives the empty summary; never fails.
Json summarize_action_steps(std::string_view text);
// The local answer of the summary request: stepCount, variableCount, statsLabel, previewText,
// primaryIcon.
Json steps_summary_result(std::string_view text);
// The local answer of the presentation request: the summary result's members, then previewLines.
Json steps_presentation_result(std::string_view text);
// The presentation of one step object: icon, title, summary, displayText, summarySuffix,
// disabled.
Json build_step_entry(const Json& step);
// The enabled steps of a step array, nested if/else steps included; a disabled step hides what
// it holds. A value that is not an array counts 0.
std::int32_t count_enabled_steps(const Json& steps);
// The summary of no steps and no variables ("0 步 · 0 变量").
Json empty_steps_summary();
// The preview of step text that is not valid JSON: "Ulvoran 步骤" for text that looks like
// JSON, else its first line, trimmed and cut to 80 characters followed by "...".
std::string step_text_fallback_preview(std::string_view text);

}  // namespace qm

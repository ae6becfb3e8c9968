#pragma once
// The process mode and the UI language as the shell integration asks them.

namespace qm {

struct ShellContext;

// Whether the shell's process runs headless; false when it has no process mode.
bool shell_is_headless(const ShellContext& shell);

// ui_language_is_chinese for the process-wide UI language and the shell's desktop.
bool shell_ui_language_is_chinese(const ShellContext& shell);

}  // namespace qm

/*
 * Answers for a process that has no input routing. Each of the four paste steps fails with a
 * message built from the step's own name, so a caller gets an error and no key is sent. The
 * program lookup is not refused: it has a base answer, which the unavailable variant inherits.
 */
#include "core/clipboard/write/paste_input.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

PasteInput::~PasteInput() = default;

// Both strings stay empty, the answer for a program that cannot be told; an implementation
// overrides this only if it knows more.
TargetProgram PasteInput::target_program(const HostCore&, const InputTarget&) const {
    return {};
}

Expected<void, std::string> UnavailablePasteInput::activate_target(const HostCore&,
                                                                   const InputTarget&) const {
    return std::unexpected(operation_unavailable_message("activate_target"));
}

Expected<InputTarget, std::string> UnavailablePasteInput::resolve_and_activate_target(
    const HostCore&, std::optional<std::int64_t>) const {
    return std::unexpected(operation_unavailable_message("resolve_and_activate_target"));
}

Expected<void, std::string> UnavailablePasteInput::ensure_target_focused(const HostCore&,
                                                                         const InputTarget&) const {
    return std::unexpected(operation_unavailable_message("ensure_target_focused"));
}

Expected<void, std::string> UnavailablePasteInput::send_paste_keystroke(
    const HostCore&, const PasteChordRequest&) const {
    return std::unexpected(operation_unavailable_message("send_paste_keystroke"));
}

}  // namespace qm

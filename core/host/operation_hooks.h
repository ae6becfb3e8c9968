#pragma once
// The host's three operation hook slots. An action that must check its own session around each
// clipboard write, input step or shell open (a super-menu action, a clipboard-window row
// request) installs hooks into a copy of the host handle made for that action alone
// (host_for_action, host_core.h); code that writes the clipboard, sends input or opens a path
// hands its step to the hook of its slot, or runs it itself when the slot is empty. In ordinary
// running every slot is empty.

#include <functional>
#include <memory>
#include <string>

#include "core/shell/open_paths/open_targets.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"

namespace qm {

// One step that writes the clipboard or sends input, run once; success or the text for the
// user.
using OneShotOperation = std::function<Expected<void, std::string>()>;

// Takes over a step: runs it (or refuses it) and answers its result.
using OperationHook = std::function<Expected<void, std::string>(const OneShotOperation& operation)>;

// The open hook has the opener's shape (OpenHook, core/shell/open_paths/open_targets.h): it
// receives the path or URL and answers success or the text for the user.

// The slots a host handle carries. Each is a lock-guarded optional shared hook; copies of a
// handle share a slot until a copy replaces its pointer with a slot of its own.
using OperationHookSlot = HookSlot<OperationHook>;
using OpenHookSlot = HookSlot<OpenHook>;

// The hooks of one action; a null pointer leaves that step to the code that makes it.
struct ActionHooks {
    std::shared_ptr<const OperationHook> clipboard_write;
    std::shared_ptr<const OperationHook> input;
    std::shared_ptr<const OpenHook> open;
};

// The hook the slot holds now (copied out under its lock); null for an empty or absent slot.
std::shared_ptr<const OperationHook> current_hook(const std::shared_ptr<OperationHookSlot>& slot);
std::shared_ptr<const OpenHook> current_hook(const std::shared_ptr<OpenHookSlot>& slot);

// Runs the operation through the slot's hook, or directly when the slot is empty; the slot's
// lock is not held while the operation runs.
Expected<void, std::string> run_through_hook(const std::shared_ptr<OperationHookSlot>& slot,
                                             const OneShotOperation& operation);

}  // namespace qm

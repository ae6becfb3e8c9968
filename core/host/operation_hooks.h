#pragma once
// How a host handle runs its clipboard writes, input steps and shell opens. An action that must
// check its own session around each of them (a super-menu action, a clipboard-window row request)
// works on a copy of the host handle made for that action alone (host_for_action, host_core.h),
// whose OperationHooks hold the action's hooks; code that writes the clipboard, sends input or
// opens a path hands its step to the handle's OperationHooks, which run it through the action's
// hook or directly. In ordinary running a handle holds no hook.

#include <functional>
#include <memory>
#include <string>

#include "core/shell/open_paths/open_targets.h"
#include "core/util/expected.h"

namespace qm {

// One step that writes the clipboard or sends input, run once; success or the text for the
// user.
using OneShotOperation = std::function<Expected<void, std::string>()>;

// Takes over a step: runs it (or refuses it) and answers its result.
using OperationHook = std::function<Expected<void, std::string>(const OneShotOperation& operation)>;

// The open hook has the opener's shape (OpenHook, core/shell/open_paths/open_targets.h): it
// receives the path or URL and answers success or the text for the user.

// The hooks of one action; a null pointer leaves that step to the code that makes it.
struct ActionHooks {
    std::shared_ptr<const OperationHook> clipboard_write;
    std::shared_ptr<const OperationHook> input;
    std::shared_ptr<const OpenHook> open;
};

// The hooks one host handle carries, fixed when the handle is made; a copy of the handle carries
// the same ones.
class OperationHooks {
public:
    // No hooks: every step runs itself.
    OperationHooks() = default;
    explicit OperationHooks(ActionHooks hooks);

    // Runs the clipboard write through the clipboard-write hook, or directly without one.
    Expected<void, std::string> clipboard_write(const OneShotOperation& operation) const;
    // Runs the input step (activation, a paste chord, typed text) through the input hook, or
    // directly without one.
    Expected<void, std::string> input(const OneShotOperation& operation) const;
    // The open hook; null: opens go to the desktop's default opener.
    const std::shared_ptr<const OpenHook>& open() const { return hooks_.open; }

    // The hooks themselves, for an action that wraps them in its own.
    const ActionHooks& hooks() const { return hooks_; }

private:
    ActionHooks hooks_;
};

}  // namespace qm

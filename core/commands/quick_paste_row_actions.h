#pragma once
// What the quick-paste session asks of the service that knows a clip's row actions (pinning
// to a screenshot tool, typing, opening): arming the action a shortcut key stands for, running
// an armed action at the commit, and telling which pin tools run. That service implements
// QuickPasteRowActions; a process without it has UnavailableQuickPasteRowActions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/quick_paste_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The refusal reason of an overlay row action that did not run.
inline constexpr std::string_view kNativeRowActionFailedReason = "native-row-action-failed";

// Which pin tools were found running.
struct PinTools {
    bool snipaste = false;
    bool pixpin = false;

    bool operator==(const PinTools&) const = default;
};

class QuickPasteRowActions {
public:
    virtual ~QuickPasteRowActions();

    // Arms the action that the shortcut key (1 or 2) stands for on the selected row of the
    // visible session, or clears the armed action when the row offers none; takes the HostState
    // lock and publishes the session.
    virtual Expected<void, std::string> arm_row_action(const HostCore& host,
                                                       std::uint64_t shortcut) const = 0;
    // Runs the armed action for the clip into the session's target window, for the session
    // named by its revision, load token and retire epoch (and, for a sequential list, the
    // sequential-paste generation); the error text when it failed.
    virtual Expected<void, std::string> run_row_action(
        const HostCore& host, const ArmedRowAction& action, const ClipRecord& clip,
        WindowHandle target_window, std::optional<std::uint64_t> sequential_paste_generation,
        std::int32_t session_revision, std::uint64_t loaded_token,
        std::uint64_t retire_epoch) const = 0;
    // Which pin tools run now.
    virtual Expected<PinTools, std::string> detect_pin_providers(const HostCore& host) const = 0;
    // Runs the row action the overlay's request names ("itemId", "shortcut" and the session's
    // revisions and overlay window) against the visible session; the reply is {"ok": true,
    // "itemId", "actionKind"}, or a refusal with the reason "native-row-action-failed" and an
    // "error".
    virtual Json run_quick_paste_row_action(const HostCore& host, const Json& request) const = 0;
};

// No row-action service in this process: each answers "… is not available in this process.".
class UnavailableQuickPasteRowActions final : public QuickPasteRowActions {
public:
    Expected<void, std::string> arm_row_action(const HostCore& host,
                                               std::uint64_t shortcut) const override;
    Expected<void, std::string> run_row_action(const HostCore& host, const ArmedRowAction& action,
                                               const ClipRecord& clip, WindowHandle target_window,
                                               std::optional<std::uint64_t> sequential_paste_generation,
                                               std::int32_t session_revision,
                                               std::uint64_t loaded_token,
                                               std::uint64_t retire_epoch) const override;
    Expected<PinTools, std::string> detect_pin_providers(const HostCore& host) const override;
    Json run_quick_paste_row_action(const HostCore& host, const Json& request) const override;
};

}  // namespace qm

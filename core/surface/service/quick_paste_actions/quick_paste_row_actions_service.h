#pragma once
// The quick-paste overlay's row actions on the host: which actions the active row offers and
// which shortcut number each has, arming one while the trigger is held, running the armed one
// at the commit, and running one at once at the overlay's request. Every action carries the
// identity of the session it started for (QuickPasteActionContext) and checks it, and its
// target, before each step that pins, types or opens.
//
// The HostState lock, with the session's inside it, is held only for reading or writing session
// fields, never while waiting, typing, writing the clipboard or starting another program.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/commands/quick_paste_row_actions.h"
#include "core/commands/quick_paste_session.h"
#include "core/drop/row_actions.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The stop messages of the row actions, in the UI language.
std::string_view row_action_unavailable_text();
std::string_view row_action_target_changed_text();
std::string_view row_action_foreground_changed_text();
std::string_view pin_tool_unavailable_text();
std::string_view pin_image_unavailable_text();
// What comes before the path of a row's file that is gone.
std::string_view row_path_missing_prefix();
// Whether a row action's failure only says that its session or target moved on (the overlay
// keeps it without a toast), in either UI language: the language may have switched after the
// text was made.
bool row_action_failure_is_silent(std::string_view message);

// What an action carries from its request to its last step. The session is named by its
// session revision, load token (the press whose clips it shows) and retire epoch (which a
// retiring end raises); not by the overlay's window, which the window layer registers again
// when the toolkit gives the overlay a new one.
struct QuickPasteActionContext {
    std::optional<InputTarget> target;
    // When set, the host's sequential-paste generation must still equal it.
    std::optional<std::uint64_t> sequential_paste_generation;
    bool check_state_revision = false;
    std::int32_t state_revision = 0;
    // The overlay's presentation flag; present and cleared: the presentation was retired.
    std::shared_ptr<const std::atomic<bool>> presentation_token;
    // The overlay's window when the action began: in front, it is no other window.
    WindowHandle overlay_window = 0;
    // The foreground window when the request arrived (0 in headless mode).
    WindowHandle foreground = 0;
    std::uint64_t loaded_token = 0;
    std::uint64_t retire_epoch = 0;
    std::int32_t session_revision = 0;
    HostCore host;
};

// The active row's actions under the session's pin tools and configured shortcuts: at most two
// entries in shortcut order (locks held).
std::vector<RowActionEntry> list_quick_paste_row_actions(const HostState& state,
                                                         const QuickPasteSession& session,
                                                         const ClipRecord& item);
// The first entry with the number.
std::optional<RowAction> pick_row_action_for_shortcut(std::span<const RowActionEntry> entries,
                                                      std::uint64_t shortcut);

// Arms the action of the shortcut on the active row of the visible session (clears it when the
// row offers none), raises the state revision and publishes the state. Takes the locks.
void publish_quick_paste_row(const HostCore& host, std::uint64_t shortcut);

// Whether the context still names the host's session (locks held).
bool quick_paste_identity_unchanged(const HostState& state, const QuickPasteSession& session,
                                    const QuickPasteActionContext& context);

// The identity (under the locks), then the foreground window against the target (or,
// without one, against the overlay and the request's foreground window).
Expected<void, std::string> check_quick_paste_session_and_target(
    const QuickPasteActionContext& context);

// Runs the action for the item behind the context's guard: pin, simulate or open.
Expected<void, std::string> execute_quick_paste_row_action(const HostCore& host,
                                                           const ClipRecord& item,
                                                           const RowAction& action,
                                                           const QuickPasteActionContext& context,
                                                           const PasteOptions& options);

// Runs the armed action at the commit, into the session's target when it is `target_window`.
Expected<void, std::string> run_quick_paste_item_action(
    const HostCore& host, const ArmedRowAction& armed, const ClipRecord& item,
    WindowHandle target_window, std::optional<std::uint64_t> sequential_paste_generation,
    std::int32_t session_revision, std::uint64_t loaded_token, std::uint64_t retire_epoch);

// The overlay's row action request ({"itemId", "shortcut", "sessionRevision", "stateRevision",
// "sourceHwnd"}): {"ok": true, "itemId", "actionKind"} or {"ok": false, "reason":
// "native-row-action-failed", "error"}.
Json run_quick_paste_row_action(const HostCore& host, const Json& request,
                                const std::shared_ptr<const std::atomic<bool>>& presentation_token);

// The row-action service the composition root installs.
class HostQuickPasteRowActions final : public QuickPasteRowActions {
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

#pragma once
// The quick-paste overlay's requests to the core: arm a row action, type a row's text into the
// target application, run a native row action, and report where the overlay's visible content
// ended up once it laid itself out. Every answer is a JSON object whose first member is "ok";
// a refusal carries a short "reason" the overlay maps to its own messages. Requests that depend
// on one session quote the revisions the overlay last saw, and are refused once the session
// moved on. The loopback API hands its quick-paste bodies to the same handler.
//
// The host lock is held only for short reads and writes. Typing and bringing the target forward
// run with it released (on the host's input runner when one is installed); what was computed
// outside the lock is checked against the session again before it is written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/quick_paste_session.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The refusal reasons of the overlay's requests.
namespace overlay_reason {
inline constexpr std::string_view kUnknownAction = "unknown-action";
inline constexpr std::string_view kMissingItemId = "missing-item-id";
inline constexpr std::string_view kItemNotInSession = "item-not-in-session";
inline constexpr std::string_view kSimulateFailed = "simulate-failed";
inline constexpr std::string_view kSessionInactive = "session-inactive";
inline constexpr std::string_view kSessionRetired = "session-retired";
inline constexpr std::string_view kInvalidPlacement = "invalid-placement";
inline constexpr std::string_view kInvalidRevision = "invalid-revision";
inline constexpr std::string_view kRevisionMismatch = "revision-mismatch";
inline constexpr std::string_view kInvalidPlacementIdentity = "invalid-placement-identity";
inline constexpr std::string_view kSessionMismatch = "session-mismatch";
inline constexpr std::string_view kSourceMismatch = "source-mismatch";
}  // namespace overlay_reason

// The failure texts of typing a row's text, in the UI language (an empty one is
// kNothingToTypeText, surface_typing.h): typing into the overlay itself, and the start of a
// failed typing's text (its cause follows).
std::string_view typing_into_overlay_text();
std::string_view simulate_failed_prefix();
// The toast title of a failed overlay action, in the UI language.
std::string_view simulate_action_title();

// What a request is checked against, taken under the HostState and session locks: the overlay
// window, the two trigger tokens, the retire epoch, the two revisions and the placement's
// overlay rectangle.
struct OverlayIdentity {
    WindowHandle overlay_window = 0;
    std::uint64_t loaded_token = 0;
    std::uint64_t trigger_token = 0;
    std::uint64_t retire_epoch = 0;
    std::int32_t state_revision = 0;
    std::int32_t session_revision = 0;
    std::optional<QuickPasteBounds> placement_rect;

    bool operator==(const OverlayIdentity&) const = default;
};

// The identity of the session as it stands (locks held).
OverlayIdentity take_overlay_identity(const HostState& state, const QuickPasteSession& session);

// None when the request may proceed, else its refusal: a request without "stateRevision",
// "sessionRevision" and "sourceHwnd" (or one that is no object) passes; a state revision must
// be a signed 32-bit integer and, from 1 up, the current one ("revision-mismatch" with
// "expected" and "got"); a session revision (1 to 2^31-1) and a non-zero source window come
// together and must name the current session and the overlay window.
std::optional<Json> check_overlay_identity(const Json& request, const OverlayIdentity& identity);

// Answers one request of the overlay ("armedAction", "simulateText", "nativeRowAction",
// "placementReady"); anything else is refused with "unknown-action". Never fails as a call; may
// block for the typing. Queues the "quickPasteState" and "toast" events it causes.
Json handle_quick_paste_overlay_request(const HostCore& host, const Json& request);

// Logs the failure, shows it as an error toast titled `title` and answers the refusal
// {"ok": false, "reason", "message", "itemId"}.
Json report_overlay_action_failure(const HostCore& host, std::string_view title,
                                   std::string_view reason, std::string_view message,
                                   std::string_view item_id);

// The text typing a clip means: a link's body when it holds more than white space, else its
// title; any other clip's body when present and not empty, else its summary of up to 4000
// characters.
std::string quick_paste_typing_text(const ClipRecord& record);

// A unit of typing: the text, the target (none: the foreground window when it runs) and, when
// bound to a sequential paste, its generation (checked before every character).
struct TypingJob {
    std::optional<std::uint64_t> sequential_generation;
    std::optional<InputTarget> target;
    HostCore host;
    std::string text;
};

// Types the job's text (CR LF as one line break), checking the target's focus before each
// character; characters typed before a failure stay typed. Headless nothing is typed.
Expected<void, std::string> run_typing_job(TypingJob job);

// Brings the target forward and waits (at most 2 s) until the user let go of every modifier,
// then closes the target's menu when asked.
Expected<void, std::string> prepare_typing_target(const HostCore& host, const InputTarget& target,
                                                  bool cancel_menu_mode);

// Types the clip's typing text into the prepared target (on the input runner when one is
// installed), then remembers it as the session's last typed text and counts a use of the clip.
// "没有可模拟输入的文本。" for nothing to type; a failed typing is "模拟输入失败：" followed by the
// cause, except an ended sequential paste, whose text stays as it is.
Expected<void, std::string> simulate_quick_paste_text(const HostCore& host, const ClipRecord& item,
                                                      const InputTarget& target);

}  // namespace qm

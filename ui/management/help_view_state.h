#pragma once
// The help page's state inside ManagementPage: the parsed documents and their table of contents,
// the active directory entry, the command the catalogue shows, the copy feedback and the
// document column's scroll. Rebuilt whole on every switch to the help page; its documents are
// those of the UI language's edition, parsed again when a frame finds the language changed.
//
// Scroll tracking: the active entry is the last heading, in document order, whose top lies at
// most 72 px below the top of the visible column (the first entry while the column is above
// every heading). A jump (a directory click or an internal link) selects its entry at once and
// locks the tracking for a moment, so the entry does not flicker through the headings the column
// scrolls past; the lock ends 120 ms after the last scroll step.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/management/help_documents.h"
#include "uikit/app.h"
#include "uikit/focus.h"
#include "uikit/scroll_handle.h"
#include "uikit/task.h"

namespace qm {

using HelpClock = std::chrono::steady_clock;

// How far below the column's top a heading may be and still count as reached.
inline constexpr float kHelpTrackingSlack = 72;
// Where a jump puts its heading: this far below the column's top.
inline constexpr float kHelpJumpMargin = 12;
inline constexpr std::chrono::milliseconds kHelpJumpLock{120};
inline constexpr std::chrono::milliseconds kHelpAnimationLock{320};
inline constexpr std::chrono::milliseconds kHelpJumpDuration{200};
inline constexpr std::chrono::milliseconds kHelpJumpStep{16};
inline constexpr std::chrono::milliseconds kHelpSettleDelay{120};
inline constexpr std::chrono::milliseconds kCodeCopyFeedback{1600};

// Where the headings were drawn in the last frame (window coordinates).
struct HelpHeadingPositions {
    std::map<std::string, float, std::less<>> tops;
    float column_top = 0;
    // Which children of the document column are headings, with their anchors (set by the
    // frame's render, read after its layout).
    std::vector<std::pair<std::size_t, std::string>> heading_items;
};

struct HelpViewState {
    // The blocks of "clip-usage", "commands", "software-info" and "about", in that order.
    std::vector<help::HelpDocument> documents;
    std::vector<help::TocEntry> toc;
    // The edition the documents are in.
    help::HelpEdition edition = help::HelpEdition::Chinese;
    std::string active_anchor = "doc-clip-usage";
    // The command the command catalogue shows.
    std::string active_command = "paste";
    // An anchor to scroll to once its heading has been laid out.
    std::optional<std::string> pending_jump;
    // The key of the copy button used last (code blocks and command rows share it).
    std::optional<std::string> copied_key;
    // The vertical scroll offset of the previous frame.
    std::optional<float> last_scroll_y;
    // While set and in the future, tracking keeps the active entry.
    std::optional<HelpClock::time_point> scroll_lock_until;
    // +1 at every copy: a feedback reset of an older copy does nothing.
    std::uint64_t copy_generation = 0;
    // +1 at every start of the settle timer and of a jump animation.
    std::uint64_t settle_generation = 0;
    std::uint64_t jump_generation = 0;
    // The focus of the catalogue's button row.
    uikit::FocusHandle focus_handle;
    // The document column's scroll position.
    uikit::ScrollHandle scroll_handle;
    // Written while a frame is laid out, read after it.
    std::shared_ptr<HelpHeadingPositions> positions = std::make_shared<HelpHeadingPositions>();
    // The link run a press went down on (element id and link index), for the release.
    std::optional<std::pair<std::string, std::size_t>> pressed_link;
    // The running jump animation and settle timer (dropped with the state).
    uikit::Task<void> jump_task;
    uikit::Task<void> settle_task;
};

// A fresh state: the documents parsed, the first document's title active, "paste" the catalogue's
// command, nothing copied, the column at the top.
HelpViewState build_help_state(uikit::App& app);

// When the UI language's edition is not the one the state holds: the documents and their table
// of contents of that edition, the active entry and the scroll kept (the editions share their
// anchors). True when the documents changed.
bool follow_help_edition(HelpViewState& state);

// Selects `anchor` at once and asks the next frame that knows its heading to scroll there.
void jump_to_anchor(HelpViewState& state, std::string anchor, HelpClock::time_point now);

// Scroll tracking over the recorded positions; true when the active entry changed.
bool sync_active_anchor(HelpViewState& state, HelpClock::time_point now);

// What a click on a link run does.
struct HelpLinkAction {
    enum class Kind : std::uint8_t { None, OpenUri, Jump };
    Kind kind = Kind::None;
    std::string target;  // the URI, or the anchor
    bool operator==(const HelpLinkAction&) const = default;
};
// "https://", "http://" and "mailto:" targets open in the desktop's browser or mail program; a
// "#" target whose percent-decoded UTF-8 fragment is the anchor of a directory entry jumps there;
// anything else does nothing.
HelpLinkAction help_link_action(const HelpViewState& state, std::string_view target);

// The scroll offset a jump animates to: the heading `top` kHelpJumpMargin below the column
// top, never above the start of the content.
float help_jump_target(float offset_y, float heading_top, float column_top);

// The offset of the jump animation after `elapsed` (an ease-out cubic over 200 ms).
float help_jump_offset(float from, float target, std::chrono::nanoseconds elapsed);

}  // namespace qm

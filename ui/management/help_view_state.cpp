// The help page's state: building it, jumps, scroll tracking and link targets.

#include "ui/management/help_view_state.h"

#include <algorithm>
#include <cmath>

#include "core/util/percent.h"
#include "core/util/utf.h"

namespace qm {

HelpViewState build_help_state(uikit::App& app) {
    const help::HelpEdition edition = help::help_edition_for_ui();
    auto [documents, toc] = help::load_help_documents(edition);
    return HelpViewState{.documents = std::move(documents),
                         .toc = std::move(toc),
                         .edition = edition,
                         .focus_handle = uikit::FocusHandle(app)};
}

bool follow_help_edition(HelpViewState& state) {
    const help::HelpEdition edition = help::help_edition_for_ui();
    if (edition == state.edition) {
        return false;
    }
    auto [documents, toc] = help::load_help_documents(edition);
    state.documents = std::move(documents);
    state.toc = std::move(toc);
    state.edition = edition;
    const bool listed = std::ranges::any_of(state.toc, [&](const help::TocEntry& entry) {
        return entry.anchor == state.active_anchor;
    });
    if (!listed && !state.toc.empty()) {
        state.active_anchor = state.toc.front().anchor;
    }
    return true;
}

void jump_to_anchor(HelpViewState& state, std::string anchor, HelpClock::time_point now) {
    state.active_anchor = anchor;
    state.pending_jump = std::move(anchor);
    state.scroll_lock_until = now + kHelpJumpLock;
}

bool sync_active_anchor(HelpViewState& state, HelpClock::time_point now) {
    if (state.scroll_lock_until && now < *state.scroll_lock_until) {
        return false;
    }
    std::string candidate = state.toc.empty() ? std::string() : state.toc.front().anchor;
    const HelpHeadingPositions& positions = *state.positions;
    for (const help::TocEntry& entry : state.toc) {
        const auto top = positions.tops.find(entry.anchor);
        if (top == positions.tops.end()) {
            continue;
        }
        if (top->second > positions.column_top + kHelpTrackingSlack) {
            break;
        }
        candidate = entry.anchor;
    }
    if (candidate == state.active_anchor) {
        return false;
    }
    state.active_anchor = std::move(candidate);
    return true;
}

HelpLinkAction help_link_action(const HelpViewState& state, std::string_view target) {
    if (target.empty()) {
        return {};
    }
    if (!target.starts_with('#')) {
        if (target.starts_with("https://") || target.starts_with("http://") ||
            target.starts_with("mailto:")) {
            return {HelpLinkAction::Kind::OpenUri, std::string(target)};
        }
        return {};
    }
    const auto fragment = percent_decode_strict(target.substr(1));
    if (!fragment || !is_valid_utf8(*fragment)) {
        return {};
    }
    const bool listed = std::ranges::any_of(
        state.toc, [&](const help::TocEntry& entry) { return entry.anchor == *fragment; });
    if (!listed) {
        return {};
    }
    return {HelpLinkAction::Kind::Jump, *fragment};
}

float help_jump_target(float offset_y, float heading_top, float column_top) {
    return std::min(0.0F, offset_y - (heading_top - column_top - kHelpJumpMargin));
}

float help_jump_offset(float from, float target, std::chrono::nanoseconds elapsed) {
    const double progress =
        std::min(1.0, std::chrono::duration<double>(elapsed).count() /
                          std::chrono::duration<double>(kHelpJumpDuration).count());
    const double eased = 1.0 - std::pow(1.0 - progress, 3.0);
    return static_cast<float>(from + eased * (target - from));
}

}  // namespace qm

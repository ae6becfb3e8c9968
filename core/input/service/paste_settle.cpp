#include "core/input/service/paste_settle.h"

#include <optional>

#include "core/host/host_core.h"
#include "core/input/service/hide_policy_application.h"
#include "core/model/dismiss_behavior.h"

namespace qm {
namespace {

// Either language: the text may have been made before the UI language changed.
bool is_text(const UiTextPair& pair, std::string_view error) {
    return error == pair.zh || error == pair.en;
}

bool is_session_end(std::string_view error) {
    return is_text(kQuickPasteSessionEndedText, error) || is_text(kQuickPasteInputEndedText, error);
}

std::string with_cause(std::string_view prefix, std::string_view error) {
    if (is_session_end(error)) {
        return std::string(error);
    }
    std::string text(prefix);
    text += error;
    return text;
}

}  // namespace

void settle_window_after_paste(const HostCore& host) {
    const auto state = host.state->lock();
    const InputRoutingState& routing = state->input_routing;
    if (routing.clipboard_pinned || !routing.history_window_visible) {
        return;
    }
    const std::optional<DismissBehavior> behavior =
        parse_dismiss_behavior(state->clip_config.dismiss_behavior);
    if (behavior == DismissBehavior::Fold) {
        if (!routing.clipboard_collapsed) {
            state->input_routing.clipboard_collapsed = true;
            (void)host.services->surfaces->push_surface_request(
                *state, {.kind = kCollapseClipboardRequest, .name = "The fold request"});
        }
        return;
    }
    // Hide, and the tuck that cannot tell whether the window sits at an edge.
    (void)host.services->surfaces->hide_history_window(*state);
}

std::string describe_paste_failure(std::string_view error) {
    return with_cause(process_ui_text("粘贴失败：", "Paste failed: "), error);
}

std::string describe_enter_failure(std::string_view error) {
    return with_cause(process_ui_text("粘贴已完成，但追加回车失败：", "Pasted, but the Enter after it failed: "),
                      error);
}

}  // namespace qm

#include "core/history/sequential_paste_preview_session.h"

namespace qm {

bool sequential_paste_preview_session_matches(const SequentialPastePreviewSession& session,
                                  const SequentialPastePreviewContext& context) {
    return context.usable && session.window_input_generation == context.window_input_generation &&
           session.presentation_generation == context.presentation_generation &&
           session.lease == context.route_owner_token &&
           session.sequential_paste_revision == context.sequential_paste_revision && session.host == context.host &&
           session.history_window == context.history_window &&
           session.route_owner_name == context.route_owner_name &&
           session.route_owner_window == context.route_owner_window &&
           session.clipboard_sequence == context.clipboard_sequence && session.lease != 0 &&
           session.history_window != 0 && session.route_owner_name == "clipboard" &&
           session.history_window == session.route_owner_window;
}

}  // namespace qm

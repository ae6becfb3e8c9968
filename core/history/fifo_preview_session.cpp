/*
 * Decides whether a preview session still fits the current context, comparing the two without
 * changing either.
 */
#include "core/history/fifo_preview_session.h"

namespace qm {

bool fifo_preview_session_matches(const FifoPreviewSession& session,
                                  const FifoPreviewContext& context) {
    // Equality alone would let a zero lease match a zero token, so the lease and clipboard window
    // must also be non-zero. The owner must be "clipboard" and its window the clipboard window
    // itself.
    return context.usable && session.window_input_generation == context.window_input_generation &&
           session.presentation_generation == context.presentation_generation &&
           session.lease == context.route_owner_token &&
           session.fifo_revision == context.fifo_revision && session.host == context.host &&
           session.clipboard_window == context.clipboard_window &&
           session.route_owner_name == context.route_owner_name &&
           session.route_owner_window == context.route_owner_window &&
           session.clipboard_sequence == context.clipboard_sequence && session.lease != 0 &&
           session.clipboard_window != 0 && session.route_owner_name == "clipboard" &&
           session.clipboard_window == session.route_owner_window;
}

}  // namespace qm

#pragma once
// Opening a quick-paste session for a press of the trigger (or reopening the open one): the
// clips on offer, the row to start on, the window the paste will go to, and whether the overlay
// shows at all. The store is read with the HostState lock released; the session is re-checked
// (retire epoch, trigger token, sequential-paste generation) before anything is installed.

#include <optional>

#include "core/input/routing/input_routing_state.h"

namespace qm {

struct HostCore;

// The toasts of a failed load and of a failed reload (the list kept), in the UI language.
std::string_view quick_paste_load_failed_text();
std::string_view quick_paste_reload_failed_text();

// Opens the session for the queued BeginSession `input`; none reopens the open session for its
// own trigger (the reload form). The outcome is the session, its published state, the overlay's
// show request or an error toast; a trigger released before the list was ready is committed at
// once.
void open_quick_paste_session(const HostCore& host, const std::optional<QuickPasteInput>& input);

// Reloads the visible session's list in place (after a row was deleted), keeping its row as far
// as the new list allows; a failed load keeps the list and shows an error toast.
void reload_quick_paste_candidates(const HostCore& host);

}  // namespace qm

#pragma once
// A super-menu node invoked by the user, carried out against the live menu session: the node is
// looked up in the session, the action's host handle checks the session before every clipboard
// write, input step and shell open, and the node's role picks the action (copy a path, name,
// link or text; cut a file; move the target's selected files; paste a file into the target;
// favorites; folders and files; text actions). Roles not handled here go to the favorites
// service's general node invocation. Every action ends in one reply: a MenuActionResult or the
// first failing step's message; what earlier steps did stays done.

#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/menu/menu_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Runs the action of the node `node_id` of the session for the super-menu window's invocation
// task; the action's reply, or the message the window shows.
Expected<Json, std::string> run_menu_node_action(const HostCore& host, std::string_view node_id,
                                                 const MenuSession& session);

}  // namespace qm

#pragma once
// The super menu's text actions: the user picked one of their text actions in the menu, and it
// runs on the text selected in the application the menu was opened over. The selection is
// copied with a simulated Ctrl+C (only when the action reads it), transformed, and put back in
// place of the selection, pasted or typed. Every step is guarded by the menu session and its
// target window, and nothing is written back once the clipboard changed after the copy.

#include <string>
#include <string_view>

#include "core/commands/menu_actions.h"
#include "core/menu/menu_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// Runs the action the request's "actionId" names for the menu session, in the menu's target.
// A selection that could not be copied (nothing within 500 ms, an unreadable clipboard) is told
// by a warning toast and closes the menu; the menu reply (closeMenu true, refresh "None") also
// when the result is empty (nothing is pasted). A failed check, transform or write-back is the
// message, with nothing written after it.
Expected<MenuActionResult, std::string> run_surface_text_action(const HostCore& host,
                                                                const Json& request,
                                                                const MenuSession& session);

// The launcher action (invoke_launcher_action) after the menu session and the target rule
// (with the menu window as the surface's own) passed once more.
Expected<void, std::string> invoke_launcher_action_for_menu(const HostCore& host,
                                                            const MenuSession& session,
                                                            std::string_view action_id,
                                                            std::string_view input);

}  // namespace qm

#pragma once
// The super menu's favorites: a favorite picked in the menu runs by its kind (its folder shows
// in the panel, files and links open, a launcher action runs, anything else is pasted into the
// menu's target), and "add to favorites" copies the target's selection and stores it in a
// folder. Both run with the node action's guarded host handle.

#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/menu/menu_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// A selection copy that brought nothing (UI language).
std::string_view selection_capture_failed_text();
// The warning of an add that stored nothing (UI language).
std::string_view no_clipboard_content_text();

// Runs the favorite `favor_id` by its kind; a MenuActionResult with closeMenu true.
Expected<Json, std::string> invoke_favorite_for_menu(const HostCore& host,
                                                     std::string_view favor_id,
                                                     const MenuSession& session);

// "favor-add" and "favor-add-clipboard": the target's selection stored as favorites under the
// payload's "parentId" (else "favorId"; none: the service's default); closeMenu true.
Expected<Json, std::string> add_selection_to_favorites(const HostCore& host, const Json& payload,
                                                       const MenuSession& session);

// Drops the message and says "Item not found.".
std::string item_not_found_error(std::string_view message);

}  // namespace qm

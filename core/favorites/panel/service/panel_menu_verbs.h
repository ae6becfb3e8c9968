#pragma once
// The panel verb (shows, hides or toggles the favorite panel, placed by how the launcher
// triggered it) and the menu verb (opens a super menu at the pointer, or reopens the folder
// closed last). Replies are objects that begin with "ok": true; failures are texts.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The panel verb: toggle and show_or_hide hide a panel that shows the verb's folder (unless the
// run was automatic), hide and close hide it, every other action shows it and pushes "hostShow".
Expected<Json, std::string> run_panel_verb(const HostCore& host, const verbs::Panel& request,
                                           const std::optional<RunContext>& context);

// The menu verb: "menu [name] [--show [v]] [--autorun [v]] [-f|--files roots]". An unknown name
// is answered with a warning toast and "executed": false.
Expected<Json, std::string> run_menu_verb(const HostCore& host, const verbs::Menu& request,
                                          const std::optional<RunContext>& context);

// Stores where the favorite panel shows next: "NA" for an automatic run, the panel's second
// configured location for a keyboard-triggered run, else its first.
void choose_panel_show_location(const HostCore& host, const std::optional<RunContext>& context);

// Whether the word (ASCII case ignored) is one of "text", "file", "favor", "super", "window",
// "reopen", "bookmarks", "clipboard".
bool is_known_menu_name(std::string_view word);

// The value of the flag at `position`: a next word that does not begin with "-" is consumed
// and gives true when it is "1", "yes" or "true" (ASCII case ignored), else false; otherwise
// the value is true. `position` is left on the next word not read.
bool read_verb_flag_value(std::span<const std::string> words, std::size_t& position);

}  // namespace qm

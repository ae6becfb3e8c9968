#pragma once
// What the super menu's clipboard hub asks of the host beyond the menu's own core operations:
// its copy, its screen pin, its opens and the pin tools' status, one typed operation each, with
// the reply value or the failure text shown unchanged. The composition builds the implementation
// over the host's operations, bound to the process's host, and hands it to the overlay
// (SuperMenuOverlayWindow); a view without one refuses them with
// super_menu_operations_unavailable_text().
//
// Every operation blocks (the clipboard, the desktop), so the hub calls them on its background
// executor.

#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// An operation's reply: its JSON value, or the error text shown to the user unchanged.
using SuperMenuHostReply = Expected<Json, std::string>;

class SuperMenuHostOperations {
public:
    virtual ~SuperMenuHostOperations() = default;

    // Puts the history items `ids` on the clipboard.
    virtual SuperMenuHostReply copy_items(const std::vector<std::string>& ids) const = 0;
    // Pins the history items `ids` on the screen with the pin tool `provider`.
    virtual SuperMenuHostReply pin_items(const std::vector<std::string>& ids,
                                         const std::string& provider) const = 0;
    // Opens the web address or file address `uri` with its application.
    virtual SuperMenuHostReply open_uri(const std::string& uri) const = 0;
    // Opens the local `path` with its application.
    virtual SuperMenuHostReply open_path(const std::string& path) const = 0;
    // Opens `path`, one of the files of the file item `id`, with its application.
    virtual SuperMenuHostReply open_item_path(const std::string& id,
                                              const std::string& path) const = 0;
    // Which screen-pin tools are there ("snipasteAvailable", "pixPinAvailable").
    virtual SuperMenuHostReply pin_tool_status() const = 0;
};

}  // namespace qm

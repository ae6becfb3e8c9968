#pragma once
// What the LAN page, its operation worker and the history window's LAN share ask of the host's
// LAN service: one typed operation each, its values as they are. The implementation holds the
// host it serves; the composition builds it over the core's LAN operations and hands it to the
// windows that use it; a window built without one has unavailable_lan_page_host().
//
// Every operation blocks (the network, the disk, the desktop's file manager), so the page calls
// them on its background executor (the loads) or on the LAN operation worker (the actions),
// never on the UI thread. Each answers the reply value the page reads, or the failure text shown
// to the user unchanged; whatever an operation throws is its failure text.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// A LAN operation's reply: its JSON value, or the error text shown to the user unchanged.
using LanHostReply = Expected<Json, std::string>;

class LanPageHost {
public:
    virtual ~LanPageHost() = default;

    // Sharing, this device and the listener, as the status object.
    virtual LanHostReply status() const = 0;
    // The devices the LAN knows, paired or found, as an array.
    virtual LanHostReply peers() const = 0;
    // The conversations ("all" and one per paired device), as an array.
    virtual LanHostReply conversations() const = 0;
    // The newest `limit` messages of `conversation_id`, oldest first, as an array.
    virtual LanHostReply messages(const std::string& conversation_id, std::size_t limit) const = 0;
    // Applies the settings form's object (enabled, alias, port, ...) as it is.
    virtual LanHostReply update_config(const Json& config) const = 0;
    // Replaces this device's pairing code.
    virtual LanHostReply refresh_pairing_code() const = 0;
    // Asks the network for devices now.
    virtual LanHostReply discover_peers() const = 0;
    // Pairs with `device_id` (the row of `certificate_fingerprint` when it is not empty) using
    // the code that device shows.
    virtual LanHostReply pair_peer(const std::string& device_id, const std::string& pairing_code,
                                   const std::string& certificate_fingerprint) const = 0;
    // Unpairs `device_id`.
    virtual LanHostReply forget_peer(const std::string& device_id) const = 0;
    // Sends `text` and `file_paths` to `conversation_id`.
    virtual LanHostReply send_message(const std::string& conversation_id, const std::string& text,
                                      const std::vector<std::string>& file_paths) const = 0;
    // Sends the history items `ids` to every paired device.
    virtual LanHostReply send_clip_items(const std::vector<std::string>& ids) const = 0;
    // Sends message `message_id` again to the devices it failed for.
    virtual LanHostReply retry_message(const std::string& message_id) const = 0;
    // Stops the deliveries of message `message_id` that have not ended.
    virtual LanHostReply cancel_message(const std::string& message_id) const = 0;
    // Opens the attachment's file with its application (a file that would run is revealed).
    virtual LanHostReply open_attachment(const std::string& attachment_id) const = 0;
    // Shows the attachment's file in the file manager.
    virtual LanHostReply reveal_attachment(const std::string& attachment_id) const = 0;
    // Marks the incoming messages of `conversation_id` read.
    virtual LanHostReply mark_conversation_read(const std::string& conversation_id) const = 0;
};

// The host of a window built without the LAN service: every operation fails with "The LAN
// service is not available in this process.".
std::shared_ptr<const LanPageHost> unavailable_lan_page_host();

}  // namespace qm

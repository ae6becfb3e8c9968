#pragma once
// Letting go of the copies in LanShare/Outbox/<message>/: a message's copies are needed while
// any of its deliveries may still run (queued, sending, failed and tried again), and are
// removed once every delivery has ended (delivered, canceled, or failed for good: refused in a
// way no retry overcomes).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

// Whether the stored message is an object whose deliveries array holds only deliveries that
// have ended ("delivered", "canceled", or "failed" due never: lan_delivery_failed_for_good); a
// delivery of any other or no status is open.
bool lan_message_deliveries_ended(const Json& message);

// Removes the message's staging folder with its copies; a message id that is no LAN identifier
// names no folder of ours and removes nothing. Failures are ignored: the next start tries again.
void remove_lan_outbox_copies(const std::filesystem::path& lan_share_folder,
                              std::string_view message_id);

// The start-up cleaning, given every stored message payload: removes each folder in Outbox that
// belongs to no stored message with an open delivery (the copies of ended messages, and those of
// messages that are gone or were never stored). Must run before anything can stage a new
// message.
void clean_lan_outbox(const std::filesystem::path& lan_share_folder,
                      const std::vector<std::string>& payloads);

}  // namespace qm

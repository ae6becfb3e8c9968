/*
 * Builds a long poll's JSON reply from one look at the feed.
 */
#include "http/lan/sync/endpoints/sync_poll_look.h"

#include <utility>

namespace qm::http {

Json sync_poll_reply_json(SyncPollLook look, bool send_enabled) {
    Json reply = Json::object();
    reply["cursor"] = look.cursor;
    Json events = Json::array();
    // While sending is off the cursor still advances, so a phone polling from it skips the
    // withheld events.
    if (send_enabled) {
        for (Json& event : look.events) {
            events.push_back(std::move(event));
        }
    }
    reply["events"] = std::move(events);
    reply["reset"] = look.reset;
    reply["gap"] = look.gap;
    return reply;
}

}  // namespace qm::http

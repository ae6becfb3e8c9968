/*
 * Builds a one-member JSON document around an error text and returns it as SyncReply's JSON
 * alternative.
 */
#include "http/lan/wire/lan_sync_endpoints.h"

namespace qm::http {

SyncReply sync_error_reply(std::uint16_t status, std::string_view message) {
    Json document = Json::object();
    document["error"] = std::string(message);
    return SyncJsonReply{.status = status, .document = std::move(document)};
}

}  // namespace qm::http

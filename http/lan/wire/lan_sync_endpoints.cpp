#include "http/lan/wire/lan_sync_endpoints.h"

namespace qm::http {

namespace {
// The phone credential check's own text for phone sync switched off.
constexpr std::string_view kSyncDisabledText = "Clipboard sync is disabled.";
}  // namespace

SyncReply sync_error_reply(std::uint16_t status, std::string_view message) {
    Json document = Json::object();
    document["error"] = std::string(message);
    return SyncJsonReply{.status = status, .document = std::move(document)};
}

Expected<void, std::string> UnavailableLanSyncEndpoints::verify_client(
    std::optional<std::string_view>, std::optional<std::string_view>) {
    return std::unexpected(std::string(kSyncDisabledText));
}

boost::asio::awaitable<Expected<SyncReply, SyncFailure>> UnavailableLanSyncEndpoints::handle(
    LanHttpRequest) {
    co_return std::unexpected(
        SyncFailure{.status = 503, .message = std::string(kSyncNotStartedText)});
}

}  // namespace qm::http

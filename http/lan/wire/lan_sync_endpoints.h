#pragma once
// What the request layer asks of phone sync: the credential check it runs before reading a
// phone-sync body, and the handler of a complete phone-sync request. A listener run serves them
// from its own event feed (http/lan/sync/endpoints).

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "http/lan/wire/lan_http_message.h"

namespace qm::http {

// A phone-sync reply: a JSON document with its status, or a file whose bytes are the body
// (status 200).
struct SyncJsonReply {
    std::uint16_t status = 200;
    Json document;
};
struct SyncFileReply {
    std::string content_type;
    std::filesystem::path path;
};
using SyncReply = std::variant<SyncJsonReply, SyncFileReply>;

// A phone-sync failure: answered with its status and {"error": message}.
struct SyncFailure {
    std::uint16_t status = 500;
    std::string message;
};

// {"error": message} as a JSON reply with the status.
SyncReply sync_error_reply(std::uint16_t status, std::string_view message);

class LanSyncEndpoints {
public:
    virtual ~LanSyncEndpoints() = default;
    // The phone's credentials (either header may be absent): nothing, or the refusal's text,
    // answered 401. Blocking: the request layer runs it on the blocking pool.
    virtual Expected<void, std::string> verify_client(
        std::optional<std::string_view> device_header,
        std::optional<std::string_view> authorization_header) = 0;
    // One complete phone-sync request, on the connection's task.
    virtual boost::asio::awaitable<Expected<SyncReply, SyncFailure>> handle(
        LanHttpRequest request) = 0;
};

}  // namespace qm::http

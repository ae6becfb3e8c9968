/*
 * Turns the LAN page's typed calls into calls of the core's LAN operations and brings their
 * different results to one reply type. Arguments are packed into a JSON object under the member
 * names passed here, and the operation then runs inside guarded, on the calling thread. The object
 * holds only the host handle and looks the LAN context up again for each call, so calls share no
 * state here.
 */
#include "ui/app/core_lan_page_host.h"

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/lan_attachment_methods.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/lan/pairing/pair_with_peer.h"
#include "core/lan/service/lan_message_lists.h"
#include "core/lan/service/lan_message_methods.h"
#include "core/lan/service/lan_presence.h"
#include "core/lan/service/lan_sending.h"
#include "core/lan/service/lan_settings_methods.h"
#include "core/util/operation_error.h"

namespace qm {
namespace {

// The LAN context the host's services hold: every LAN call of the page goes to it.
const LanContext& lan_of(const HostCore& host) {
    // The host must already have its services and their LAN context, as neither pointer is
    // checked. The reference stays valid only as long as the host's services keep that context.
    return *host.services->lan;
}

// The operation's reply: its value, its failure's message (as the router's in-process call
// hands it on), or the message of what escaped it.
template <typename Operation>
LanHostReply guarded(Operation&& operation) {
    try {
        auto result = operation();
        // Decided at compile time, because the operations return either a bare Json, which has no
        // error to inspect, or an expected value. For a bare Json the other branch is never
        // compiled.
        if constexpr (std::is_same_v<decltype(result), Json>) {
            return result;
        } else {
            if (result)
                return std::move(*result);
            // The error is either a plain string or a structure with a message. Only the message
            // goes on to the page; whatever else the structure carries is dropped.
            if constexpr (std::is_same_v<std::decay_t<decltype(result.error())>, std::string>)
                return std::unexpected(std::move(result.error()));
            else
                return std::unexpected(std::move(result.error().message));
        }
    } catch (const std::exception& error) {
        // The text is copied into a string because the exception object does not outlive the
        // handler.
        return std::unexpected(std::string(error.what()));
    }
}

// Starting from an explicit array makes an empty vector come out as [] rather than null; "a" and
// "b" give ["a","b"].
Json string_list(const std::vector<std::string>& values) {
    Json list = Json::array();
    for (const std::string& value : values)
        list.push_back(value);
    return list;
}

// Builds the one-member object most operations take: the key "messageId" with the value "m1" gives
// {"messageId":"m1"}. Callers with more arguments add members to the result.
Json with_member(std::string_view key, Json value) {
    Json params = Json::object();
    params[std::string(key)] = std::move(value);
    return params;
}

class CoreLanPageHost final : public LanPageHost {
public:
    // The lambdas in the methods below capture by reference, which holds because guarded runs each
    // one before it returns.
    explicit CoreLanPageHost(HostCore host) : host_(std::move(host)) {}

    LanHostReply status() const override {
        return guarded([&] { return get_lan_status(lan()); });
    }
    LanHostReply peers() const override {
        return guarded([&] { return list_lan_peers(lan()); });
    }
    LanHostReply conversations() const override {
        return guarded([&] { return list_lan_conversations(lan()); });
    }
    // The limit is passed on as given, with no clamping here: "c1" and 50 give
    // {"conversationId":"c1","limit":50}.
    LanHostReply messages(const std::string& conversation_id, std::size_t limit) const override {
        Json params = with_member("conversationId", conversation_id);
        params["limit"] = limit;
        return guarded([&] { return list_lan_messages(lan(), params); });
    }
    LanHostReply update_config(const Json& config) const override {
        return guarded([&] { return update_lan_config(lan(), config); });
    }
    LanHostReply refresh_pairing_code() const override {
        return guarded([&] { return refresh_lan_pairing_code(lan()); });
    }
    LanHostReply discover_peers() const override {
        return guarded([&] { return discover_lan_peers(lan()); });
    }
    LanHostReply pair_peer(const std::string& device_id, const std::string& pairing_code,
                           const std::string& certificate_fingerprint) const override {
        Json params = with_member("deviceId", device_id);
        params["pairingCode"] = pairing_code;
        // An empty fingerprint is left out altogether, so the operation sees a missing member and
        // not an empty string.
        if (!certificate_fingerprint.empty()) {
            params["certificateFingerprint"] = certificate_fingerprint;
        }
        // Pairing takes the LAN state itself, where the other LAN calls here take the whole
        // context.
        return guarded([&] { return pair_lan_peer(*lan().state, params); });
    }
    LanHostReply forget_peer(const std::string& device_id) const override {
        return guarded([&] { return forget_lan_peer(lan(), with_member("deviceId", device_id)); });
    }
    // Both the text and the file list are always present in the parameters, even when empty;
    // without files the list is [].
    LanHostReply send_message(const std::string& conversation_id, const std::string& text,
                              const std::vector<std::string>& file_paths) const override {
        Json params = with_member("conversationId", conversation_id);
        params["text"] = text;
        params["filePaths"] = string_list(file_paths);
        return guarded([&] { return send_lan_message(lan(), params); });
    }
    LanHostReply send_clip_items(const std::vector<std::string>& ids) const override {
        return guarded(
            [&] { return send_clip_items_over_lan(lan(), with_member("ids", string_list(ids))); });
    }
    LanHostReply retry_message(const std::string& message_id) const override {
        return guarded(
            [&] { return retry_lan_message(lan(), with_member("messageId", message_id)); });
    }
    LanHostReply cancel_message(const std::string& message_id) const override {
        return guarded(
            [&] { return cancel_lan_message(lan(), with_member("messageId", message_id)); });
    }
    // Opening and revealing an attachment take the whole host, not just its LAN context.
    LanHostReply open_attachment(const std::string& attachment_id) const override {
        return guarded(
            [&] { return open_lan_attachment(host_, with_member("attachmentId", attachment_id)); });
    }
    LanHostReply reveal_attachment(const std::string& attachment_id) const override {
        return guarded([&] {
            return reveal_lan_attachment(host_, with_member("attachmentId", attachment_id));
        });
    }
    LanHostReply mark_conversation_read(const std::string& conversation_id) const override {
        return guarded([&] {
            return mark_lan_conversation_read(lan(),
                                              with_member("conversationId", conversation_id));
        });
    }

private:
    const LanContext& lan() const { return lan_of(host_); }

    HostCore host_;
};

}  // namespace

std::shared_ptr<const LanPageHost> core_lan_page_host(HostCore host) {
    return std::make_shared<const CoreLanPageHost>(std::move(host));
}

}  // namespace qm

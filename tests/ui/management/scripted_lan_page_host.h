#pragma once
// LAN page hosts for the tests: one that hands every typed operation to a script as the
// operation's name ("status", "pair_peer", ...) and its values as one JSON object (the keys the
// core's operation reads: "deviceId", "pairingCode", "conversationId", "text", "filePaths",
// "ids", "messageId", "attachmentId", "limit"; the config object as it is; null for an
// operation without values, an empty object for the loads), and one that hands everything to
// another host unless a test overrides it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "ui/management/lan/lan_page_host.h"

namespace qm::lan_test {

using LanOperationScript = std::function<LanHostReply(
    const HostCore& host, std::string_view operation, const Json& values)>;

inline Json lan_string_list(const std::vector<std::string>& values) {
    Json list = Json::array();
    for (const std::string& value : values)
        list.push_back(value);
    return list;
}

class ScriptedLanPageHost final : public LanPageHost {
public:
    explicit ScriptedLanPageHost(LanOperationScript script) : script_(std::move(script)) {}

    LanHostReply status(const HostCore& host) const override {
        return script_(host, "status", Json::object());
    }
    LanHostReply peers(const HostCore& host) const override {
        return script_(host, "peers", Json::object());
    }
    LanHostReply conversations(const HostCore& host) const override {
        return script_(host, "conversations", Json::object());
    }
    LanHostReply messages(const HostCore& host, const std::string& conversation_id,
                          std::size_t limit) const override {
        return script_(host, "messages",
                       Json{{"conversationId", conversation_id}, {"limit", limit}});
    }
    LanHostReply update_config(const HostCore& host, const Json& config) const override {
        return script_(host, "update_config", config);
    }
    LanHostReply refresh_pairing_code(const HostCore& host) const override {
        return script_(host, "refresh_pairing_code", Json());
    }
    LanHostReply discover_peers(const HostCore& host) const override {
        return script_(host, "discover_peers", Json());
    }
    LanHostReply pair_peer(const HostCore& host, const std::string& device_id,
                           const std::string& pairing_code,
                           const std::string& certificate_fingerprint) const override {
        Json values{{"deviceId", device_id}, {"pairingCode", pairing_code}};
        if (!certificate_fingerprint.empty()) {
            values["certificateFingerprint"] = certificate_fingerprint;
        }
        return script_(host, "pair_peer", values);
    }
    LanHostReply forget_peer(const HostCore& host, const std::string& device_id) const override {
        return script_(host, "forget_peer", Json{{"deviceId", device_id}});
    }
    LanHostReply send_message(const HostCore& host, const std::string& conversation_id,
                              const std::string& text,
                              const std::vector<std::string>& file_paths) const override {
        return script_(host, "send_message",
                       Json{{"conversationId", conversation_id},
                            {"text", text},
                            {"filePaths", lan_string_list(file_paths)}});
    }
    LanHostReply send_clip_items(const HostCore& host,
                                 const std::vector<std::string>& ids) const override {
        return script_(host, "send_clip_items", Json{{"ids", lan_string_list(ids)}});
    }
    LanHostReply retry_message(const HostCore& host, const std::string& message_id) const override {
        return script_(host, "retry_message", Json{{"messageId", message_id}});
    }
    LanHostReply cancel_message(const HostCore& host,
                                const std::string& message_id) const override {
        return script_(host, "cancel_message", Json{{"messageId", message_id}});
    }
    LanHostReply open_attachment(const HostCore& host,
                                 const std::string& attachment_id) const override {
        return script_(host, "open_attachment", Json{{"attachmentId", attachment_id}});
    }
    LanHostReply reveal_attachment(const HostCore& host,
                                   const std::string& attachment_id) const override {
        return script_(host, "reveal_attachment", Json{{"attachmentId", attachment_id}});
    }
    LanHostReply mark_conversation_read(const HostCore& host,
                                        const std::string& conversation_id) const override {
        return script_(host, "mark_conversation_read", Json{{"conversationId", conversation_id}});
    }

private:
    LanOperationScript script_;
};

inline std::shared_ptr<const LanPageHost> scripted_lan_page_host(LanOperationScript script) {
    return std::make_shared<const ScriptedLanPageHost>(std::move(script));
}

// Every operation goes to `inner`; a test overrides the ones it answers itself.
class ForwardingLanPageHost : public LanPageHost {
public:
    explicit ForwardingLanPageHost(std::shared_ptr<const LanPageHost> inner)
        : inner_(std::move(inner)) {}

    LanHostReply status(const HostCore& host) const override { return inner_->status(host); }
    LanHostReply peers(const HostCore& host) const override { return inner_->peers(host); }
    LanHostReply conversations(const HostCore& host) const override {
        return inner_->conversations(host);
    }
    LanHostReply messages(const HostCore& host, const std::string& conversation_id,
                          std::size_t limit) const override {
        return inner_->messages(host, conversation_id, limit);
    }
    LanHostReply update_config(const HostCore& host, const Json& config) const override {
        return inner_->update_config(host, config);
    }
    LanHostReply refresh_pairing_code(const HostCore& host) const override {
        return inner_->refresh_pairing_code(host);
    }
    LanHostReply discover_peers(const HostCore& host) const override {
        return inner_->discover_peers(host);
    }
    LanHostReply pair_peer(const HostCore& host, const std::string& device_id,
                           const std::string& pairing_code,
                           const std::string& certificate_fingerprint) const override {
        return inner_->pair_peer(host, device_id, pairing_code, certificate_fingerprint);
    }
    LanHostReply forget_peer(const HostCore& host, const std::string& device_id) const override {
        return inner_->forget_peer(host, device_id);
    }
    LanHostReply send_message(const HostCore& host, const std::string& conversation_id,
                              const std::string& text,
                              const std::vector<std::string>& file_paths) const override {
        return inner_->send_message(host, conversation_id, text, file_paths);
    }
    LanHostReply send_clip_items(const HostCore& host,
                                 const std::vector<std::string>& ids) const override {
        return inner_->send_clip_items(host, ids);
    }
    LanHostReply retry_message(const HostCore& host, const std::string& message_id) const override {
        return inner_->retry_message(host, message_id);
    }
    LanHostReply cancel_message(const HostCore& host,
                                const std::string& message_id) const override {
        return inner_->cancel_message(host, message_id);
    }
    LanHostReply open_attachment(const HostCore& host,
                                 const std::string& attachment_id) const override {
        return inner_->open_attachment(host, attachment_id);
    }
    LanHostReply reveal_attachment(const HostCore& host,
                                   const std::string& attachment_id) const override {
        return inner_->reveal_attachment(host, attachment_id);
    }
    LanHostReply mark_conversation_read(const HostCore& host,
                                        const std::string& conversation_id) const override {
        return inner_->mark_conversation_read(host, conversation_id);
    }

private:
    std::shared_ptr<const LanPageHost> inner_;
};

}  // namespace qm::lan_test

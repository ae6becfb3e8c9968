/*
 * Turns a page's LAN calls into something a test controls. The scripted host folds each call into
 * an operation name plus one Json value and returns the callable's reply as its own, so a single
 * function sees the whole traffic in call order. The forwarding host passes arguments and replies
 * through a shared host unchanged, and a subclass replaces just the operations it cares about. The
 * two combine, since a scripted host can be the one that is wrapped. Neither holds more than its
 * callable or pointer, so whatever a test counts or records lives in what the callable captures or
 * in a subclass.
 */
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

using LanOperationScript =
    std::function<LanHostReply(std::string_view operation, const Json& values)>;

// Starts from an explicit array, so an empty vector becomes [] and not null, and a script can
// iterate it without a special case. Order and duplicates stay: {"b", "a", "b"} gives
// ["b","a","b"].
inline Json lan_string_list(const std::vector<std::string>& values) {
    Json list = Json::array();
    for (const std::string& value : values)
        list.push_back(value);
    return list;
}

// The script runs inside the call, on the caller's thread. Nothing is caught here: an exception
// from the script reaches the caller, and an empty std::function throws std::bad_function_call at
// the first operation.
class ScriptedLanPageHost final : public LanPageHost {
public:
    // The callable is moved in and owned by the host; results a test wants to read later have to
    // be captured by reference or through a shared pointer.
    explicit ScriptedLanPageHost(LanOperationScript script) : script_(std::move(script)) {}

    // The name is a view of a string literal, so a script may keep it after the call. The values
    // are mostly temporaries and have to be copied to be kept.
    LanHostReply status() const override { return script_("status", Json::object()); }
    LanHostReply peers() const override { return script_("peers", Json::object()); }
    LanHostReply conversations() const override { return script_("conversations", Json::object()); }
    LanHostReply messages(const std::string& conversation_id, std::size_t limit) const override {
        // The limit travels as a number: messages("c1", 50) arrives as
        // {"conversationId":"c1","limit":50}.
        return script_("messages", Json{{"conversationId", conversation_id}, {"limit", limit}});
    }
    LanHostReply update_config(const Json& config) const override {
        return script_("update_config", config);
    }
    LanHostReply refresh_pairing_code() const override {
        return script_("refresh_pairing_code", Json());
    }
    LanHostReply discover_peers() const override { return script_("discover_peers", Json()); }
    LanHostReply pair_peer(const std::string& device_id, const std::string& pairing_code,
                           const std::string& certificate_fingerprint) const override {
        Json values{{"deviceId", device_id}, {"pairingCode", pairing_code}};
        // An empty fingerprint leaves the key out, so a script recognises a pairing without one by
        // the missing key and not by an empty text. pair_peer("d1", "1234", "") arrives with two
        // keys, a non-empty fingerprint adds the third.
        if (!certificate_fingerprint.empty()) {
            values["certificateFingerprint"] = certificate_fingerprint;
        }
        return script_("pair_peer", values);
    }
    LanHostReply forget_peer(const std::string& device_id) const override {
        return script_("forget_peer", Json{{"deviceId", device_id}});
    }
    LanHostReply send_message(const std::string& conversation_id, const std::string& text,
                              const std::vector<std::string>& file_paths) const override {
        // The three keys are present even when there is nothing in them: ("c1", "", {}) arrives
        // with "text" as "" and "filePaths" as [].
        return script_("send_message", Json{{"conversationId", conversation_id},
                                            {"text", text},
                                            {"filePaths", lan_string_list(file_paths)}});
    }
    LanHostReply send_clip_items(const std::vector<std::string>& ids) const override {
        return script_("send_clip_items", Json{{"ids", lan_string_list(ids)}});
    }
    LanHostReply retry_message(const std::string& message_id) const override {
        return script_("retry_message", Json{{"messageId", message_id}});
    }
    LanHostReply cancel_message(const std::string& message_id) const override {
        return script_("cancel_message", Json{{"messageId", message_id}});
    }
    LanHostReply open_attachment(const std::string& attachment_id) const override {
        return script_("open_attachment", Json{{"attachmentId", attachment_id}});
    }
    LanHostReply reveal_attachment(const std::string& attachment_id) const override {
        return script_("reveal_attachment", Json{{"attachmentId", attachment_id}});
    }
    LanHostReply mark_conversation_read(const std::string& conversation_id) const override {
        return script_("mark_conversation_read", Json{{"conversationId", conversation_id}});
    }

private:
    // Calling a std::function is a const operation, so the const methods can run a callable that
    // changes its own state, such as a counter.
    LanOperationScript script_;
};

// Returns a shared pointer to const, the type ForwardingLanPageHost takes, so the result can be
// wrapped directly.
inline std::shared_ptr<const LanPageHost> scripted_lan_page_host(LanOperationScript script) {
    return std::make_shared<const ScriptedLanPageHost>(std::move(script));
}

// Every operation goes to `inner`; a test overrides the ones it answers itself.
class ForwardingLanPageHost : public LanPageHost {
public:
    // Shares ownership, so the wrapped host lives at least as long as this one. It must not be
    // null: the operations dereference it without a check.
    explicit ForwardingLanPageHost(std::shared_ptr<const LanPageHost> inner)
        : inner_(std::move(inner)) {}

    // An override can still fall back to the wrapped host by calling the base method. It only
    // affects calls made on this object, because the wrapped host does not know of the wrapper.
    LanHostReply status() const override { return inner_->status(); }
    LanHostReply peers() const override { return inner_->peers(); }
    LanHostReply conversations() const override { return inner_->conversations(); }
    LanHostReply messages(const std::string& conversation_id, std::size_t limit) const override {
        return inner_->messages(conversation_id, limit);
    }
    LanHostReply update_config(const Json& config) const override {
        return inner_->update_config(config);
    }
    LanHostReply refresh_pairing_code() const override { return inner_->refresh_pairing_code(); }
    LanHostReply discover_peers() const override { return inner_->discover_peers(); }
    LanHostReply pair_peer(const std::string& device_id, const std::string& pairing_code,
                           const std::string& certificate_fingerprint) const override {
        // Passes the fingerprint on even when it is empty; leaving it out is up to the wrapped
        // host, as the scripted one does.
        return inner_->pair_peer(device_id, pairing_code, certificate_fingerprint);
    }
    LanHostReply forget_peer(const std::string& device_id) const override {
        return inner_->forget_peer(device_id);
    }
    LanHostReply send_message(const std::string& conversation_id, const std::string& text,
                              const std::vector<std::string>& file_paths) const override {
        return inner_->send_message(conversation_id, text, file_paths);
    }
    LanHostReply send_clip_items(const std::vector<std::string>& ids) const override {
        return inner_->send_clip_items(ids);
    }
    LanHostReply retry_message(const std::string& message_id) const override {
        return inner_->retry_message(message_id);
    }
    LanHostReply cancel_message(const std::string& message_id) const override {
        return inner_->cancel_message(message_id);
    }
    LanHostReply open_attachment(const std::string& attachment_id) const override {
        return inner_->open_attachment(attachment_id);
    }
    LanHostReply reveal_attachment(const std::string& attachment_id) const override {
        return inner_->reveal_attachment(attachment_id);
    }
    LanHostReply mark_conversation_read(const std::string& conversation_id) const override {
        return inner_->mark_conversation_read(conversation_id);
    }

private:
    std::shared_ptr<const LanPageHost> inner_;
};

}  // namespace qm::lan_test

/*
 * Builds the JSON lists of conversations, messages and devices that the user interfaces show. The
 * conversation list joins two sources: the paired peers, copied out of the LAN state under its
 * lock, and the stored messages, which add direct conversations whose device is no longer paired.
 * Unread counts and previews are summarized per conversation, with no lock held by this code. The
 * message list reads one conversation from the store and keeps its tail.
 */
#include "core/lan/service/lan_message_lists.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/host/service/lan_conversation_summary.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/model/tables/payload_tables.h"
#include "core/search/matching/text_match.h"
#include "core/store/store_connection.h"
#include "core/util/json_params.h"

namespace qm {

namespace {

constexpr std::int64_t kDefaultMessageLimit = 200;
constexpr std::int64_t kMaxMessageLimit = 500;

// "conversationId", else the first of "id", "itemId" and "endId" that is a non-empty text.
std::optional<std::string> requested_conversation_id(const Json& params) {
    // The order is the precedence: with both "conversationId" and "endId" present the first wins,
    // and an empty text counts as absent, so the search goes on.
    for (const std::string_view key : {"conversationId", "id", "itemId", "endId"}) {
        if (auto id = non_empty_string_member(params, key)) {
            return id;
        }
    }
    return std::nullopt;
}

std::size_t requested_message_limit(const Json& params) {
    const std::optional<std::int64_t> limit = integer_member<std::int64_t>(params, "limit");
    // A given limit is clamped rather than refused: 0 and -5 become 1, 9000 becomes 500. As the
    // result is at least 1, the cast to an unsigned size cannot wrap.
    return static_cast<std::size_t>(limit ? std::clamp<std::int64_t>(*limit, 1, kMaxMessageLimit)
                                          : kDefaultMessageLimit);
}

constexpr std::string_view kAllConversation = "all";
constexpr std::string_view kDirectPrefix = "dm:";

// An absent time becomes JSON null, so the member is present in the entry either way.
Json instant_or_null(const std::optional<Instant>& at) {
    return at ? Json(format_rfc3339_utc(*at)) : Json();
}

Json conversation_entry(std::string id, std::string title, std::string_view kind,
                        const LanConversationSummary& summary, Json last_message_at, bool online) {
    Json entry = Json::object();
    entry["id"] = std::move(id);
    entry["title"] = std::move(title);
    entry["kind"] = kind;
    entry["lastMessage"] = summary.last_preview;
    entry["lastMessageAtUtc"] = std::move(last_message_at);
    entry["unreadCount"] = summary.unread_count;
    entry["online"] = online;
    return entry;
}

// The paired peers, ordered by their lower-cased aliases (equal ones keep the table's order).
std::vector<LanDiscoveredPeer> sorted_paired_peers(const LanContext& lan) {
    std::vector<LanDiscoveredPeer> paired;
    {
        // The peers are copied so that the lower-casing and sorting below run without the LAN
        // state lock.
        auto lan_state = lan.state->lock();
        for (const auto& [device_id, peer] : lan_state->peers) {
            if (peer.paired) {
                paired.push_back(peer);
            }
        }
    }
    std::vector<std::pair<std::string, LanDiscoveredPeer>> keyed;
    keyed.reserve(paired.size());
    for (LanDiscoveredPeer& peer : paired) {
        // Reading the alias and moving the peer in one call is in order: std::move only casts, and
        // the lower-cased key is complete before the pair takes the peer over.
        keyed.emplace_back(lower_case_chars(peer.alias), std::move(peer));
    }
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, LanDiscoveredPeer>::first);
    std::vector<LanDiscoveredPeer> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, peer] : keyed) {
        sorted.push_back(std::move(peer));
    }
    return sorted;
}

std::vector<std::string> all_message_payloads(const LanContext& lan) {
    auto connection = lan.store->lock();
    auto payloads = select_table_payloads(*connection, "lan_message");
    // A store that cannot be read counts as one without messages; the conversation list then holds
    // just "all" and the paired devices.
    return payloads ? std::move(*payloads) : std::vector<std::string>();
}

}  // namespace

Json list_lan_conversations(const LanContext& lan) {
    const std::vector<LanDiscoveredPeer> peers = sorted_paired_peers(lan);
    const bool any_online = std::ranges::any_of(peers, &LanDiscoveredPeer::online);

    Json conversations = Json::array();
    const LanConversationSummary all = summarize_lan_conversation(lan, kAllConversation);
    conversations.push_back(conversation_entry(std::string(kAllConversation),
                                               lan_ui_text(lan_texts::kAllDevices), "group", all,
                                               instant_or_null(all.last_message_at), any_online));
    // Ids that already have an entry. The message pass below inserts into the same set, so a
    // paired device's conversation is not listed a second time.
    std::set<std::string, std::less<>> listed = {std::string(kAllConversation)};
    std::map<std::string, std::size_t, std::less<>> alias_counts;
    // Counted over all peers before any entry is built, because the first of two devices with
    // equal names must already know about the second.
    for (const LanDiscoveredPeer& peer : peers) {
        ++alias_counts[lower_case_chars(lan_peer_display_alias(peer))];
    }
    for (const LanDiscoveredPeer& peer : peers) {
        std::string id = std::string(kDirectPrefix) + peer.device_id;
        listed.insert(id);
        const LanConversationSummary summary = summarize_lan_conversation(lan, id);
        // A paired device without messages shows when it was last seen instead of null.
        Json last_at = summary.last_message_at ? instant_or_null(summary.last_message_at)
                                               : Json(format_rfc3339_utc(peer.last_seen_at_utc));
        Json entry = conversation_entry(std::move(id), peer.alias, "direct", summary,
                                        std::move(last_at), peer.online);
        // Two paired devices of the same name are told apart by these.
        entry["shortFingerprint"] = lan_short_fingerprint(peer.certificate_fingerprint);
        entry["address"] = lan_peer_address(peer.base_url);
        entry["sameAlias"] = alias_counts[lower_case_chars(lan_peer_display_alias(peer))] > 1;
        conversations.push_back(std::move(entry));
    }

    prepare_lan_identity(*lan.state);
    // The temporary lock lasts to the end of this statement, and the id is copied out before it
    // goes.
    const std::string own_device_id = lan_identity(*lan.state->lock()).device_id;
    for (const std::string& payload : all_message_payloads(lan)) {
        auto parsed = parse_json(payload, DuplicateKeys::KeepLast);
        if (!parsed || !parsed->is_object()) {
            continue;
        }
        const auto conversation = parsed->find("conversationId");
        // "all" and other conversations without the "dm:" prefix are passed over here; so are
        // messages whose conversation id is missing or not a text.
        if (conversation == parsed->end() || !conversation->is_string() ||
            !conversation->get_ref<const std::string&>().starts_with(kDirectPrefix)) {
            continue;
        }
        const std::string& id = conversation->get_ref<const std::string&>();
        // One step tests and records the id, so the first message of a conversation, in the order
        // the payloads come, decides its title and later ones are skipped cheaply.
        if (!listed.insert(id).second) {
            continue;
        }
        const std::string device_id = id.substr(kDirectPrefix.size());
        if (device_id == own_device_id) {
            continue;
        }
        // The bare device id stands in as the title when that first message carries no usable
        // sender alias.
        std::string title = device_id;
        if (const auto alias = parsed->find("senderAlias");
            alias != parsed->end() && alias->is_string() &&
            !alias->get_ref<const std::string&>().empty()) {
            title = alias->get<std::string>();
        }
        const LanConversationSummary summary = summarize_lan_conversation(lan, id);
        conversations.push_back(conversation_entry(id, std::move(title), "direct", summary,
                                                   instant_or_null(summary.last_message_at),
                                                   false));
    }
    return conversations;
}

Json list_lan_peers(const LanContext& lan) {
    auto lan_state = lan.state->lock();
    // Pruning changes the shared state, so it happens under the same lock hold as the listing,
    // which then cannot show a device just dropped.
    prune_stale_peers(*lan_state);
    return list_peers_json(*lan_state);
}

OperationResult<Json> list_lan_messages(const LanContext& lan, const Json& params) {
    const std::optional<std::string> conversation_id = requested_conversation_id(params);
    if (!conversation_id) {
        return std::unexpected(OperationError::invalid_params("endId is required."));
    }
    const std::size_t limit = requested_message_limit(params);

    const SharedStore store = lan.store;
    // The lambda confines the store lock to the query; parsing happens after it is released.
    Result<std::vector<std::string>> payloads = [&] {
        auto connection = store->lock();
        return select_lan_messages_by_conversation(*connection, *conversation_id);
    }();
    if (!payloads) {
        return std::unexpected(OperationError::from_core(payloads.error()));
    }
    std::vector<Json> messages;
    for (const std::string& payload : *payloads) {
        // Unreadable payloads are dropped before the limit is applied, so they do not use up
        // places in it.
        if (auto parsed = parse_json(payload, DuplicateKeys::KeepLast)) {
            messages.push_back(std::move(*parsed));
        }
    }
    // Keeps the tail of the list: 230 parsed messages with a limit of 200 skip the first 30. The
    // comparison comes first because the unsigned difference would wrap for a shorter list.
    const std::size_t skipped = messages.size() > limit ? messages.size() - limit : 0;
    Json listed = Json::array();
    for (std::size_t i = skipped; i < messages.size(); ++i) {
        listed.push_back(std::move(messages[i]));
    }
    return listed;
}

}  // namespace qm

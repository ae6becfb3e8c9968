#pragma once
// A host for the LAN sharing tests: a data root in the test's own folder with its folders made,
// an opened store, a LAN context with the LAN state of lan_state_fixture.h (sharing on) and an
// outbox queue whose receiving end the test holds. Events and queued delivery ids are read back in
// order.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/host/host_events.h"
#include "core/lan/context/lan_outbox_service.h"
#include "core/lan/outbox/lan_outbox_queue.h"
#include "core/lan/peers/lan_state.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "tests/core/lan/lan_state_fixture.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"
#include "tests/support/lan_test_context.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

// A host on a data root of its own (folders made, store opened) whose LAN context (in its
// services) holds the LAN state of lan_state_fixture.h with sharing on and `device_id` as this
// device; its outbox drops what it is given.
inline HostCore make_lan_test_host(const DataLayout& layout,
                                   std::string_view device_id = kSelfDeviceId) {
    HostCore host = blank_host_core();
    if (auto created = create_data_folders(layout); !created) {
        ADD_FAILURE() << display_data_location_error(created.error());
    }
    host.layout = std::make_shared<const DataLayout>(layout);
    auto opened = open_store_connection(layout.database);
    if (!opened) {
        ADD_FAILURE() << display_core_error(opened.error());
    } else {
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    }
    LanState state = make_test_lan_state(layout.root / "LanShare");
    state.identity.device_id = std::string(device_id);
    state.settings.enabled = true;
    (void)install_lan_test_context(host, std::make_shared<Guarded<LanState>>(std::move(state)));
    return host;
}

class LanHostFixture : public ::testing::Test {
protected:
    LanHostFixture()
        : layout_(make_data_layout(folder_ / "data")), host_(make_lan_test_host(layout_)) {
        LanOutboxQueue queue = make_lan_outbox_queue();
        LanContext lan = *host_.services->lan;
        lan.outbox = std::make_shared<LanOutboxService>(std::move(queue.sender));
        lan_ = install_lan_test_context(host_, std::move(lan));
        receiver_.emplace(std::move(queue.receiver));
    }

    std::filesystem::path lan_share() const { return layout_.root / "LanShare"; }

    // Installs the context again once the test changed parts of the host (its platform, its
    // log) or of the context (its sync state), so that the host's services and host calls and
    // the context the test holds are one again.
    void reinstall_lan_context() { lan_ = test::install_lan_test_context(host_, lan_); }

    void add_peer(LanDiscoveredPeer peer) {
        auto state = lan_.state->lock();
        std::string id = peer.device_id;
        state->peers.insert_or_assign(std::move(id), std::move(peer));
    }
    void add_paired_peer(std::string device_id, std::string alias) {
        add_peer(make_paired_test_peer(std::move(device_id), std::move(alias), now_utc(),
                                       std::string(64, 'e')));
    }
    void set_sharing(bool enabled) { lan_.state->lock()->settings.enabled = enabled; }

    // Stores a payload as a row of its own, as sending or receiving would.
    void store_payload(std::string_view id, std::string_view conversation,
                       std::string_view payload) {
        auto connection = host_.store->lock();
        ASSERT_TRUE(insert_lan_message_row(*connection, id, conversation, payload).has_value());
    }
    void store_message(const Json& message) {
        const auto conversation = message.find("conversationId");
        store_payload(message.at("id").get<std::string>(),
                      conversation != message.end() ? conversation->get<std::string>() : "all",
                      dump_json_compact(message));
    }
    std::optional<Json> stored(std::string_view id) {
        auto connection = host_.store->lock();
        auto payload = select_lan_message_payload(*connection, id);
        if (!payload) {
            return std::nullopt;
        }
        auto parsed = parse_json(*payload, DuplicateKeys::KeepLast);
        return parsed ? std::optional<Json>(std::move(*parsed)) : std::nullopt;
    }
    std::size_t stored_count() {
        auto connection = host_.store->lock();
        return select_table_payloads(*connection, "lan_message")
            .value_or(std::vector<std::string>())
            .size();
    }

    std::vector<HostEvent> events() { return take_host_events(host_); }
    std::string delivery_status(std::string_view message, std::size_t index = 0) {
        const std::optional<Json> message_json = stored(message);
        return message_json ? message_json->at("deliveries").at(index).value("status", "")
                            : std::string();
    }

    // The ids queued on the outbox so far.
    std::vector<std::string> queued_ids() {
        std::vector<std::string> ids;
        while (auto id = receiver_->try_receive()) {
            ids.push_back(std::move(*id));
        }
        return ids;
    }

    TempFolder folder_;
    DataLayout layout_;
    HostCore host_;
    // The host's LAN context (the one its services hold).
    LanContext lan_;
    std::optional<LanOutboxReceiver> receiver_;
};

}  // namespace qm::test

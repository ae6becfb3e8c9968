/*
 * Probes a fake peer through the presence and candidate code and checks what becomes of the peer
 * table, the peers file and the host's event queue. The three belong together: an accepted answer
 * updates the entry, writes the file and queues a lan.peers.changed event, while a refused one
 * leaves them as they were. A test adds a peer with the fake's address and fingerprint, sets the
 * fake's answer and runs the check. The candidate tests add a second fake that claims to be the
 * same device but has its own certificate, and feed in announcements as datagrams; there an
 * entry's address may change only after a probe of the new address succeeds.
 */
#include "core/lan/service/lan_presence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "core/lan/peers/peer_registry.h"
#include "core/lan/peers/service/discovery_receive.h"
#include "core/lan/service/lan_outbox.h"
#include "core/util/json.h"
#include "tests/core/lan/fake_lan_peer.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm::test {
namespace {

std::string upper(std::string text) {
    // std::toupper is undefined for negative values other than EOF, which a plain char may hold,
    // so the lambda takes its argument as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

class LanPresenceTest : public LanHostFixture {
protected:
    // A paired entry for the fake peer: its address and the fingerprint it presents.
    LanDiscoveredPeer paired_fake(std::string device_id, std::string alias) {
        // Last seen an hour ago and offline, so that a successful probe visibly changes both
        // members and an ignored answer leaves them easy to tell apart.
        LanDiscoveredPeer peer =
            make_paired_test_peer(std::move(device_id), std::move(alias),
                                  seconds_before(now_utc(), 3600), std::string(64, 'e'));
        peer.base_url = fake_.base_url();
        // Both the last known and the pinned fingerprint are the fake's own, because the
        // connection is checked against the pinned one. With the helper's values left in, no
        // request would get through.
        peer.certificate_fingerprint = fake_.fingerprint();
        peer.paired_certificate_fingerprint = fake_.fingerprint();
        peer.online = false;
        return peer;
    }
    // The answer is turned into text once and owned by the handler, so it outlives this call. Each
    // request gets the same bytes until the handler is replaced.
    void answer_info(Json info, int status = 200) {
        fake_.respond_with([info = dump_json_compact(info), status](const FakePeerRequest&) {
            return FakePeerReply{status, info};
        });
    }
    // Returns a copy taken under the lock, so it can be compared later without holding the state.
    // An id that is not in the table throws from at().
    LanDiscoveredPeer entry(const std::string& id) { return lan_.state->lock()->peers.at(id); }
    // Adding a peer in a test fills only the table, so the existence of the file is enough to tell
    // that a save took place.
    bool peers_file_written() { return std::filesystem::exists(lan_.state->lock()->peers_file); }

    FakeLanPeer fake_;
};

TEST_F(LanPresenceTest, AnsweringPeerIsRefreshedSavedAndAnnounced) {
    add_peer(paired_fake("peer-1", "Old name"));
    const Instant before = now_utc();
    // The fingerprint in the answer differs from the stored one only in letter case.
    answer_info(Json{{"deviceId", "peer-1"},
                     {"certificateFingerprint", upper(fake_.fingerprint())},
                     {"alias", "New name"},
                     {"pairingAvailable", false}});

    record_peer_presence(lan_);

    const auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/wyndlace/v1/info");
    const LanDiscoveredPeer peer = entry("peer-1");
    EXPECT_EQ(peer.alias, "New name");
    EXPECT_FALSE(peer.pairing_available);
    EXPECT_TRUE(peer.online);
    EXPECT_GE(peer.last_seen_at_utc.seconds, before.seconds);
    // The answer says nothing about the token. A refresh may change the name, the availability and
    // the presence, but what was agreed at pairing has to survive it.
    EXPECT_EQ(peer.token, "outbound-token");
    EXPECT_TRUE(peers_file_written());
    const auto queued = events();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].name, "lan.peers.changed");
    EXPECT_EQ(queued[0].payload, (Json{{"presence", true}}));
}

TEST_F(LanPresenceTest, AnswerWithoutOptionalMembersKeepsStoredValuesButStillAnnounces) {
    LanDiscoveredPeer stored = paired_fake("peer-1", "Kept name");
    stored.pairing_available = true;
    add_peer(stored);
    // The alias is a number and pairingAvailable a text. Members of the wrong type are treated
    // like absent ones: the stored values stay, and the answer as a whole still counts, since the
    // id and the fingerprint are right.
    answer_info(Json{{"deviceId", "peer-1"},
                     {"certificateFingerprint", fake_.fingerprint()},
                     {"alias", 7},
                     {"pairingAvailable", "no"}});

    record_peer_presence(lan_);

    const LanDiscoveredPeer peer = entry("peer-1");
    EXPECT_EQ(peer.alias, "Kept name");
    EXPECT_TRUE(peer.pairing_available);
    EXPECT_TRUE(peer.online);
    EXPECT_GT(peer.last_seen_at_utc.seconds, stored.last_seen_at_utc.seconds);
    // The name did not change, but the peer came online and was seen anew, and that is enough for
    // an event.
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(LanPresenceTest, UnfitAnswersLeaveThePeerUntouched) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    const std::string fingerprint = fake_.fingerprint();
    // Each answer fails on one condition while the rest is as good as it can be. The body sent
    // with status 500 would be accepted with 200, so there the status alone has to refuse it.
    const std::vector<Case> cases = {
        {"another device id", 200,
         dump_json_compact(
             Json{{"deviceId", "someone-else"}, {"certificateFingerprint", fingerprint}})},
        {"another fingerprint", 200,
         dump_json_compact(
             Json{{"deviceId", "peer-1"}, {"certificateFingerprint", std::string(64, 'f')}})},
        {"no fingerprint", 200, dump_json_compact(Json{{"deviceId", "peer-1"}})},
        {"error status", 500,
         dump_json_compact(Json{{"deviceId", "peer-1"}, {"certificateFingerprint", fingerprint}})},
        {"not JSON", 200, "<html>"},
        {"not an object", 200, "[1,2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry is put in afresh for each case, so a change left by one case cannot hide or
        // cause a failure in the next.
        const LanDiscoveredPeer stored = paired_fake("peer-1", "Name");
        add_peer(stored);
        fake_.respond_with([c](const FakePeerRequest&) { return FakePeerReply{c.status, c.body}; });

        record_peer_presence(lan_);

        // The whole entry is compared, so a refused answer must not even move the last seen time.
        EXPECT_EQ(entry("peer-1"), stored);
        EXPECT_TRUE(events().empty());
        EXPECT_FALSE(peers_file_written());
    }
}

TEST_F(LanPresenceTest, PeerPresentingAnotherCertificateIsNotMarkedOnline) {
    LanDiscoveredPeer stored = paired_fake("peer-1", "Name");
    // The pin is moved away from the certificate the fake really presents, while the answer below
    // claims the pinned fingerprint. Only the certificate on the connection can give the
    // difference away, not the answer's text.
    stored.certificate_fingerprint = std::string(64, 'd');
    stored.paired_certificate_fingerprint = stored.certificate_fingerprint;
    add_peer(stored);
    answer_info(Json{{"deviceId", "peer-1"}, {"certificateFingerprint", std::string(64, 'd')}});

    record_peer_presence(lan_);

    // The connection has to be given up at the handshake, before a request is sent, so the fake
    // never gets to answer.
    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_EQ(entry("peer-1"), stored);
    EXPECT_TRUE(events().empty());
}

TEST_F(LanPresenceTest, NoPairedPeersMeansNoRequestNoSaveNoEvent) {
    // Address and fingerprint are those of the running fake, so a probe would succeed. The missing
    // pairing is the only thing that keeps it from being made.
    LanDiscoveredPeer unpaired = make_test_peer("heard", "Heard", now_utc());
    unpaired.base_url = fake_.base_url();
    unpaired.certificate_fingerprint = fake_.fingerprint();
    add_peer(unpaired);

    record_peer_presence(lan_);

    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(peers_file_written());
}

TEST_F(LanPresenceTest, FailedSaveRestoresTheTableAndQueuesNothing) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const LanDiscoveredPeer stored = paired_fake("peer-1", "Name");
    add_peer(stored);
    // The peers file's folder is a regular file, so the save cannot succeed.
    const auto blocker = folder_.path() / "blocker";
    std::ofstream(blocker) << "x";
    lan_.state->lock()->peers_file = blocker / "peers.json";
    answer_info(Json{{"deviceId", "peer-1"}, {"certificateFingerprint", fake_.fingerprint()}});
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    // Level and message only, without a time, so the line can be compared from its first
    // character: "warning " followed by the text.
    sink->set_pattern("%l %v");
    host_.log = std::make_shared<spdlog::logger>("host", sink);
    // The context is installed again after the logger was replaced, so that what the presence
    // check logs reaches the sink above.
    reinstall_lan_context();

    record_peer_presence(lan_);

    // The probe itself went through. What fails is the save after it, so the table has already
    // been given the new values and has to be put back.
    EXPECT_EQ(fake_.requests().size(), 1u);
    EXPECT_EQ(entry("peer-1"), stored);
    EXPECT_TRUE(events().empty());
    const auto lines = sink->last_formatted();
    ASSERT_EQ(lines.size(), 1u);
    // The text after "error=" says that saving the paired devices failed. Only the beginning is
    // compared, which leaves the cause that follows the colon open.
    EXPECT_TRUE(lines[0].starts_with(
        "warning LAN peer presence could not be saved error=保存配对设备失败: "))
        << lines[0];
}

TEST_F(LanPresenceTest, PeerForgottenWhileItsProbeRunsStaysForgotten) {
    add_peer(paired_fake("peer-1", "Name"));
    const std::string fingerprint = fake_.fingerprint();
    auto lan = lan_.state;
    // Forgets the peer after the request has gone out and before the answer is back. This works
    // only as long as the probe does not hold the state's lock during the request: otherwise the
    // handler would wait for the lock and the probe for the handler.
    fake_.respond_with([lan, fingerprint](const FakePeerRequest&) {
        lan->lock()->peers.erase("peer-1");
        return FakePeerReply{200, dump_json_compact(Json{{"deviceId", "peer-1"},
                                                         {"certificateFingerprint", fingerprint}})};
    });

    record_peer_presence(lan_);

    EXPECT_EQ(fake_.requests().size(), 1u);
    // The answer is valid in itself, but its entry is gone. Storing the result must not insert it
    // again, since that would undo the user's forgetting of the device.
    EXPECT_TRUE(lan_.state->lock()->peers.empty());
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(peers_file_written());
}

// store_peer_presence keeps the results only of entries unchanged since their snapshot.
TEST_F(LanPresenceTest, ResultsOfPeersChangedDuringTheProbeAreDropped) {
    const LanDiscoveredPeer before = make_paired_test_peer(
        "peer-1", "Name", seconds_before(now_utc(), 60), std::string(64, 'e'));
    LanDiscoveredPeer updated = before;
    updated.online = true;
    updated.alias = "Probed";
    // Each result pairs the entry as it was when the probe started with the entry as the probe
    // would leave it. The first half is what the current table is compared with.
    const std::vector<PeerProbeResult> results = {{before, updated}};

    struct Case {
        const char* what;
        std::function<void(LanState&)> change;
    };
    // Each case changes one thing the probe's result rests on: that the entry exists and is
    // paired, the tokens of either direction, the fingerprints, or the address. A change to any
    // one of them makes the result out of date.
    const std::vector<Case> cases = {
        {"forgotten", [](LanState& state) { state.peers.erase("peer-1"); }},
        {"unpaired", [](LanState& state) { state.peers.at("peer-1").paired = false; }},
        {"re-paired", [](LanState& state) { state.peers.at("peer-1").token = "new-token"; }},
        {"inbound token",
         [](LanState& state) {
             state.peers.at("peer-1").inbound_token_hash = std::string(64, '1');
         }},
        {"pinned again",
         [](LanState& state) {
             state.peers.at("peer-1").paired_certificate_fingerprint = std::string(64, '2');
         }},
        {"new certificate",
         [](LanState& state) {
             state.peers.at("peer-1").certificate_fingerprint = std::string(64, '3');
         }},
        {"moved",
         [](LanState& state) { state.peers.at("peer-1").base_url = "https://192.168.1.21:29766"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanState state = make_test_lan_state(lan_share());
        state.peers.insert_or_assign("peer-1", before);
        c.change(state);
        // Copied after the change, so the comparison below checks two things: the probed alias is
        // not written, and the newer change is not rolled back.
        const auto table = state.peers;

        const auto applied = store_peer_presence(state, results);

        ASSERT_TRUE(applied.has_value());
        // Two levels: the outer value is there because nothing went wrong in saving, and the inner
        // false says that no result was applied.
        EXPECT_FALSE(*applied);
        EXPECT_EQ(state.peers, table);
    }

    // The same result against an unchanged entry is applied in full. This shows that the refusals
    // above come from the changes and not from the result itself.
    LanState state = make_test_lan_state(lan_share());
    state.peers.insert_or_assign("peer-1", before);
    const auto applied = store_peer_presence(state, results);
    ASSERT_TRUE(applied.has_value());
    EXPECT_TRUE(*applied);
    EXPECT_EQ(state.peers.at("peer-1"), updated);
}

TEST_F(LanPresenceTest, HousekeepingProbesOnlyWhileSharingIsOn) {
    add_peer(paired_fake("peer-1", "Name"));
    // An entry that is not paired and was last heard two minutes ago, which is old enough for
    // housekeeping to drop it.
    add_peer(make_test_peer("stale", "Stale", seconds_before(now_utc(), 120)));
    answer_info(Json{{"deviceId", "peer-1"}, {"certificateFingerprint", fake_.fingerprint()}});
    set_sharing(false);

    run_peer_housekeeping(lan_);

    EXPECT_TRUE(fake_.requests().empty());
    // Old entries are removed with sharing off too; only the probe waits for sharing. The removal
    // queues no event here.
    EXPECT_EQ(lan_.state->lock()->peers.count("stale"), 0u);
    EXPECT_TRUE(events().empty());

    set_sharing(true);
    run_peer_housekeeping(lan_);

    // The fake keeps every request it gets, so 1 is the total of both runs and confirms that the
    // first made none.
    EXPECT_EQ(fake_.requests().size(), 1u);
    EXPECT_TRUE(entry("peer-1").online);
}

TEST_F(LanPresenceTest, DiscoverIsRefusedWhileTheListenerIsNotRunning) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    add_peer(paired_fake("peer-1", "Name"));

    lan_.listener_running->store(false);

    const auto listed = discover_lan_peers(lan_);

    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().message, "请先启用局域网互传。");
    // A refused call must not leave a query waiting, or it could go out later without anybody
    // having asked again.
    EXPECT_FALSE(lan_.state->lock()->pending_discovery_kind.has_value());
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(LanPresenceTest, DiscoverAsksForOneQueryProbesAndLists) {
    add_peer(paired_fake("peer-1", "Name"));
    answer_info(Json{{"deviceId", "peer-1"}, {"certificateFingerprint", fake_.fingerprint()}});

    lan_.listener_running->store(true);

    // The peer is probed in each of the two calls, which makes the two requests counted below. The
    // wish for a query is kept in a single optional member, so asking twice still leaves just one
    // to send.
    ASSERT_TRUE(discover_lan_peers(lan_).has_value());
    const auto listed = discover_lan_peers(lan_);

    ASSERT_TRUE(listed.has_value());
    ASSERT_TRUE(listed->is_array());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].at("deviceId"), "peer-1");
    EXPECT_EQ((*listed)[0].at("online"), true);
    EXPECT_EQ(fake_.requests().size(), 2u);

    // Two requests before the next period make one query, then the announces resume.
    const auto first = take_discovery_datagram(lan_);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->requested);
    EXPECT_EQ(parse_discovery_packet(first->bytes)->kind, "query");
    const auto second = take_discovery_datagram(lan_);
    ASSERT_TRUE(second.has_value());
    // Taking the first datagram used up the request. The next one is an ordinary announcement, so
    // one call to discover does not turn the later datagrams into queries.
    EXPECT_FALSE(second->requested);
    EXPECT_EQ(parse_discovery_packet(second->bytes)->kind, "announce");
}

// Someone on the LAN announces a paired device at their own address: the announcement alone moves
// nothing; an address is taken only once the device's info answers there over TLS pinned to the
// paired fingerprint and names the same device.
class LanCandidateTest : public LanPresenceTest {
protected:
    LanCandidateTest() {
        LanDiscoveredPeer peer = paired_fake("peer-1", "Laptop");
        // Where the device was: nothing listens there any more.
        peer.base_url = "https://127.0.0.1:1";
        add_peer(peer);
        // Kept as the reference for "nothing has changed". The tests compare the table's entry
        // with it after each announcement or probe that must have no effect.
        stored_ = peer;
        answer_info(Json{{"deviceId", "peer-1"},
                         {"certificateFingerprint", fake_.fingerprint()},
                         {"alias", "Laptop"}});
        // The rogue's info claims the device and its pinned fingerprint; only its certificate
        // is its own.
        rogue_.respond_with([fingerprint = fake_.fingerprint()](const FakePeerRequest&) {
            return FakePeerReply{200,
                                 dump_json_compact(Json{{"deviceId", "peer-1"},
                                                        {"certificateFingerprint", fingerprint},
                                                        {"alias", "Rogue"}})};
        });
    }

    // A datagram from 127.0.0.1 naming the paired device with that port and fingerprint.
    std::optional<DiscoveryReceipt> announce(std::uint16_t port, std::string fingerprint) {
        LocalLanIdentity identity;
        identity.device_id = "peer-1";
        identity.fingerprint = std::move(fingerprint);
        // The alias is "Rogue" in every announcement, even one that carries the real device's
        // port. A table that still says "Laptop" afterwards shows that the name was not taken from
        // a datagram.
        const auto packet = build_discovery_announce(identity, "Rogue", port, true);
        // The packet is encoded and handed in with a sender address, the way a received datagram
        // would be, so the same checks apply to it.
        return accept_discovery_datagram(lan_, encode_discovery_packet(packet),
                                         "127.0.0.1");
    }

    LanDiscoveredPeer stored_;
    FakeLanPeer rogue_;
};

TEST_F(LanCandidateTest, AnAddressCountsOnlyOnceThePinnedInfoAnswersThere) {
    // Its own certificate with another port: not even a candidate.
    const auto foreign = announce(rogue_.port(), rogue_.fingerprint());
    ASSERT_TRUE(foreign.has_value());
    // The datagram itself is accepted, hence the receipt, but its fingerprint is not the pinned
    // one, so the port it names is not noted for probing.
    EXPECT_FALSE(foreign->candidate_heard);
    EXPECT_EQ(entry("peer-1"), stored_);

    // The pinned fingerprint at the rogue's port: a candidate, which fails the pinned handshake.
    ASSERT_TRUE(announce(rogue_.port(), fake_.fingerprint())->candidate_heard);
    // Only the address is compared at this point, because the heard candidate is now noted in the
    // entry itself. The address in use must stay the old one until a probe has confirmed the new
    // one.
    EXPECT_EQ(entry("peer-1").base_url, stored_.base_url);
    probe_peer_candidates(lan_);
    // The rogue's info would pass every check on its content. It is never asked for, because its
    // certificate does not match the pin and the handshake ends the attempt.
    EXPECT_TRUE(rogue_.requests().empty());
    EXPECT_EQ(entry("peer-1"), stored_);
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(peers_file_written());

    // A candidate whose pinned info names another device is not taken either.
    answer_info(
        Json{{"deviceId", "someone-else"}, {"certificateFingerprint", fake_.fingerprint()}});
    ASSERT_TRUE(announce(fake_.port(), fake_.fingerprint())->candidate_heard);
    // Here the pinned handshake succeeds and the request is answered, so the device id in the info
    // is the last thing that can refuse the address.
    probe_peer_candidates(lan_);
    EXPECT_EQ(entry("peer-1"), stored_);

    // The device itself, heard at its new address, answers there as itself.
    answer_info(Json{{"deviceId", "peer-1"},
                     {"certificateFingerprint", fake_.fingerprint()},
                     {"alias", "Laptop"}});
    ASSERT_TRUE(announce(fake_.port(), fake_.fingerprint())->candidate_heard);
    EXPECT_EQ(entry("peer-1").base_url, stored_.base_url);
    // The same port was refused a moment ago for its answer. Being heard again makes it a
    // candidate again, so a failed probe does not shut an address out for good.
    probe_peer_candidates(lan_);

    const LanDiscoveredPeer moved = entry("peer-1");
    EXPECT_EQ(moved.base_url, fake_.base_url());
    EXPECT_TRUE(moved.online);
    // Once an address is taken no candidate is left over, while the token and the pin stay as they
    // were: the device has moved and was not paired anew.
    EXPECT_TRUE(moved.candidate_base_urls.empty());
    EXPECT_EQ(moved.token, stored_.token);
    EXPECT_EQ(moved.paired_certificate_fingerprint, stored_.paired_certificate_fingerprint);
    // Read from disk rather than from the table, so the new address is shown to be saved and not
    // merely held in memory.
    std::ifstream file(lan_.state->lock()->peers_file);
    const std::string saved((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(saved.find(fake_.base_url()), std::string::npos);
    const auto queued = events();
    // Only the successful move queues an event; the two refused probes before it add none.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].payload, (Json{{"presence", true}}));
}

TEST_F(LanCandidateTest, ThePresenceCheckAlsoProbesCandidates) {
    ASSERT_TRUE(announce(fake_.port(), fake_.fingerprint())->candidate_heard);

    record_peer_presence(lan_);

    // The stored address has nothing listening, so the check of known addresses cannot bring the
    // peer back. The new address can only come from the candidate having been probed in the same
    // run.
    EXPECT_EQ(entry("peer-1").base_url, fake_.base_url());
}

TEST_F(LanCandidateTest, DeliveriesKeepTheDevicesAddressWhateverIsAnnounced) {
    // The device is where it was paired; the rogue announces it at its own port, with its own
    // certificate and with the pinned one.
    LanDiscoveredPeer at_home = stored_;
    // Replaces the dead address from the constructor with the running fake's, so this time the
    // device can be reached at home and the candidate is in competition with a working address.
    at_home.base_url = fake_.base_url();
    add_peer(at_home);
    ASSERT_TRUE(announce(rogue_.port(), rogue_.fingerprint()).has_value());
    ASSERT_TRUE(announce(rogue_.port(), fake_.fingerprint()).has_value());
    probe_peer_candidates(lan_);
    // An assertion rather than an expectation, because the delivery below means something only if
    // the entry still points at the real device.
    ASSERT_EQ(entry("peer-1").base_url, fake_.base_url());
    EXPECT_EQ(list_peers_json(*lan_.state->lock())[0]["alias"], "Laptop");
    EXPECT_TRUE(list_peers_json(*lan_.state->lock())[0]["paired"].get<bool>());

    store_message(
        Json{{"id", "m"},
             {"conversationId", "dm:peer-1"},
             {"senderDeviceId", "self"},
             {"senderAlias", "Desk"},
             {"direction", "outgoing"},
             {"targetKind", "direct"},
             {"text", "hello"},
             {"status", "queued"},
             {"createdAtUtc", "2026-05-01T11:00:00Z"},
             {"isRead", true},
             {"attachments", Json::array()},
             {"deliveries", Json::array({Json{{"id", "m:peer-1"},
                                              {"targetDeviceId", "peer-1"},
                                              {"targetAlias", "Laptop"},
                                              {"status", "queued"},
                                              {"attemptCount", 0},
                                              {"lastError", ""},
                                              {"nextAttemptAtUtc", "2026-05-01T11:00:00Z"},
                                              {"transferredBytes", 0},
                                              {"totalBytes", 0}}})}});
    // Replaces the info answer with the reply to a sent message. It is set just before the
    // delivery, which needs no info answer from the fake.
    fake_.respond_with([](const FakePeerRequest&) {
        return FakePeerReply{200, dump_json_compact(Json{{"delivered", true}})};
    });

    deliver_lan_message(lan_, "m:peer-1");

    // Exactly one: the candidate probe went to the rogue's port alone, so the message is the first
    // request the fake has seen in this test.
    ASSERT_EQ(fake_.requests().size(), 1u);
    EXPECT_EQ(fake_.requests()[0].target, "/wyndlace/v1/messages/text");
    // The text must not reach the announced address at all, neither as a first try nor next to the
    // delivery that succeeds.
    EXPECT_TRUE(rogue_.requests().empty());
    EXPECT_EQ(stored("m")->at("deliveries").at(0).at("status"), "delivered");
}

}  // namespace
}  // namespace qm::test

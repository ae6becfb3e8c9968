// Real instances and a hostile host on a LAN of their own (tests/e2e/live_lan_fixture.h). The
// hostile host (tests/e2e/lan_rogue.py) does what a stranger on the network can: it announces
// itself under a real device's alias and relays pairing, speaks datagrams under a paired
// device's id, floods discovery, guesses codes, floods pairing starts from many addresses,
// announces a quiet device's id with a certificate of its own, and holds connections open; a
// stalled peer and a throttled link stand in for a suspended laptop and a large upload. Each test
// plays the user beside it and checks what the user must still be able to rely on.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_lan_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;
using test::lan::discover_and_pair;
using test::lan::files_below;
using test::lan::kLanPatience;
using test::lan::LanInstance;
using test::lan::message_with_id;
using test::lan::messages_with_text;

constexpr std::string_view kLanPort = "29766";

// The hostile host's command (tests/e2e/lan_rogue.py) run in `host`'s namespace.
std::unique_ptr<Child> rogue(const LanInstance& host, const std::vector<std::string>& args) {
    std::vector<std::string> command = {"python3", test::source_file(QM_LAN_ROGUE)};
    command.insert(command.end(), args.begin(), args.end());
    return std::make_unique<Child>(host.inside(command));
}

// One more address on the bare host's link, so that it can speak from several sources.
bool add_address(const LanInstance& host, const std::string& address) {
    return test::lan::run_quietly(
        host.inside({"ip", "addr", "add", address + "/24", "dev", "lan0"}));
}

std::string short_fingerprint(std::string_view fingerprint) {
    std::string digits;
    for (const char c : fingerprint.substr(0, 8)) {
        digits.push_back(static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c));
    }
    return digits.substr(0, 4) + "-" + digits.substr(4);
}

// The code points of a UTF-8 text (a byte that starts no sequence stands for itself).
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 1;
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

// Han characters, CJK punctuation and the full-width forms Chinese texts use.
bool has_cjk(std::string_view text) {
    for (const char32_t c : code_points(text)) {
        if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) ||
            (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// Control characters and the marks that reorder how a name reads.
bool has_unsafe_character(std::string_view name) {
    for (const char32_t c : code_points(name)) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            return true;
        }
    }
    return false;
}

// A reply that came and refused the call.
bool refused(const Json& reply) {
    return reply.is_object() && !reply.value("ok", true);
}

std::string error_text(const Json& reply) {
    if (!reply.is_object() || !reply.contains("error") || !reply.at("error").is_object()) {
        return std::string();
    }
    return reply.at("error").value("message", std::string());
}

// The rows of `instance`'s list for `device_id` with `fingerprint`.
std::vector<Json> rows_with(LanInstance& instance, const std::string& device_id,
                            const std::string& fingerprint) {
    std::vector<Json> rows;
    const Json peers = instance.ok("lan.peers.list");
    if (peers.is_array()) {
        for (const Json& row : peers) {
            if (row.value("deviceId", "") == device_id &&
                row.value("certificateFingerprint", "") == fingerprint) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

// `from` pairs with `to` with the code `to` shows, as the user does: told that this device tried
// too often, the user tries again (a try refused for that is no try at the code). The last
// answer.
Json pair_as_user(LanInstance& from, LanInstance& to, const std::string& to_id) {
    Json reply;
    (void)test::poll_until(
        [&] {
            const std::string code = to.ok("lan.status.get").at("pairingCode").value("code", "");
            reply = from.rpc("lan.peer.pair", {{"deviceId", to_id}, {"pairingCode", code}});
            return error_text(reply).find("too often") == std::string::npos;
        },
        60s);
    return reply;
}

class LiveLanHostile : public test::lan::LiveLanFixture {
protected:
    // Two instances with sharing on: Alpha (10.77.0.1) and Bravo (10.77.0.2), Bravo with
    // `bravo_settings` from before it shares.
    void start_two(const Json& bravo_settings = Json::object()) {
        a_ = &start("Alpha");
        b_ = &start("Bravo");
        ASSERT_TRUE(a_->ready());
        ASSERT_TRUE(b_->ready());
        if (!bravo_settings.empty()) {
            b_->ok("lan.config.update", bravo_settings);
        }
        share(*a_);
        share(*b_);
        a_id_ = a_->device_id();
        b_id_ = b_->device_id();
    }

    // Waits until every delivery of the message has ended delivered on the sender.
    static bool delivered(LanInstance& sender, const std::string& conversation,
                          const std::string& message_id) {
        return test::poll_until(
            [&] {
                return message_with_id(sender, conversation, message_id).value("status", "") ==
                       "delivered";
            },
            kLanPatience);
    }

    // Waits until the message's first delivery is delivered or has failed an attempt; its
    // status then ("" when neither came).
    static std::string ended_as(LanInstance& sender, const std::string& conversation,
                                const std::string& message_id) {
        std::string status;
        (void)test::poll_until(
            [&] {
                const Json message = message_with_id(sender, conversation, message_id);
                if (!message.contains("deliveries") || message.at("deliveries").empty()) {
                    return false;
                }
                const Json& delivery = message.at("deliveries")[0];
                status = delivery.value("status", "");
                return status == "delivered" || !delivery.value("lastError", "").empty();
            },
            kLanPatience);
        return status;
    }

    LanInstance* a_ = nullptr;
    LanInstance* b_ = nullptr;
    std::string a_id_;
    std::string b_id_;
};

TEST_F(LiveLanHostile, ARogueUnderAnotherDevicesAliasCannotRelayAPairing) {
    start_two();
    LanInstance& r = start("Rogue", false);
    ASSERT_TRUE(r.wired());
    ASSERT_TRUE(test::poll_until([&] { return !a_->peer(b_id_).is_null(); }, kLanPatience));
    const std::string alias = b_->ok("lan.status.get").value("deviceAlias", "");
    auto relay = rogue(r, {"relay", alias, b_->address(), std::string(kLanPort), a_->address()});
    ASSERT_TRUE(relay->wait_for_out("\n")) << relay->err();
    std::string rogue_id;
    std::string rogue_fingerprint;
    {
        std::istringstream line(relay->out());
        std::string word;
        line >> word >> rogue_id >> rogue_fingerprint;
    }
    ASSERT_TRUE(test::poll_until([&] { return !a_->peer(rogue_id).is_null(); }, 30s))
        << relay->out() << relay->err();

    // The two rows of that alias are told apart by address and short fingerprint, and flagged.
    const Json real_row = a_->peer(b_id_);
    const Json rogue_row = a_->peer(rogue_id);
    EXPECT_EQ(real_row.value("baseUrl", ""), "https://" + b_->address() + ":29766");
    EXPECT_EQ(rogue_row.value("baseUrl", ""), "https://" + r.address() + ":29766");
    EXPECT_EQ(real_row.value("shortFingerprint", ""),
              short_fingerprint(b_->ok("lan.status.get").value("certificateFingerprint", "")))
        << real_row.dump();
    EXPECT_EQ(rogue_row.value("shortFingerprint", ""), short_fingerprint(rogue_fingerprint))
        << rogue_row.dump();
    EXPECT_TRUE(real_row.value("sameAlias", false)) << real_row.dump();
    EXPECT_TRUE(rogue_row.value("sameAlias", false)) << rogue_row.dump();

    // The user picks the wrong row and types the code the real device shows.
    const std::string code = b_->ok("lan.status.get").at("pairingCode").value("code", "");
    const Json paired =
        a_->rpc_within("lan.peer.pair", {{"deviceId", rogue_id}, {"pairingCode", code}}, 40s);
    EXPECT_TRUE(refused(paired)) << paired.dump() << "\n" << relay->out();

    // Nobody stored a pairing: not Alpha with the rogue, not Bravo with "Alpha" at the rogue.
    for (LanInstance* instance : {a_, b_}) {
        const Json peers = instance->ok("lan.peers.list");
        for (const Json& row : peers) {
            EXPECT_FALSE(row.value("paired", false)) << row.dump() << "\n" << relay->out();
        }
    }

    // A message to every device does not reach the rogue: each of its deliveries ends (or there
    // is none to make) without the rogue hearing of it.
    const Json sent = a_->rpc("lan.message.send", {{"text", "to all"}, {"conversationId", "all"}});
    const auto rogue_heard = [&] {
        return relay->out().find("received /wyndlace/v1/messages") != std::string::npos;
    };
    if (sent.value("ok", false)) {
        const std::string id = sent.at("result").value("id", "");
        EXPECT_TRUE(test::poll_until(
            [&] {
                const Json message = message_with_id(*a_, "all", id);
                if (rogue_heard() || !message.contains("deliveries")) {
                    return rogue_heard();
                }
                for (const Json& delivery : message.at("deliveries")) {
                    if (delivery.value("status", "") != "delivered" &&
                        delivery.value("lastError", "").empty()) {
                        return false;
                    }
                }
                return true;
            },
            30s));
    }
    EXPECT_FALSE(rogue_heard()) << relay->out();
}

TEST_F(LiveLanHostile, ADatagramUnderAPairedDevicesIdChangesNothingAboutIt) {
    start_two();
    LanInstance& r = start("Rogue", false);
    ASSERT_TRUE(r.wired());
    ASSERT_TRUE(add_address(r, "10.77.0.103"));
    ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
    ASSERT_TRUE(test::poll_until([&] { return a_->peer(b_id_).value("paired", false); }, 20s));
    const Json before = a_->peer(b_id_);

    auto spoofer = rogue(
        r, {"spoof", a_->address(), b_id_, "29999", std::string(64, 'e'), "Bravo", "10.77.0.103"});
    ASSERT_TRUE(spoofer->wait_for_out("spoofed")) << spoofer->err();
    const Json after = a_->peer(b_id_);
    EXPECT_TRUE(after.value("paired", false)) << after.dump();
    for (const char* key : {"certificateFingerprint", "alias", "baseUrl"}) {
        EXPECT_EQ(after.value(key, ""), before.value(key, "")) << key << ": " << after.dump();
    }

    // With the spoofer still at it, a text reaches the real device.
    a_->ok("lan.message.send", {{"text", "past the spoofer"}, {"conversationId", "dm:" + b_id_}});
    EXPECT_TRUE(test::poll_until(
        [&] { return messages_with_text(*b_, "dm:" + a_id_, "past the spoofer").size() == 1; },
        30s))
        << a_->peer(b_id_).dump();
}

TEST_F(LiveLanHostile, ADeliveryToAStalledPeerEndsItsAttemptAndTheRestGoOnceItAnswers) {
    start_two();
    ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
    const std::string conversation = "dm:" + b_id_;

    // Bravo stops answering: its kernel still takes the connection, nothing answers the hello.
    b_->program().send_signal(SIGSTOP);
    const std::string first =
        a_->ok("lan.message.send", {{"text", "stalled 1"}, {"conversationId", conversation}})
            .value("id", "");
    const bool ended = test::poll_until(
        [&] {
            const Json message = message_with_id(*a_, conversation, first);
            if (!message.contains("deliveries") || message.at("deliveries").empty()) {
                return false;
            }
            const Json& delivery = message.at("deliveries")[0];
            const std::string status = delivery.value("status", "");
            return !delivery.value("lastError", "").empty() ||
                   (delivery.value("attemptCount", 0) > 0 && status != "sending");
        },
        45s);
    EXPECT_TRUE(ended) << message_with_id(*a_, conversation, first).dump();
    std::vector<std::string> ids = {first};
    for (const char* text : {"stalled 2", "stalled 3"}) {
        ids.push_back(a_->ok("lan.message.send", {{"text", text}, {"conversationId", conversation}})
                          .value("id", ""));
    }

    b_->program().send_signal(SIGCONT);
    for (const std::string& id : ids) {
        EXPECT_TRUE(delivered(*a_, conversation, id))
            << message_with_id(*a_, conversation, id).dump();
    }
    for (const char* text : {"stalled 1", "stalled 2", "stalled 3"}) {
        EXPECT_EQ(messages_with_text(*b_, "dm:" + a_id_, text).size(), 1u) << text;
    }
}

TEST_F(LiveLanHostile, PairingWithAStalledPeerAnswersAndLeavesOtherMethodsServed) {
    start_two();
    ASSERT_TRUE(test::poll_until([&] { return !a_->peer(b_id_).is_null(); }, kLanPatience));
    b_->program().send_signal(SIGSTOP);

    const Json one =
        a_->rpc_within("lan.peer.pair", {{"deviceId", b_id_}, {"pairingCode", "123456"}}, 30s);
    EXPECT_FALSE(one.is_null()) << "lan.peer.pair did not answer within 30 s";
    EXPECT_TRUE(refused(one)) << one.dump();

    // Seventy pairing calls left hanging on the stalled peer hold no worker that others need.
    std::vector<std::unique_ptr<Child>> hanging;
    for (int i = 0; i < 70; ++i) {
        hanging.push_back(std::make_unique<Child>(a_->rpc_command(
            "lan.peer.pair", {{"deviceId", b_id_}, {"pairingCode", "123456"}}, 40s)));
    }
    int served = 0;
    const auto until = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& [method, params] : std::vector<std::pair<std::string, Json>>{
                 {"lan.status.get", Json::object()}, {"clip.items.search", {{"query", ""}}}}) {
            const Json reply = a_->rpc_within(method, params, 20s);
            ASSERT_FALSE(reply.is_null()) << method << " did not answer";
            const std::string code = reply.contains("error") && reply.at("error").is_object()
                                         ? reply.at("error").value("code", "")
                                         : std::string();
            ASSERT_NE(code, "BUSY") << method << " while pairing calls hang: " << reply.dump();
            ++served;
        }
    }
    EXPECT_GT(served, 0);
    for (const auto& call : hanging) {
        const std::string reply = call->finished_out();
        EXPECT_NE(reply.find("\"ok\""), std::string::npos)
            << "a pairing call did not answer within 40 s: " << reply << call->err();
    }
    b_->program().send_signal(SIGCONT);
}

TEST_F(LiveLanHostile, APairedDevicesTextArrivesWhileAStrangerHoldsThousandsOfConnections) {
    start_two();
    LanInstance& r = start("Rogue", false);
    ASSERT_TRUE(r.wired());
    ASSERT_TRUE(discover_and_pair(*b_, *a_, a_id_));

    auto holder = rogue(r, {"hold", a_->address(), std::string(kLanPort), "2000", "200"});
    ASSERT_TRUE(holder->wait_for_out("holding")) << holder->err();
    b_->ok("lan.message.send", {{"text", "through the crowd"}, {"conversationId", "dm:" + a_id_}});
    // Well within one of the 30 s rounds that held slots used to cost.
    EXPECT_TRUE(test::poll_until(
        [&] { return messages_with_text(*a_, "dm:" + b_id_, "through the crowd").size() == 1; },
        15s))
        << "the text did not arrive within 15 s";
    EXPECT_FALSE(holder->exit_status(0ms)) << "the stranger stopped holding: " << holder->err();
}

TEST_F(LiveLanHostile, AnUploadGoesToTempAsItArrivesAndAKillMidBodyFilesNothing) {
    start_two();
    ASSERT_TRUE(discover_and_pair(*b_, *a_, a_id_));
    const fs::path data = a_->root() / "data";
    const fs::path temp = data / "LanShare" / "Temp";
    fs::path inbox = a_->ok("lan.status.get").value("inboxFolder", "");
    if (inbox.is_relative()) {
        inbox = data / inbox;
    }

    // Bravo's link is slowed to about 5 MB/s: the 48 MiB body takes some ten seconds.
    ASSERT_TRUE(test::lan::run_quietly(
        b_->inside({"tc", "qdisc", "add", "dev", "lan0", "root", "tbf", "rate", "40mbit", "burst",
                    "64kb", "latency", "400ms"})));
    constexpr std::uintmax_t kSize = 48u << 20;
    const fs::path file = folder_.path() / "large.bin";
    {
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>((i * 7919) >> 5);
        }
        std::ofstream out(file, std::ios::binary);
        for (std::uintmax_t written = 0; written < kSize; written += block.size()) {
            out << block;
        }
    }
    const std::string id = b_->ok("lan.message.send", {{"filePaths", Json::array({file.string()})},
                                                       {"conversationId", "dm:" + a_id_}})
                               .value("id", "");

    // The receiving file grows while the body is still on its way.
    std::set<std::uintmax_t> partial_sizes;
    const bool grew = test::poll_until(
        [&] {
            for (const auto& [path, size] : files_below(temp)) {
                if (size > 0 && size < kSize) {
                    partial_sizes.insert(size);
                }
            }
            return partial_sizes.size() >= 2 ||
                   message_with_id(*b_, "dm:" + a_id_, id).value("status", "") == "delivered";
        },
        60s);
    ASSERT_TRUE(grew);
    EXPECT_GE(partial_sizes.size(), 2u) << "Temp held no growing file before the body was whole";
    if (partial_sizes.size() < 2) {
        return;
    }

    // Killed mid-body, the receiver has filed nothing; at its next start Temp is empty again.
    a_->program().send_signal(SIGKILL);
    ASSERT_TRUE(a_->program().exit_status(test::kHangGuard));
    EXPECT_TRUE(files_below(inbox).empty());
    b_->stop();
    a_->restart();
    ASSERT_TRUE(a_->ready());
    EXPECT_TRUE(test::poll_until([&] { return files_below(temp).empty(); }, 30s))
        << files_below(temp).size() << " files left in " << temp;
    EXPECT_TRUE(files_below(inbox).empty());
}

TEST_F(LiveLanHostile, TheOutboxLetsGoOfADeliveredFilesCopy) {
    start_two();
    ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
    const fs::path outbox = a_->root() / "data" / "LanShare" / "Outbox";
    const fs::path file = folder_.path() / "notes.txt";
    std::ofstream(file, std::ios::binary) << std::string(200000, 'n');
    const std::string id = a_->ok("lan.message.send", {{"text", "with notes"},
                                                       {"filePaths", Json::array({file.string()})},
                                                       {"conversationId", "dm:" + b_id_}})
                               .value("id", "");
    ASSERT_TRUE(delivered(*a_, "dm:" + b_id_, id));
    EXPECT_TRUE(test::poll_until([&] { return files_below(outbox / id).empty(); }, 30s))
        << files_below(outbox / id).size() << " copies left in " << (outbox / id);

    // A copy whose message has no delivery left goes at the next start.
    a_->stop();
    const fs::path stale = outbox / "0f1e2d3c4b5a69788796a5b4c3d2e1f0" / "a1-left-over.txt";
    fs::create_directories(stale.parent_path());
    std::ofstream(stale, std::ios::binary) << "left over";
    a_->restart();
    ASSERT_TRUE(a_->ready());
    EXPECT_TRUE(test::poll_until([&] { return !fs::exists(stale); }, 30s)) << stale;
}

TEST_F(LiveLanHostile, AFloodOfQueriesListsAtMost256Strangers) {
    LanInstance& a = start("Alpha");
    LanInstance& r = start("Rogue", false);
    ASSERT_TRUE(a.ready());
    ASSERT_TRUE(r.wired());
    ASSERT_TRUE(add_address(r, "10.77.0.102"));
    share(a);

    auto flood = rogue(r, {"flood", a.address(), "20000", "10.77.0.102"});
    ASSERT_TRUE(flood->wait_for_out("flooded")) << flood->err();
    const Json peers = a.ok("lan.peers.list");
    ASSERT_TRUE(peers.is_array());
    // The witness's own query may be among them.
    EXPECT_LE(peers.size(), 257u);
}

TEST_F(LiveLanHostile, AStrangersWrongCodesLeaveTheShownCodeUsable) {
    start_two();
    LanInstance& r = start("Rogue", false);
    ASSERT_TRUE(r.wired());
    ASSERT_TRUE(test::poll_until([&] { return !a_->peer(b_id_).is_null(); }, kLanPatience));
    // The user reads the code before the stranger starts.
    const std::string shown = b_->ok("lan.status.get").at("pairingCode").value("code", "");
    ASSERT_EQ(shown.size(), 6u);
    const auto wrong_codes = [&](const std::string& source, int count) {
        auto guesser = rogue(r, {"wrong", b_->address(), std::string(kLanPort), source,
                                 std::to_string(count), shown});
        EXPECT_TRUE(guesser->wait_for_out("done")) << guesser->out() << guesser->err();
        // Every one was refused, at the code check or before it.
        std::istringstream lines(guesser->finished_out());
        int attempts = 0;
        for (std::string word, status; lines >> word && word == "attempt" && lines >> status;) {
            EXPECT_NE(status, "200") << source;
            ++attempts;
        }
        EXPECT_EQ(attempts, count) << source << ": " << guesser->out();
    };

    // Five wrong codes from each of six addresses, then five more from each.
    std::vector<std::string> sources = {r.address()};
    for (int host = 31; host <= 35; ++host) {
        sources.push_back("10.77.0." + std::to_string(host));
        ASSERT_TRUE(add_address(r, sources.back()));
    }
    for (int round = 0; round < 2; ++round) {
        for (const std::string& source : sources) {
            wrong_codes(source, 5);
        }
    }

    // The page still shows the code the user read, and it pairs a device the stranger is not.
    const Json status = b_->ok("lan.status.get");
    EXPECT_EQ(status.at("pairingCode").value("code", ""), shown) << status.dump();
    const Json paired = a_->rpc("lan.peer.pair", {{"deviceId", b_id_}, {"pairingCode", shown}});
    EXPECT_TRUE(paired.value("ok", false)) << paired.dump() << "\n" << status.dump();
}

TEST_F(LiveLanHostile, PairingWithTheRightCodeSucceedsWhileStrangersFloodStarts) {
    start_two();
    LanInstance& r = start("Rogue", false);
    ASSERT_TRUE(r.wired());
    ASSERT_TRUE(test::poll_until([&] { return !a_->peer(b_id_).is_null(); }, kLanPatience));
    // Thirty-two addresses start pairings they never finish, each as often as Bravo lets it.
    std::vector<std::string> args = {"starts", b_->address(), std::string(kLanPort)};
    for (int host = 40; host < 72; ++host) {
        args.push_back("10.77.0." + std::to_string(host));
        ASSERT_TRUE(add_address(r, args.back()));
    }
    auto flood = rogue(r, args);
    ASSERT_TRUE(flood->wait_for_out("starting")) << flood->err();

    int succeeded = 0;
    std::vector<std::string> failures;
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(test::poll_until([&] { return !a_->peer(b_id_).is_null(); }, kLanPatience));
        const Json paired = pair_as_user(*a_, *b_, b_id_);
        if (paired.value("ok", false)) {
            ++succeeded;
        } else {
            failures.push_back(paired.dump());
        }
        // Unpaired on both sides, so that the next round pairs afresh.
        (void)a_->rpc("lan.peer.forget", {{"deviceId", b_id_}});
        (void)b_->rpc("lan.peer.forget", {{"deviceId", a_id_}});
    }
    std::string refusals;
    for (const std::string& failure : failures) {
        refusals += failure + "\n";
    }
    EXPECT_GE(succeeded, 9) << refusals << flood->out();
    EXPECT_FALSE(flood->exit_status(0ms)) << "the stranger stopped: " << flood->err();
}

TEST_F(LiveLanHostile, AStrangerUnderAQuietDevicesIdDoesNotHideItWhenItReturns) {
    start_two();
    LanInstance& r = start("Rogue", false);
    ASSERT_TRUE(r.wired());
    ASSERT_TRUE(add_address(r, "10.77.0.103"));
    const std::string b_fingerprint = b_->ok("lan.status.get").value("certificateFingerprint", "");
    const std::string rogue_fingerprint(64, 'e');
    const auto listed_with = [&](const std::string& fingerprint) {
        return !rows_with(*a_, b_id_, fingerprint).empty();
    };
    ASSERT_TRUE(test::poll_until([&] { return listed_with(b_fingerprint); }, kLanPatience));

    // Bravo goes quiet (off, rebooting) until Alpha no longer counts it as online.
    b_->program().send_signal(SIGSTOP);
    ASSERT_TRUE(test::poll_until(
        [&] {
            for (const Json& row : rows_with(*a_, b_id_, b_fingerprint)) {
                if (row.value("online", false)) {
                    return false;
                }
            }
            return true;
        },
        kLanPatience));
    // Meanwhile a stranger announces Bravo's id with a certificate of its own.
    auto spoofer = rogue(r, {"spoof", a_->address(), b_id_, std::string(kLanPort),
                             rogue_fingerprint, "Bravo", "10.77.0.103"});
    ASSERT_TRUE(spoofer->wait_for_out("spoofed")) << spoofer->err();
    EXPECT_TRUE(test::poll_until([&] { return listed_with(rogue_fingerprint); }, 30s));

    // Bravo comes back: its own row is listed again, whatever the stranger goes on saying.
    b_->program().send_signal(SIGCONT);
    EXPECT_TRUE(test::poll_until([&] { return listed_with(b_fingerprint); }, kLanPatience))
        << a_->ok("lan.peers.list").dump();
    EXPECT_FALSE(spoofer->exit_status(0ms)) << "the stranger stopped: " << spoofer->err();
}

TEST_F(LiveLanHostile, AFileOverTheReceiversLimitIsRefusedBeforeAnythingIsStaged) {
    // Bravo takes files up to 256 MiB. The files sent are sparse: no disk behind them.
    start_two({{"maxIncomingFileSizeBytes", std::int64_t{256} << 20}});
    ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
    const fs::path outbox = a_->root() / "data" / "LanShare" / "Outbox";
    const std::string conversation = "dm:" + b_id_;

    // Both are over the receiver's limit, which this sender knows from its announce.
    for (const char* size : {"3G", "1G"}) {
        const fs::path file = folder_.path() / (std::string("sparse-") + size + ".bin");
        ASSERT_TRUE(test::lan::run_quietly({"truncate", "-s", size, file.string()}));
        const Json sent = a_->rpc_within(
            "lan.message.send",
            {{"filePaths", Json::array({file.string()})}, {"conversationId", conversation}},
            120s);
        ASSERT_FALSE(sent.is_null()) << size << ": lan.message.send did not answer in 120 s";
        EXPECT_TRUE(refused(sent)) << size << ": " << sent.dump();
        if (sent.value("ok", false)) {
            // Taken all the same: its delivery is refused, and its copy goes then.
            const std::string id = sent.at("result").value("id", "");
            EXPECT_NE(ended_as(*a_, conversation, id), "delivered");
            EXPECT_TRUE(test::poll_until([&] { return files_below(outbox).empty(); }, 30s));
        }
        // Nothing of it is in the Outbox, nor ever reached Bravo.
        std::uintmax_t staged = 0;
        for (const auto& [path, bytes] : files_below(outbox)) {
            staged += bytes;
        }
        EXPECT_EQ(staged, 0u) << size << ": " << sent.dump();
        EXPECT_TRUE(files_below(b_->root() / "data" / "LanShare" / "Temp").empty()) << size;
        fs::remove(file);
    }
}

TEST_F(LiveLanHostile, ADeliveredDeliveryHasNoNextAttempt) {
    start_two();
    ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
    const std::string conversation = "dm:" + b_id_;
    const std::string id =
        a_->ok("lan.message.send", {{"text", "once"}, {"conversationId", conversation}})
            .value("id", "");
    ASSERT_TRUE(delivered(*a_, conversation, id));
    const Json message = message_with_id(*a_, conversation, id);
    ASSERT_TRUE(message.contains("deliveries")) << message.dump();
    for (const Json& delivery : message.at("deliveries")) {
        const Json next = delivery.value("nextAttemptAtUtc", Json());
        EXPECT_TRUE(next.is_null() || next == "") << delivery.dump();
    }
}

TEST_F(LiveLanHostile, ADeviceForgottenWhileHeardCanBePairedAgainAtOnce) {
    start_two();
    for (int round = 0; round < 3; ++round) {
        if (round == 0) {
            ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
        }
        EXPECT_TRUE(a_->ok("lan.peer.forget", {{"deviceId", b_id_}}).value("ok", false));
        // Still heard, so still listed, and pairing again needs no scan.
        const Json row = a_->peer(b_id_);
        EXPECT_TRUE(row.is_object()) << "round " << round << ": not listed after the forget";
        EXPECT_FALSE(row.is_object() && row.value("paired", true)) << row.dump();
        const Json paired = pair_as_user(*a_, *b_, b_id_);
        EXPECT_TRUE(paired.value("ok", false)) << "round " << round << ": " << paired.dump();
    }
}

TEST_F(LiveLanHostile, ASizeLimitOfZeroOrBelowIsReadAsTheDefault) {
    start_two();
    ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
    const std::int64_t fallback =
        b_->ok("lan.status.get").value("maxIncomingFileSizeBytes", std::int64_t{0});
    const fs::path file = folder_.path() / "small.txt";
    std::ofstream(file, std::ios::binary) << std::string(1000, 's');
    for (const std::int64_t limit : {std::int64_t{-1}, std::int64_t{0}}) {
        b_->ok("lan.config.update", {{"maxIncomingFileSizeBytes", limit}});
        EXPECT_EQ(b_->ok("lan.status.get").value("maxIncomingFileSizeBytes", std::int64_t{0}),
                  fallback)
            << limit;
        const std::string text = "limit " + std::to_string(limit);
        const std::string id = a_->ok("lan.message.send", {{"text", text},
                                                           {"filePaths", Json::array({file.string()})},
                                                           {"conversationId", "dm:" + b_id_}})
                                   .value("id", "");
        EXPECT_EQ(ended_as(*a_, "dm:" + b_id_, id), "delivered")
            << limit << ": " << message_with_id(*a_, "dm:" + b_id_, id).dump();
    }
}

TEST_F(LiveLanHostile, AStartLeavesAnEmptyTempInTheDataLayout) {
    LanInstance& a = start("Alpha");
    ASSERT_TRUE(a.ready());
    share(a);
    const fs::path temp = a.root() / "data" / "LanShare" / "Temp";
    EXPECT_TRUE(fs::is_directory(temp)) << temp << " after a start on a fresh data root";

    // A start after one that left a file behind empties Temp and keeps it.
    a.stop();
    fs::create_directories(temp / "sender" / "message");
    std::ofstream(temp / "sender" / "message" / "left.part", std::ios::binary) << "left";
    a.restart();
    ASSERT_TRUE(a.ready());
    share(a);
    EXPECT_TRUE(test::poll_until([&] { return files_below(temp).empty(); }, 30s));
    EXPECT_TRUE(fs::is_directory(temp)) << temp << " after a start that emptied it";
}

TEST_F(LiveLanHostile, ReceivedFileNamesKeepTheirExtensionAndAreSavedApart) {
    start_two();
    ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
    const fs::path folder = folder_.path() / "names";
    // Long enough to be cut, short enough for the sender's own copy beside its id.
    const std::string long_name = std::string(200, 'l') + ".txt";
    const std::vector<fs::path> files = {folder / long_name, folder / "one" / "dup.txt",
                                         folder / "two" / "dup.txt"};
    Json paths = Json::array();
    for (std::size_t i = 0; i < files.size(); ++i) {
        fs::create_directories(files[i].parent_path());
        std::ofstream(files[i], std::ios::binary) << "file " << i;
        paths.push_back(files[i].string());
    }
    a_->ok("lan.message.send",
           {{"text", "named three ways"}, {"filePaths", paths}, {"conversationId", "dm:" + b_id_}});
    Json attachments;
    ASSERT_TRUE(test::poll_until(
        [&] {
            const auto arrived = messages_with_text(*b_, "dm:" + a_id_, "named three ways");
            if (arrived.size() != 1 || !arrived[0].contains("attachments")) {
                return false;
            }
            attachments = arrived[0].at("attachments");
            for (const Json& attachment : attachments) {
                const fs::path path = attachment.value("localPath", "");
                if (path.empty() || !fs::exists(path)) {
                    return false;
                }
            }
            return attachments.size() == files.size();
        },
        kLanPatience));
    std::map<std::string, std::vector<Json>> by_content;
    for (const Json& attachment : attachments) {
        by_content[test::file_content(attachment.value("localPath", ""))].push_back(attachment);
    }
    ASSERT_EQ(by_content.size(), files.size());
    const auto saved_as = [&](const std::string& content) {
        return fs::path(by_content[content].at(0).value("localPath", "")).filename().string();
    };
    // The cut name keeps its extension.
    EXPECT_TRUE(saved_as("file 0").ends_with(".txt")) << saved_as("file 0");
    // The two files of one name are saved apart (what the conversation's row shows of them is
    // the row's own test's).
    EXPECT_NE(saved_as("file 1"), saved_as("file 2"));
}

TEST_F(LiveLanHostile, ReceivedFileNamesLoseControlAndReorderingCharacters) {
    start_two();
    ASSERT_TRUE(discover_and_pair(*a_, *b_, b_id_));
    const fs::path folder = folder_.path() / "hostile names";
    fs::create_directories(folder);
    const std::vector<std::string> names = {"x\nrm -rf ~\n.txt", "\x1b[31m.txt",
                                            "\xE2\x80\xAEgnp.exe"};
    Json paths = Json::array();
    std::set<std::string> contents;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string content = "file " + std::to_string(i) + " of the hostile names";
        std::ofstream(folder / names[i], std::ios::binary) << content;
        paths.push_back((folder / names[i]).string());
        contents.insert(content);
    }
    a_->ok("lan.message.send",
           {{"text", "named badly"}, {"filePaths", paths}, {"conversationId", "dm:" + b_id_}});

    std::vector<fs::path> received;
    ASSERT_TRUE(test::poll_until(
        [&] {
            const auto arrived = messages_with_text(*b_, "dm:" + a_id_, "named badly");
            if (arrived.size() != 1 || !arrived[0].contains("attachments")) {
                return false;
            }
            received.clear();
            for (const Json& attachment : arrived[0].at("attachments")) {
                const fs::path path = attachment.value("localPath", "");
                if (path.empty() || !fs::exists(path)) {
                    return false;
                }
                received.push_back(path);
            }
            return received.size() == names.size();
        },
        kLanPatience));
    std::set<std::string> received_contents;
    for (const fs::path& path : received) {
        const std::string name = path.filename().string();
        EXPECT_FALSE(has_unsafe_character(name)) << Json(name).dump();
        EXPECT_FALSE(name.empty());
        received_contents.insert(test::file_content(path));
    }
    EXPECT_EQ(received_contents, contents);
    for (const auto& [path, size] : files_below(received.front().parent_path())) {
        EXPECT_FALSE(has_unsafe_character(path.filename().string()))
            << Json(path.filename().string()).dump();
    }
}

TEST_F(LiveLanHostile, TheEnglishUiGetsLanTextsInEnglish) {
    start_two();
    EXPECT_TRUE(a_->rpc("clip.config.update", {{"uiLanguage", "en"}}).value("ok", false));
    std::vector<std::pair<std::string, std::string>> texts;

    const Json conversations = a_->ok("lan.conversations.list");
    for (const Json& conversation : conversations) {
        texts.emplace_back("conversation title", conversation.value("title", ""));
    }
    texts.emplace_back(
        "a send without a paired device",
        error_text(a_->rpc("lan.message.send", {{"text", "x"}, {"conversationId", "all"}})));
    ASSERT_TRUE(test::poll_until([&] { return !a_->peer(b_id_).is_null(); }, kLanPatience));
    const std::string code = b_->ok("lan.status.get").at("pairingCode").value("code", "");
    const std::string wrong = code == "000000" ? "000001" : "000000";
    const Json pairing =
        a_->rpc_within("lan.peer.pair", {{"deviceId", b_id_}, {"pairingCode", wrong}}, 40s);
    EXPECT_TRUE(refused(pairing)) << pairing.dump();
    texts.emplace_back("a refused pairing", error_text(pairing));
    a_->ok("lan.config.update", {{"enabled", false}});
    EXPECT_TRUE(test::poll_until([&] { return !a_->ok("lan.status.get").value("running", true); },
                                 20000ms));
    texts.emplace_back("a discovery while sharing is off",
                       error_text(a_->rpc("lan.peers.discover")));

    for (const auto& [what, text] : texts) {
        EXPECT_FALSE(text.empty()) << what;
        EXPECT_FALSE(has_cjk(text)) << what << ": " << text;
        EXPECT_EQ(text.find("{\"status\""), std::string::npos) << what << ": " << text;
    }
}

}  // namespace
}  // namespace qm

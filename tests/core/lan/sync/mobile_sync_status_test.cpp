// Phone sync on a host of the LAN tests with a real sync state in the test's folder: the status
// object, pairing a phone from the shared six-digit code, switching sync and forgetting a phone.
// Every change is checked in memory, in "state.json" and in the "clipboardSyncChanged" event.
#include "core/lan/service/mobile_sync_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/util/hash.h"
#include "core/util/json.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the phone-sync calls against a host whose sync state is loaded from a file in the test's
// folder. Tests set up memory directly through the locks of the LAN state and the sync fields,
// call one operation, then compare up to three places: fields() or durable() for memory, saved()
// for the file, and sync_events() for what was announced. Pairing also uses the LAN state's code,
// which changes after each success, so helpers read it afresh. Failure tests put a folder in the
// file's place and expect the sync fields to be as before, with nothing announced.
class MobileSyncStatus : public test::LanHostFixture {
protected:
    MobileSyncStatus() {
        fs::create_directories(lan_share());
        lan_.clipboard_sync = load_clipboard_sync_state("self", state_file(), folder_ / "media");
        reinstall_lan_context();
    }

    fs::path state_file() const { return folder_ / "data" / "ClipboardSync" / "state.json"; }

    // Copies the members under the lock and returns a snapshot, so later changes do not show in it
    // and the caller holds no lock. The list is positional and has to follow the member order of
    // ClipboardSyncFields.
    ClipboardSyncFields fields() {
        const auto sync = lan_.clipboard_sync->fields.lock();
        return ClipboardSyncFields{
            sync->durable,        sync->last_error, sync->last_captured_sequence,
            sync->pending_events, sync->generation, sync->acceptance_counter};
    }
    // A copy as well; the lock lasts only for the return statement.
    DurableState durable() { return lan_.clipboard_sync->fields.lock()->durable; }

    // The state as the next start would load it.
    DurableState saved() {
        // A second state is loaded from the same file, so a change that was made only in memory
        // does not show up here. A file that loads with an error fails the test.
        const auto loaded = load_clipboard_sync_state("self", state_file(), folder_ / "media");
        EXPECT_FALSE(loaded->fields.lock()->last_error.has_value());
        return loaded->fields.lock()->durable;
    }

    // Makes every later save fail: a folder stands where the file goes.
    void block_state_file() {
        // The file has to go first, since a folder cannot be created over it; removing a file that
        // does not exist is no error. The inner folder keeps the outer one from being empty, so it
        // cannot simply be replaced.
        fs::remove(state_file());
        fs::create_directories(state_file() / "blocker");
    }

    // The expiry is always 300 s ahead, so a test for an expired code has to set it back
    // afterwards.
    void set_code(std::string code, std::int32_t attempts = kPairingCodeAttempts) {
        auto lan = lan_.state->lock();
        lan->pairing_code.code = std::move(code);
        lan->pairing_code.expires_at = std::chrono::steady_clock::now() + 300s;
        lan->pairing_code.attempts_remaining = attempts;
    }
    std::string current_code() { return lan_.state->lock()->pairing_code.code; }

    // The source is the address the request seems to come from. Wrong codes are counted by it, so
    // tests about blocking pass their own.
    OperationResult<Json> pair(const Json& request, std::string_view source = "10.0.0.20") {
        return pair_mobile_client(lan_, request, source);
    }
    // Pairs a phone with the current code; its token.
    std::string pair_phone(const std::string& device_id, const std::string& name = "Phone") {
        // The code is read at each call because a successful pairing replaces it; this is what
        // lets tests pair several phones in a row. A failure is recorded and gives an empty token.
        const auto paired =
            pair(Json{{"deviceId", device_id}, {"pairCode", current_code()}, {"name", name}});
        EXPECT_TRUE(paired.has_value()) << device_id << (paired ? "" : paired.error().message);
        return paired ? paired->value("token", "") : std::string();
    }

    // The payloads of the "clipboardSyncChanged" events queued since the last call.
    std::vector<Json> sync_events() {
        std::vector<Json> found;
        // events() hands over the whole queue, so events with other names are dropped here too. A
        // test that looks for one of those has to call events() itself.
        for (const HostEvent& event : events()) {
            if (event.name == kClipboardSyncChangedEvent) {
                found.push_back(event.payload);
            }
        }
        return found;
    }

    // Goes straight into memory without a save or an announcement. The origin device id is what
    // ties the event to a phone when that phone is forgotten or paired again.
    void add_pending_event(const std::string& event_id, const std::string& device_id) {
        PendingSyncEvent pending;
        pending.event.event_id = event_id;
        pending.event.origin_device_id = device_id;
        pending.event.origin_seq = 1;
        lan_.clipboard_sync->fields.lock()->pending_events.insert_or_assign(event_id, pending);
    }
};

std::string file_text(const fs::path& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // text, so a search that finds nothing means something only once the file is known to exist.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the order in which the object lists its members, which is what the callers compare.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST_F(MobileSyncStatus, TheStatusListsPhonesByIdWithTheirMembersInOrder) {
    // Paired in an order that differs from the expected one, so a list in pairing order would
    // fail.
    pair_phone("zeta", "Z");
    pair_phone("Alpha", "A");
    pair_phone("mid", "M");
    // Pairing sets the time, so it is cleared by hand to get the null case.
    lan_.clipboard_sync->fields.lock()->durable.clients.at("mid").last_seen.reset();
    lan_.listener_running->store(true);

    const Json status = clipboard_sync_settings_json(get_mobile_sync_status(lan_));
    EXPECT_EQ(keys_of(status), (std::vector<std::string>{"version", "desktopId", "enabled",
                                                         "receiveEnabled", "sendEnabled", "clients",
                                                         "error", "limits", "listenerRunning"}));
    EXPECT_EQ(status.at("version"), 1);
    EXPECT_EQ(status.at("desktopId"), "self");
    EXPECT_EQ(status.at("enabled"), false);
    EXPECT_EQ(status.at("receiveEnabled"), true);
    EXPECT_EQ(status.at("sendEnabled"), true);
    EXPECT_TRUE(status.at("error").is_null());
    EXPECT_EQ(status.at("listenerRunning"), true);
    // The compact text fixes the member order as well as the values: 1 MiB of text, 32 MiB for an
    // image, 40 million pixels and 512 MiB of cached media.
    EXPECT_EQ(dump_json_compact(status.at("limits")),
              R"({"maxTextBytes":1048576,"maxImageBytes":33554432,"maxImagePixels":40000000,)"
              R"("maxMediaCacheBytes":536870912})");

    const Json& clients = status.at("clients");
    // Fatal, because the checks below index up to clients[2].
    ASSERT_EQ(clients.size(), 3u);
    // Byte order: capitals first.
    EXPECT_EQ(clients[0].at("id"), "Alpha");
    EXPECT_EQ(clients[1].at("id"), "mid");
    EXPECT_EQ(clients[2].at("id"), "zeta");
    EXPECT_EQ(keys_of(clients[0]), (std::vector<std::string>{"id", "deviceId", "name", "lastSeen",
                                                             "role", "capabilities"}));
    EXPECT_EQ(clients[0].at("deviceId"), "Alpha");
    EXPECT_EQ(clients[0].at("name"), "A");
    EXPECT_TRUE(clients[0].at("lastSeen").get<std::string>().ends_with("Z"));
    EXPECT_TRUE(clients[1].at("lastSeen").is_null());
    EXPECT_EQ(clients[2].at("role"), "client");
    EXPECT_EQ(clients[2].at("capabilities"), Json::array({"text", "image"}));
}

// While sync is on, a LAN listener failure stands in for the error; while it is off, the sync
// state's own error shows.
TEST_F(MobileSyncStatus, TheErrorIsTheListenersWhileSyncIsOn) {
    // Both errors are set from here on, so each check shows which of the two wins. Sync is still
    // off for the first one.
    lan_.clipboard_sync->fields.lock()->last_error = "own failure";
    *lan_.listener_error->lock() = LanListenerError{29766, "address in use"};
    EXPECT_EQ(get_mobile_sync_status(lan_).error, "own failure");
    // Only the stored switch is changed, without the update call, so nothing else can have touched
    // either error.
    lan_.clipboard_sync->fields.lock()->durable.enabled = true;
    EXPECT_EQ(get_mobile_sync_status(lan_).error, "address in use");
    // A LAN status without a failure (its error an empty text) leaves the state's own error.
    *lan_.listener_error->lock() = LanListenerError{};
    EXPECT_EQ(get_mobile_sync_status(lan_).error, "own failure");
    lan_.clipboard_sync->fields.lock()->last_error.reset();
    EXPECT_FALSE(get_mobile_sync_status(lan_).error.has_value());
}

TEST_F(MobileSyncStatus, BadPairRequestsAreRefusedAndChangeNothing) {
    // The id cases carry the right code, so only the id can be the reason. An absent or non-string
    // id counts as missing, while an empty string is there but is not a valid identifier. In the
    // last case a null "pairCode" is an error of its own: the valid "code" beside it is not used
    // instead.
    const struct {
        const char* name;
        Json request;
        std::string_view error;
    } cases[] = {
        {"not an object", Json::array({"d1"}), kSyncDeviceIdMissing},
        {"no device", Json{{"pairCode", "123456"}}, kSyncDeviceIdMissing},
        {"a number", Json{{"deviceId", 7}, {"pairCode", "123456"}}, kSyncDeviceIdMissing},
        {"empty", Json{{"deviceId", ""}, {"pairCode", "123456"}}, kSyncIdentifierInvalid},
        {"a space", Json{{"deviceId", "a b"}, {"pairCode", "123456"}}, kSyncIdentifierInvalid},
        {"a dot", Json{{"deviceId", "a.b"}, {"pairCode", "123456"}}, kSyncIdentifierInvalid},
        {"a slash", Json{{"deviceId", "../x"}, {"pairCode", "123456"}}, kSyncIdentifierInvalid},
        {"non-ASCII", Json{{"deviceId", "caf\u00e9"}, {"pairCode", "123456"}},
         kSyncIdentifierInvalid},
        {"129 bytes", Json{{"deviceId", std::string(129, 'a')}, {"pairCode", "123456"}},
         kSyncIdentifierInvalid},
        {"the desktop", Json{{"deviceId", "self"}, {"pairCode", "123456"}}, kSyncPairWithSelf},
        {"no code", Json{{"deviceId", "d1"}}, kSyncPairCodeMissing},
        {"a numeric code", Json{{"deviceId", "d1"}, {"pairCode", 123456}}, kSyncPairCodeMissing},
        {"a null code", Json{{"deviceId", "d1"}, {"pairCode", nullptr}, {"code", "123456"}},
         kSyncPairCodeMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paired = pair(c.request);
        ASSERT_FALSE(paired.has_value());
        EXPECT_EQ(paired.error().message, c.error);
        EXPECT_TRUE(durable().clients.empty());
        // The request is refused before its code is tried, so no attempt is lost.
        EXPECT_EQ(lan_.state->lock()->pairing_code.attempts_remaining, kPairingCodeAttempts);
    }
    EXPECT_FALSE(fs::exists(state_file()));
    EXPECT_TRUE(sync_events().empty());
    // 128 bytes of every allowed kind are an identifier.
    const std::string longest = std::string(125, 'a') + "Z9_-";
    ASSERT_EQ(longest.size(), 129u);
    // The text is 125 + 4 = 129 bytes; dropping the first 'a' leaves 128, one less than the length
    // refused above, and keeps the capital, digit, underscore and hyphen.
    EXPECT_TRUE(pair(Json{{"deviceId", longest.substr(1)}, {"pairCode", "123456"}}).has_value());
}

TEST_F(MobileSyncStatus, PairingStoresOnlyTheTokensDigestSavesAndAnnounces) {
    // Uses "code" instead of "pairCode" and gives no name, so this also covers the second spelling
    // and the default name.
    const auto paired = pair(Json{{"deviceId", "phone-1"}, {"code", "123456"}});
    ASSERT_TRUE(paired.has_value()) << paired.error().message;
    EXPECT_EQ(keys_of(*paired),
              (std::vector<std::string>{"version", "desktopId", "token", "capabilities"}));
    EXPECT_EQ(paired->at("version"), 1);
    EXPECT_EQ(paired->at("desktopId"), "self");
    EXPECT_EQ(paired->at("capabilities"), Json::array({"text", "image"}));
    const std::string token = paired->at("token").get<std::string>();
    // This fits the Base64 form of 32 bytes: ten groups of three bytes give 40 characters, and the
    // last two bytes give three more and one '='.
    EXPECT_EQ(token.size(), 44u);
    EXPECT_EQ(token.back(), '=');

    const SyncClient client = durable().clients.at("phone-1");
    EXPECT_EQ(client.device_id, "phone-1");
    EXPECT_EQ(client.name, "Android");
    // The digest is taken over the token's text as the phone receives it, not over decoded bytes.
    EXPECT_EQ(client.token_hash, sha256_hex(token));
    EXPECT_TRUE(client.last_seen.has_value());
    EXPECT_EQ(saved().clients.at("phone-1").token_hash, sha256_hex(token));
    // The load just above has read the digest from this file, so an empty or missing file cannot
    // make this pass.
    EXPECT_EQ(file_text(state_file()).find(token), std::string::npos);

    // The code paired one device: it is replaced, and the old one no longer pairs.
    EXPECT_NE(current_code(), "123456");
    const auto again = pair(Json{{"deviceId", "phone-2"}, {"pairCode", "123456"}});
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, kSyncPairCodeRefused);

    const std::vector<Json> announced = sync_events();
    // One event for two requests: the refused one announces nothing.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].at("clients").size(), 1u);
    EXPECT_EQ(announced[0].at("clients")[0].at("id"), "phone-1");
}

TEST_F(MobileSyncStatus, PairCodeIsReadBeforeCode) {
    set_code("111111");
    // The right code under "code" does not rescue a wrong "pairCode", and the try costs one
    // attempt.
    const auto wrong = pair(Json{{"deviceId", "d1"}, {"pairCode", "222222"}, {"code", "111111"}});
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message, kSyncPairCodeRefused);
    EXPECT_EQ(lan_.state->lock()->pairing_code.attempts_remaining, kPairingCodeAttempts - 1);
    // The other way round, a wrong "code" does no harm once "pairCode" is right.
    EXPECT_TRUE(pair(Json{{"deviceId", "d1"}, {"pairCode", "111111"}, {"code", "2"}}).has_value());
}

TEST_F(MobileSyncStatus, NamesAreTrimmedCutOrDefaulted) {
    // 70 characters of which 26 take two bytes: the first 64 characters are kept.
    std::string wide = std::string(44, 'x');
    std::string wide_cut = wide;
    for (int i = 0; i < 26; ++i) {
        wide += "\u00e9";
        if (i < 20) {
            wide_cut += "\u00e9";
        }
    }
    // The default name is for a missing name or one that is not a string. A name of blanks only is
    // still a string, so it is trimmed to an empty text and stored like that.
    const struct {
        const char* device;
        Json name;  // null: no name member
        std::string stored;
    } cases[] = {
        {"long", std::string(70, 'n'), std::string(64, 'n')},
        {"wide", wide, wide_cut},
        {"blank", "   \t ", ""},
        {"absent", Json(), "Android"},
        {"number", 5, "Android"},
        {"trimmed", "  Pixel 8  ", "Pixel 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // Each case pairs a new device, and each success replaces the code, so it is read again in
        // every round.
        Json request{{"deviceId", c.device}, {"pairCode", current_code()}};
        if (!c.name.is_null()) {
            request["name"] = c.name;
        }
        ASSERT_TRUE(pair(request).has_value());
        EXPECT_EQ(durable().clients.at(c.device).name, c.stored);
    }
}

TEST_F(MobileSyncStatus, ThirtyTwoPhonesAtMostButAPairedOneMayPairAgain) {
    for (int i = 0; i < 32; ++i) {
        // The ids run from "phone100" to "phone131", so "phone105" and "phone106" below are among
        // them.
        pair_phone("phone" + std::to_string(100 + i));
    }
    // The code is right, so the number of phones is the only reason left to refuse this one.
    const auto refused = pair(Json{{"deviceId", "one-more"}, {"pairCode", current_code()}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, kSyncTooManyClients);
    // The code was not used up by the refusal.
    EXPECT_EQ(lan_.state->lock()->pairing_code.attempts_remaining, kPairingCodeAttempts);

    const std::string old_hash = durable().clients.at("phone105").token_hash;
    // One event for the phone that pairs again and one for a neighbour, to show that only the
    // first is dropped.
    add_pending_event("e1", "phone105");
    add_pending_event("e2", "phone106");
    // All 32 places are taken, but this id already has one: its entry is replaced, so the count
    // stays at 32 while token and name change.
    const std::string token = pair_phone("phone105", "Renamed");
    EXPECT_EQ(durable().clients.size(), 32u);
    EXPECT_NE(durable().clients.at("phone105").token_hash, old_hash);
    EXPECT_EQ(durable().clients.at("phone105").token_hash, sha256_hex(token));
    EXPECT_EQ(durable().clients.at("phone105").name, "Renamed");
    // The device's unfinished events end with its old pairing; other phones' stay.
    const ClipboardSyncFields now = fields();
    EXPECT_FALSE(now.pending_events.contains("e1"));
    EXPECT_TRUE(now.pending_events.contains("e2"));
}

// Phones and PCs share one code; wrong tries count per address: five from one address block
// that address only, and the right code from another still pairs.
TEST_F(MobileSyncStatus, FiveWrongCodesBlockOnlyTheAddressThatSentThem) {
    for (int i = 0; i < 5; ++i) {
        const auto wrong = pair(Json{{"deviceId", "d1"}, {"pairCode", "000000"}}, "10.0.0.66");
        ASSERT_FALSE(wrong.has_value());
        // The fifth wrong try still gets the same answer as the first.
        EXPECT_EQ(wrong.error().message, kSyncPairCodeRefused);
    }
    // Now the code is right and only the address stands in the way.
    EXPECT_FALSE(pair(Json{{"deviceId", "d1"}, {"pairCode", "123456"}}, "10.0.0.66").has_value());
    // The shared code is not replaced by the block, which is why the next address can still use
    // it.
    EXPECT_EQ(lan_.state->lock()->pairing_code.code, "123456");
    EXPECT_TRUE(pair(Json{{"deviceId", "d2"}, {"pairCode", "123456"}}, "10.0.0.20").has_value());
    EXPECT_TRUE(durable().clients.contains("d2"));
    EXPECT_FALSE(durable().clients.contains("d1"));
}

// An expired code is replaced at once, announced, and the offer of the old one counts nothing.
TEST_F(MobileSyncStatus, AnExpiredCodeIsReplacedAndAnnounced) {
    // Three attempts instead of the full number, so that the reset to kPairingCodeAttempts can be
    // seen below.
    set_code("222222", 3);
    lan_.state->lock()->pairing_code.expires_at = std::chrono::steady_clock::now() - 1s;
    (void)events();
    // The code offered is the very one that was set, so its age is the only reason for the
    // refusal.
    EXPECT_FALSE(pair(Json{{"deviceId", "d1"}, {"pairCode", "222222"}}).has_value());
    {
        const auto lan = lan_.state->lock();
        // The full number shows both that the code is new and that this request was not counted
        // against it.
        EXPECT_EQ(lan->pairing_code.attempts_remaining, kPairingCodeAttempts);
        EXPECT_GT(lan->pairing_code.expires_at, std::chrono::steady_clock::now());
    }
    bool announced = false;
    // Read through events() because sync_events() would drop this event, which has another name.
    for (const HostEvent& event : events()) {
        announced = announced || (event.name == "lan.peers.changed" &&
                                  event.payload == Json{{"reason", "pairingCode"}});
    }
    EXPECT_TRUE(announced);
    EXPECT_TRUE(durable().clients.empty());
}

TEST_F(MobileSyncStatus, AFailedSaveOfAPairingPutsTheStateBack) {
    // The same id is paired twice in this test. Undoing the second pairing therefore has to bring
    // back the old entry with its token digest; just erasing the new one would lose the phone.
    const std::string first = pair_phone("keep");
    add_pending_event("e1", "keep");
    // Takes the announcement of the first pairing out of the queue, so the check at the end sees
    // only the failed one.
    sync_events();
    block_state_file();
    // Read after the first pairing, which has already replaced the original code.
    const std::string code = current_code();
    const auto paired = pair(Json{{"deviceId", "keep"}, {"pairCode", code}});
    ASSERT_FALSE(paired.has_value());
    EXPECT_FALSE(paired.error().message.empty());
    EXPECT_EQ(durable().clients.size(), 1u);
    EXPECT_EQ(durable().clients.at("keep").token_hash, sha256_hex(first));
    EXPECT_TRUE(fields().pending_events.contains("e1"));
    // The code stays used.
    EXPECT_NE(current_code(), code);
    EXPECT_TRUE(sync_events().empty());
}

TEST_F(MobileSyncStatus, SwitchesOfTheWrongTypeChangeNothing) {
    // LAN sharing starts off, so a refused request that had switched it on would be noticed.
    set_sharing(false);
    // The third case has a valid "enabled" next to a wrong "sendEnabled", and still nothing is
    // switched: the types are checked before anything is applied. In the fourth both are wrong,
    // and "enabled" is reported although "sendEnabled" is written first.
    const struct {
        Json params;
        std::string error;
    } cases[] = {
        {Json{{"enabled", "yes"}}, "enabled must be a boolean."},
        {Json{{"enabled", nullptr}}, "enabled must be a boolean."},
        {Json{{"enabled", true}, {"sendEnabled", 1}}, "sendEnabled must be a boolean."},
        {Json{{"sendEnabled", 1}, {"enabled", 2}}, "enabled must be a boolean."},
        {Json{{"receiveEnabled", "false"}}, "receiveEnabled must be a boolean."},
    };
    for (const auto& c : cases) {
        const auto updated = update_mobile_sync_config(lan_, c.params);
        ASSERT_FALSE(updated.has_value()) << c.params.dump();
        EXPECT_EQ(updated.error().message, c.error);
    }
    // Compared as a whole with a default state, so a change to any compared member would show.
    EXPECT_EQ(durable(), DurableState{});
    EXPECT_FALSE(lan_.state->lock()->settings.enabled);
    EXPECT_FALSE(fs::exists(lan_share() / "settings.json"));
    EXPECT_FALSE(fs::exists(state_file()));
    EXPECT_TRUE(sync_events().empty());
}

TEST_F(MobileSyncStatus, SwitchingOnTurnsLanSharingOnSavesAndAnnounces) {
    set_sharing(false);
    // An old error is put there to show that a successful update clears it.
    lan_.clipboard_sync->fields.lock()->last_error = "old failure";
    const auto updated =
        update_mobile_sync_config(lan_, Json{{"enabled", true}, {"sendEnabled", false}});
    ASSERT_TRUE(updated.has_value()) << updated.error().message;
    EXPECT_TRUE(updated->enabled);
    EXPECT_FALSE(updated->send_enabled);
    EXPECT_FALSE(updated->error.has_value());
    EXPECT_TRUE(lan_.state->lock()->settings.enabled);
    EXPECT_TRUE(lan_.clipboard_sync->sync_active.load());
    EXPECT_TRUE(lan_.clipboard_sync->fields.lock()->durable.enabled);
    const ClipboardSyncFields now = fields();
    // The generation is 1 until sync is first switched on, as the tests below show, so this one
    // change makes it 2.
    EXPECT_EQ(now.generation, 2u);
    EXPECT_EQ(now.acceptance_counter, 1u);
    EXPECT_FALSE(now.last_error.has_value());
    EXPECT_TRUE(saved().enabled);
    EXPECT_FALSE(saved().send_enabled);
    const std::vector<Json> announced = sync_events();
    ASSERT_EQ(announced.size(), 1u);
    // The caller and the listeners of the event get the same status.
    EXPECT_EQ(announced[0], clipboard_sync_settings_json(*updated));

    // Empty params while sync is on switch LAN sharing on again, save and announce, but advance
    // no counter.
    set_sharing(false);
    // With the file gone, finding it again below proves that a new save took place.
    fs::remove(state_file());
    ASSERT_TRUE(update_mobile_sync_config(lan_, Json::object()).has_value());
    EXPECT_TRUE(lan_.state->lock()->settings.enabled);
    EXPECT_TRUE(fs::exists(state_file()));
    EXPECT_EQ(fields().generation, 2u);
    EXPECT_EQ(sync_events().size(), 1u);
}

TEST_F(MobileSyncStatus, SwitchingOffOrNonObjectParamsLeaveLanSharingAlone) {
    set_sharing(false);
    // Sync is already off, and values that are no object count as no switches at all. Each of the
    // four still succeeds, saves and announces, which gives the four events below, while the
    // generation stays at 1.
    for (const Json& params : {Json{{"enabled", false}}, Json::array(), Json::object(), Json(3)}) {
        const auto updated = update_mobile_sync_config(lan_, params);
        ASSERT_TRUE(updated.has_value()) << params.dump();
        EXPECT_FALSE(updated->enabled);
        EXPECT_FALSE(lan_.state->lock()->settings.enabled) << params.dump();
        EXPECT_FALSE(lan_.clipboard_sync->sync_active.load()) << params.dump();
    }
    EXPECT_FALSE(fs::exists(lan_share() / "settings.json"));
    EXPECT_TRUE(fs::exists(state_file()));
    EXPECT_EQ(fields().generation, 1u);
    EXPECT_EQ(sync_events().size(), 4u);
}

TEST_F(MobileSyncStatus, FailuresOfTheLanSwitchOrTheSaveKeepEverySwitch) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    set_sharing(false);
    // Blocks the LAN settings file first. The sync state's own file is still free at this point,
    // so its absence below shows that the LAN switch comes before the sync save.
    fs::create_directories(lan_share() / "settings.json" / "blocker");
    const auto lan_failed = update_mobile_sync_config(lan_, Json{{"enabled", true}});
    ASSERT_FALSE(lan_failed.has_value());
    EXPECT_TRUE(lan_failed.error().message.starts_with("保存局域网设置失败: "));
    EXPECT_FALSE(durable().enabled);
    EXPECT_FALSE(fs::exists(state_file()));

    // Must survive the failed save: neither cleared as after a success nor replaced by the new
    // failure.
    lan_.clipboard_sync->fields.lock()->last_error = "kept";
    block_state_file();
    // Sync is off and stays off, so this update leaves LAN sharing alone and does not run into the
    // settings file that is still blocked. It gets as far as saving the sync state and fails
    // there.
    const auto save_failed = update_mobile_sync_config(lan_, Json{{"receiveEnabled", false}});
    ASSERT_FALSE(save_failed.has_value());
    EXPECT_FALSE(save_failed.error().message.empty());
    EXPECT_TRUE(durable().receive_enabled);
    const ClipboardSyncFields now = fields();
    EXPECT_EQ(now.generation, 1u);
    EXPECT_EQ(now.last_error, "kept");
    EXPECT_TRUE(sync_events().empty());
}

TEST_F(MobileSyncStatus, ForgettingAPhoneEndsItsPairingAndItsEvents) {
    pair_phone("gone");
    pair_phone("stays");
    // One event for each phone, so that dropping too many would show as clearly as dropping too
    // few.
    add_pending_event("e1", "gone");
    add_pending_event("e2", "stays");
    // Empties the queue of the two pairing announcements, so the count at the end covers only the
    // forget calls.
    sync_events();

    ASSERT_TRUE(forget_mobile_sync_client(lan_, "gone").has_value());
    EXPECT_FALSE(durable().clients.contains("gone"));
    EXPECT_FALSE(saved().clients.contains("gone"));
    EXPECT_TRUE(saved().clients.contains("stays"));
    EXPECT_FALSE(fields().pending_events.contains("e1"));
    EXPECT_TRUE(fields().pending_events.contains("e2"));
    // Again, and an id that was never paired: no error, saved and announced each time.
    fs::remove(state_file());
    ASSERT_TRUE(forget_mobile_sync_client(lan_, "gone").has_value());
    EXPECT_TRUE(fs::exists(state_file()));
    // The id is not checked for its form as it is when pairing; one that matches no phone simply
    // removes nothing.
    ASSERT_TRUE(forget_mobile_sync_client(lan_, "../not an id").has_value());
    // One event for each of the three calls, also for the two that removed nothing.
    EXPECT_EQ(sync_events().size(), 3u);
}

TEST_F(MobileSyncStatus, AFailedSaveOfAForgetPutsThePhoneBack) {
    pair_phone("gone");
    add_pending_event("e1", "gone");
    sync_events();
    // Only after the pairing, which needs a working save itself.
    block_state_file();
    const auto forgotten = forget_mobile_sync_client(lan_, "gone");
    ASSERT_FALSE(forgotten.has_value());
    // The phone and its pending event are removed together, so both have to come back when the
    // save fails.
    EXPECT_TRUE(durable().clients.contains("gone"));
    EXPECT_TRUE(fields().pending_events.contains("e1"));
    EXPECT_TRUE(sync_events().empty());
}

}  // namespace
}  // namespace qm

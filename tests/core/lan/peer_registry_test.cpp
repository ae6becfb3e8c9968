/*
 * Exercises the table of discovered and paired LAN devices: how it is listed as JSON, pruned by
 * age, saved to and loaded from the peers file, and used to check bearer tokens. Each fixture test
 * fills one LanState in a temporary folder, calls the registry functions on it, then inspects the
 * returned value, the table or the file. Time is passed in as a fixed instant wherever online
 * state or age matters. Pairing tests also check that a refused or failed pairing leaves the table
 * as it was.
 */
#include "core/lan/peers/peer_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/identity/lan_identity.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "tests/core/lan/lan_state_fixture.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::kFingerprintA;
using test::kFingerprintB;
using test::make_paired_test_peer;
using test::make_test_peer;
using test::seconds_before;

// Gives each test its own folder and LanState, so no test sees the peers file of another. Derived
// fixtures reuse the helpers and must run this SetUp before they add peers, because it replaces
// the whole state.
class PeerRegistry : public ::testing::Test {
protected:
    void SetUp() override { state_ = test::make_test_lan_state(folder_ / "LanShare"); }

    // Stores the peer under its own device id, replacing an entry already held under that id. The
    // id is copied into a separate string first, since moving the peer into the table would
    // otherwise also take away the text needed as its key.
    void add(LanDiscoveredPeer peer) {
        std::string key = peer.device_id;
        state_.peers.insert_or_assign(std::move(key), std::move(peer));
    }

    // Returns the display names in the order the list gives them, which lets sorting tests compare
    // a single vector. These are the names as shown, so they can differ from the alias stored in
    // the table.
    std::vector<std::string> listed_aliases(Instant now) const {
        std::vector<std::string> aliases;
        for (const auto& row : list_peers_json(state_, now)) {
            aliases.push_back(row["alias"].get<std::string>());
        }
        return aliases;
    }

    // Makes every later write of the peers file fail: its folder is a plain file.
    void block_peers_file() {
        // A path that runs through a regular file can be neither created nor opened, so the write
        // fails whatever rights the test process has. Removing permissions instead would not stop
        // a process running as root.
        test::write_test_file(folder_ / "blocker", "x");
        state_.peers_file = folder_ / "blocker" / "peers.json";
    }

    // Declared before state_, so the folder exists before the state that points into it and is
    // destroyed after it.
    test::TempFolder folder_;
    LanState state_;
    // Read once per test. Entries and calls that use this same value have exact ages, however long
    // the test takes to run.
    const Instant now_ = now_utc();
};

TEST_F(PeerRegistry, EmptyTableListsAsEmptyArray) {
    EXPECT_EQ(dump_json_compact(list_peers_json(state_)), "[]");
}

// Compares the complete text of the row, so an added, renamed or reordered key fails the test. The
// peer carries both an outbound token and an inbound token hash, and neither may show up in what
// the UI receives.
TEST_F(PeerRegistry, ListRowHasTheListedKeysOnlyAndNoCredentials) {
    add(make_paired_test_peer("peer-1", "Laptop", now_, lan_sha256_hex("secret")));
    const Json rows = list_peers_json(state_, now_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(dump_json_compact(rows[0]),
              R"({"deviceId":"peer-1","alias":"Laptop","baseUrl":"https://192.168.1.20:29766",)"
              R"("certificateFingerprint":")" +
                  kFingerprintA +
                  R"(","shortFingerprint":"AAAA-AAAA","address":"192.168.1.20:29766",)"
                  R"("sameAlias":false,"sameDeviceId":false,"lastSeenAtUtc":")" +
                  format_rfc3339_utc(now_) +
                  R"(","online":true,"paired":true,"pairingAvailable":true})");
}

// A rogue announcing itself under a real device's name is listed beside it, flagged, with its
// own address and short fingerprint, so the two rows never read alike.
TEST_F(PeerRegistry, DevicesOfTheSameNameAreFlaggedAndToldApart) {
    // Distinct leading digits are chosen here because only the first eight reach the short
    // fingerprint: 3f2a91c4 becomes 3F2A-91C4, and the 56 zeros only fill the value up to 64
    // digits.
    auto real = make_test_peer("real-b", "B", now_);
    real.base_url = "https://192.168.1.20:29766";
    real.certificate_fingerprint = "3f2a91c4" + std::string(56, '0');
    // The name differs from "B" in case and in surrounding blanks. It must still count as the same
    // name, as a user would hardly notice the difference on screen.
    auto rogue = make_test_peer("rogue-b", " b ", now_);
    rogue.base_url = "https://[fe80::66]:29766";
    rogue.certificate_fingerprint = std::string(64, 'e');
    add(real);
    add(rogue);
    add(make_test_peer("other", "C", now_));

    // Rows are collected by device id, so the checks below do not depend on how two rows with
    // nearly equal names are ordered.
    std::map<std::string, Json> rows;
    for (const Json& row : list_peers_json(state_, now_)) {
        rows[row["deviceId"].get<std::string>()] = row;
    }
    EXPECT_TRUE(rows["real-b"]["sameAlias"].get<bool>());
    EXPECT_TRUE(rows["rogue-b"]["sameAlias"].get<bool>());
    EXPECT_FALSE(rows["other"]["sameAlias"].get<bool>());
    EXPECT_EQ(rows["real-b"]["shortFingerprint"], "3F2A-91C4");
    EXPECT_EQ(rows["rogue-b"]["shortFingerprint"], "EEEE-EEEE");
    EXPECT_EQ(rows["real-b"]["address"], "192.168.1.20:29766");
    // The brackets around an IPv6 host stay in the address, otherwise the port could not be told
    // from the last group.
    EXPECT_EQ(rows["rogue-b"]["address"], "[fe80::66]:29766");
}

// Upper-cases the digits and needs at least eight of them. Exactly eight is enough, while a
// shorter text such as "abc" gives an empty result instead of a partial group.
TEST(LanShortFingerprint, IsTheFirstEightDigitsInTwoGroups) {
    EXPECT_EQ(lan_short_fingerprint("3f2a91c4" + std::string(56, '0')), "3F2A-91C4");
    EXPECT_EQ(lan_short_fingerprint("ABCDEF12"), "ABCD-EF12");
    EXPECT_EQ(lan_short_fingerprint("abc"), "");
}

// An unpaired device seen exactly 35 seconds ago is still online and kept; at 36 seconds it is
// dropped. A paired device survives pruning at any age tried here, even a full day (86400 s),
// because losing it would lose the pairing, but it is listed as offline.
TEST_F(PeerRegistry, PresenceWindowIsThirtyFiveSecondsInclusive) {
    add(make_test_peer("edge", "Edge", seconds_before(now_, 35)));
    add(make_test_peer("stale", "Stale", Instant{now_.seconds - 36, now_.nanos}));
    add(make_paired_test_peer("old-paired", "Old", seconds_before(now_, 86400), "h"));

    prune_stale_peers(state_, now_);

    EXPECT_TRUE(state_.peers.contains("edge"));
    EXPECT_FALSE(state_.peers.contains("stale"));
    ASSERT_TRUE(state_.peers.contains("old-paired"));
    // Two rows remain, "edge" and "old-paired", and only the first is inside the window. The
    // online value is worked out from the last-seen time when listing, not taken from the pairing.
    for (const auto& row : list_peers_json(state_, now_)) {
        const bool expected_online = row["deviceId"] == "edge";
        EXPECT_EQ(row["online"].get<bool>(), expected_online) << row["deviceId"];
    }
}

// The entry is 35 s old against now_, and pruning runs one nanosecond later, so its age is 35 s
// and 1 ns. Comparing whole seconds alone would see 35 and wrongly keep it.
TEST_F(PeerRegistry, OneNanosecondPastTheWindowIsPruned) {
    add(make_test_peer("just-gone", "Gone", Instant{now_.seconds - 35, now_.nanos}));
    prune_stale_peers(state_, Instant{now_.seconds, now_.nanos + 1});
    EXPECT_TRUE(state_.peers.empty());
}

TEST_F(PeerRegistry, DisplayNamesOfBlankAndChangedIdentities) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The last character is the ideographic space U+3000, so a name counts as blank by Unicode
    // white space and not just by ASCII blanks and tabs.
    auto blank = make_test_peer("blank", " \t\u3000", now_);
    // Paired while its certificate was the helper's default. Giving it another current fingerprint
    // below leaves the pinned one behind, and that mismatch is what marks the identity as changed.
    auto changed = make_paired_test_peer("changed", "  ", now_, "h");
    changed.certificate_fingerprint = kFingerprintB;  // announced a new certificate
    add(blank);
    add(changed);

    const Json rows = list_peers_json(state_, now_);
    ASSERT_EQ(rows.size(), 2u);
    // Neither row is shown paired, so both sort by name; the suffix comes last in its name, in
    // the UI language. Both read as the unnamed device, so both are flagged.
    EXPECT_EQ(rows[0]["alias"], "未命名设备");
    EXPECT_EQ(rows[1]["alias"], "未命名设备（身份已更改）");
    EXPECT_FALSE(rows[1]["paired"].get<bool>());
    EXPECT_TRUE(rows[0]["sameAlias"].get<bool>());
    EXPECT_TRUE(rows[1]["sameAlias"].get<bool>());
    // From here the same table is listed under different languages. The placeholder and the suffix
    // must follow the language at the time of the call, so neither may be written back into the
    // stored alias.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(list_peers_json(state_, now_)[1]["alias"], "未命名设备（身份已更改）");
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(list_peers_json(state_, now_)[0]["alias"], "Unnamed device");
    EXPECT_EQ(list_peers_json(state_, now_)[1]["alias"], "Unnamed device (identity changed)");
    // The table itself still holds the device as paired (sending targets test the flag).
    EXPECT_TRUE(state_.peers.at("changed").paired);
}

// Hex digits mean the same in either case, so a pinned fingerprint in capitals must not be taken
// for a changed identity: the row stays paired and its name gets no suffix.
TEST_F(PeerRegistry, FingerprintsDifferingOnlyInCaseStillCountAsPaired) {
    auto peer = make_paired_test_peer("p", "P", now_, "h");
    peer.paired_certificate_fingerprint = std::string(64, 'A');
    add(peer);
    const Json rows = list_peers_json(state_, now_);
    EXPECT_TRUE(rows[0]["paired"].get<bool>());
    EXPECT_EQ(rows[0]["alias"], "P");
}

// Each name is picked to work against a higher rule. "Zeta" is offline and last by name but comes
// before the online "Alpha" because it is paired, and "Aardvark" is first by name but last in the
// list because it is unpaired and offline.
TEST_F(PeerRegistry, SortsPairedThenOnlineThenNameIgnoringCase) {
    add(make_test_peer("u-online-beta", "beta", now_));
    add(make_test_peer("u-online-alpha", "Alpha", now_));
    add(make_test_peer("u-offline", "Aardvark", seconds_before(now_, 100)));
    add(make_paired_test_peer("p-offline", "Zeta", seconds_before(now_, 100), "h"));
    add(make_paired_test_peer("p-online", "Omega", now_, "h"));

    EXPECT_EQ(listed_aliases(now_),
              (std::vector<std::string>{"Omega", "Zeta", "Alpha", "beta", "Aardvark"}));
}

TEST_F(PeerRegistry, SortKeyUsesFullLowerCasing) {
    // By raw bytes "Éz" (C3 89) would come before "éa" (C3 A9); lowered, "éa" comes first.
    add(make_test_peer("x", "Éz", now_));
    add(make_test_peer("y", "éa", now_));
    EXPECT_EQ(listed_aliases(now_), (std::vector<std::string>{"éa", "Éz"}));
}

// Pins the exact file text, including key order, two-space indent and milliseconds (250'000'000 ns
// is written as .250). Absent optional values are written as null and not left out. The unpaired
// device must not appear at all.
TEST_F(PeerRegistry, SavedFileHoldsPairedEntriesOnlyWithAllKeys) {
    add(make_test_peer("unpaired", "U", now_));
    auto paired = make_paired_test_peer("paired", "P", Instant{1'740'816'930, 250'000'000}, "abc");
    paired.paired_certificate_fingerprint.reset();
    paired.inbound_token_hash.reset();
    add(paired);

    ASSERT_TRUE(save_paired_devices(state_).has_value());

    const std::string expected = std::string("[\n  {\n") +
                                 "    \"deviceId\": \"paired\",\n"
                                 "    \"alias\": \"P\",\n"
                                 "    \"baseUrl\": \"https://192.168.1.20:29766\",\n"
                                 "    \"certificateFingerprint\": \"" +
                                 kFingerprintA +
                                 "\",\n"
                                 "    \"lastSeenAtUtc\": \"2025-03-01T08:15:30.250Z\",\n"
                                 "    \"pairingAvailable\": true,\n"
                                 "    \"paired\": true,\n"
                                 "    \"online\": true,\n"
                                 "    \"token\": \"outbound-token\",\n"
                                 "    \"inboundTokenHash\": null,\n"
                                 "    \"pairedCertificateFingerprint\": null\n"
                                 "  }\n]";
    EXPECT_EQ(test::read_test_file(state_.peers_file), expected);
}

// Rewriting an existing file normally keeps its mode, so a copy left at 0644 would expose the
// outbound tokens to other users. The save has to narrow the mode to 0600 itself.
TEST_F(PeerRegistry, PeersFileIsPrivateEvenWhenAnOlderCopyWasNot) {
    test::write_test_file(state_.peers_file, "[]");
    ASSERT_EQ(::chmod(state_.peers_file.c_str(), 0644), 0);
    add(make_paired_test_peer("paired", "P", now_, "abc"));

    ASSERT_TRUE(save_paired_devices(state_).has_value());

    struct stat info {};
    ASSERT_EQ(::stat(state_.peers_file.c_str(), &info), 0);
    // Masks off the file type bits that st_mode also holds, leaving only the permissions to
    // compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PeerRegistry, SavedDevicesLoadBackWithTokensAndOffline) {
    const auto paired = make_paired_test_peer("paired", "P", now_, lan_sha256_hex("in"));
    add(paired);
    ASSERT_TRUE(save_paired_devices(state_).has_value());

    // A second state built on the same folder stands in for a restart: it shares nothing with
    // state_ except the file on disk.
    LanState loaded = test::make_test_lan_state(folder_ / "LanShare");
    load_paired_devices(loaded);

    ASSERT_EQ(loaded.peers.size(), 1u);
    auto expected = paired;
    // Every field must survive the round trip except this one. The file does record the online
    // flag, but a device read from disk has not been heard from yet, so loading clears it.
    expected.online = false;
    EXPECT_EQ(loaded.peers.at("paired"), expected);
    // The loaded device can still call in with its token.
    EXPECT_TRUE(authenticate_peer(loaded, "paired", "Bearer in").has_value());
}

// One peers file text and the number of table entries expected after loading it. The name becomes
// part of the test name, so it may hold only letters, digits and underscores and must be unique in
// the list.
struct PeersFileCase {
    const char* name;
    std::string content;
    std::size_t loaded;
};

class PeersFileReading : public PeerRegistry,
                         public ::testing::WithParamInterface<PeersFileCase> {};

// Builds one entry in object form with the keys a file must have; the optional ones, such as
// paired and token, are left out. The extra text goes in just before the closing brace and so has
// to start with its own comma.
std::string element(std::string_view device_id, std::string_view extra = "") {
    return std::string(R"({"deviceId":")") + std::string(device_id) +
           R"(","alias":"A","baseUrl":"https://10.0.0.2:1","certificateFingerprint":")" +
           std::string(64, 'a') + R"(","lastSeenAtUtc":"2025-03-01T10:15:30+02:00",)" +
           R"("pairingAvailable":false)" + std::string(extra) + "}";
}

// Starts from an empty table, so the final size is exactly what the file contributed. One bad
// entry rejects the whole file: "one_without_alias" has a good first entry and still expects 0,
// not 1.
TEST_P(PeersFileReading, LoadsAllOrNothing) {
    test::write_test_file(state_.peers_file, GetParam().content);
    load_paired_devices(state_);
    EXPECT_EQ(state_.peers.size(), GetParam().loaded);
}

// Unknown keys are ignored, but a repeated key, a wrong type, a time without an offset or text
// after the array rejects the file. "bad_time" cuts the six characters "+02:00" out of the
// element. In array form values go by position: seven, ending with pairingAvailable and paired,
// are enough, while five stop before pairingAvailable and are refused.
INSTANTIATE_TEST_SUITE_P(
    Files, PeersFileReading,
    ::testing::Values(
        PeersFileCase{"two_entries", "[" + element("a") + "," + element("b") + "]", 2},
        PeersFileCase{"surrounding_white_space", " \r\n\t[" + element("a") + "]\n ", 1},
        PeersFileCase{
            "one_without_alias",
            "[" + element("a") + R"(,{"deviceId":"b","baseUrl":"x",)" +
                R"("certificateFingerprint":"f","lastSeenAtUtc":"2025-03-01T00:00:00Z",)" +
                R"("pairingAvailable":true}])",
            0},
        PeersFileCase{"object_not_array", element("a"), 0},
        PeersFileCase{"duplicate_key", "[" + element("a", R"(,"alias":"B")") + "]", 0},
        PeersFileCase{"wrong_type", "[" + element("a", R"(,"paired":"yes")") + "]", 0},
        PeersFileCase{"unknown_key_ignored", "[" + element("a", R"(,"color":"red")") + "]", 1},
        PeersFileCase{"bad_time",
                      "[" + element("a").replace(element("a").find("+02:00"), 6, "") + "]", 0},
        PeersFileCase{"trailing_text", "[" + element("a") + "] x", 0},
        PeersFileCase{"array_form",
                      R"([["arr","A","https://10.0.0.2:1",")" + std::string(64, 'a') +
                          R"(","2025-03-01T00:00:00Z",false,true]])",
                      1},
        PeersFileCase{"array_form_too_short",
                      R"([["arr","A","https://10.0.0.2:1",")" + std::string(64, 'a') +
                          R"(","2025-03-01T00:00:00Z"]])",
                      0},
        PeersFileCase{"not_json", "[{", 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Neither form gives a pinned fingerprint here, so loading takes the current certificate
// fingerprint as the pin for paired entries. Without that they would be listed as unpaired after a
// load.
TEST_F(PeerRegistry, LoadingPinsPairedEntriesAndLetsTheLaterDuplicateWin) {
    // Both "dup" objects are valid and only the second has a token, which shows which one was
    // kept. The array entry has ten values in the order of the saved keys and leaves out the
    // eleventh, the pinned fingerprint.
    const std::string file = "[" + element("dup", R"(,"paired":true,"online":true)") + "," +
                             element("dup", R"(,"paired":true,"token":"second")") + "," +
                             R"(["arr","Arr","https://10.0.0.3:2",")" + std::string(64, 'c') +
                             R"(","2025-03-01T00:00:00.5Z",true,true,true,"t",null]])";
    test::write_test_file(state_.peers_file, file);
    load_paired_devices(state_);

    ASSERT_EQ(state_.peers.size(), 2u);
    const auto& dup = state_.peers.at("dup");
    EXPECT_EQ(dup.token, std::optional<std::string>("second"));
    EXPECT_EQ(dup.paired_certificate_fingerprint, std::optional(std::string(64, 'a')));
    // 10:15:30 at +02:00 is 08:15:30 UTC, so the offset must be subtracted while reading.
    EXPECT_EQ(dup.last_seen_at_utc, (Instant{1'740'816'930, 0}));
    // The first "dup" and the array entry both say online in the file, and neither claim may be
    // believed after a load.
    EXPECT_FALSE(dup.online);
    const auto& arr = state_.peers.at("arr");
    EXPECT_FALSE(arr.online);
    EXPECT_EQ(arr.paired_certificate_fingerprint, std::optional(std::string(64, 'c')));
    // The fraction ".5" means half a second, 500'000'000 ns, not 5 ns or 5 ms.
    EXPECT_EQ(arr.last_seen_at_utc, (Instant{1'740'787'200, 500'000'000}));
    // Row 0 is "dup": both entries are paired and offline, so the name decides, and "A" sorts
    // before "Arr".
    EXPECT_TRUE(list_peers_json(state_, now_)[0]["paired"].get<bool>());
}

TEST_F(PeerRegistry, UnreadableFileLeavesTheTableAsItWas) {
    add(make_test_peer("kept", "K", now_));
    // Valid JSON of the wrong shape, an object where an array is expected. A load that cleared the
    // table before checking this would lose "kept".
    test::write_test_file(state_.peers_file, "{}");
    load_paired_devices(state_);
    EXPECT_TRUE(state_.peers.contains("kept"));
    EXPECT_EQ(state_.peers.size(), 1u);
}

// "[" and "{" differ by 0x20, just as "A" and "a" do, so folding case by that bit without checking
// for a letter would make them equal.
TEST(SecureTextEquals, ComparesLengthAndAsciiCaseBlindContent) {
    EXPECT_TRUE(secure_text_equals("", ""));
    EXPECT_TRUE(secure_text_equals("AbCdEf", "abcdef"));
    EXPECT_FALSE(secure_text_equals("abc", "abcd"));
    EXPECT_FALSE(secure_text_equals("abc", "abd"));
    // Only A-Z are mapped: "[" is not "{", and non-ASCII bytes compare as they are.
    EXPECT_FALSE(secure_text_equals("[", "{"));
    // These are the UTF-8 bytes of Ä and ä, a pair that full Unicode lowering would have matched.
    EXPECT_FALSE(secure_text_equals("\xC3\x84", "\xC3\xA4"));
}

// One authentication attempt. An absent authorization means the request had no such header, and an
// absent error means the attempt must be accepted.
struct AuthCase {
    const char* name;
    const char* device;
    std::optional<std::string> authorization;
    std::optional<std::string> error;
};

class PeerAuthentication : public PeerRegistry, public ::testing::WithParamInterface<AuthCase> {
protected:
    void SetUp() override {
        // Has to come first: it assigns a new state, which would discard any peer added before it.
        PeerRegistry::SetUp();
        add(make_paired_test_peer("paired", "P", now_, lan_sha256_hex("tok")));
        // The stored hash is hex text, so one in capitals must match the same token.
        auto upper_hash =
            make_paired_test_peer("upper", "U", now_, ascii_upper(lan_sha256_hex("tok")));
        add(upper_hash);
        auto no_hash = make_paired_test_peer("no-hash", "N", now_, "");
        no_hash.inbound_token_hash.reset();
        add(no_hash);
        // Holds the right token hash without being paired, to show that a matching hash alone does
        // not let a device in.
        auto unpaired = make_test_peer("unpaired", "U", now_);
        unpaired.inbound_token_hash = lan_sha256_hex("tok");
        add(unpaired);
    }
};

TEST_P(PeerAuthentication, AcceptsOnlyTheBearerTokenOfAPairedDevice) {
    const auto& c = GetParam();
    // Keeps a missing header apart from an empty one. The view borrows the text of the test
    // parameter, which outlives the call.
    std::optional<std::string_view> authorization;
    if (c.authorization) {
        authorization = *c.authorization;
    }
    const auto result = authenticate_peer(state_, c.device, authorization);
    if (c.error) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), *c.error);
    } else {
        EXPECT_TRUE(result.has_value()) << result.error();
    }
}

const std::string kNotPaired = "设备尚未配对。";
const std::string kBadToken = "设备令牌无效。";

// The scheme is taken as "Bearer" or "bearer" but not "BEARER", and needs a space after it. Blanks
// around the token are dropped, so "Bearer    tok  " is accepted, while a scheme followed only by
// blanks leaves no token. Device ids are compared exactly, so "PAIRED" is an unknown device and
// gets the same answer as an unpaired one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeerAuthentication,
    ::testing::Values(AuthCase{"bearer", "paired", "Bearer tok", std::nullopt},
                      AuthCase{"lower_scheme", "paired", "bearer tok", std::nullopt},
                      AuthCase{"padded_token", "paired", "Bearer    tok  ", std::nullopt},
                      AuthCase{"stored_hash_upper_case", "upper", "Bearer tok", std::nullopt},
                      AuthCase{"unknown_device", "nobody", "Bearer tok", kNotPaired},
                      AuthCase{"device_case_matters", "PAIRED", "Bearer tok", kNotPaired},
                      AuthCase{"unpaired_device", "unpaired", "Bearer tok", kNotPaired},
                      AuthCase{"absent", "paired", std::nullopt, kBadToken},
                      AuthCase{"capital_scheme", "paired", "BEARER tok", kBadToken},
                      AuthCase{"scheme_word_alone", "paired", "Bearer", kBadToken},
                      AuthCase{"scheme_and_blanks", "paired", "Bearer    ", kBadToken},
                      AuthCase{"other_scheme", "paired", "Basic tok", kBadToken},
                      AuthCase{"no_space", "paired", "Bearertok", kBadToken},
                      AuthCase{"wrong_token", "paired", "Bearer tok2", kBadToken},
                      AuthCase{"no_stored_hash", "no-hash", "Bearer tok", kBadToken}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Passing no inbound hash keeps the one already stored, so "earlier" must survive. An id that is
// not in the table is refused, and the record returned on success equals the table's entry.
TEST_F(PeerRegistry, MarkPeerPairedPinsTheCurrentFingerprint) {
    auto peer = make_test_peer("p", "P", now_);
    peer.inbound_token_hash = "earlier";
    add(peer);

    EXPECT_FALSE(mark_peer_paired(state_, "nobody", "t", "h").has_value());
    const auto marked = mark_peer_paired(state_, "p", "t", std::nullopt);
    ASSERT_TRUE(marked.has_value());
    EXPECT_TRUE(marked->paired);
    EXPECT_EQ(marked->token, std::optional<std::string>("t"));
    EXPECT_EQ(marked->inbound_token_hash, std::optional<std::string>("earlier"));
    EXPECT_EQ(marked->paired_certificate_fingerprint, std::optional(kFingerprintA));
    EXPECT_EQ(state_.peers.at("p"), *marked);
}

TEST_F(PeerRegistry, OutboundPairingRecordsTokensAndSaves) {
    add(make_test_peer("p", "P", now_));

    // The expected fingerprint is given in capitals to show that case does not count as a changed
    // identity. The pin is still the peer's own lower-case text.
    const auto stored =
        store_outbound_pairing(state_, "p", ascii_upper(kFingerprintA), "their-token", "our-token");

    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_TRUE(stored->paired);
    EXPECT_EQ(stored->token, std::optional<std::string>("their-token"));
    // The two tokens are kept differently: theirs as plain text, because it must be sent with
    // later requests, and ours only as a SHA-256 hash, which is enough to check calls coming in.
    EXPECT_EQ(stored->inbound_token_hash, std::optional(lan_sha256_hex("our-token")));
    EXPECT_EQ(stored->paired_certificate_fingerprint, std::optional(kFingerprintA));
    EXPECT_TRUE(authenticate_peer(state_, "p", "Bearer our-token").has_value());

    LanState reloaded = test::make_test_lan_state(folder_ / "LanShare");
    load_paired_devices(reloaded);
    EXPECT_TRUE(reloaded.peers.contains("p"));
}

TEST_F(PeerRegistry, OutboundPairingRefusals) {
    add(make_test_peer("p", "P", now_));
    const auto missing = store_outbound_pairing(state_, "gone", kFingerprintA, "a", "b");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Peer disappeared.");

    // The table holds fingerprint A while the caller paired against B. Storing the pairing anyway
    // would pin a certificate other than the one the caller dealt with.
    const auto changed = store_outbound_pairing(state_, "p", kFingerprintB, "a", "b");
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error(), "设备身份已更改，请重新发现并配对。");
    EXPECT_FALSE(state_.peers.at("p").paired);
    // Both refusals come before the save, so not even an empty peers file may be left behind.
    EXPECT_FALSE(std::filesystem::exists(state_.peers_file));
}

TEST_F(PeerRegistry, FailedSaveLeavesOutboundPairingUndone) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    add(make_test_peer("p", "P", now_));
    add(make_paired_test_peer("q", "Q", now_, lan_sha256_hex("q-token")));
    // Full copies of the table and of its listing, taken before the attempt, so that a leftover in
    // any field of either device is noticed.
    const auto before = state_.peers;
    const std::string list_before = dump_json_compact(list_peers_json(state_, now_));
    block_peers_file();

    const auto stored = store_outbound_pairing(state_, "p", kFingerprintA, "a", "b");

    ASSERT_FALSE(stored.has_value());
    EXPECT_TRUE(stored.error().starts_with("保存配对设备失败: ")) << stored.error();
    // Something must follow the prefix, so that the user also learns why the save failed.
    EXPECT_GT(stored.error().size(), std::string_view("保存配对设备失败: ").size());
    EXPECT_EQ(state_.peers, before);
    EXPECT_EQ(dump_json_compact(list_peers_json(state_, now_)), list_before);
    EXPECT_EQ(authenticate_peer(state_, "p", "Bearer b").error(), "设备尚未配对。");
    EXPECT_TRUE(authenticate_peer(state_, "q", "Bearer q-token").has_value());
}

// The caller supplies the name, address and fingerprint, and these replace what the table held.
// The capitals in the fingerprint are lowered before storing, and the old inbound token stops
// working at once.
TEST_F(PeerRegistry, InboundPairingReplacesTheEntryAndLowersTheFingerprint) {
    add(make_paired_test_peer("p", "Old", seconds_before(now_, 500), lan_sha256_hex("old")));

    const auto stored = store_inbound_pairing(state_, "p", "New", "https://10.0.0.9:4000",
                                              ascii_upper(kFingerprintB), "for-them", "for-us");

    ASSERT_TRUE(stored.has_value()) << stored.error();
    const auto& peer = state_.peers.at("p");
    EXPECT_EQ(peer.alias, "New");
    EXPECT_EQ(peer.base_url, "https://10.0.0.9:4000");
    EXPECT_EQ(peer.certificate_fingerprint, kFingerprintB);
    EXPECT_EQ(peer.paired_certificate_fingerprint, std::optional(kFingerprintB));
    EXPECT_FALSE(peer.pairing_available);
    EXPECT_TRUE(peer.paired);
    EXPECT_TRUE(peer.online);
    // The entry was last seen 500 s before now_, so this holds only if pairing refreshes the time.
    EXPECT_GE(peer.last_seen_at_utc, now_);
    EXPECT_EQ(peer.token, std::optional<std::string>("for-them"));
    EXPECT_EQ(peer.inbound_token_hash, std::optional(lan_sha256_hex("for-us")));
    EXPECT_EQ(authenticate_peer(state_, "p", "Bearer old").error(), "设备令牌无效。");
    EXPECT_TRUE(authenticate_peer(state_, "p", "Bearer for-us").has_value());
    EXPECT_TRUE(std::filesystem::exists(state_.peers_file));
}

TEST_F(PeerRegistry, FailedSaveLeavesInboundPairingUndone) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    block_peers_file();
    const auto stored =
        store_inbound_pairing(state_, "p", "New", "https://10.0.0.9:4000", kFingerprintB, "a", "b");
    ASSERT_FALSE(stored.has_value());
    EXPECT_TRUE(stored.error().starts_with("保存配对设备失败: "));
    // There was no entry for "p" beforehand, so undoing means removing it again, not merely
    // clearing its paired flag.
    EXPECT_TRUE(state_.peers.empty());
}

// The keys are compared in order as well as by name, so moving a field in the status object fails
// this test just as removing one does.
TEST_F(PeerRegistry, StatusObjectKeysAndValues) {
    state_.settings.enabled = true;
    state_.settings.port = 31000;
    const Json status = lan_status_json(state_, true);

    std::vector<std::string> keys;
    for (const auto& [key, value] : status.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "enabled", "running", "port", "deviceId", "deviceAlias",
                        "certificateFingerprint", "inboxFolder", "maxIncomingFileSizeBytes",
                        "maxParallelDeliveries", "pairingCode", "localUrls", "error", "backend"}));
    EXPECT_EQ(status["enabled"], true);
    EXPECT_EQ(status["running"], true);
    EXPECT_EQ(status["port"], 31000);
    EXPECT_EQ(status["deviceId"], "self");
    EXPECT_EQ(status["deviceAlias"], "Desk");
    EXPECT_EQ(status["certificateFingerprint"], std::string(64, '0'));
    // This is 2^31, one more than a signed 32-bit integer can hold, so the limit has to pass
    // through JSON as a 64-bit number.
    EXPECT_EQ(status["maxIncomingFileSizeBytes"], 2'147'483'648LL);
    EXPECT_EQ(status["maxParallelDeliveries"], 3);
    EXPECT_EQ(status["pairingCode"]["code"], "123456");
    ASSERT_TRUE(status["localUrls"].is_array());
    ASSERT_FALSE(status["localUrls"].empty());
    // Only the last address is fixed, the loopback one with the configured port. Those before it
    // depend on the network interfaces of the machine running the test.
    EXPECT_EQ(status["localUrls"].back(), "https://127.0.0.1:31000");
    EXPECT_EQ(status["error"], "");
    EXPECT_EQ(status["backend"], kLanStatusBackend);
}

}  // namespace
}  // namespace qm

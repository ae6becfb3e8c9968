// The phone-sync state file: loading (first run, damaged and unreadable files, the defaults of
// missing keys, receipts left "accepted"), saving (key order, nulls, the file replaced whole) and
// the state of a process without phone sync.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/util/json.h"
#include "tests/support/json_keys.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

const std::string kStateHash(64, 'b');

// Gives each test its own folder with the two paths the loader is given. The folder must stay the
// first member, because the paths are built from it in order of declaration. Neither path is
// created here, which the first-run test depends on.
struct SyncStateFiles {
    test::TempFolder folder;
    fs::path state_path = folder / "ClipboardSync" / "state.json";
    fs::path media_dir = folder / "Image" / "Sync";

    SharedClipboardSyncState load() const {
        return load_clipboard_sync_state("desk", state_path, media_dir);
    }
    // Puts raw text in place without the serializer, so a test can supply damaged or oddly ordered
    // files.
    void write(std::string_view text) const { test::write_test_file(state_path, text); }
};

// Builds one receipt as the file holds it: snake_case keys outside, camelCase keys in the ack, and
// the event id in both. The arguments are inserted without escaping, so pass plain words.
std::string receipt_json(std::string_view event_id, std::string_view status) {
    return R"({"event_id":")" + std::string(event_id) +
           R"(","origin_device_id":"p1","origin_seq":4,"event_hash":")" + kStateHash +
           R"(","ack":{"type":"ack","version":1,"eventId":")" + std::string(event_id) +
           R"(","status":")" + std::string(status) + R"("}})";
}

TEST(ClipboardSyncStateFile, FirstRunHasTheDefaultsAndWritesNothing) {
    SyncStateFiles files;
    const SharedClipboardSyncState state = files.load();
    EXPECT_EQ(state->desktop_id(), "desk");
    EXPECT_EQ(state->state_path, files.state_path);
    EXPECT_EQ(state->media_dir, files.media_dir);
    EXPECT_FALSE(state->sync_active.load());
    auto fields = state->fields.lock();
    // Equality with DurableState{} would hold for whatever the defaults are, so the three switches
    // are also checked by value: sync off, receiving and sending on.
    EXPECT_EQ(fields->durable, DurableState{});
    EXPECT_FALSE(fields->durable.enabled);
    EXPECT_TRUE(fields->durable.receive_enabled);
    EXPECT_TRUE(fields->durable.send_enabled);
    EXPECT_FALSE(fields->last_error);
    EXPECT_FALSE(fields->last_captured_sequence);
    EXPECT_TRUE(fields->pending_events.empty());
    EXPECT_EQ(fields->generation, 1u);
    EXPECT_EQ(fields->acceptance_counter, 0u);
    // Loading must leave the disk alone; the file appears with the first save.
    EXPECT_FALSE(fs::exists(files.state_path));
    EXPECT_FALSE(fs::exists(files.media_dir));
}

TEST(ClipboardSyncStateFile, FilesThatCannotBeUnderstoodFallBackToTheDefaultsWithTheReason) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The texts fail at different depths: in the syntax, in the type or range of a value, in a
    // required key, or in a key given twice. 4294967296 is 2 to the power of 32, one more than an
    // unsigned 32-bit version can hold.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"truncated", R"({"enabled": true, "clients": {)"},
        {"not an object", "[]"},
        {"text after the object", R"({"enabled": true} x)"},
        {"an unknown status word", R"({"receipts": [)" + receipt_json("e1", "done") + "]}"},
        {"a negative localSequence", R"({"localSequence": -1})"},
        {"a fractional localSequence", R"({"localSequence": 1.5})"},
        {"a version above 32 bits",
         R"({"receipts": [{"event_id":"e","origin_device_id":"p","origin_seq":1,"event_hash":"h",)"
         R"("ack":{"type":"ack","version":4294967296,"eventId":"e","status":"applied"}}]})"},
        {"a receipt without its hash",
         R"({"receipts": [{"event_id":"e","origin_device_id":"p","origin_seq":1,)"
         R"("ack":{"type":"ack","version":1,"eventId":"e","status":"applied"}}]})"},
        {"a client without a token digest",
         R"({"clients": {"p1": {"deviceId":"p1","name":"Phone"}}})"},
        {"a switch that is a string", R"({"enabled": "yes"})"},
        {"a field given twice", R"({"enabled": true, "enabled": false})"},
        {"a client field given twice",
         R"({"clients": {"p1": {"deviceId":"p1","name":"A","name":"B","tokenHash":"h"}}})"},
        {"an ack field given twice",
         R"({"receipts": [{"event_id":"e","origin_device_id":"p","origin_seq":1,"event_hash":"h",)"
         R"("ack":{"type":"ack","version":1,"eventId":"e","status":"applied","status":"failed"}}]})"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the file saved at the end of one round cannot be loaded
        // in the next.
        SyncStateFiles files;
        files.write(c.text);
        const SharedClipboardSyncState state = files.load();
        auto fields = state->fields.lock();
        // Nothing is taken over from a damaged file, not even a value that was read correctly
        // before the damage: the truncated text says enabled is true, and the state still has it
        // false.
        EXPECT_EQ(fields->durable, DurableState{}) << c.name;
        ASSERT_TRUE(fields->last_error) << c.name;
        EXPECT_TRUE(fields->last_error->starts_with("Cannot load sync state: "))
            << c.name << ": " << *fields->last_error;
        EXPECT_FALSE(state->sync_active.load()) << c.name;
        // The damaged file stays until the next save replaces it.
        EXPECT_EQ(test::read_test_file(files.state_path), c.text) << c.name;
        // A save over a damaged but readable file succeeds and clears the problem, as the reload
        // shows. A file that is not UTF-8 behaves differently; see the test for it below.
        ASSERT_TRUE(serialize_sync_state(files.state_path, fields->durable)) << c.name;
        auto reloaded = files.load();
        EXPECT_FALSE(reloaded->fields.lock()->last_error) << c.name;
    }
}

TEST(ClipboardSyncStateFile, ARepeatedClientKeepsTheLaterEntry) {
    SyncStateFiles files;
    // The repeated key here is a device id in the clients map, where the later entry wins. A field
    // repeated inside one client makes the whole file unusable instead, as the cases above show.
    files.write(R"({"clients": {"p1": {"deviceId":"p1","name":"Old","tokenHash":"h1"},)"
                R"("p2": {"deviceId":"p2","name":"Other","tokenHash":"h2"},)"
                R"("p1": {"deviceId":"p1","name":"New","tokenHash":"h3"}}})");
    const SharedClipboardSyncState state = files.load();
    auto fields = state->fields.lock();
    // The text after the check is evaluated only when the check fails, which is when last_error
    // holds a value to read.
    ASSERT_FALSE(fields->last_error) << *fields->last_error;
    ASSERT_EQ(fields->durable.clients.size(), 2u);
    EXPECT_EQ(fields->durable.clients.at("p1").name, "New");
    EXPECT_EQ(fields->durable.clients.at("p1").token_hash, "h3");
}

TEST(ClipboardSyncStateFile, AWrongRecordTypeNamesTheRecord) {
    struct Case {
        std::string text;
        std::string record;
    };
    const std::vector<Case> cases = {
        {R"({"clients": {"p1": 5}})", "struct SyncClient"},
        {R"({"receipts": [true]})", "struct Receipt"},
        {R"({"receipts": [{"event_id":"e","origin_device_id":"p","origin_seq":1,)"
         R"("event_hash":"h","ack":"applied"}]})",
         "struct SyncAck"},
    };
    for (const Case& c : cases) {
        SyncStateFiles files;
        files.write(c.text);
        // The state and its lock are temporaries that last to the end of this statement; auto
        // takes a copy of the error, which can be used afterwards.
        const auto error = files.load()->fields.lock()->last_error;
        ASSERT_TRUE(error) << c.text;
        EXPECT_NE(error->find(c.record), std::string::npos) << *error;
    }
    // Calls the parser directly to see the text for the outermost record. In the file test above,
    // "[]" was checked only for the loader's prefix.
    auto top = parse_durable_state("[]");
    ASSERT_FALSE(top);
    EXPECT_NE(top.error().find("struct DurableState"), std::string::npos) << top.error();
}

TEST(ClipboardSyncStateFile, AFileThatIsNotUtf8GivesTheSystemsTextAndTheDefaults) {
    SyncStateFiles files;
    // The byte FF cannot occur in valid UTF-8, so reading the file as text fails before any Json
    // is parsed.
    files.write("{\"enabled\": true, \"clients\": {\"\xff\": 1}}");
    const SharedClipboardSyncState state = files.load();
    auto fields = state->fields.lock();
    EXPECT_EQ(fields->durable, DurableState{});
    ASSERT_TRUE(fields->last_error);
    // The prefix marks a file that was read but not understood. Here the reading itself failed, so
    // the system's text stands alone.
    EXPECT_FALSE(fields->last_error->starts_with("Cannot load sync state: "))
        << *fields->last_error;
    EXPECT_FALSE(state->sync_active.load());
    // Saving is refused until the file is repaired or removed.
    auto saved = serialize_sync_state(files.state_path, fields->durable);
    ASSERT_FALSE(saved);
    // The refusal is a read error with the same cause as the load, so a save reads the file that
    // is there before replacing it.
    EXPECT_EQ(saved.error(), "读取 " + files.state_path.string() + " 失败: " + *fields->last_error);
    // The first 12 characters, up to the space after the colon, are still the original ones, so
    // the refused save did not overwrite the file.
    EXPECT_EQ(test::read_test_file(files.state_path).substr(0, 12), "{\"enabled\": ");
    fs::remove(files.state_path);
    EXPECT_TRUE(serialize_sync_state(files.state_path, fields->durable));
}

TEST(ClipboardSyncStateFile, MissingKeysTakeTheirDefaults) {
    SyncStateFiles files;
    files.write(R"({"enabled": true})");
    const SharedClipboardSyncState state = files.load();
    // The active flag follows the loaded enabled switch.
    EXPECT_TRUE(state->sync_active.load());
    auto fields = state->fields.lock();
    DurableState expected;
    expected.enabled = true;
    EXPECT_EQ(fields->durable, expected);
    EXPECT_FALSE(fields->last_error);
}

TEST(ClipboardSyncStateFile, ReceiptsLeftAcceptedLoadAsSupersededAndNothingIsWrittenBack) {
    SyncStateFiles files;
    const std::string text =
        R"({"receipts": [)" + receipt_json("e1", "accepted") + "," + receipt_json("e2", "applied") +
        "," + receipt_json("e3", "superseded") + "," + receipt_json("e4", "failed") + "]}";
    files.write(text);
    const SharedClipboardSyncState state = files.load();
    auto fields = state->fields.lock();
    ASSERT_EQ(fields->durable.receipts.size(), 4u);
    // Only "accepted" changes on loading, to superseded; the other three words come back as they
    // were.
    const std::vector<SyncAckStatus> statuses = {
        SyncAckStatus::kSuperseded, SyncAckStatus::kApplied, SyncAckStatus::kSuperseded,
        SyncAckStatus::kFailed};
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(fields->durable.receipts[i].ack.status, statuses[i]) << i;
    }
    // The file still says "accepted" for e1, so the change exists in memory until something saves.
    EXPECT_EQ(test::read_test_file(files.state_path), text);
}

TEST(ClipboardSyncStateFile, LoadsMoreThanTheReceiptBound) {
    SyncStateFiles files;
    std::string text = R"({"receipts": [)";
    // The ids run from e0 to e599, all different, and all 600 must come back: the limit on
    // receipts is not applied when loading.
    for (int i = 0; i < 600; ++i) {
        text += (i ? "," : "") + receipt_json("e" + std::to_string(i), "applied");
    }
    files.write(text + "]}");
    EXPECT_EQ(files.load()->fields.lock()->durable.receipts.size(), 600u);
}

TEST(ClipboardSyncStateFile, SavesInTheFileOrderWithNullsOnlyForLastSeen) {
    SyncStateFiles files;
    // The keys are deliberately out of order, one is unknown and several are left out, so the
    // order checked below can come only from the serializer.
    files.write(R"({"receipts": [)" + receipt_json("e1", "applied") +
                R"(], "extra": 1, "clients": {"p1": {"name": "Phone", "tokenHash": ")" +
                kStateHash +
                R"(", "deviceId": "p1"}}, "highWater": {"p1": 4, "p1": 9}, "sendEnabled": false})");
    const SharedClipboardSyncState state = files.load();
    auto fields = state->fields.lock();
    ASSERT_FALSE(fields->last_error) << *fields->last_error;
    EXPECT_FALSE(fields->durable.clients.at("p1").last_seen);
    // A device id given twice in a map keeps the later entry.
    EXPECT_EQ(fields->durable.high_water.at("p1"), 9u);
    ASSERT_TRUE(serialize_sync_state(files.state_path, fields->durable));

    const std::string saved = test::read_test_file(files.state_path);
    EXPECT_FALSE(saved.starts_with("\xEF\xBB\xBF"));
    // "enabled" was not in the text, so its default is written out. The pattern also fixes the
    // indent of two spaces and line ends without a carriage return.
    EXPECT_NE(saved.find("\n  \"enabled\": false,\n"), std::string::npos) << saved;
    auto json = parse_json_strict(saved);
    ASSERT_TRUE(json);
    EXPECT_EQ(test::keys_of(*json),
              (std::vector<std::string>{"enabled", "receiveEnabled", "sendEnabled", "localSequence",
                                        "clients", "highWater", "receipts"}));
    const Json& client = (*json)["clients"]["p1"];
    EXPECT_EQ(test::keys_of(client),
              (std::vector<std::string>{"deviceId", "name", "tokenHash", "lastSeen"}));
    // A client that was not seen keeps its key with a null.
    EXPECT_TRUE(client["lastSeen"].is_null());
    const Json& receipt = (*json)["receipts"][0];
    EXPECT_EQ(test::keys_of(receipt),
              (std::vector<std::string>{"event_id", "origin_device_id", "origin_seq", "event_hash",
                                        "ack"}));
    // The ack has no error, and unlike lastSeen the key is left out and not written as null.
    EXPECT_EQ(test::keys_of(receipt["ack"]),
              (std::vector<std::string>{"type", "version", "eventId", "status"}));
    // Unknown keys are dropped by the first save, so a value this code does not know does not
    // survive it.
    EXPECT_FALSE(json->contains("extra"));
    EXPECT_EQ((*json)["sendEnabled"], false);
}

TEST(ClipboardSyncStateFile, WhatIsSavedLoadsBackTheSame) {
    SyncStateFiles files;
    DurableState durable;
    durable.enabled = true;
    durable.receive_enabled = false;
    // The largest unsigned 64-bit number. It would not come back exactly if it passed through a
    // double on the way.
    durable.local_sequence = 18446744073709551615u;
    durable.clients["p1"] =
        SyncClient{.device_id = "p1",
                   .name = "Phone",
                   .token_hash = kStateHash,
                   .last_seen = Instant{.seconds = 1'700'000'000, .nanos = 123'000'000}};
    // Has no last_seen, so the round trip covers the null form beside the time of the first
    // client.
    durable.clients["p2"] =
        SyncClient{.device_id = "p2", .name = "Tablet", .token_hash = kStateHash};
    durable.high_water = {{"p1", 12}, {"p2", 1}};
    SyncReceipt failed{.event_id = "e9",
                       .origin_device_id = "p1",
                       .origin_seq = 12,
                       .event_hash = kStateHash,
                       .ack = build_sync_ack("e9", SyncAckStatus::kFailed)};
    // Sets the optional error text, which build_sync_ack leaves empty, so its round trip is
    // covered as well.
    failed.ack.error = "OpenClipboard failed";
    durable.receipts = {failed};
    ASSERT_TRUE(serialize_sync_state(files.state_path, durable));
    // 1700000000 seconds is 2023-11-14 22:13:20 UTC, and the 123000000 nanoseconds are written as
    // .123.
    EXPECT_NE(test::read_test_file(files.state_path).find("\"2023-11-14T22:13:20.123Z\""),
              std::string::npos);
    const SharedClipboardSyncState state = files.load();
    EXPECT_TRUE(state->sync_active.load());
    auto fields = state->fields.lock();
    EXPECT_FALSE(fields->last_error);
    EXPECT_EQ(fields->durable, durable);
}

TEST(ClipboardSyncStateFile, TheRollbackCopyIsIndependent) {
    DurableState durable;
    durable.clients["p1"] =
        SyncClient{.device_id = "p1", .name = "Phone", .token_hash = kStateHash};
    // The original is changed after this call, in a nested client and in the receipts. The copy
    // must show neither change, or it could not be used to go back to the earlier state.
    DurableState copy = rebuild_sync_event_index(durable);
    durable.clients["p1"].name = "Changed";
    durable.receipts.push_back(SyncReceipt{});
    EXPECT_EQ(copy.clients.at("p1").name, "Phone");
    EXPECT_TRUE(copy.receipts.empty());
}

TEST(ClipboardSyncStateFile, WithoutPhoneSyncEverySaveIsRefused) {
    const SharedClipboardSyncState state = unavailable_clipboard_sync_state();
    EXPECT_FALSE(state->sync_active.load());
    // The state path of this state is enough for the serializer to refuse; the values passed are
    // plain defaults.
    auto saved = serialize_sync_state(state->state_path, DurableState{});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Phone clipboard sync is not available in this process.");
}

TEST(ClipboardSyncStateFile, AckBuilderAndStatusWords) {
    const SyncAck ack = build_sync_ack("e1", SyncAckStatus::kSuperseded);
    EXPECT_EQ(ack.type, "ack");
    EXPECT_EQ(ack.version, 1u);
    EXPECT_EQ(ack.event_id, "e1");
    EXPECT_FALSE(ack.error);
    // The compact text fixes the key order and shows that an ack without an error has no key for
    // it.
    EXPECT_EQ(dump_json_compact(sync_ack_to_json(ack)),
              R"({"type":"ack","version":1,"eventId":"e1","status":"superseded"})");
    for (const auto status : {SyncAckStatus::kAccepted, SyncAckStatus::kApplied,
                              SyncAckStatus::kSuperseded, SyncAckStatus::kFailed}) {
        // Each word must lead back to its own status, so the writer and the reader cannot drift
        // apart.
        EXPECT_EQ(parse_sync_ack_status(sync_ack_status_word(status)), status);
    }
    // The words are case-sensitive: "Applied" is refused although "applied" is known, and the
    // error lists the four accepted words.
    auto unknown = parse_sync_ack_status("Applied");
    ASSERT_FALSE(unknown);
    for (const char* word : {"accepted", "applied", "superseded", "failed"}) {
        EXPECT_NE(unknown.error().find(word), std::string::npos) << unknown.error();
    }
}

}  // namespace
}  // namespace qm

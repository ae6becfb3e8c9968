/*
 * Checks the JSON side of the LAN message model without a store: deriving a message's status,
 * building and splitting deliveries, writing and reading attachments, and the payloads of change
 * events. Most tests parse a literal or let a builder write the JSON, then compare either single
 * values or the compact text. Where the compact text is compared, the order of the keys is part of
 * what is checked. Only the attachment file tests touch the disk, through a fixture with a
 * temporary folder.
 */
#include "core/lan/model/lan_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

Json message_json(std::string_view text) {
    auto value = parse_json_strict(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : Json();
}

// Wraps the deliveries in a message whose status is "old", which no case expects, so a derivation
// that did nothing would show up as "old".
std::string derived_status(std::string_view deliveries_json) {
    Json message = message_json(R"({"id":"m","status":"old","deliveries":)" +
                                std::string(deliveries_json) + "}");
    derive_lan_message_status(message);
    return message["status"].get<std::string>();
}

TEST(LanMessageStatus, DerivesTheMessageStatusFromTheDeliveryWords) {
    struct Case {
        std::string deliveries;
        std::string expected;
    };
    // The cases fix an order of precedence. Only delivered ones, or none at all, give "delivered";
    // a delivered one among others gives "partial", even while another is still sending. Without a
    // delivered one, "sending" wins over "failed", "failed" over "canceled" and "canceled" over
    // "queued"; a lone unknown word counts as "queued". Entries without a string status drop out
    // first, so a list of nothing else behaves like an empty one.
    const std::vector<Case> cases = {
        {R"([])", "delivered"},
        {R"([{"status":"delivered"},{"status":"delivered"}])", "delivered"},
        {R"([{"status":"delivered"},{"status":"canceled"}])", "partial"},
        {R"([{"status":"sending"},{"status":"failed"}])", "sending"},
        {R"([{"status":"failed"},{"status":"canceled"}])", "failed"},
        {R"([{"status":"canceled"},{"status":"queued"}])", "canceled"},
        {R"([{"status":"mystery"}])", "queued"},
        {R"([{"status":"queued"},{"status":"sending"},{"status":"delivered"}])", "partial"},
        // Deliveries without a string status are not counted.
        {R"([{"id":"a"},{"status":7},"text"])", "delivered"},
        {R"([{"id":"a"},{"status":"failed"}])", "failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(derived_status(c.deliveries), c.expected) << c.deliveries;
    }
}

TEST(LanMessageStatus, KeepsTheStatusAndItsPlaceUnlessThereIsADeliveryArray) {
    Json missing = message_json(R"({"id":"m","status":"queued"})");
    derive_lan_message_status(missing);
    EXPECT_EQ(dump_json_compact(missing), R"({"id":"m","status":"queued"})");

    // An object under "deliveries" is not an array, so the status stays "failed" instead of
    // becoming the "delivered" of an empty list.
    Json not_array = message_json(R"({"id":"m","status":"failed","deliveries":{}})");
    derive_lan_message_status(not_array);
    EXPECT_EQ(not_array["status"], "failed");

    // An existing status is overwritten where it stands, before "text", so the order of the keys
    // survives.
    Json in_place = message_json(R"({"id":"m","status":"queued","text":"x","deliveries":[]})");
    derive_lan_message_status(in_place);
    EXPECT_EQ(dump_json_compact(in_place),
              R"({"id":"m","status":"delivered","text":"x","deliveries":[]})");

    // Without a status key to overwrite, the new one goes to the end, after "deliveries".
    Json appended = message_json(R"({"id":"m","deliveries":[{"status":"sending"}]})");
    derive_lan_message_status(appended);
    EXPECT_EQ(dump_json_compact(appended),
              R"({"id":"m","deliveries":[{"status":"sending"}],"status":"sending"})");

    // A value that is not an object comes back unchanged; a status must not be forced into it.
    Json scalar = Json(3);
    derive_lan_message_status(scalar);
    EXPECT_EQ(scalar, Json(3));
}

TEST(LanDeliveries, BuildsOneQueuedDeliveryPerTargetInOrder) {
    const std::vector<LanDeliveryTarget> targets = {{"dev-a", "Desk"}, {"dev-b", "笔记本"}};
    // The fraction is 120000000 nanoseconds and is written as ".120", in a group of three digits
    // rather than the shortest form.
    const Instant created{1767312000, 120000000};  // 2026-01-02T00:00:00.12Z
    const Json deliveries =
        build_lan_deliveries(std::span<const LanDeliveryTarget>(targets), "m1", created, 4096);
    // Each delivery id is the message id, a colon and the device id. The next attempt is set to
    // the creation time itself, and the total is the same for each target.
    EXPECT_EQ(
        dump_json_compact(deliveries),
        R"([{"id":"m1:dev-a","targetDeviceId":"dev-a","targetAlias":"Desk","status":"queued",)"
        R"("attemptCount":0,"lastError":"","nextAttemptAtUtc":"2026-01-02T00:00:00.120Z",)"
        R"("transferredBytes":0,"totalBytes":4096},)"
        R"({"id":"m1:dev-b","targetDeviceId":"dev-b","targetAlias":"笔记本","status":"queued",)"
        R"("attemptCount":0,"lastError":"","nextAttemptAtUtc":"2026-01-02T00:00:00.120Z",)"
        R"("transferredBytes":0,"totalBytes":4096}])");
    // No targets gives an empty array, not null, so the result can go straight under "deliveries".
    EXPECT_EQ(build_lan_deliveries(std::span<const LanDeliveryTarget>(), "m1", created, 0),
              Json::array());
}

TEST(LanDeliveries, TakesAnyPeerRecordWithDeviceIdAndAlias) {
    // Has the two members the builder reads plus one it does not, to show that any record type
    // with device_id and alias will do.
    struct Peer {
        std::string device_id;
        std::string alias;
        bool paired = true;
    };
    const std::vector<Peer> peers = {{"p1", "One"}};
    const Json deliveries = build_lan_deliveries(peers, "m", Instant{0, 0}, 0);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0]["id"], "m:p1");
    EXPECT_EQ(deliveries[0]["targetAlias"], "One");
    // A whole second is written without a fraction, unlike the ".120" of the test above.
    EXPECT_EQ(deliveries[0]["nextAttemptAtUtc"], "1970-01-01T00:00:00Z");
}

TEST(LanDeliveries, TheNeverInstantIsWrittenWithASignedYear) {
    // A year beyond four digits gets a plus sign, and a fraction that needs nanoseconds gets nine
    // digits.
    EXPECT_EQ(format_rfc3339_utc(max_instant()), "+262142-12-31T23:59:59.999999999Z");
}

TEST(LanDeliveries, SplitsTheDeliveryIdAtItsFirstColon) {
    // The first colon ends the message id and later ones belong to the device id. A message id
    // that held a colon itself would therefore be split in the wrong place.
    const auto parts = split_lan_delivery_id("m1:dev:x");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->message_id, "m1");
    EXPECT_EQ(parts->device_id, "dev:x");
    EXPECT_FALSE(split_lan_delivery_id("no-colon"));
}

TEST(LanAttachment, WritesTheFiveKeysInOrderAndReadsThemBack) {
    // The hash is filler of the right length; writing and reading do not compare it with any
    // content.
    const LanProtocolAttachment attachment{"a1", "photo.png", "image/png", 1234,
                                           std::string(64, 'a')};
    const Json json = lan_attachment_to_json(attachment);
    EXPECT_EQ(
        dump_json_compact(json),
        R"({"id":"a1","name":"photo.png","mimeType":"image/png","sizeBytes":1234,"sha256":")" +
            std::string(64, 'a') + R"("})");
    EXPECT_EQ(parse_lan_attachment(json), attachment);
}

TEST(LanAttachment, ReadsDefaultsExtrasAndTheArrayForm) {
    // The absent mimeType falls back to the general binary type, and the extra localPath is
    // ignored rather than refused.
    const auto without_mime = parse_lan_attachment(
        message_json(R"({"id":"a","name":"n","sizeBytes":0,"sha256":"s","localPath":"/x"})"));
    ASSERT_TRUE(without_mime) << without_mime.error();
    EXPECT_EQ(without_mime->mime_type, "application/octet-stream");

    // The array form takes the values by position, in the order in which the five keys are
    // written.
    const auto from_array = parse_lan_attachment(message_json(R"(["a","n","text/plain",9,"s"])"));
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(*from_array, (LanProtocolAttachment{"a", "n", "text/plain", 9, "s"}));

    // 9223372036854775807 is the largest signed 64-bit value and is still accepted; the limit is
    // inclusive.
    const auto largest = parse_lan_attachment(
        message_json(R"({"id":"a","name":"n","sizeBytes":9223372036854775807,"sha256":"s"})"));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size_bytes, INT64_MAX);
}

TEST(LanAttachment, RefusesMissingRepeatedAndMistypedKeysNamingThem) {
    struct Case {
        std::string text;
        std::string named;
    };
    // Each case spoils one key and names the one the error must mention. 1.5 is not an integer,
    // and 18446744073709551615 does not fit a signed 64-bit size. A null mimeType is refused
    // although an absent one has a default. "ID" does not stand in for "id", so the error reports
    // "id".
    const std::vector<Case> cases = {
        {R"({"name":"n","sizeBytes":1,"sha256":"s"})", "id"},
        {R"({"id":"a","sizeBytes":1,"sha256":"s"})", "name"},
        {R"({"id":"a","name":"n","sha256":"s"})", "sizeBytes"},
        {R"({"id":"a","name":"n","sizeBytes":1})", "sha256"},
        {R"({"id":"a","name":"n","sizeBytes":1.5,"sha256":"s"})", "sizeBytes"},
        {R"({"id":"a","name":"n","sizeBytes":18446744073709551615,"sha256":"s"})", "sizeBytes"},
        {R"({"id":"a","name":"n","sizeBytes":"1","sha256":"s"})", "sizeBytes"},
        {R"({"id":1,"name":"n","sizeBytes":1,"sha256":"s"})", "id"},
        {R"({"id":"a","name":"n","mimeType":null,"sizeBytes":1,"sha256":"s"})", "mimeType"},
        // Keys are matched exactly.
        {R"({"ID":"a","name":"n","sizeBytes":1,"sha256":"s"})", "id"},
    };
    for (const auto& c : cases) {
        const auto read = parse_lan_attachment(message_json(c.text));
        ASSERT_FALSE(read) << c.text;
        // The backticks belong to the search, so "id" cannot be found by chance inside another
        // word of the message.
        EXPECT_NE(read.error().find("`" + c.named + "`"), std::string::npos)
            << c.text << " -> " << read.error();
    }
    // Four elements leave the hash out, and the array form has no default for it.
    EXPECT_FALSE(parse_lan_attachment(message_json(R"(["a","n","t",1])")));
    EXPECT_FALSE(parse_lan_attachment(message_json(R"("a")")));
}

TEST(LanAttachment, RefusesAKeyTheValueHoldsTwice) {
    Json value = Json::object();
    value["id"] = "a";
    value["name"] = "n";
    value["sizeBytes"] = 1;
    value["sha256"] = "s";
    // Appends straight to the underlying list of pairs, because operator[] would find the first
    // "name" and replace its value instead of adding a second one.
    value.get_ref<Json::object_t&>().emplace_back("name", "again");
    const auto read = parse_lan_attachment(value);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("`name`"), std::string::npos) << read.error();
}

class LanAttachmentFiles : public ::testing::Test {
protected:
    // Returns the path as a string, since that is the form localPath has in the JSON.
    std::string write(std::string_view name, std::string_view bytes) {
        const auto path = folder_ / name;
        test::write_test_file(path, bytes);
        return path.string();
    }
    test::TempFolder folder_;
};

TEST_F(LanAttachmentFiles, YieldsTheAttachmentsWhoseFilesAreThereInOrder) {
    const std::string first = write("first.txt", "12345");
    const std::string gone = write("gone.txt", "x");
    const std::string last = write("last.bin", "");
    // The file is created and then removed, so its path is well formed but leads to nothing.
    std::filesystem::remove(gone);

    Json attachments = Json::array();
    // Each entry claims 5 bytes whatever its file holds, which lets the checks below tell the
    // claimed size from the size on disk.
    const auto add = [&](std::string id, Json local_path) {
        Json a = lan_attachment_to_json({id, id + ".txt", "text/plain", 5, "s"});
        a["localPath"] = std::move(local_path);
        a["status"] = "staged";
        attachments.push_back(std::move(a));
    };
    add("a1", first);
    add("a2", gone);
    // A localPath that is a number is skipped, not an error for the whole list.
    add("a3", 17);
    attachments.push_back(message_json(R"({"id":"a4","localPath":"/tmp"})"));  // not an attachment
    add("a5", last);
    Json no_path = lan_attachment_to_json({"a6", "n", "t", 1, "s"});
    attachments.push_back(std::move(no_path));

    const auto files = lan_attachments_with_local_files(attachments);
    // Of six entries two remain: a2 has lost its file, a3 has a number for a path, a4 does not
    // parse as an attachment and a6 has no path.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].attachment.id, "a1");
    EXPECT_EQ(files[0].local_path, first);
    EXPECT_EQ(files[0].file_size, 5u);
    EXPECT_EQ(files[1].attachment.id, "a5");
    // The file is empty although its entry says 5 bytes, so file_size comes from the disk.
    EXPECT_EQ(files[1].file_size, 0u);
    EXPECT_TRUE(lan_attachments_with_local_files(Json::object()).empty());
}

TEST(LanAttemptCount, ReadsTheFirstMatchingDeliverysIntegerCount) {
    // The message holds "m:a" twice, with 2 and then 5, and a string between the deliveries that
    // must be stepped over.
    const Json message = message_json(
        R"({"deliveries":[{"id":"m:x","attemptCount":9},"junk",{"id":"m:a","attemptCount":2},)"
        R"({"id":"m:a","attemptCount":5},{"id":"m:f","attemptCount":1.0},)"
        R"({"id":"m:big","attemptCount":9223372036854775808},{"id":"m:none"}]})");
    EXPECT_EQ(read_lan_delivery_attempt_count("m:a", message), 2);
    // 1.0 is a floating-point value in JSON, and the next count is one above the signed 64-bit
    // maximum; neither is rounded or clamped, both read as no count.
    EXPECT_EQ(read_lan_delivery_attempt_count("m:f", message), std::nullopt);
    EXPECT_EQ(read_lan_delivery_attempt_count("m:big", message), std::nullopt);
    EXPECT_EQ(read_lan_delivery_attempt_count("m:none", message), std::nullopt);
    EXPECT_EQ(read_lan_delivery_attempt_count("m:zz", message), std::nullopt);
    EXPECT_EQ(read_lan_delivery_attempt_count("m:a", message_json(R"({"deliveries":{}})")),
              std::nullopt);
    EXPECT_EQ(read_lan_delivery_attempt_count("m:a", message_json("[]")), std::nullopt);
}

TEST(LanDeliveryStatusWords, RoundTrip) {
    for (const auto status :
         {LanDeliveryStatus::Queued, LanDeliveryStatus::Sending, LanDeliveryStatus::Delivered,
          LanDeliveryStatus::Partial, LanDeliveryStatus::Failed, LanDeliveryStatus::Canceled,
          LanDeliveryStatus::Received}) {
        // Goes from value to word and back, so two statuses that shared a word would be caught
        // here.
        EXPECT_EQ(parse_lan_delivery_status(lan_delivery_status_word(status)), status);
    }
    // The words are matched with their case; "Queued" is not "queued".
    EXPECT_EQ(parse_lan_delivery_status("Queued"), std::nullopt);
}

TEST(LanShareChangedPayloads, AreWrittenInTheirKeyOrder) {
    EXPECT_EQ(dump_json_compact(lan_message_changed_payload("m1")), R"({"messageId":"m1"})");
    EXPECT_EQ(dump_json_compact(lan_message_arrived_payload("m1", "dm:p")),
              R"({"messageId":"m1","conversationId":"dm:p"})");
    EXPECT_EQ(dump_json_compact(lan_delivery_progress_payload("m1:p", 7)),
              R"({"deliveryId":"m1:p","transferred":7})");
    // The message given is an array and so has no conversationId to copy; the payload then says
    // "all" and still carries the array.
    EXPECT_EQ(dump_json_compact(lan_delivery_change_payload("m1:p", "m1", Json::array())),
              R"({"deliveryId":"m1:p","messageId":"m1","conversationId":"all","message":[]})");
}

}  // namespace
}  // namespace qm

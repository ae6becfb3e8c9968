// The phone-sync event record: what the reader takes and refuses, what the writer emits, and the
// payload identity.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lan/sync/model/sync_event.h"
#include "core/util/hash.h"
#include "core/util/json.h"
#include "tests/support/json_keys.h"

namespace qm {
namespace {

// Has the length and alphabet of a digest but is not the digest of the texts used below. The
// reader accepts it, so reading a record does not compare the digest with the payload.
const std::string kEventHash(64, 'a');

// ASSERT cannot be used in a function that returns a value, so bad JSON is recorded as a failure
// and a null Json is returned for the caller to go on with.
Json parse_text(std::string_view text) {
    auto parsed = parse_json_strict(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

// A text event's members, with one member replaced (or added) by the given JSON text.
std::string text_event_with(std::string_view key, std::string_view value_json) {
    // The base record has eight members and no image, so a case that passes "image" adds a ninth,
    // while the other known keys replace a value.
    Json event =
        parse_text(R"({"type":"clipboard","version":1,"eventId":"e1","originDeviceId":"p1",)"
                   R"("originSeq":7,"kind":"text","sha256":")" +
                   kEventHash + R"(","text":"hi"})");
    // The value is parsed as JSON, so a string needs its own quotes: R"("text")" is a string,
    // while null or 5 stand as they are. Passing the kind "text" gives back the base record
    // unchanged.
    event[std::string(key)] = parse_text(value_json);
    // Returning text sends each case through the strict parser again, like the array forms that
    // are written out by hand.
    return dump_json_compact(event);
}

TEST(SyncEventRecord, ReadsTheFormsItAccepts) {
    struct Case {
        const char* name;
        std::string json;
        SyncEventKind kind;
        bool has_text;
        bool has_image;
    };
    // Kind may be a string or an object with one key whose value is null. The array form follows
    // record order, and its last two places, text and image, may be left off: seven elements read
    // with neither, and nine with a null text read with an image only. Kind is not matched against
    // the payload here, so a record of kind image that still has its text is read as it stands.
    const std::vector<Case> cases = {
        {"a text event", text_event_with("kind", R"("text")"), SyncEventKind::kText, true, false},
        {"kind as an object naming image", text_event_with("kind", R"({"image":null})"),
         SyncEventKind::kImage, true, false},
        {"kind as an object naming text", text_event_with("kind", R"({"text":null})"),
         SyncEventKind::kText, true, false},
        {"an unknown member is ignored", text_event_with("flag", "true"), SyncEventKind::kText,
         true, false},
        {"a null text is absent", text_event_with("text", "null"), SyncEventKind::kText, false,
         false},
        {"an image as an array of four", text_event_with("image", R"(["image/png",10,2,3])"),
         SyncEventKind::kText, true, true},
        {"an image as an object with an extra key",
         text_event_with("image",
                         R"({"mimeType":"image/png","sizeBytes":1,"width":1,"height":1,"x":0})"),
         SyncEventKind::kText, true, true},
        {"a null image is absent", text_event_with("image", "null"), SyncEventKind::kText, true,
         false},
        {"an array of seven", R"(["clipboard",1,"e1","p1",7,"text",")" + kEventHash + R"("])",
         SyncEventKind::kText, false, false},
        {"an array of nine",
         R"(["clipboard",1,"e1","p1",7,"image",")" + kEventHash +
             R"(",null,{"mimeType":"image/jpeg","sizeBytes":5,"width":4,"height":3}])",
         SyncEventKind::kImage, false, true},
    };
    for (const Case& c : cases) {
        auto event = read_sync_event(parse_text(c.json));
        // Has to stop the test on a refusal, because the lines below dereference the event.
        ASSERT_TRUE(event) << c.name << ": " << event.error();
        EXPECT_EQ(event->kind, c.kind) << c.name;
        EXPECT_EQ(event->text.has_value(), c.has_text) << c.name;
        EXPECT_EQ(event->image.has_value(), c.has_image) << c.name;
        // Both forms carry the same identifier and sequence number, so these two checks also show
        // that array elements land in the right members.
        EXPECT_EQ(event->event_id, "e1") << c.name;
        EXPECT_EQ(event->origin_seq, 7u) << c.name;
    }
}

TEST(SyncEventRecord, RefusesWrongForms) {
    struct Case {
        const char* name;
        std::string json;
        std::string error_part;  // text that the reader's message names
    };
    // Seven elements without brackets, so that a case can append to them: adding "t", null and 1
    // makes ten, one more than the record has places for.
    const std::string seven = R"("clipboard",1,"e1","p1",7,"text",")" + kEventHash + R"(")";
    // The version 4294967296 is 2^32, one above the largest 32-bit value, and must be refused, not
    // wrapped to 0. A version of 1.0 is refused although it equals 1, so the number has to be
    // written as an integer. An image array must have exactly four elements: three and five both
    // fail.
    const std::vector<Case> cases = {
        {"kind with a capital letter", text_event_with("kind", R"("Image")"), "Image"},
        {"kind naming image with an empty object", text_event_with("kind", R"({"image":{}})"), ""},
        {"kind as an empty object", text_event_with("kind", "{}"), ""},
        {"kind naming both", text_event_with("kind", R"({"text":null,"image":null})"), ""},
        {"kind as a number", text_event_with("kind", "1"), ""},
        {"a null sha256", text_event_with("sha256", "null"), ""},
        {"a version above 32 bits", text_event_with("version", "4294967296"), ""},
        {"a version written 1.0", text_event_with("version", "1.0"), ""},
        {"a negative originSeq", text_event_with("originSeq", "-1"), ""},
        {"an eventId that is a number", text_event_with("eventId", "5"), ""},
        {"a text that is a number", text_event_with("text", "5"), ""},
        {"an image array of three", text_event_with("image", R"(["image/png",1,1])"), ""},
        {"an image array of five", text_event_with("image", R"(["image/png",1,1,1,1])"), ""},
        {"an image without height",
         text_event_with("image", R"({"mimeType":"image/png","sizeBytes":1,"width":1})"), "height"},
        {"an image that is a string", text_event_with("image", R"("png")"), ""},
        {"an array of six", R"(["clipboard",1,"e1","p1",7,"text"])", ""},
        {"an array of ten", "[" + seven + R"(,"t",null,1])", ""},
        {"null", "null", ""},
        {"a string", R"("event")", ""},
    };
    for (const Case& c : cases) {
        auto event = read_sync_event(parse_text(c.json));
        ASSERT_FALSE(event) << c.name;
        // Searching for an empty string succeeds at position 0, so a case with no error_part
        // checks only that the reader refused. The others also require the named word in the
        // message.
        EXPECT_NE(event.error().find(c.error_part), std::string::npos)
            << c.name << ": " << event.error();
    }
}

TEST(SyncEventRecord, NamesTheFirstMissingKeyInRecordOrder) {
    Json event = parse_text(text_event_with("kind", R"("text")"));
    // The keys are erased in the reverse of record order. The message must still name version,
    // which comes before sha256 in the record, so the order of erasing has no influence.
    event.erase("sha256");
    event.erase("version");
    auto read = read_sync_event(event);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("version"), std::string::npos) << read.error();
    // Built anew because version is gone from the old one and would be reported again before
    // sha256.
    event = parse_text(text_event_with("kind", R"("text")"));
    event.erase("sha256");
    read = read_sync_event(event);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("sha256"), std::string::npos) << read.error();
}

TEST(SyncEventRecord, ReadsTheLargestSequenceNumber) {
    // This is 2^64 - 1, the top of the unsigned 64-bit range. A reader that went through a signed
    // integer or a double could not return it exactly; a double would round it to 2^64.
    auto event = read_sync_event(parse_text(text_event_with("originSeq", "18446744073709551615")));
    ASSERT_TRUE(event) << event.error();
    EXPECT_EQ(event->origin_seq, 18446744073709551615u);
}

TEST(SyncEventRecord, WritesPresentMembersInRecordOrderAndNeverNull) {
    SyncEvent text{.type = "clipboard",
                   .version = 1,
                   .event_id = "e1",
                   .origin_device_id = "desk",
                   .origin_seq = 3,
                   .kind = SyncEventKind::kText,
                   .sha256 = sha256_hex("hi"),
                   .text = "hi",
                   .image = std::nullopt};
    const Json written = write_sync_event(text);
    // The absent image must leave no key at all, so eight names are expected and not a ninth with
    // a null value.
    EXPECT_EQ(test::keys_of(written),
              (std::vector<std::string>{"type", "version", "eventId", "originDeviceId", "originSeq",
                                        "kind", "sha256", "text"}));
    EXPECT_EQ(dump_json_compact(written),
              R"({"type":"clipboard","version":1,"eventId":"e1","originDeviceId":"desk",)"
              R"("originSeq":3,"kind":"text","sha256":")" +
                  sha256_hex("hi") + R"(","text":"hi"})");

    // The copy keeps the digest of "hi" although it becomes an image record. That does no harm
    // here, since neither writing nor reading checks the digest against the payload.
    SyncEvent image = text;
    image.kind = SyncEventKind::kImage;
    image.text.reset();
    image.image = SyncImage{.mime_type = "image/png", .size_bytes = 9, .width = 2, .height = 1};
    const Json written_image = write_sync_event(image);
    EXPECT_FALSE(written_image.contains("text"));
    EXPECT_EQ(dump_json_compact(written_image["image"]),
              R"({"mimeType":"image/png","sizeBytes":9,"width":2,"height":1})");
    // Kind is written as a plain string, though the reader also takes the object form.
    EXPECT_EQ(written_image["kind"], "image");

    // What is written reads back as the same record.
    auto read_back = read_sync_event(written_image);
    ASSERT_TRUE(read_back) << read_back.error();
    // Compares the whole record, so the text that was left out must come back as absent, not as an
    // empty string.
    EXPECT_EQ(*read_back, image);
}

TEST(SyncEventRecord, HashIsTheDigestOfTheWrittenRecordAndTellsEveryFieldApart) {
    SyncEvent event{.type = "clipboard",
                    .version = 1,
                    .event_id = "e1",
                    .origin_device_id = "p1",
                    .origin_seq = 1,
                    .kind = SyncEventKind::kText,
                    .sha256 = kEventHash,
                    .text = "a",
                    .image = std::nullopt};
    const std::string hash = sync_event_hash(event);
    // The hash is taken over the compact JSON, so a change to key order, to number format or to
    // the omission of absent members changes the hash of every record.
    EXPECT_EQ(hash, sha256_hex(dump_json_compact(write_sync_event(event))));
    // Hashing a copy shows that the result depends on the values and not on the object.
    EXPECT_EQ(hash, sync_event_hash(SyncEvent(event)));
    // Five copies, each differing from the original in one member; the count must cover the
    // highest index used below.
    std::vector<SyncEvent> changed(5, event);
    // The sha256 member stays the same here, so the record hash has to take in the text itself and
    // not just its stated digest.
    changed[0].text = "b";
    changed[1].origin_seq = 2;
    // Dropping the text removes its key from the JSON, which is enough to give another hash.
    changed[2].text.reset();
    changed[3].kind = SyncEventKind::kImage;
    changed[4].origin_device_id = "p2";
    for (const SyncEvent& other : changed) {
        EXPECT_NE(sync_event_hash(other), hash);
    }
}

}  // namespace
}  // namespace qm

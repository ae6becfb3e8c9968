/*
 * Checks how a clip record is written to JSON text and read back, along with kind names, content
 * hashes and the making of new text clips. The writer has one exact form, held here as two
 * constants, a full and a minimal record. The reader accepts more: members left out, other date
 * forms, unknown keys and a positional array. Most reader tests take the minimal object, change
 * one member, dump it and pass it to one of two helpers, which expect success or an error.
 */
#include "core/model/clip_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/util/hash.h"
#include "core/util/json.h"
#include "tests/core/model/model_fixtures.h"

namespace qm {
namespace {

using ::testing::HasSubstr;

using test::kMay1st083015;

// Every member differs from its default, so one that is dropped by the writer or the reader shows
// up in a comparison. A new member of the record should be set here and added to the expected
// text.
ClipRecord full_record() {
    ClipRecord record;
    record.storage_revision = "legacy-rev";
    record.id = "0123456789abcdef0123456789abcdef";
    record.kind = ClipKind::HtmlClipItem;
    record.title = "Title";
    // Covers the short escapes, control characters without one, and two Chinese characters given
    // as UTF-8 bytes. The spaces after \\x01 and \\x1f also end those escapes, since a hex escape
    // in C++ takes in all hex digits that follow.
    record.body_text = "a\tb\nc \"q\" \x01 \\ / \b\f\r\x1f \xE4\xB8\xAD\xE6\x96\x87";
    record.html_data = "<b>x</b>";
    record.html_source_url = "https://example.org/a";
    record.qq_rich_text = "<QQRichEditFormat/>";
    record.file_paths = {"C:\\a\\b.txt", "/home/u/c d"};
    record.image_path = "/img/p.png";
    record.is_top = true;
    record.sub_index = -1;
    record.create_time = Instant{kMay1st083015, 0};
    record.update_time = Instant{kMay1st083015, 500'000'000};
    record.source_process_name = "firefox.exe";
    record.content_hash = "hash";
    record.last_access = Instant{kMay1st083015, 1'000};
    record.usage_count = 7;
    record.execute_param = "--run";
    record.description = "desc";
    record.perceptual_hash = "ph";
    return record;
}

constexpr std::string_view kFullRecordText =
    R"({"id":"0123456789abcdef0123456789abcdef","kind":"HtmlClipItem","title":"Title",)"
    R"("bodyText":"a\tb\nc \"q\" \u0001 \\ / \b\f\r\u001f 中文","htmlData":"<b>x</b>",)"
    R"("htmlSourceUrl":"https://example.org/a","qqRichText":"<QQRichEditFormat/>",)"
    R"("filePaths":["C:\\a\\b.txt","/home/u/c d"],"imagePath":"/img/p.png","isTop":true,)"
    R"("subIndex":-1,"createTime":"2024-05-01T08:30:15Z",)"
    R"("updateTime":"2024-05-01T08:30:15.500Z","sourceProcessName":"firefox.exe",)"
    R"("contentHash":"hash","lastAccess":"2024-05-01T08:30:15.000001Z","usageCount":7,)"
    R"("executeParam":"--run","description":"desc","perceptualHash":"ph"})";

// Sets only the id and the two dates. All else keeps the defaults of the struct, so a comparison
// with this record also checks the defaults the reader fills in.
ClipRecord minimal_record() {
    ClipRecord record;
    record.id = "id1";
    record.create_time = Instant{kMay1st083015, 0};
    record.update_time = Instant{kMay1st083015, 0};
    return record;
}

// Absent optionals are written as null, but plain strings without a value as \"\". The reader
// keeps the same distinction and refuses null for plain strings.
constexpr std::string_view kMinimalRecordText =
    R"({"id":"id1","kind":"TextClipItem","title":null,"bodyText":null,"htmlData":null,)"
    R"("htmlSourceUrl":null,"qqRichText":null,"filePaths":[],"imagePath":null,"isTop":false,)"
    R"("subIndex":0,"createTime":"2024-05-01T08:30:15Z","updateTime":"2024-05-01T08:30:15Z",)"
    R"("sourceProcessName":"","contentHash":"","lastAccess":null,"usageCount":0,)"
    R"("executeParam":"","description":"","perceptualHash":""})";

// The minimal text as an editable object, for the reader cases.
Json minimal_object() {
    // Parsed anew on every call, so an edit made for one case cannot leak into the next.
    return parse_json_strict(kMinimalRecordText).value();
}

// A failed read is reported with the text and the reason, then a default record is returned, so
// the caller can go on without touching an empty result.
ClipRecord read_ok(std::string_view text) {
    auto record = deserialize_clip_record(text);
    EXPECT_TRUE(record.has_value()) << text << "\n" << (record ? "" : record.error().detail);
    return record.value_or(ClipRecord{});
}

// Gives the error text for the caller to compare and checks on the way that the error is of the
// Json kind. If the read succeeds against expectation, the empty string makes the caller's own
// check of the message fail too.
std::string read_error(std::string_view text) {
    auto record = deserialize_clip_record(text);
    EXPECT_FALSE(record.has_value()) << text;
    if (record) {
        return {};
    }
    EXPECT_EQ(record.error().kind, CoreErrorKind::Json);
    return record.error().detail;
}

// ---- Writing -------------------------------------------------------------------------------

TEST(ClipRecord, WritesEveryMemberInOrderWithExactEscapes) {
    // Compares text and not parsed values, because member order, spacing and escapes are part of
    // the form.
    EXPECT_EQ(serialize_clip_record(full_record()).value(), kFullRecordText);
}

TEST(ClipRecord, WritesAbsentOptionalsAsNullAndEmptyPathsAsEmptyArray) {
    EXPECT_EQ(serialize_clip_record(minimal_record()).value(), kMinimalRecordText);
}

TEST(ClipRecord, NeverWritesStorageRevision) {
    ClipRecord with = full_record();
    ClipRecord without = full_record();
    // The two records now differ in this field alone, so equal texts prove that it leaves no
    // trace.
    without.storage_revision.reset();
    EXPECT_EQ(serialize_clip_record(with).value(), serialize_clip_record(without).value());
}

TEST(ClipRecord, JsonValueMatchesTextFormMemberForMember) {
    for (const ClipRecord& record : {full_record(), minimal_record()}) {
        const Json value = clip_record_to_json_value(record);
        // The value form and the text form must stay in step. The positional helper further down
        // also relies on the value listing its members in declared order.
        EXPECT_EQ(dump_json_compact(value), serialize_clip_record(record).value());
        EXPECT_EQ(value.begin().key(), "id");
        EXPECT_FALSE(value.contains("storageRevision"));
    }
}

TEST(ClipRecord, WritesNegativeAndExtremeIntegers) {
    ClipRecord record = minimal_record();
    record.sub_index = INT32_MIN;
    record.usage_count = INT32_MAX;
    const std::string text = serialize_clip_record(record).value();
    EXPECT_THAT(text, HasSubstr(R"("subIndex":-2147483648,)"));
    EXPECT_THAT(text, HasSubstr(R"("usageCount":2147483647,)"));
    EXPECT_EQ(read_ok(text), record);
}

TEST(ClipRecord, WritesAndReadsTheEndsOfTheDateRange) {
    ClipRecord record = minimal_record();
    record.create_time = min_instant();
    record.update_time = max_instant();
    // The seconds are those of the first moment of year 1 and the nanoseconds count forward from
    // there, also when the seconds are negative.
    record.last_access = Instant{-62135596800, 999'999'999};  // 0001-01-01T00:00:00.999999999Z
    const std::string text = serialize_clip_record(record).value();
    EXPECT_THAT(text, HasSubstr(R"("lastAccess":"0001-01-01T00:00:00.999999999Z")"));
    EXPECT_EQ(read_ok(text), record);
}

TEST(ClipRecord, RefusesToWriteADateItCouldNotReadBack) {
    ClipRecord beyond = minimal_record();
    beyond.update_time = max_instant();
    // One second past the last date that can be written. The writer refuses it and names the
    // member, instead of producing a text that the reader would reject.
    beyond.update_time.seconds += 1;
    auto text = serialize_clip_record(beyond);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind, CoreErrorKind::Json);
    EXPECT_THAT(text.error().detail, HasSubstr("`updateTime`"));

    ClipRecord bad_fraction = minimal_record();
    // A fraction may reach 999'999'999 ns; this is a whole second and so one too many.
    bad_fraction.last_access = Instant{0, 1'000'000'000};
    ASSERT_FALSE(serialize_clip_record(bad_fraction).has_value());
    EXPECT_THAT(serialize_clip_record(bad_fraction).error().detail, HasSubstr("`lastAccess`"));
}

// ---- Reading -------------------------------------------------------------------------------

TEST(ClipRecord, RoundTripsEveryFieldButStorageRevision) {
    ClipRecord record = full_record();
    // Nine different digits show that nothing below the millisecond or microsecond is lost.
    record.create_time = Instant{kMay1st083015, 123'456'789};
    ClipRecord read = read_ok(serialize_clip_record(record).value());
    EXPECT_FALSE(read.storage_revision.has_value());
    record.storage_revision.reset();
    EXPECT_EQ(read, record);
    EXPECT_EQ(read_ok(kMinimalRecordText), minimal_record());
}

TEST(ClipRecord, ReadsStorageRevisionWhenPresent) {
    Json object = minimal_object();
    // The reader still takes this key although the writer does not produce it; null counts as
    // absent.
    object["storageRevision"] = "abc";
    EXPECT_EQ(read_ok(dump_json_compact(object)).storage_revision, "abc");
    object["storageRevision"] = nullptr;
    EXPECT_FALSE(read_ok(dump_json_compact(object)).storage_revision.has_value());
}

TEST(ClipRecord, AbsentDefaultedMembersTakeTheirDefaults) {
    Json object = minimal_object();
    // These eleven members may be missing. Together with the nine required ones in the next test
    // they make up all twenty that are written.
    for (const char* key :
         {"subIndex", "executeParam", "description", "perceptualHash", "title", "bodyText",
          "htmlData", "htmlSourceUrl", "qqRichText", "imagePath", "lastAccess"}) {
        object.erase(key);
    }
    EXPECT_EQ(read_ok(dump_json_compact(object)), minimal_record());
}

TEST(ClipRecord, MissingRequiredMemberFailsNamingIt) {
    // A list of paths or a flag must be given even when empty or false; there is no silent default
    // for them. The message is compared in full.
    for (const char* key : {"id", "kind", "filePaths", "isTop", "createTime", "updateTime",
                            "sourceProcessName", "contentHash", "usageCount"}) {
        Json object = minimal_object();
        object.erase(key);
        EXPECT_EQ(read_error(dump_json_compact(object)),
                  "missing field `" + std::string(key) + "`");
    }
}

TEST(ClipRecord, RejectsValuesOfTheWrongTypeOrRange) {
    struct Case {
        const char* key;
        const char* value;  // JSON text
        const char* message_part;
    };
    // A member with a default may be left out but may not be null, as description shows. Integers
    // must be written as such: 1.0 and 1e2 are refused although their values are whole.
    // 18446744073709551615 is the largest unsigned 64-bit number and would turn into -1 if it were
    // cast to a signed one before the range check. A date without an offset is refused because its
    // instant is unknown.
    const Case cases[] = {
        {"description", "null", "invalid type for `description`: expected a string, found null"},
        {"executeParam", "null", "`executeParam`"},
        {"perceptualHash", "7", "`perceptualHash`"},
        {"id", "null", "`id`"},
        {"sourceProcessName", "null", "`sourceProcessName`"},
        {"title", "5", "invalid type for `title`"},
        {"usageCount", "1.0", "invalid type for `usageCount`"},
        {"usageCount", "1e2", "invalid type for `usageCount`"},
        {"usageCount", "\"1\"", "invalid type for `usageCount`"},
        {"usageCount", "null", "invalid type for `usageCount`"},
        {"usageCount", "2147483648", "`usageCount` is out of the 32-bit range"},
        {"subIndex", "-2147483649", "`subIndex` is out of the 32-bit range"},
        {"subIndex", "18446744073709551615", "`subIndex` is out of the 32-bit range"},
        {"isTop", "1", "invalid type for `isTop`"},
        {"isTop", "\"true\"", "invalid type for `isTop`"},
        {"filePaths", "null", "invalid type for `filePaths`"},
        {"filePaths", "\"a\"", "invalid type for `filePaths`"},
        {"filePaths", R"(["a",null])", "invalid type for `filePaths[1]`"},
        {"createTime", "null", "invalid type for `createTime`"},
        {"createTime", "1714552215000", "invalid type for `createTime`"},
        {"createTime", R"("2024-05-01T08:30:15")", "`createTime`: expected an RFC 3339 date"},
        {"updateTime", R"("yesterday")", "`updateTime`: expected an RFC 3339 date"},
        {"lastAccess", "0", "invalid type for `lastAccess`"},
        {"lastAccess", R"("2024-13-01T00:00:00Z")", "`lastAccess`: expected an RFC 3339 date"},
    };
    for (const Case& c : cases) {
        Json object = minimal_object();
        // The value is parsed from text, so a single table can hold numbers, strings, arrays and
        // null.
        object[c.key] = parse_json_strict(c.value).value();
        EXPECT_THAT(read_error(dump_json_compact(object)), HasSubstr(c.message_part))
            << c.key << " = " << c.value;
    }
}

TEST(ClipRecord, AcceptsIntegersAndNullsWithinTheirRules) {
    Json object = minimal_object();
    object["subIndex"] = -1;
    // The suffix makes the literal 64 bits wide on every platform. The value is the lowest one
    // that fits, one above the first refused value.
    object["usageCount"] = -2147483648LL;
    object["title"] = nullptr;
    // An empty string is a value and must not be read as absent, unlike null for the title.
    object["bodyText"] = "";
    ClipRecord record = read_ok(dump_json_compact(object));
    EXPECT_EQ(record.sub_index, -1);
    EXPECT_EQ(record.usage_count, INT32_MIN);
    EXPECT_FALSE(record.title.has_value());
    EXPECT_EQ(record.body_text, std::optional<std::string>(""));
}

TEST(ClipRecord, ReadsKindAsNameOrSingleMemberObject) {
    // Besides the plain name, an object with the name as its only key and null as its value is
    // accepted.
    const std::pair<const char*, ClipKind> accepted[] = {
        {R"("TextClipItem")", ClipKind::TextClipItem},
        {R"("QQRichTextItem")", ClipKind::QQRichTextItem},
        {R"("FavoriteClipItem")", ClipKind::FavoriteClipItem},
        {R"({"LinkClipItem":null})", ClipKind::LinkClipItem},
    };
    for (const auto& [value, kind] : accepted) {
        Json object = minimal_object();
        object["kind"] = parse_json_strict(value).value();
        EXPECT_EQ(read_ok(dump_json_compact(object)).kind, kind) << value;
    }

    // Names must match in case. The first message is spelled out with all the kinds, so it has to
    // be extended when a kind is added. In object form, a value other than null, no member or two
    // members are all refused.
    const std::pair<const char*, const char*> rejected[] = {
        {R"("textclipitem")",
         "`kind`: unknown clip kind `textclipitem`, expected one of TextClipItem, HtmlClipItem, "
         "ImageClipItem, FileClipItem, QQRichTextItem, LinkClipItem, CmdClipItem, StepClipItem, "
         "ActionClipItem, FavoriteClipItem"},
        {R"("")", "unknown clip kind ``"},
        {R"({"linkclipitem":null})", "unknown clip kind `linkclipitem`"},
        {R"({"LinkClipItem":1})", "`kind`"},
        {R"({"LinkClipItem":{}})", "`kind`"},
        {R"({})", "`kind`"},
        {R"({"LinkClipItem":null,"CmdClipItem":null})", "`kind`"},
        {"0", "`kind`"},
        {"null", "`kind`"},
    };
    for (const auto& [value, message] : rejected) {
        Json object = minimal_object();
        object["kind"] = parse_json_strict(value).value();
        EXPECT_THAT(read_error(dump_json_compact(object)), HasSubstr(message)) << value;
    }
}

TEST(ClipKind, NamesRoundTripExactlyAndInDeclaredOrder) {
    const char* names[] = {"TextClipItem",   "HtmlClipItem",    "ImageClipItem", "FileClipItem",
                           "QQRichTextItem", "LinkClipItem",    "CmdClipItem",   "StepClipItem",
                           "ActionClipItem", "FavoriteClipItem"};
    // The loop runs over the list of kinds, so the names above need an entry for each of them, in
    // the same order.
    for (std::size_t i = 0; i < kAllClipKinds.size(); ++i) {
        EXPECT_EQ(clip_kind_name(kAllClipKinds[i]), names[i]);
        EXPECT_EQ(clip_kind_from_name(names[i]), kAllClipKinds[i]);
        // The number of a kind is its place in the list, so inserting one in the middle would
        // shift the later ones and fail here.
        EXPECT_EQ(static_cast<std::size_t>(kAllClipKinds[i]), i);
    }
    // Neither trailing blanks nor another case are forgiven.
    EXPECT_FALSE(clip_kind_from_name("TextClipItem ").has_value());
    EXPECT_FALSE(clip_kind_from_name("TEXTCLIPITEM").has_value());
}

TEST(ClipRecord, ReadsDateFormsAndWritesThemBackInUtc) {
    // The offset is taken into account and then dropped: 16:30:15+08:00 is 08:30:15Z. Fractions
    // are filled up to 3, 6 or 9 digits, so .25 becomes .250 and .1234 becomes .123400. A tenth
    // digit is cut and not rounded: .1234567899 ends as .123456789.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-01 16:30:15.25+08:00", "2024-05-01T08:30:15.250Z"},
        {"2024-05-01T16:30:15+08:00", "2024-05-01T08:30:15Z"},
        {"2024-05-01t08:30:15z", "2024-05-01T08:30:15Z"},
        {"2024-05-01T08:30:15UTC", "2024-05-01T08:30:15Z"},
        {"2024-05-01T08:30:15utc", "2024-05-01T08:30:15Z"},
        {"2024-05-01T03:30:15.123456789-05:00", "2024-05-01T08:30:15.123456789Z"},
        {"2024-05-01T08:30:15.1234Z", "2024-05-01T08:30:15.123400Z"},
        {"2024-05-01T08:30:15.1234567899Z", "2024-05-01T08:30:15.123456789Z"},
    };
    for (const auto& [given, written] : cases) {
        Json object = minimal_object();
        object["createTime"] = given;
        // The same text goes into a required and an optional date, as both must follow the same
        // rules.
        object["lastAccess"] = given;
        const std::string text = serialize_clip_record(read_ok(dump_json_compact(object))).value();
        EXPECT_THAT(text, HasSubstr(std::string(R"("createTime":")") + written + "\"")) << given;
        EXPECT_THAT(text, HasSubstr(std::string(R"("lastAccess":")") + written + "\"")) << given;
    }
}

TEST(ClipRecord, SkipsUnknownMembersWhateverTheirValue) {
    Json object = minimal_object();
    object["icon"] = "x.png";
    object["extra"] = parse_json_strict(R"({"a":[1,{"b":null}],"c":1.5})").value();
    object["Id"] = 3;  // keys match exactly: this is not `id`
    EXPECT_EQ(read_ok(dump_json_compact(object)), minimal_record());
}

TEST(ClipRecord, RejectsAMemberGivenTwice) {
    std::string text(kMinimalRecordText);
    // Inserted right after the opening brace, so id appears twice. This is done on the text
    // because a parsed object cannot hold the same key two times.
    text.insert(1, R"("id":"other",)");
    EXPECT_THAT(read_error(text), HasSubstr("duplicate field `id`"));
}

TEST(ClipRecord, RejectsTextThatIsNotOneRecordObject) {
    for (const char* text : {"\"text\"", "42", "null", "true"}) {
        EXPECT_THAT(read_error(text), HasSubstr("expected a JSON object")) << text;
    }
    for (const char* text : {"", "{", "not json"}) {
        // Only the failure and its kind are checked for broken JSON; the wording is left open.
        read_error(text);
    }
    // Nothing but white space may follow the record, not even a second object.
    read_error(std::string(kMinimalRecordText) + " x");
    read_error(std::string(kMinimalRecordText) + "{}");
    EXPECT_EQ(read_ok(" \n\t" + std::string(kMinimalRecordText) + " \r\n"), minimal_record());
}

// ---- Array form ----------------------------------------------------------------------------

// The positional form of a record: its values in declared order, storageRevision first.
Json as_array(const ClipRecord& record) {
    Json values = Json::array();
    // Added by hand because the value form leaves the storage revision out, while the positional
    // form reserves the first place for it.
    values.push_back(record.storage_revision ? Json(*record.storage_revision) : Json(nullptr));
    const Json object = clip_record_to_json_value(record);
    for (const auto& [key, value] : object.items()) {
        values.push_back(value);
    }
    return values;
}

TEST(ClipRecord, ReadsThePositionalArrayForm) {
    const ClipRecord record = full_record();
    const Json values = as_array(record);
    // The storage revision plus the twenty written members. The record can be compared unchanged,
    // since this form does carry the revision.
    ASSERT_EQ(values.size(), 21u);
    EXPECT_EQ(read_ok(dump_json_compact(values)), record);
}

TEST(ClipRecord, ArrayFormDefaultsOnlyTheDefaultedTrailingFields) {
    ClipRecord record = full_record();
    Json values = as_array(record);
    // Index 0 is the storage revision, 1 the id and 17 the usage count. Erasing from 18 drops the
    // three trailing strings, which the reader then fills with empty ones.
    values.erase(values.begin() + 18, values.end());  // up to usageCount
    record.execute_param.clear();
    record.description.clear();
    record.perceptual_hash.clear();
    EXPECT_EQ(read_ok(dump_json_compact(values)), record);

    // Without the usage count the array ends one place too early. It has no default, so the read
    // fails and names the member although an array has no keys.
    values.erase(values.begin() + 17);  // drop usageCount
    EXPECT_EQ(read_error(dump_json_compact(values)), "missing field `usageCount`");
    // The first place is optional, so the first member found missing is the id, whether the array
    // is empty or holds just a null for the revision.
    EXPECT_EQ(read_error("[]"), "missing field `id`");
    EXPECT_EQ(read_error("[null]"), "missing field `id`");
}

TEST(ClipRecord, ArrayFormRejectsWrongTypesAndExtraValues) {
    Json values = as_array(full_record());
    values[17] = 1.5;  // usageCount
    EXPECT_THAT(read_error(dump_json_compact(values)), HasSubstr("invalid type for `usageCount`"));

    values = as_array(full_record());
    values.push_back("surplus");
    // This makes 22 values. Surplus ones are refused here, while unknown members of an object are
    // skipped.
    EXPECT_THAT(read_error(dump_json_compact(values)), HasSubstr("at most 21 values"));
}

// ---- Content hashes and new clips -----------------------------------------------------------

TEST(ClipRecord, TextContentHashIsBlake3OfPrefixedText) {
    EXPECT_EQ(text_content_hash(""), blake3_hex("text:"));
    EXPECT_EQ(text_content_hash("hello 世界"), blake3_hex("text:hello 世界"));
    // The prefix is part of what is hashed, which keeps the hash of a text apart from that of a
    // file list with the same bytes.
    EXPECT_NE(text_content_hash("a"), blake3_hex("a"));
}

TEST(ClipRecord, FileListHashEndsEveryPathWithAZeroByte) {
    EXPECT_EQ(file_list_content_hash({}), blake3_hex("files:"));
    // The length must be given: 6 bytes for the prefix and 2 for each path make 10. Without it the
    // string would end at the first zero byte.
    EXPECT_EQ(file_list_content_hash({"a", "b"}), blake3_hex(std::string("files:a\0b\0", 10)));
    // Without the zero byte both lists would be hashed as files:ab. The byte also tells one empty
    // path from no path at all.
    EXPECT_NE(file_list_content_hash({"a", "b"}), file_list_content_hash({"ab"}));
    EXPECT_NE(file_list_content_hash({"a", "b"}), file_list_content_hash({"b", "a"}));
    EXPECT_NE(file_list_content_hash({""}), file_list_content_hash({}));
}

// Accepts 32 lower-case hex digits without dashes, the compact form of a random UUID.
bool is_record_id(const std::string& id) {
    if (id.size() != 32) {
        return false;
    }
    for (char c : id) {
        // The cast is needed because these functions are undefined for negative values, which a
        // plain char may hold.
        if (!std::isxdigit(static_cast<unsigned char>(c)) ||
            std::isupper(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    // Version 4, variant 10.
    return id[12] == '4' && std::string_view("89ab").find(id[16]) != std::string_view::npos;
}

TEST(ClipRecord, NewTextClipIsAFreshTextItem) {
    // The two readings enclose the creation time, so the test needs no fixed clock.
    const Instant before = now_utc();
    const ClipRecord clip = new_text_clip(std::string(), std::string());
    const Instant after = now_utc();

    EXPECT_TRUE(is_record_id(clip.id)) << clip.id;
    EXPECT_EQ(clip.kind, ClipKind::TextClipItem);
    EXPECT_EQ(clip.body_text, std::optional<std::string>(""));
    EXPECT_EQ(clip.content_hash, blake3_hex("text:"));
    // Exact equality requires that the clock is read once for both fields.
    EXPECT_EQ(clip.create_time, clip.update_time);
    EXPECT_LE(before, clip.create_time);
    EXPECT_LE(clip.create_time, after);

    // Copies only what differs from call to call, or is set on purpose, into a default record. If
    // a new clip starts to fill another field, the comparison fails until it is listed here.
    ClipRecord expected;
    expected.id = clip.id;
    expected.body_text = "";
    expected.content_hash = clip.content_hash;
    expected.create_time = clip.create_time;
    expected.update_time = clip.update_time;
    EXPECT_EQ(clip, expected);  // everything else empty, zero or absent
}

TEST(ClipRecord, BothNewTextClipFormsBuildTheSameRecord) {
    const std::string text = "copied\ttext";
    const std::string process = "code.exe";
    ClipRecord by_reference = new_text_clip(text, process);
    // Temporaries select the form that takes its strings by value, while the named strings above
    // select the one that takes references.
    ClipRecord by_value = new_text_clip(std::string(text), std::string(process));
    EXPECT_NE(by_reference.id, by_value.id);
    EXPECT_EQ(by_reference.body_text, text);
    EXPECT_EQ(by_reference.source_process_name, process);
    EXPECT_EQ(by_reference.content_hash, text_content_hash(text));
    // The id and the times belong to the single call, so they are made equal before all the
    // remaining fields are compared at once.
    by_value.id = by_reference.id;
    by_value.create_time = by_value.update_time = by_reference.create_time;
    EXPECT_EQ(by_value, by_reference);
}

}  // namespace
}  // namespace qm

/*
 * Checks the field-level helpers for legacy JSON documents: key lookup and replacement, typed
 * reads, integers, dates, item types and image paths. Most tests run a table of JSON texts through
 * one reader and compare each outcome, with refusals usually pinned to their exact Chinese
 * message. The describe overloads turn a result into one text, so that a single table column can
 * hold either a value or an error. The tests share no data, but the date test holds a time zone
 * for its own scope because some of its expectations depend on local time.
 */
#include "core/store/legacy_documents/legacy_document_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace qm {
namespace {

using test::ScopedTimeZone;

// A result as one comparable text: the value, or "error: " and the message.
std::string describe(const LegacyResult<Instant>& result) {
    // The value is printed in UTC, so a date written with an offset is compared by its instant and
    // not by its spelling.
    return result ? format_rfc3339_utc(*result) : "error: " + result.error();
}
std::string describe(const LegacyResult<ClipKind>& result) {
    return result ? std::string(clip_kind_name(*result)) : "error: " + result.error();
}
std::string describe(const LegacyResult<std::optional<std::string>>& result) {
    if (!result) {
        return "error: " + result.error();
    }
    // The arrow reaches the optional inside the result, so value_or supplies a text for an absent
    // field and not for a failed read.
    return result->value_or("<none>");
}

// Lookup has two stages: an exact key wins wherever it stands, and only without one does the first
// key that folds to the name count. "Id" gives 3 although "id" and "ID" stand earlier, while "iD"
// gives 1, which also shows that the document's key order is kept.
TEST(LegacyDocumentFields, FindsTheExactKeyBeforeTheFirstCaseFoldedOne) {
    const Json object = Json::parse(R"({"id":1,"ID":2,"Id":3,"Item":4})");
    // This must stop the test on failure, because the next line dereferences the pointer.
    ASSERT_NE(find_document_field(object, "Id"), nullptr);
    EXPECT_EQ(*find_document_field(object, "Id"), 3);
    EXPECT_EQ(*find_document_field(object, "iD"), 1);  // no exact key: the first folded one
    EXPECT_EQ(*find_document_field(object, "ITEM"), 4);
    EXPECT_EQ(find_document_field(object, "Items"), nullptr);
    // A value that is no object has no fields, so the lookup returns a null pointer. The parsed
    // temporary dies with the statement, so a pointer into it could not be kept.
    EXPECT_EQ(find_document_field(Json::parse("[1]"), "Id"), nullptr);
    // Only A-Z fold: a key differing in a non-ASCII letter is another key.
    EXPECT_EQ(find_document_field(Json::parse(R"({"Äa":1})"), "äa"), nullptr);
}

// A write uses the same matching as a lookup. Replacing "id" through "Id" must not add a second
// key that differs only in case, since later lookups would then have two candidates.
TEST(LegacyDocumentFields, SetKeepsTheWrittenFormAndPositionOfAnExistingKey) {
    Json object = Json::parse(R"({"id":"old","Foo":1,"objtype":2})");
    set_document_field(object, "Id", "new");
    set_document_field(object, "ObjType", 30);
    // No key folds to "Title", so this one is appended at the end.
    set_document_field(object, "Title", "t");
    // Setting nullptr stores a JSON null. The key stays in its place and is not removed.
    set_document_field(object, "Foo", nullptr);
    // Comparing the dumped text checks spelling and order of the keys as well as the values.
    EXPECT_EQ(dump_json_compact(object), R"({"id":"new","Foo":null,"objtype":30,"Title":"t"})");

    // The exact key wins over an earlier case-folded one.
    Json both = Json::parse(R"({"ID":1,"Id":2})");
    // Here "ID" also folds to the name, yet only the exact "Id" changes from 2 to 5.
    set_document_field(both, "Id", 5);
    EXPECT_EQ(dump_json_compact(both), R"({"ID":1,"Id":5})");
}

// Null and missing fields both count as absent and give a default: no string, false, or an empty
// list. A value of another type is refused and never converted, and the message names the field.
TEST(LegacyDocumentFields, TypedReadersAcceptOnlyTheirType) {
    const Json doc =
        Json::parse(R"({"Title":" t ","Empty":null,"Num":5,"IsTop":true,"Flag01":1,)"
                    R"("List":["a","b"],"Mixed":["a",1],"NotList":"a","Obj":{},"Arr":[]})");
    EXPECT_EQ(describe(read_document_string(doc, "title")), " t ");  // never trimmed
    EXPECT_EQ(describe(read_document_string(doc, "Empty")), "<none>");
    EXPECT_EQ(describe(read_document_string(doc, "Missing")), "<none>");
    EXPECT_EQ(describe(read_document_string(doc, "Num")), "error: C# Num 必须是字符串。");

    EXPECT_EQ(read_document_flag(doc, "IsTop"), true);
    EXPECT_EQ(read_document_flag(doc, "Empty"), false);
    EXPECT_EQ(read_document_flag(doc, "Missing"), false);
    // The number 1 does not stand for true.
    EXPECT_EQ(read_document_flag(doc, "Flag01").error(), "C# Flag01 必须是布尔值。");

    EXPECT_EQ(read_legacy_string_list(doc, "List"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read_legacy_string_list(doc, "Empty"), std::vector<std::string>());
    EXPECT_EQ(read_legacy_string_list(doc, "Missing"), std::vector<std::string>());
    // One wrong entry refuses the whole list; the valid "a" before it is not returned as a partial
    // result.
    EXPECT_EQ(read_legacy_string_list(doc, "Mixed").error(), "C# Mixed 包含非字符串项。");
    // A lone string is not wrapped into a list of one.
    EXPECT_EQ(read_legacy_string_list(doc, "NotList").error(), "C# NotList 必须是字符串数组。");

    // Unlike the readers above, this takes the value itself, so the caller does the lookup and
    // passes the name for the message.
    EXPECT_TRUE(require_legacy_object(doc["Obj"], "Obj"));
    EXPECT_EQ(require_legacy_object(doc["Arr"], "Arr").error(), "C# Arr 必须是对象。");
}

TEST(LegacyDocumentFields, SubIndexMustBeAnInt32) {
    struct Case {
        std::string json;
        // Empty for an absent field and also in the refused rows, where it is not compared.
        std::optional<std::int32_t> value;
        // Needed because an empty value alone could not tell an absent field, which is accepted,
        // from a refused one.
        bool fails;
    };
    // The rows sit on both edges of the range: 2147483647 passes and 2147483648 fails, and
    // likewise at the lower end. The minimum is written as -2147483647 - 1 because 2147483648 is
    // itself too large for a 32-bit int literal.
    const Case cases[] = {
        {R"({"SubIndex":-5})", -5, false},
        {R"({"SubIndex":2147483647})", 2147483647, false},
        {R"({"SubIndex":-2147483648})", -2147483647 - 1, false},
        {R"({"subindex":null})", std::nullopt, false},
        {R"({})", std::nullopt, false},
        {R"({"SubIndex":2147483648})", std::nullopt, true},
        {R"({"SubIndex":-2147483649})", std::nullopt, true},
        {R"({"SubIndex":1.0})", std::nullopt, true},
        {R"({"SubIndex":"1"})", std::nullopt, true},
        {R"({"SubIndex":true})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        const auto result = read_legacy_sub_index(Json::parse(c.json));
        if (c.fails) {
            // The failure must be certain before error() is read in the next line.
            ASSERT_FALSE(result) << c.json;
            EXPECT_EQ(result.error(), "C# SubIndex 必须是 Int32。") << c.json;
        } else {
            ASSERT_TRUE(result) << c.json;
            // Dereferencing the result gives an optional, so an absent SubIndex is compared with
            // nullopt and not with 0.
            EXPECT_EQ(*result, c.value) << c.json;
        }
    }
}

// These readers answer with an optional and no message, leaving it to the caller to word the
// refusal. Null and a wrong type therefore look the same to the caller here.
TEST(LegacyDocumentFields, IntegersAreJsonIntegersWithinTheirRange) {
    struct Case {
        std::string json;
        std::optional<std::int64_t> int64;
        std::optional<std::int32_t> int32;
    };
    // Each number is tried at both widths: 2147483648 fits 64 bits but not 32, so only the second
    // column is empty. For 9223372036854775808 both are empty, since an unchecked conversion to
    // signed would turn it into a negative number. 1.0 is refused although its value is whole.
    const Case cases[] = {
        {"0", 0, 0},
        {"-7", -7, -7},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483648LL, -2147483647 - 1},
        {"2147483648", 2147483648LL, std::nullopt},
        {"-2147483649", -2147483649LL, std::nullopt},
        {"9223372036854775807", 9223372036854775807LL, std::nullopt},
        {"-9223372036854775808", -9223372036854775807LL - 1, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},  // only as an unsigned number
        {"18446744073709551615", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"\"1\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document_int64(Json::parse(c.json)), c.int64) << c.json;
        EXPECT_EQ(document_int32(Json::parse(c.json)), c.int32) << c.json;
    }
}

// Holds a Json and not a text, so that a row can also be a number or null, which the date reader
// must refuse by type.
struct DateCase {
    Json value;
    std::string expected;  // RFC 3339 UTC, or "error: " + message
};

// An offset in the text decides the instant by itself. Without one the local time zone is applied,
// and a local time that names no instant or two instants is refused instead of guessed.
TEST(LegacyDocumentFields, ReadsDatesWithOffsetsAndLocalTimesOfTheirYear) {
    // Must be in place before any date is read. Berlin is one hour ahead of UTC in January and two
    // in July, so 03:04:05 becomes 02:04:05Z in winter and 01:04:05Z in summer.
    const ScopedTimeZone zone("Europe/Berlin");
    // On 2024-03-31 Berlin clocks jump from 02:00 to 03:00, so 02:30 does not exist; on 2024-10-27
    // the hour from 02:00 repeats, so 02:30 occurs twice. The same March time with Z is fine. A
    // lowercase "t" is accepted with an offset but refused without one, and a tenth fraction digit
    // is dropped because an Instant counts nanoseconds.
    const DateCase cases[] = {
        {"2024-01-02T03:04:05+08:00", "2024-01-01T19:04:05Z"},
        {"2024-01-02T03:04:05-02:30", "2024-01-02T05:34:05Z"},
        {"2024-01-02t03:04:05z", "2024-01-02T03:04:05Z"},
        {"2024-01-02 03:04:05Z", "2024-01-02T03:04:05Z"},
        {"2024-01-02T03:04:05.1234567+00:00", "2024-01-02T03:04:05.123456700Z"},
        {"2024-01-02T03:04:05.1234567891Z", "2024-01-02T03:04:05.123456789Z"},
        {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},  // a leap second
        {"2024-03-31T02:30:00Z", "2024-03-31T02:30:00Z"},
        // Without an offset: local time, by the rules of the date's own year.
        {"2024-01-02T03:04:05", "2024-01-02T02:04:05Z"},
        {"2024-07-02 03:04:05.5", "2024-07-02T01:04:05.500Z"},
        {"2024-03-31 02:30:00", "error: C# 本地日期无法转换：2024-03-31 02:30:00。"},
        {"2024-10-27T02:30:00", "error: C# 本地日期有夏令时歧义：2024-10-27T02:30:00。"},
        // Texts in no accepted form.
        {"2024-01-02", "error: C# 日期无效：2024-01-02。"},
        {"2024-01-02t03:04:05", "error: C# 日期无效：2024-01-02t03:04:05。"},
        {"2024-01-02T03:04:05UTC", "error: C# 日期无效：2024-01-02T03:04:05UTC。"},
        {"2024-01-02T03:04:05.", "error: C# 日期无效：2024-01-02T03:04:05.。"},
        {"2024-02-30T00:00:00Z", "error: C# 日期无效：2024-02-30T00:00:00Z。"},
        {"2024-01-02T24:00:00Z", "error: C# 日期无效：2024-01-02T24:00:00Z。"},
        {"2024-01-02T03:04:05+24:00", "error: C# 日期无效：2024-01-02T03:04:05+24:00。"},
        {" 2024-01-02T03:04:05Z", "error: C# 日期无效： 2024-01-02T03:04:05Z。"},
        {"2024-1-02T03:04:05Z", "error: C# 日期无效：2024-1-02T03:04:05Z。"},
        {1704164645000, "error: C# 日期必须是 ISO 字符串。"},
        {nullptr, "error: C# 日期必须是 ISO 字符串。"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(describe(parse_legacy_date(c.value)), c.expected) << c.value.dump();
    }
}

TEST(LegacyDocumentFields, Rfc3339ReaderRequiresAnOffset) {
    // Both texts name 04:34:56.789 UTC, so the results must be equal despite their different
    // offsets.
    EXPECT_EQ(parse_legacy_rfc3339("2024-05-01T12:34:56.789+08:00"),
              parse_legacy_rfc3339("2024-05-01T04:34:56.789Z"));
    const auto missing = parse_legacy_rfc3339("2024-05-01 12:34:56");
    ASSERT_FALSE(missing);
    // Only the refused text is looked for, so the rest of the message may change without breaking
    // this test.
    EXPECT_NE(missing.error().find("2024-05-01 12:34:56"), std::string::npos);
}

// The fraction is left out when zero and otherwise takes 3, 6 or 9 digits, the fewest that lose
// nothing: 120'000'000 ns gives .120, 1'000 ns gives .000001 and 7 ns needs all nine. UTC is
// written as +00:00, not as Z.
TEST(LegacyDocumentFields, WritesDatesInUtcWithTheShortestExactFraction) {
    const Instant noon = *parse_rfc3339("2024-05-06T12:00:00Z");
    EXPECT_EQ(format_legacy_date(noon), "2024-05-06T12:00:00+00:00");
    EXPECT_EQ(format_legacy_date({noon.seconds, 120'000'000}), "2024-05-06T12:00:00.120+00:00");
    EXPECT_EQ(format_legacy_date({noon.seconds, 1'000}), "2024-05-06T12:00:00.000001+00:00");
    EXPECT_EQ(format_legacy_date({noon.seconds, 7}), "2024-05-06T12:00:00.000000007+00:00");
}

// A type may be a number, a number in a string, or a name in any case with spaces around it.
// Several spellings can lead to one kind: 30, "+30" and "Directory" are all files.
TEST(LegacyDocumentFields, ReadsItemTypesByNumberOrName) {
    struct Case {
        std::string item;
        std::string expected;
    };
    // Type is consulted only if ObjType is missing; a null ObjType is refused even beside a valid
    // Type. Two refusals are kept apart: an integer or string that names no known type is
    // unsupported, while a value of another form, such as 1.0, or one too large is invalid. The
    // message quotes the value as JSON, so "31" keeps its quotes and 31 has none.
    const Case cases[] = {
        {R"({"ObjType":1})", "TextClipItem"},
        {R"({"objtype":"Directory "})", "FileClipItem"},
        {R"({"ObjType":" Directory"})", "FileClipItem"},
        {R"({"ObjType":"DIRECTORY"})", "FileClipItem"},
        {R"({"ObjType":30})", "FileClipItem"},
        {R"({"ObjType":"30"})", "FileClipItem"},
        {R"({"ObjType":"+30"})", "FileClipItem"},
        {R"({"ObjType":"qqrichtextitem"})", "QQRichTextItem"},
        {R"({"ObjType":"UlvoranAction"})", "ActionClipItem"},
        {R"({"ObjType":64})", "StepClipItem"},
        {R"({"ObjType":"Favorites"})", "FavoriteClipItem"},
        {R"({"Type":"LinkClipItem"})", "LinkClipItem"},
        {R"({"ObjType":10,"Type":1})", "HtmlClipItem"},
        {R"({"ObjType":31})", "error: 不支持的 C# ObjType：31。"},
        {R"({"ObjType":"31"})", "error: 不支持的 C# ObjType：\"31\"。"},
        {R"({"ObjType":-1})", "error: 不支持的 C# ObjType：-1。"},
        {R"({"ObjType":"Picture"})", "error: 不支持的 C# ObjType：\"Picture\"。"},
        {R"({"ObjType":""})", "error: 不支持的 C# ObjType：\"\"。"},
        {R"({"ObjType":"+"})", "error: 不支持的 C# ObjType：\"+\"。"},
        {R"({"ObjType":"+-1"})", "error: 不支持的 C# ObjType：\"+-1\"。"},
        {R"({"ObjType":1.0})", "error: C# ObjType 无效：1.0。"},
        {R"({"ObjType":18446744073709551615})", "error: C# ObjType 无效：18446744073709551615。"},
        {R"({"ObjType":null,"Type":1})", "error: C# ObjType 无效：null。"},
        {R"({"ObjType":[1]})", "error: C# ObjType 无效：[1]。"},
        {R"({"Text":"a"})", "error: C# Item 缺少 ObjType。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(read_legacy_item_kind(Json::parse(c.item))), c.expected) << c.item;
    }
}

// Walks every entry of kAllClipKinds, so a kind added there needs a number that the reader maps
// back to it. The reverse does not hold: 30 reads as a file but need not be the number written for
// files.
TEST(LegacyDocumentFields, WrittenItemTypeNumbersReadBackAsTheirKinds) {
    for (const ClipKind kind : kAllClipKinds) {
        Json item = Json::object();
        item["ObjType"] = legacy_item_type_number(kind);
        EXPECT_EQ(read_legacy_item_kind(item), kind) << clip_kind_name(kind);
    }
}

// Both readers try ImagePath, then RSource, then ImageSource. They differ on a wrong type: the
// strict one stops with an error, while the lenient one treats the field as absent and goes on.
TEST(LegacyDocumentFields, ImageSourcesReadStrictlyAndLeniently) {
    struct Case {
        std::string item;
        std::string strict;
        std::string lenient;
    };
    const Case cases[] = {
        {R"({"ImagePath":"C:\\p.png","ImageSource":"s.png"})", "C:\\p.png", "C:\\p.png"},
        {R"({"ImagePath":null,"RSource":{"IsInImageDir":true,"RPath":"pic.png"}})", "<none>",
         "pic.png"},
        {R"({"RSource":{"IsInImageDir":true,"RPath":"a.png","APath":"C:\\a.png"}})", "a.png",
         "a.png"},
        {R"({"rsource":{"isinimagedir":false,"RPath":"a.png","apath":"C:\\a.png"}})", "C:\\a.png",
         "C:\\a.png"},
        {R"({"RSource":null,"ImageSource":"s.png"})", "s.png", "s.png"},
        {R"({"RSource":"x","ImageSource":"s.png"})", "error: C# RSource 必须是对象。", "s.png"},
        {R"({"RSource":{"IsInImageDir":1,"APath":"b.png"}})",
         "error: C# IsInImageDir 必须是布尔值。", "b.png"},
        {R"({"ImagePath":5,"ImageSource":"s.png"})", "error: C# ImagePath 必须是字符串。", "s.png"},
        {R"({"RSource":{"IsInImageDir":true,"RPath":5},"ImageSource":"s.png"})",
         "error: C# RPath 必须是字符串。", "<none>"},
        {R"({})", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        const Json item = Json::parse(c.item);
        EXPECT_EQ(describe(read_legacy_image_path(item)), c.strict) << c.item;
        EXPECT_EQ(find_legacy_image_path(item).value_or("<none>"), c.lenient) << c.item;
    }
}

// Judges the text alone, accepting both Windows and POSIX forms on whatever system the test runs.
TEST(LegacyDocumentFields, AbsolutePathTexts) {
    struct Case {
        std::string path;
        bool absolute;
    };
    // A drive needs a colon and a separator: "C:a.png" is relative to the drive's current folder,
    // and "\\a.png" lacks the drive. The accented drive letter takes two bytes in UTF-8, so the
    // colon cannot be expected at the second byte.
    const Case cases[] = {
        {"C:\\Users\\a.png", true},
        {"c:/x", true},
        {"\\\\server\\share\\a", true},
        {"\\\\?\\C:\\a", true},
        {"\\\\.\\pipe\\x", true},
        {"/home/u/a.png", true},
        {"\u00e9:\\x", true},
        {"pic.png", false},
        {"a\\b.png", false},
        {"C:", false},
        {"C:a.png", false},
        {"\\a.png", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_absolute_path_text(c.path), c.absolute) << c.path;
    }
}

}  // namespace
}  // namespace qm

/*
 * Checks the project's JSON functions in both directions. The writing side is held to two
 * standards: fixed expected strings, and the byte-for-byte output of the JSON library behind the
 * Json type, which has to agree for escapes, malformed UTF-8 and whole values. The two case tables
 * are shared, so a row added to one reaches the direct quoting test, the comparison with the
 * library and the mixed value built from them. The reading side covers the strict parser, the mode
 * that keeps the first of repeated keys, and the exact line and column named in errors. Small
 * helpers for numbers and type names come last.
 */
#include "core/util/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace qm {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct EscapeCase {
    // An owning string with a length rather than a char pointer, because one case holds a NUL in
    // the middle. That row also needs the s suffix: a plain literal would be cut to "nul" when
    // converted.
    std::string text;
    // Includes the surrounding quotes, so it is compared with the complete result of json_quote.
    std::string quoted;
};

// Texts and their JSON string form under the records' escaping rule.
const EscapeCase kEscapeCases[] = {
    {"", R"("")"},
    {"plain text", R"("plain text")"},
    {"a\tb", R"("a\tb")"},
    {"line\nfeed", R"("line\nfeed")"},
    {"say \"hi\"", R"("say \"hi\"")"},
    {"back\\slash", R"("back\\slash")"},
    {"\b\f\r", R"("\b\f\r")"},
    {"\x01", R"("\u0001")"},
    {"\x1f\x0b", R"("\u001f\u000b")"},
    {"nul\0byte"s, R"("nul\u0000byte")"},
    {"a/b", R"("a/b")"},                                           // solidus raw
    {"\x7f", "\"\x7f\""},                                          // DEL raw
    {"\xE4\xB8\xAD\xE6\x96\x87", "\"\xE4\xB8\xAD\xE6\x96\x87\""},  // CJK raw
    {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},                  // astral raw
    {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                          // a real U+FFFD stays
    {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},                          // line separator raw
};

// Malformed UTF-8 and the text it is written as: one U+FFFD per maximal malformed part.
const EscapeCase kMalformedCases[] = {
    {"a\xFF"
     "b",
     "\"a\xEF\xBF\xBD"
     "b\""},
    {"\x80", "\"\xEF\xBF\xBD\""},
    {"\xC3", "\"\xEF\xBF\xBD\""},  // truncated at the end
    {"\xE4\xB8"
     "x",
     "\"\xEF\xBF\xBDx\""},                                         // truncated before ASCII
    {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong solidus
    {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
    {"\xF0\x9F\x98"
     "\"",
     "\"\xEF\xBF\xBD\\\"\""},  // truncated, then a quote
    {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // > U+10FFFF
};

TEST(JsonString, EscapesQuoteBackslashAndControlsOnly) {
    for (const EscapeCase& c : kEscapeCases) {
        EXPECT_EQ(json_quote(c.text), c.quoted) << c.quoted;
    }
}

// The number of U+FFFD depends on where decoding has to give up. E4 B8 is a valid start of a
// three-byte sequence, so with x behind it the pair becomes one replacement and x survives. ED A0
// 80 becomes three, because A0 may not follow ED and each byte then fails by itself.
TEST(JsonString, WritesMalformedUtf8AsReplacementCharacters) {
    for (const EscapeCase& c : kMalformedCases) {
        EXPECT_EQ(json_quote(c.text), c.quoted) << c.quoted;
    }
}

TEST(JsonString, AppendsAfterExistingText) {
    std::string out = "x=";
    append_json_string(out, "a\"b");
    EXPECT_EQ(out, R"(x="a\"b")");
}

// The JSON library's own compact text of a value, with malformed UTF-8 replaced: the form our
// writer must equal byte for byte.
std::string library_dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(JsonDump, EscapesStringsExactlyAsOurWriter) {
    // Spans give the two arrays, which differ in length, one common type so that a single loop can
    // take both.
    for (const std::span<const EscapeCase> cases : {std::span<const EscapeCase>(kEscapeCases),
                                                    std::span<const EscapeCase>(kMalformedCases)}) {
        for (const EscapeCase& c : cases) {
            EXPECT_EQ(library_dump(Json(c.text)), json_quote(c.text)) << c.quoted;
            EXPECT_EQ(dump_json_compact(Json(c.text)), json_quote(c.text)) << c.quoted;
        }
    }
    // Every byte value on its own and after a lead byte, to cover the whole decoder.
    for (int first = 0; first < 256; ++first) {
        // The second bytes sit at the edges where UTF-8 changes its verdict: ASCII, the first and
        // last continuation bytes 80 and BF, the 9F/A0 border, and C0 just past the range. After
        // E0, for example, 9F is refused while A0 is a valid but unfinished start; after ED it is
        // the other way round.
        for (const int second : {0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC0}) {
            // Braces make a string of exactly these two characters. Parentheses would select the
            // constructor that takes a count and a fill character.
            const std::string text{static_cast<char>(first), static_cast<char>(second)};
            // ASSERT ends the test at the first mismatch, so one decoder error does not print up
            // to 1536 failures.
            ASSERT_EQ(library_dump(Json(text)), json_quote(text)) << first << " " << second;
        }
    }
}

TEST(JsonDump, CompactTextEqualsTheLibrarysForEveryKindOfValue) {
    Json tricky = Json::object();
    for (const EscapeCase& c : kEscapeCases) {
        tricky[c.text] = c.text;  // as key and as value
    }
    for (const EscapeCase& c : kMalformedCases) {
        // Puts the malformed text in three places at once: as an array element, as an object key
        // and as that key's value. The prefix keeps these keys apart from those of the first
        // table.
        tricky["bad " + c.quoted] = Json::array({c.text, Json::object({{c.text, c.text}})});
    }
    // Each round adds 31 bytes, 93,000 in all, mixing escapes, multi-byte characters and plain
    // runs. As 31 is odd, the pieces drift against power-of-two block sizes, so an error at a
    // buffer border would show up.
    std::string long_text;
    for (int i = 0; i < 3000; ++i) {
        long_text += "\xE4\xB8\xAD\"\x01 plain run of ascii \xF0\x9F\x98\x80/\n";
    }
    // Covers integer limits, floats whose text form is easy to get wrong (0.0 and -0.0 keep their
    // fraction and sign), and binary values, which JSON lacks and the library writes as an object
    // with "bytes" and "subtype".
    const Json cases[] = {
        Json(nullptr),
        Json(true),
        Json(false),
        Json(0),
        Json(-1),
        Json(std::numeric_limits<std::int64_t>::min()),
        Json(std::numeric_limits<std::int64_t>::max()),
        Json(std::numeric_limits<std::uint64_t>::max()),
        Json(0.0),
        Json(-0.0),
        Json(1.5),
        Json(0.1),
        Json(1e300),
        Json(-2.5e-8),
        Json(123456789.0),
        Json::array(),
        Json::object(),
        Json::array({Json::array(), Json::object(), Json::array({Json::array({1})})}),
        Json::binary({1, 2, 255}),
        Json::binary({0}, 7),
        Json(long_text),
        tricky,
        Json::parse(R"({"z":1,"a":[true,null,"s/t",-2,1.5],"m":{"":""},"n":{"o":[{}]}})"),
    };
    for (const Json& value : cases) {
        // The message is cut to 80 bytes because one of the values is very long.
        EXPECT_EQ(dump_json_compact(value), library_dump(value))
            << library_dump(value).substr(0, 80);
    }
}

TEST(JsonDump, CompactHasNoWhiteSpaceAndKeepsMemberOrder) {
    Json value = Json::object();
    value["z"] = 1;
    value["a"] = Json::array({true, nullptr, "s/t", -2, 1.5});
    value["m"] = Json::object();
    // z stays ahead of a and m, so members come out in insertion order; a sorted object would
    // start with a.
    EXPECT_EQ(dump_json_compact(value), R"({"z":1,"a":[true,null,"s/t",-2,1.5],"m":{}})");
}

TEST(JsonDump, PrettyIndentsByTheGivenSpaces) {
    Json value = Json::object();
    value["Name"] = "x";
    value["List"] = Json::array({1, 2});
    value["Empty"] = Json::array();
    // Without a second argument the indent is two spaces. An empty array stays on one line as [].
    EXPECT_EQ(dump_json_pretty(value),
              "{\n  \"Name\": \"x\",\n  \"List\": [\n    1,\n    2\n  ],\n  \"Empty\": []\n}");
    EXPECT_EQ(dump_json_pretty(Json::array({1}), 4), "[\n    1\n]");
}

TEST(JsonWriter, WritesNestedValuesWithCommasInPlace) {
    std::string out;
    JsonWriter writer(out);
    // The chain names no commas: the writer puts one before every later element or key, but none
    // after an opening bracket or between a key and its value. An absent optional still writes its
    // key, with null, and raw text is inserted exactly as given.
    writer.begin_object()
        .key("id")
        .string("a\tb")
        .key("title")
        .optional_string(std::nullopt)
        .key("body")
        .optional_string(std::string("x"))
        .key("filePaths")
        .string_array({"C:\\a", "/b"})
        .key("empty")
        .string_array({})
        .key("isTop")
        .boolean(false)
        .key("sub")
        .integer(-5)
        .key("big")
        .unsigned_integer(18'446'744'073'709'551'615u)
        .key("min")
        .integer(INT64_MIN)
        .key("nested")
        .begin_array()
        .begin_object()
        .end_object()
        .begin_array()
        .null()
        .boolean(true)
        .end_array()
        .end_array()
        .key("value")
        .value(Json::parse(R"({"k":[1,"2"]})"))
        .key("raw")
        .raw(R"({"pre":"made"})")
        .end_object();
    EXPECT_EQ(out,
              R"({"id":"a\tb","title":null,"body":"x","filePaths":["C:\\a","/b"],"empty":[],)"
              R"("isTop":false,"sub":-5,"big":18446744073709551615,"min":-9223372036854775808,)"
              R"("nested":[{},[null,true]],"value":{"k":[1,"2"]},"raw":{"pre":"made"}})");
}

TEST(JsonWriter, TopLevelScalarsAndArraysNeedNoObject) {
    std::string scalar;
    JsonWriter(scalar).string("\xE4\xB8\xAD/");
    EXPECT_EQ(scalar, "\"\xE4\xB8\xAD/\"");

    std::string array = "prefix:";
    // The writer takes no notice of text already in the string: no comma appears between the
    // prefix and the bracket.
    JsonWriter(array).begin_array().integer(1).integer(2).string("3").end_array();
    EXPECT_EQ(array, R"(prefix:[1,2,"3"])");
}

TEST(JsonWriter, OutputReadsBackAsTheSameValue) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object().key("a\"key").string("\x01\n").key("n").integer(7).end_object();
    const auto parsed = parse_json_strict(out);
    // Has to be an ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["a\"key"], "\x01\n");
    // Ties the two writers together: parsing the streamed text and dumping it again must give the
    // same bytes.
    EXPECT_EQ(dump_json_compact(*parsed), out);
}

TEST(JsonStrict, ReadsOneValueSurroundedByWhiteSpace) {
    const auto parsed = parse_json_strict(" \t\r\n{\"b\":1,\"a\":[2,{\"c\":null}]} \n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
    EXPECT_EQ(dump_json_compact(*parsed), R"({"b":1,"a":[2,{"c":null}]})");

    for (const std::string_view scalar : {"1", "\"s\"", "true", "null", "[]", "{}"}) {
        const auto value = parse_json_strict(scalar);
        ASSERT_TRUE(value.has_value()) << scalar;
        EXPECT_EQ(dump_json_compact(*value), scalar);
    }
}

TEST(JsonStrict, KeepsIntegersAndFloatsApart) {
    const auto parsed = parse_json_strict(
        R"({"i":-3,"u":3,"f":1.0,"e":1e2,"big":18446744073709551615,"huge":18446744073709551616})");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
    const Json& value = *parsed;
    EXPECT_TRUE(value["i"].is_number_integer());
    // The library counts unsigned values as integers too, so this second check is what shows that
    // -3 is stored as signed.
    EXPECT_FALSE(value["i"].is_number_unsigned());
    EXPECT_EQ(value["i"].get<std::int64_t>(), -3);
    EXPECT_TRUE(value["u"].is_number_unsigned());
    EXPECT_TRUE(value["f"].is_number_float());
    EXPECT_TRUE(value["e"].is_number_float());
    EXPECT_TRUE(value["big"].is_number_unsigned());
    EXPECT_EQ(value["big"].get<std::uint64_t>(), 18'446'744'073'709'551'615u);
    // 2^64 is one more than the largest unsigned 64-bit value, so it is read as a float instead of
    // wrapping to 0.
    EXPECT_TRUE(value["huge"].is_number_float());

    EXPECT_EQ(json_type_description(value["i"]), "an integer");
    EXPECT_EQ(json_type_description(value["u"]), "an integer");
    EXPECT_EQ(json_type_description(value["f"]), "a number");
}

TEST(JsonStrict, RejectsADuplicateKeyNamingItAndItsPlace) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // The place is the opening quote of the repeated key, not its value or the first occurrence.
    // In the first row the second "id" starts at column 20. The key is named in decoded form, so
    // q\" in the text is reported as q".
    const Case cases[] = {
        {R"({"id":"a","kind":1,"id":"b"})", "duplicate field `id` at line 1, column 20"},
        {"{\n  \"a\": {\"x\": 1,\n        \"x\": 2}\n}", "duplicate field `x` at line 3, column 9"},
        {R"([{"ok":1},{"k":1,"k":1}])", "duplicate field `k` at line 1, column 18"},
        {R"({"q\"":1,"q\"":2})", "duplicate field `q\"` at line 1, column 10"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_json_strict(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), CoreError::json(std::string(c.message)));
    }
    // The same key in different objects is no duplicate.
    EXPECT_TRUE(parse_json_strict(R"({"a":{"id":1},"b":{"id":2},"id":3})").has_value());
}

TEST(JsonStrict, FindsDuplicatesInLargeObjects) {
    // Ends in a comma on purpose, so each variant below only has to add one last member and the
    // closing brace.
    std::string text = "{";
    for (int i = 0; i < 200; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    const std::string unique = text + "\"last\":0}";
    const auto parsed = parse_json_strict(unique);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->size(), 201u);
    EXPECT_EQ((*parsed)["k150"], 150);

    const auto duplicate = parse_json_strict(text + "\"k3\":0}");
    ASSERT_FALSE(duplicate.has_value());
    // Only the start of the message is compared; the column, 1982 here, follows from the lengths
    // of all members before it.
    EXPECT_TRUE(duplicate.error().detail.starts_with("duplicate field `k3` at line 1, column "))
        << duplicate.error().detail;
}

TEST(JsonKeepFirst, DropsLaterValuesOfARepeatedKeyWithEverythingInThem) {
    const auto parsed = parse_json(
        R"({"id":"first","id":{"nested":[1,{"id":2}]},"title":"t","title":["x"],"n":{"a":1,"a":2}})",
        DuplicateKeys::KeepFirst);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
    // The dropped object contains its own id, which must not leak into the outer one. The rule
    // also holds inside nested objects, where n keeps a as 1.
    EXPECT_EQ(dump_json_compact(*parsed), R"({"id":"first","title":"t","n":{"a":1}})");
}

TEST(JsonKeepFirst, StillRejectsMalformedText) {
    // In the first text the error lies in a value that would be dropped anyway, so skipped values
    // must still be parsed.
    for (const char* text : {R"({"a":1,"a":})", R"({"a":1} x)", R"({"a":)"}) {
        EXPECT_FALSE(parse_json(text, DuplicateKeys::KeepFirst).has_value()) << text;
    }
}

TEST(JsonStrict, RejectsSyntaxErrorsAndTrailingContentWithTheirPlace) {
    struct Case {
        std::string_view text;
        std::string_view place;
    };
    // Syntax errors point at the byte that breaks the text: in " tru}" that is the brace at column
    // 5. Input that ends too early is reported one past its last byte, hence column 4 for three
    // spaces. The overflowing 1e999 is reported at the start of the number. Malformed UTF-8 is
    // refused here, although the writer replaces it.
    const Case cases[] = {
        {R"({"a":1} x)", "line 1, column 9"},
        {R"({"a":1}{})", "line 1, column 8"},
        {"[1,2]\n]", "line 2, column 1"},
        {R"({"a":1,})", "line 1, column 8"},
        {"{\"a\":\n tru}", "line 2, column 5"},
        {"", "line 1, column 1"},
        {"   ", "line 1, column 4"},
        {"\"unterminated", "line 1, column 14"},
        {"\"ctrl\x01\"", "line 1, column 6"},
        {"\"bad\xFF\"", "line 1, column 5"},
        {"[1e999]", "line 1, column 2"},
        {"{\"a\":1}\0{\"b\":2}"sv, "line 1, column 8"},  // a NUL does not end the input
        {"[1,\0 2]"sv, "line 1, column 4"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_json_strict(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error().kind, CoreErrorKind::Json);
        EXPECT_NE(parsed.error().detail.find(c.place), std::string::npos)
            << c.text << " -> " << parsed.error().detail;
        // The library's own exception prefix must not show through in the detail text.
        EXPECT_EQ(parsed.error().detail.find("[json.exception"), std::string::npos);
    }
}

TEST(JsonStrict, RejectsAByteOrderMarkBeforeTheValue) {
    // The library's parser by itself skips a UTF-8 byte order mark, so this refusal is a rule of
    // the strict reader.
    const auto parsed = parse_json_strict("\xEF\xBB\xBF{}");
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind, CoreErrorKind::Json);
}

TEST(JsonStrict, RefusesDeepNestingAtTheDepthBoundWithoutRecursion) {
    // Balanced brackets, so depth is the only reason to refuse the text. The 129th opening bracket
    // is the first one too deep, which gives column 129.
    const std::string text = std::string(100'000, '[') + std::string(100'000, ']');
    const auto parsed = parse_json_strict(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().detail,
              "arrays and objects nested deeper than 128 levels at line 1, column 129");
}

TEST(JsonNumber, FiniteNumbersStayFloatsAndTheOthersBecomeNull) {
    for (const double finite : {0.0, -2.0, 13.5, 1e308}) {
        const Json value = finite_number_or_null(finite);
        // Whole values such as -2.0 must stay floats and not turn into integers.
        EXPECT_TRUE(value.is_number_float()) << finite;
        EXPECT_EQ(value.get<double>(), finite);
    }
    // JSON has no notation for NaN or the infinities.
    for (const double other :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(finite_number_or_null(other).is_null()) << other;
    }
}

TEST(JsonInteger, AcceptsIntegerLiteralsWithinTheTargetRangeOnly) {
    // Dereferences without a check, so the texts passed in must be valid JSON.
    const auto parsed = [](std::string_view text) { return *parse_json_strict(text); };
    // Both edges of the 32-bit range, written signed and unsigned.
    EXPECT_EQ(integer_in_range<std::int32_t>(parsed("2147483647")), 2147483647);
    EXPECT_EQ(integer_in_range<std::int32_t>(parsed("-2147483648")),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(integer_in_range<std::int32_t>(parsed("0")), 0);
    // One past each edge, plus 2^64-1, which a plain cast to 32 bits would turn into -1.
    for (const std::string_view outside : {"2147483648", "-2147483649", "18446744073709551615"}) {
        EXPECT_FALSE(integer_in_range<std::int32_t>(parsed(outside))) << outside;
    }
    EXPECT_EQ(integer_in_range<std::int64_t>(parsed("9223372036854775807")),
              std::numeric_limits<std::int64_t>::max());
    // 2^63 is held as an unsigned value, so the check has to compare across signedness; a cast
    // would make it the smallest negative number.
    EXPECT_FALSE(integer_in_range<std::int64_t>(parsed("9223372036854775808")));
    EXPECT_EQ(integer_in_range<std::uint64_t>(parsed("18446744073709551615")),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(integer_in_range<std::uint64_t>(parsed("-1")));
    // Fraction and exponent forms, and anything that is not a number, are not integers.
    for (const std::string_view other : {"1.0", "1e0", "\"1\"", "true", "null", "[1]"}) {
        EXPECT_FALSE(integer_in_range<std::int64_t>(parsed(other))) << other;
    }
}

TEST(JsonTypeDescription, NamesEveryKind) {
    EXPECT_EQ(json_type_description(Json("s")), "a string");
    EXPECT_EQ(json_type_description(Json(-1)), "an integer");
    // Signed and unsigned storage share one description, while 0.5 below gets the wider "a
    // number".
    EXPECT_EQ(json_type_description(Json(1u)), "an integer");
    EXPECT_EQ(json_type_description(Json(0.5)), "a number");
    EXPECT_EQ(json_type_description(Json(false)), "a boolean");
    EXPECT_EQ(json_type_description(Json(nullptr)), "null");
    EXPECT_EQ(json_type_description(Json::array()), "an array");
    EXPECT_EQ(json_type_description(Json::object()), "an object");
}

}  // namespace
}  // namespace qm

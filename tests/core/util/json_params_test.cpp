/*
 * Checks the helpers that look up a member of a JSON object and read it as one type. The readers
 * share a pattern: a missing member or one of another type gives no value, with no coercion
 * between types. json_member and first_json_member return pointers into the object instead, so a
 * caller can tell a null member from a missing one. The first tests share one constant request;
 * the later ones parse small objects of their own.
 */
#include "core/util/json_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qm {
namespace {

// A request with members of every JSON type.
const Json kRequest = Json::parse(R"({
    "text": " a b ", "empty": "", "blank": " \u3000\t", "yes": true, "no": false,
    "whole": 7, "negative": -3, "huge": 18446744073709551615, "fraction": 2.5,
    "nothing": null, "list": ["text"], "object": {"text": "inner"}
})");

TEST(JsonParams, TextMembers) {
    struct Case {
        const char* key;
        std::optional<std::string> text, non_empty, trimmed;
    };
    // The three readers get stricter from left to right. The blank text is not empty, so the
    // middle one keeps it, but trimming removes the ideographic space U+3000 as well as the space
    // and tab and leaves nothing.
    const Case cases[] = {
        {"text", " a b ", " a b ", "a b"},
        {"empty", "", std::nullopt, std::nullopt},
        {"blank", " \u3000\t", " \u3000\t", std::nullopt},
        {"yes", std::nullopt, std::nullopt, std::nullopt},
        {"whole", std::nullopt, std::nullopt, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
        {"list", std::nullopt, std::nullopt, std::nullopt},
        {"object", std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(string_member(kRequest, c.key), c.text) << c.key;
        EXPECT_EQ(non_empty_string_member(kRequest, c.key), c.non_empty) << c.key;
        EXPECT_EQ(trimmed_string_member(kRequest, c.key), c.trimmed) << c.key;
    }
}

TEST(JsonParams, IntegersWithinTheRangeOfTheirType) {
    // Integers only as literals within the type's range.
    EXPECT_EQ(integer_member<std::uint64_t>(kRequest, "whole"), 7u);
    // A value outside the range gives nothing; it is neither wrapped nor clamped.
    EXPECT_EQ(integer_member<std::uint64_t>(kRequest, "negative"), std::nullopt);
    // 18446744073709551615 is the largest unsigned 64-bit value, so the same literal is read here
    // and refused by the signed reader on the next line.
    EXPECT_EQ(integer_member<std::uint64_t>(kRequest, "huge"), UINT64_MAX);
    EXPECT_EQ(integer_member<std::int64_t>(kRequest, "huge"), std::nullopt);
    EXPECT_EQ(integer_member<std::int64_t>(kRequest, "negative"), -3);
    EXPECT_EQ(integer_member<std::int32_t>(kRequest, "fraction"), std::nullopt);
    EXPECT_EQ(integer_member<std::int32_t>(kRequest, "text"), std::nullopt);
}

TEST(JsonParams, MembersWhateverTheirValue) {
    // Compares addresses: the result must point at the member stored in the request, not at a
    // copy.
    EXPECT_EQ(json_member(kRequest, "nothing"), &kRequest.at("nothing"));
    EXPECT_EQ(json_member(kRequest, "missing"), nullptr);
    // The first key present decides, even when its value is null.
    EXPECT_EQ(first_json_member(kRequest, {"missing", "nothing", "text"}), &kRequest.at("nothing"));
    EXPECT_EQ(first_json_member(kRequest, {"missing", "other"}), nullptr);
    EXPECT_EQ(first_json_member(kRequest, {}), nullptr);
    // Takes a pointer, so a lookup result can be passed straight in; null means no member and
    // gives no text.
    EXPECT_EQ(trimmed_string(&kRequest.at("text")), "a b");
    EXPECT_EQ(trimmed_string(nullptr), std::nullopt);
}

// One member value and what each reader makes of it (none: passed over).
struct MemberCase {
    // JSON source text, so a string value carries its own quotes.
    const char* value;
    std::optional<std::string> text;
    std::optional<bool> flag;
    std::optional<std::int64_t> integer;
    std::optional<double> number;
};

TEST(JsonParams, EachReaderTakesOnlyItsOwnJsonType) {
    // A whole number satisfies two readers, as 12 and as 12.0. A literal with a fraction or an
    // exponent is a floating-point number, so 1e2 gives 100.0 but no integer.
    const MemberCase cases[] = {
        {R"("x1")", "x1", std::nullopt, std::nullopt, std::nullopt},
        {R"("12")", "12", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, true, std::nullopt, std::nullopt},
        {"12", std::nullopt, std::nullopt, 12, 12.0},
        {"-7", std::nullopt, std::nullopt, -7, -7.0},
        {"42.5", std::nullopt, std::nullopt, std::nullopt, 42.5},
        {"1e2", std::nullopt, std::nullopt, std::nullopt, 100.0},
        {"9223372036854775807", std::nullopt, std::nullopt, 9223372036854775807,
         9.2233720368547758e18},
        // Above the signed range: not an integer, still a number.
        {"18446744073709551615", std::nullopt, std::nullopt, std::nullopt, 1.8446744073709552e19},
        {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"a":1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.value);
        // Puts the value under one fixed key, so the readers meet it as a member of an object.
        const Json values = Json::parse(std::string(R"({"Key":)") + c.value + "}");
        // The member exists in every case, null included, so an absent result below comes from the
        // type of the value and not from a failed lookup.
        EXPECT_NE(json_member(values, "Key"), nullptr);
        EXPECT_EQ(string_member(values, "Key"), c.text);
        EXPECT_EQ(bool_member(values, "Key"), c.flag);
        EXPECT_EQ(integer_member<std::int64_t>(values, "Key"), c.integer);
        EXPECT_EQ(number_member(values, "Key"), c.number);
    }
}

TEST(JsonParams, KeysMatchExactlyAndOnlyObjectsHaveMembers) {
    const Json values = Json::parse(R"({"Key":"v"})");
    EXPECT_EQ(json_member(values, "key"), nullptr);
    EXPECT_EQ(string_member(values, "Key "), std::nullopt);
    // The parsed value is a temporary that ends with the statement, so the returned pointer is
    // compared with null and not kept.
    for (const char* text : {R"(["Key"])", R"("Key")", "null", "3"}) {
        EXPECT_EQ(json_member(Json::parse(text), "Key"), nullptr) << text;
        EXPECT_EQ(first_json_member(Json::parse(text), {"Key"}), nullptr) << text;
    }
}

}  // namespace
}  // namespace qm

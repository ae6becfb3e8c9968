/*
 * Checks the helpers that turn request params into plain values, with no host and no shared state:
 * each test passes literal input to one function and compares the whole result. Lists drop blank
 * entries, and Unicode spaces such as U+3000 count as blank, whereas a required string may be
 * blank as long as it is not empty. On unusable input read_request_ids answers an empty list, but
 * require_request_ids and read_required_string_param answer an error.
 */
#include "bridge/request_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {
namespace {

using Strings = std::vector<std::string>;
using Views = std::vector<std::string_view>;

TEST(ReadRequiredStringParam, ReturnsTheStoredTextUntrimmed) {
    EXPECT_EQ(read_required_string_param(Json{{"sessionId", " "}}, "sessionId"), " ");
    EXPECT_EQ(read_required_string_param(Json{{"sessionId", " a\t"}}, "sessionId"), " a\t");
}

TEST(ReadRequiredStringParam, RefusesWhatIsNotANonEmptyStringMember) {
    // The last row differs from the wanted key in letter case alone, so key lookup is
    // case-sensitive.
    for (const Json& params : {Json(nullptr), Json("sessionId"), Json::array({"sessionId"}),
                               Json::object(), Json{{"sessionId", ""}}, Json{{"sessionId", 5}},
                               Json{{"sessionId", nullptr}}, Json{{"SessionId", "x"}}}) {
        const auto value = read_required_string_param(params, "sessionId");
        // Stops the test here, because error() may be read only from a result without a value.
        ASSERT_FALSE(value.has_value()) << params.dump();
        EXPECT_EQ(value.error(), OperationError::invalid_params("sessionId is required."));
    }
}

TEST(ReadRequestIds, TrimsStringsAndSkipsBlanksAndOtherKinds) {
    const Json params = Json::parse(R"({"ids": [" a\u3000", "", 5, "b", null, "  ", "a"]})");
    EXPECT_EQ(read_request_ids(params), (Strings{"a", "b", "a"}));
}

TEST(ReadRequestIds, IsEmptyWithoutAnIdsArray) {
    for (const Json& params : {Json(nullptr), Json("ids"), Json::array({"a"}), Json::object(),
                               Json{{"ids", "a"}}, Json{{"ids", Json::object()}}}) {
        EXPECT_TRUE(read_request_ids(params).empty()) << params.dump();
    }
}

TEST(RequireRequestIds, TellsAMissingBodyFromAnEmptyList) {
    EXPECT_EQ(require_request_ids(Json(nullptr)).error(),
              OperationError::invalid_params("Request body is required."));
    EXPECT_EQ(require_request_ids(Json::object()).error(),
              OperationError::invalid_params("ids is empty."));
    EXPECT_EQ(require_request_ids(Json{{"ids", {" ", 3}}}).error(),
              OperationError::invalid_params("ids is empty."));
    // A string is still a body, just one without ids; of these inputs null alone counts as
    // missing.
    EXPECT_EQ(require_request_ids(Json("x")).error(),
              OperationError::invalid_params("ids is empty."));
    EXPECT_EQ(require_request_ids(Json{{"ids", {" x "}}}), (Strings{"x"}));
}

TEST(SplitNonblankPieces, KeepsNonBlankPiecesUntrimmed) {
    struct Case {
        std::string_view text;
        Views pieces;
    };
    // Each \r\n leaves an empty piece between its two separators, dropped like any blank one: the
    // first row has six separators and yields two pieces.
    const Case cases[] = {
        {"a\r\n\r\n b \r\n", {"a", " b "}},
        {"a\n\n b ", {"a", " b "}},
        {"a\rb\nc", {"a", "b", "c"}},
        {" \t\r\n\u3000\n", {}},
        {"", {}},
        {"single", {"single"}},
        {"\n\nx\u00a0", {"x\u00a0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_nonblank_pieces(c.text, '\r', '\n'), c.pieces) << c.text;
    }
}

TEST(OrderSequentialPasteIds, OrdersByCreationTimeThenSubIndexStably) {
    // "early" comes first despite sub-index 9, because time is compared before sub-index. "same-1"
    // and "twin-a" tie on both and keep their input order. The two blank ids are left out although
    // their times are the earliest.
    const std::vector<SequentialPasteCandidateRow> entries = {
        {"late", Instant{200, 0}, 0, false},   {"same-1", Instant{100, 5}, 1, false},
        {"same-0", Instant{100, 5}, 0, true},  {" ", Instant{1, 0}, 0, false},
        {"twin-a", Instant{100, 5}, 1, false}, {"early", Instant{100, 4}, 9, false},
        {"", Instant{0, 0}, 0, false},
    };
    EXPECT_EQ(order_sequential_paste_ids(entries), (Strings{"early", "same-0", "same-1", "twin-a", "late"}));
}

TEST(OrderSequentialPasteIds, ComparesTimesBeforeTheEpochChronologically) {
    const std::vector<SequentialPasteCandidateRow> entries = {
        {"after", Instant{0, 1}, 0, false},
        {"before", Instant{-1, 999'999'999}, 0, false},
        {"long-before", Instant{-62'135'596'800, 0}, 0, false},
    };
    EXPECT_EQ(order_sequential_paste_ids(entries), (Strings{"long-before", "before", "after"}));
}

TEST(CamelCaseKeys, LowersTheFirstCharacterOfEveryKeyAtEveryDepth) {
    const Json launcher = Json::parse(
        R"({"Title": "T", "title2": 1, "Steps": [{"DisplayText": "x", "Icon": null}, 3],)"
        R"( "ÉTAT": {"Äbc": true}, "İd": "dotted", "": "empty", "9Lives": "digit"})");
    const Json converted = camel_case_keys(launcher);
    // The dotted capital İ lowers to two code points, i and U+0307, so a key can grow. "9Lives"
    // and the empty key have nothing to lower.
    const Json expected =
        Json::parse(R"({"title":"T","title2":1,"steps":[{"displayText":"x","icon":null},3],)"
                    R"("éTAT":{"äbc":true},"i\u0307d":"dotted","":"empty","9Lives":"digit"})");
    EXPECT_EQ(converted, expected) << converted.dump();
}

TEST(CamelCaseKeys, AKeyThatBecomesEqualReplacesTheEarlierValueInItsPlace) {
    // "Name" lowers to the existing "name": the value 3 replaces 1, but the key keeps its place
    // before "other". The dump is compared as text so that the order counts.
    const Json value = Json::parse(R"({"name": 1, "other": 2, "Name": 3})");
    EXPECT_EQ(dump_json_compact(camel_case_keys(value)), R"({"name":3,"other":2})");
}

TEST(CamelCaseKeys, LeavesValuesOtherThanObjectsAndArraysAlone) {
    for (const Json& value : {Json("Title"), Json(5), Json(nullptr), Json(true)}) {
        EXPECT_EQ(camel_case_keys(value), value);
    }
}

}  // namespace
}  // namespace qm

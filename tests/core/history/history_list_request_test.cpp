/*
 * Checks how a history list request is read from JSON and how its loose values are then made
 * usable. The reader takes an object with named keys or an array in field order, and answers a
 * request or a failure. After a failure the session test goes on with the default request, whose
 * take of 0 becomes a page size only through effective_take. Resolving the session takes the raw
 * params beside the request, since a default request put in place of a rejected one carries no id.
 */
#include "core/history/history_list_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(ClipListRequest, ReadsEveryFieldOfTheObjectForm) {
    // The keys `unknown` and `other` must not make the request fail.
    const Json params = Json::parse(R"({
        "query": "abc", "type": "text",
        "filterItem": {"id": "f", "type": "image", "itemType": 4, "starType": 2},
        "skip": 10, "take": 20, "sortType": 1, "usageFilter": 2, "createTimeFilter": -1,
        "createTimeFilterStart": "2026-03-01", "createTimeFilterEnd": 5,
        "createTimeFilterDate": {"x": 1},
        "processFilter": {"includeExeNames": ["code.exe", " "], "other": true},
        "projection": "IDSMATCH", "webSessionId": "w1", "unknown": [1, 2]
    })");
    const auto request = read_clip_list_request(params);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->query, "abc");
    EXPECT_EQ(request->type, "text");
    ASSERT_TRUE(request->filter_item.has_value());
    EXPECT_EQ(request->filter_item->type, "image");
    EXPECT_EQ(request->filter_item->star_type, 2);
    EXPECT_EQ(request->skip, 10);
    EXPECT_EQ(request->take, 20);
    EXPECT_EQ(request->sort_type, 1);
    EXPECT_EQ(request->usage_filter, 2);
    EXPECT_EQ(request->create_time_filter, -1);
    // The time values stay raw JSON, so a number or an object passes here. Whether one can serve
    // as a bound is settled when the rows are filtered.
    EXPECT_EQ(request->create_time_filter_start, Json("2026-03-01"));
    EXPECT_EQ(request->create_time_filter_end, Json(5));
    EXPECT_EQ(request->create_time_filter_date, Json::parse(R"({"x":1})"));
    ASSERT_TRUE(request->process_filter.has_value());
    // The blank name is kept as sent; the row filter is what passes over blank names.
    EXPECT_EQ(request->process_filter->include_exe_names,
              (std::vector<std::string>{"code.exe", " "}));
    EXPECT_EQ(request->projection, "IDSMATCH");
    EXPECT_EQ(request->web_session_id, "w1");
}

TEST(ClipListRequest, ReadsTheArrayFormInFieldOrder) {
    // Position alone gives a value its meaning: skip is at index 3, take at 4 and the session id
    // at 13. A null holds the place of a field that is not given, so the fields after it do not
    // shift.
    const Json params = Json::parse(
        R"(["q", "url", null, 5, 7, null, 1, 30, null, null, "2026-01-02", {"includeExeNames": null},
            "idsMatch", "s"])");
    const auto request = read_clip_list_request(params);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->query, "q");
    EXPECT_EQ(request->type, "url");
    EXPECT_FALSE(request->filter_item.has_value());
    EXPECT_EQ(request->skip, 5);
    EXPECT_EQ(request->take, 7);
    EXPECT_FALSE(request->sort_type.has_value());
    EXPECT_EQ(request->usage_filter, 1);
    EXPECT_EQ(request->create_time_filter, 30);
    EXPECT_EQ(request->create_time_filter_date, Json("2026-01-02"));
    ASSERT_TRUE(request->process_filter.has_value());
    // A null list leaves the process filter present with its names unset, which differs from an
    // empty list.
    EXPECT_FALSE(request->process_filter->include_exe_names.has_value());
    EXPECT_EQ(request->web_session_id, "s");

    // Fewer values leave the rest at their defaults.
    const auto short_form = read_clip_list_request(Json::parse(R"(["q"])"));
    ASSERT_TRUE(short_form.has_value());
    EXPECT_EQ(short_form->take, kDefaultPageTake);
    EXPECT_EQ(short_form->skip, 0);
}

TEST(ClipListRequest, AbsentKeysTakeTheirDefaults) {
    const auto request = read_clip_list_request(Json::object());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, ClipListRequest{});
    EXPECT_EQ(request->take, 100);
}

TEST(ClipListRequest, RejectsParamsOfTheWrongShape) {
    // An absent key takes its default, but a null skip or take is refused. The two large integers
    // lie one past either end of the 32-bit range, so they must fail rather than wrap around.
    const char* const cases[] = {
        R"({"skip": "10"})",
        R"({"skip": null})",
        R"({"take": null})",
        R"({"take": 2147483648})",
        R"({"skip": 1.5})",
        R"({"sortType": "1"})",
        R"({"usageFilter": -2147483649})",
        R"({"query": 3})",
        R"({"projection": false})",
        R"({"webSessionId": ["a"]})",
        R"({"filterItem": 4})",
        R"({"filterItem": {"starType": "x"}})",
        R"({"processFilter": {"includeExeNames": [1]}})",
        R"({"processFilter": {"includeExeNames": "code.exe"}})",
        R"({"processFilter": true})",
        R"([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15])",
        R"("text")",
        R"(12)",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(read_clip_list_request(Json::parse(text)).has_value()) << text;
    }
}

TEST(ClipListRequest, DefaultRequestAsksForPagesOfTheDefaultSize) {
    const ClipListRequest request = default_clip_list_request();
    // Here take is 0, unlike the 100 of a request read from an empty object; effective_take brings
    // both to the same page size.
    EXPECT_EQ(request.take, 0);
    EXPECT_EQ(request.skip, 0);
    EXPECT_FALSE(request.query.has_value());
    EXPECT_EQ(effective_take(request.take), 100);
}

TEST(ClipListRequest, ClampsTakeAndSkip) {
    struct Case {
        std::int32_t take;
        std::int32_t expected;
    };
    // Zero and below mean the default of 100, 1 to 500 stand as they are, and anything larger is
    // cut to 500.
    for (const Case c : {Case{0, 100}, Case{-3, 100}, Case{1, 1}, Case{500, 500}, Case{501, 500},
                         Case{1000, 500}, Case{INT32_MIN, 100}}) {
        EXPECT_EQ(effective_take(c.take), c.expected) << c.take;
    }
    EXPECT_EQ(effective_skip(-5), 0);
    EXPECT_EQ(effective_skip(7), 7);
}

TEST(ClipListRequest, ResolvesTheWebSession) {
    struct Case {
        const char* params;
        const char* expected;  // null: the request fails
    };
    // Blanks around an id are trimmed, and U+3000, the ideographic space, counts as one. A null
    // webSessionId counts as absent, so sessionId is used.
    const Case cases[] = {
        {R"({"webSessionId": " w1 "})", "w1"},
        {R"({"sessionId": "s1"})", "s1"},
        {R"({"webSessionId": "w", "sessionId": "s"})", "w"},
        {R"({"webSessionId": null, "sessionId": "s"})", "s"},
        // A request holding an empty id uses it (and fails) rather than sessionId.
        {R"({"webSessionId": "", "sessionId": "s"})", nullptr},
        {R"({"webSessionId": "  \u3000 "})", nullptr},
        {R"({})", nullptr},
        {R"({"sessionId": 5})", nullptr},
        // An unreadable request still finds the id among the raw params.
        {R"({"skip": "10", "webSessionId": "w2"})", "w2"},
        {R"({"skip": "10", "sessionId": "s2"})", "s2"},
        {R"({"skip": "10", "webSessionId": "", "sessionId": "s3"})", "s3"},
        {R"(["q", null, null, 0, 10, null, null, null, null, null, null, null, null, "a"])", "a"},
        {R"(["q"])", nullptr},
    };
    for (const Case& c : cases) {
        const Json params = Json::parse(c.params);
        // A skip of "10" fails the read, so the default request steps in and the id comes from the
        // raw params. That search passes over an empty webSessionId and finds "s3", whereas an
        // accepted request holding an empty id fails.
        const ClipListRequest request =
            read_clip_list_request(params).value_or(default_clip_list_request());
        const auto session = resolve_web_session_id(request, params);
        if (c.expected == nullptr) {
            ASSERT_FALSE(session.has_value()) << c.params;
            EXPECT_EQ(session.error(), "webSessionId is required.");
        } else {
            ASSERT_TRUE(session.has_value()) << c.params;
            EXPECT_EQ(*session, c.expected) << c.params;
        }
    }
}

}  // namespace
}  // namespace qm

/*
 * Checks how a HistoryQuery, the search text, the page bounds and a session id become one JSON
 * request. The filter's members are copied across, with date texts trimmed and page bounds limited
 * on the way. Members that aren't set are still sent, as null.
 */
#include "ui/filters/clip_list_request.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ClipListRequest, WritesEveryMemberInOrder) {
    HistoryQuery filter;
    filter.type = "image";
    filter.filter_item = Json{{"id", "tab"}};
    filter.create_time_filter_start = " 2024-01-02\u3000";
    filter.create_time_filter_end = "2024-02-03";
    filter.sort_type = 1;
    filter.usage_filter = 2;
    filter.create_time_filter = -1;

    const Json request = build_clip_list_request(filter, "  cat ", 20, 100, "session");

    // The compact text pins the member order too. The search text keeps its blanks, while the
    // start date loses its own, U+3000 included.
    EXPECT_EQ(dump_json_compact(request),
              R"({"type":"image","filterItem":{"id":"tab"},"processFilter":null,"query":"  cat ",)"
              R"("skip":20,"take":100,"sortType":1,"usageFilter":2,"createTimeFilter":-1,)"
              R"("createTimeFilterStart":"2024-01-02","createTimeFilterEnd":"2024-02-03",)"
              R"("createTimeFilterDate":null,"webSessionId":"session"})");
}

TEST(ClipListRequest, HoldsSkipAndTakeToTheirLimits) {
    struct Case {
        std::uint64_t skip, take, sent_skip, sent_take;
    };
    // A take of 0 means the default of 100, and 1000 is cut to 500. A skip of 5000000000 is held
    // at 2147483647, the largest signed 32-bit value, which itself passes unchanged.
    for (const Case c :
         {Case{0, 0, 0, 100}, Case{7, 1000, 7, 500}, Case{5000000000, 500, 2147483647, 500},
          Case{2147483647, 1, 2147483647, 1}}) {
        const Json request = build_clip_list_request(HistoryQuery{}, "", c.skip, c.take, "s");
        EXPECT_EQ(request.at("skip"), c.sent_skip) << c.skip;
        EXPECT_EQ(request.at("take"), c.sent_take) << c.take;
    }
}

TEST(ClipListRequest, BlankDateTextsAreSentAsNull) {
    HistoryQuery filter;
    // Blanks trim to nothing, and an empty date is sent as null, not as an empty text.
    filter.create_time_filter_date = " \t";
    filter.process_filter = Json{{"includeExeNames", Json::array({"code.exe"})}};
    const Json request = build_clip_list_request(filter, "", 0, 0, "s");
    EXPECT_TRUE(request.at("createTimeFilterDate").is_null());
    EXPECT_EQ(request.at("processFilter").at("includeExeNames")[0], "code.exe");
}

}  // namespace
}  // namespace qm

#include "core/host/service/cloud_sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::ScopedUiLanguage;
using test::StatusHost;

TEST(CloudSyncLogs, LimitIsClampedOrFallsBackTo200) {
    std::vector<Json> log;
    for (int i = 0; i < 600; ++i) {
        log.push_back(i);
    }
    struct Case {
        const char* params;
        std::size_t count;
    };
    const Case cases[] = {
        {R"({"limit":3})", 3},
        {R"({"limit":0})", 1},
        {R"({"limit":-7})", 1},
        {R"({"limit":1000})", 500},
        {R"({"limit":2.5})", 200},
        {R"({"limit":"10"})", 200},
        {R"({"limit":18446744073709551615})", 200},
        {R"({"limit":null})", 200},
        {R"({"other":3})", 200},
        {"[3]", 200},
        {"null", 200},
    };
    for (const Case& c : cases) {
        const Json answer =
            cloud_sync_logs_answer("/l/cloud-sync.jsonl", log, Json::parse(c.params));
        ASSERT_EQ(answer["entries"].size(), c.count) << c.params;
        // The newest entries, oldest of them first.
        EXPECT_EQ(answer["entries"].front(), 600 - static_cast<int>(c.count)) << c.params;
        EXPECT_EQ(answer["entries"].back(), 599) << c.params;
    }
}

TEST(CloudSyncLogs, ShortListIsReturnedWhole) {
    const std::vector<Json> log = {Json{{"a", 1}}, "b"};
    const Json answer = cloud_sync_logs_answer("/l/cloud-sync.jsonl", log, Json{{"limit", 5}});
    EXPECT_EQ(dump_json_compact(answer),
              R"({"logFilePath":"/l/cloud-sync.jsonl","entries":[{"a":1},"b"]})");
}

TEST(CloudSyncLogs, HostAnswerNamesTheFileInTheLogsFolder) {
    StatusHost fixture;
    const Json answer = get_cloud_sync_logs(fixture.host, Json{{"limit", 10}});
    EXPECT_EQ(dump_json_compact(answer),
              R"({"logFilePath":")" +
                  (fixture.folder / "data" / "logs" / "cloud-sync.jsonl").native() +
                  R"(","entries":[]})");
}

TEST(CloudSyncVerb, AnswersWithdrawnAndShowsAWarning) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        UiLanguageCode language;
        std::optional<std::string_view> slot;
        std::string expected_slot;
        std::string expected_title;
    };
    const Case cases[] = {
        {UiLanguageCode::Chinese, std::nullopt, "oru.favor", "警告"},
        {UiLanguageCode::English, "oru.other", "oru.other", "Warning"},
    };
    for (const Case& c : cases) {
        ScopedUiLanguage language(c.language);
        StatusHost fixture;

        const Json answer = run_cloud_sync_verb(fixture.host, c.slot);

        EXPECT_EQ(dump_json_compact(answer),
                  R"({"slot":")" + c.expected_slot +
                      R"(","success":false,"message":"云同步功能暂时下架。"})");
        const auto events = fixture.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(
            dump_json_compact(events[0].payload),
            R"({"kind":"warning","placement":"bottom-right","message":"云同步功能暂时下架。",)"
            R"("title":")" +
                c.expected_title + R"(","durationMs":4200})");
    }
}

}  // namespace
}  // namespace qm

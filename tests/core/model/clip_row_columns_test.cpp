/*
 * Checks clip_row_columns against a slower route to the same values: the record is turned into its
 * JSON object and each column is read back from there. record_cases supplies the records,
 * columns_through_json works out the expected columns, and the first test compares the two for a
 * const record and for a moved one. The two tests after it use literal expectations, so a mistake
 * shared by both routes would still show up.
 */
#include "core/model/clip_row_columns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/core/model/model_fixtures.h"

namespace qm {
namespace {

using test::kMay1st083015;

// The columns as read back out of the record's JSON object form: each member looked up by name,
// a list written as compact JSON, a date parsed from its RFC 3339 text. The mapping must give
// the same values without the round trip.
ClipRowColumns columns_through_json(const ClipRecord& record) {
    const Json object = clip_record_to_json_value(record);
    // A JSON null becomes nullopt while an empty string stays a present empty text. The case with
    // empty texts depends on that difference.
    const auto text = [&](std::string_view key) -> std::optional<std::string> {
        const Json& value = object.at(key);
        if (value.is_null()) {
            return std::nullopt;
        }
        return value.get<std::string>();
    };
    const auto millis = [&](std::string_view key) -> std::optional<std::int64_t> {
        const Json& value = object.at(key);
        if (value.is_null()) {
            return std::nullopt;
        }
        auto instant = parse_rfc3339(value.get<std::string>());
        // EXPECT_TRUE does not stop the function, so an unreadable date is reported here with its
        // text and the lambda then goes on to return nullopt.
        EXPECT_TRUE(instant.has_value()) << value.dump();
        return instant ? std::optional<std::int64_t>(unix_millis(*instant)) : std::nullopt;
    };
    ClipRowColumns columns;
    columns.kind = object.at("kind").get<std::string>();
    columns.title = text("title");
    columns.body_text = text("bodyText");
    columns.html_data = text("htmlData");
    columns.file_paths = dump_json_compact(object.at("filePaths"));
    columns.image_path = text("imagePath");
    columns.is_top = object.at("isTop").get<bool>() ? 1 : 0;
    // The create and update columns are not optional, so a null or unreadable date ends up as -1.
    // last_access below keeps its nullopt instead.
    columns.create_time = millis("createTime").value_or(-1);
    columns.update_time = millis("updateTime").value_or(-1);
    columns.source_process = object.at("sourceProcessName").get<std::string>();
    columns.content_hash = object.at("contentHash").get<std::string>();
    columns.last_access = millis("lastAccess");
    columns.usage_count = object.at("usageCount").get<std::int64_t>();
    return columns;
}

// Base for the cases: both times are whole seconds and the optional members are left unset, so a
// case shows only the members it is about. The kind is the record's default, which the last test
// pins as TextClipItem.
ClipRecord plain_record() {
    ClipRecord record;
    record.id = "id1";
    record.create_time = Instant{kMay1st083015, 0};
    record.update_time = Instant{kMay1st083015, 0};
    return record;
}

struct RecordCase {
    std::string name;
    ClipRecord record;
};

std::vector<RecordCase> record_cases() {
    std::vector<RecordCase> cases;
    cases.push_back({"every optional member absent, no files", plain_record()});
    {
        ClipRecord r = plain_record();
        r.kind = ClipKind::HtmlClipItem;
        r.title = "Title \xE4\xB8\xAD\xE6\x96\x87";
        r.body_text = "a\tb\nc \"q\" \x01 \\ / \b\f\r\x1f \x7f \xF0\x9F\x98\x80 \xE2\x80\xA8";
        r.html_data = "<b>\xC3\xA9t\xC3\xA9</b>";
        r.html_source_url = "https://example.org/a";
        r.qq_rich_text = "<x/>";
        r.image_path = "/img/\xE5\x9B\xBE.png";
        r.is_top = true;
        // sub_index, like html_source_url and qq_rich_text above, is not read by
        // columns_through_json; setting it checks that it leaves the columns alone.
        r.sub_index = -3;
        r.source_process_name = "\xE7\xBC\x96\xE8\xBE\x91\xE5\x99\xA8.exe";
        r.content_hash = "hash";
        r.last_access = Instant{kMay1st083015, 1'000};
        r.usage_count = 7;
        cases.push_back({"every member set, non-ASCII and escaped text", r});
    }
    {
        ClipRecord r = plain_record();
        r.kind = ClipKind::FileClipItem;
        // The empty path must stay in the list as an empty JSON string, not be dropped.
        r.file_paths = {"C:\\a\\b.txt",
                        "/home/u/c d",
                        "",
                        "\"quoted\"\t\x01",
                        "/\xE6\x96\x87\xE4\xBB\xB6/\xF0\x9F\x93\x81",
                        "\x7f\xE2\x80\xA9"};
        cases.push_back({"file list with escapes, empty and non-ASCII paths", r});
    }
    {
        ClipRecord r = plain_record();
        r.kind = ClipKind::ImageClipItem;
        r.title = "";
        r.body_text = "";
        r.html_data = "";
        r.image_path = "";
        // A file list on an image clip: the column is expected to follow the member, whatever the
        // kind is.
        r.file_paths = {"only"};
        cases.push_back({"empty texts present, not absent", r});
    }
    {
        ClipRecord r = plain_record();
        r.create_time = min_instant();
        r.update_time = max_instant();
        r.last_access = max_instant();
        r.usage_count = std::numeric_limits<std::int32_t>::max();
        cases.push_back({"first and last instants of the record range", r});
    }
    {
        ClipRecord r = plain_record();
        // 999'999 ns is just short of a millisecond and must vanish, 1'000'000 ns is exactly one
        // and must stay, even in the first and last seconds of the range.
        r.create_time = Instant{min_instant().seconds, 999'999};
        r.update_time = Instant{max_instant().seconds, 1'000'000};
        r.last_access = Instant{min_instant().seconds, 1};
        r.usage_count = std::numeric_limits<std::int32_t>::min();
        cases.push_back({"fractions at the range edges", r});
    }
    {
        ClipRecord r = plain_record();
        r.create_time = Instant{kMay1st083015, 1};
        r.update_time = Instant{kMay1st083015, 123'456'789};
        r.last_access = Instant{kMay1st083015, 999'999'999};
        cases.push_back({"sub-millisecond fractions", r});
    }
    {
        ClipRecord r = plain_record();
        // Nanoseconds count forward from the second even before the epoch: -1 s plus 999'999'999
        // ns is 1 ns before it and gives -1 ms, while -1 s plus 500'000 ns is -999.5 ms and gives
        // -1000.
        r.create_time = Instant{-1, 999'999'999};
        r.update_time = Instant{-1, 500'000};
        r.last_access = Instant{-62'135'596'800, 1'500'000};  // 0001-01-01
        cases.push_back({"fractions before the epoch", r});
    }
    {
        ClipRecord r = plain_record();
        r.create_time = Instant{-62'167'219'201, 750'000'000};  // the last second of year -1
        r.update_time = Instant{253'402'300'800, 0};            // 10000-01-01
        r.last_access = Instant{0, 0};
        cases.push_back({"years written with a sign, and the epoch itself", r});
    }
    return cases;
}

TEST(ClipRowColumns, MatchesTheValuesReadBackFromTheRecordJson) {
    for (const RecordCase& c : record_cases()) {
        SCOPED_TRACE(c.name);
        const ClipRowColumns expected = columns_through_json(c.record);
        EXPECT_EQ(clip_row_columns(c.record), expected);
        // The case is const, so a copy is made to move from. The expected columns were computed
        // earlier from the untouched record, and nothing reads the copy after the move.
        ClipRecord taken = c.record;
        EXPECT_EQ(clip_row_columns(std::move(taken)), expected);
    }
}

// Rounding is towards the past, not towards zero: -999.5 ms must become -1000, where plain integer
// truncation would give -999.
TEST(ClipRowColumns, DropsTheFractionBelowAMillisecondTowardsThePast) {
    struct Case {
        Instant instant;
        std::int64_t millis;
    };
    const Case cases[] = {
        {{0, 999'999}, 0}, {{0, 1'000'000}, 1},     {{1, 123'456'789}, 1'123},
        {{-1, 0}, -1'000}, {{-1, 999'999'999}, -1}, {{-1, 500'000}, -1'000},
    };
    for (const Case& c : cases) {
        ClipRecord record = plain_record();
        record.create_time = c.instant;
        record.update_time = c.instant;
        record.last_access = c.instant;
        const ClipRowColumns columns = clip_row_columns(record);
        EXPECT_EQ(columns.create_time, c.millis) << c.instant.seconds << "." << c.instant.nanos;
        EXPECT_EQ(columns.update_time, c.millis);
        // last_access is optional, so this comparison also fails if the column is absent.
        EXPECT_EQ(columns.last_access, c.millis);
    }
}

TEST(ClipRowColumns, AbsentMembersStayAbsentAndTheFileListIsCompactJson) {
    ClipRecord record = plain_record();
    ClipRowColumns columns = clip_row_columns(record);
    EXPECT_EQ(columns.kind, "TextClipItem");
    EXPECT_EQ(columns.title, std::nullopt);
    EXPECT_EQ(columns.body_text, std::nullopt);
    EXPECT_EQ(columns.html_data, std::nullopt);
    EXPECT_EQ(columns.image_path, std::nullopt);
    EXPECT_EQ(columns.last_access, std::nullopt);
    EXPECT_EQ(columns.file_paths, "[]");
    EXPECT_EQ(columns.is_top, 0);

    record.file_paths = {"C:\\a b", "\xE6\x96\x87\n"};
    record.is_top = true;
    columns = clip_row_columns(record);
    // One backslash in the path is two in JSON and four in this literal. The line feed becomes \n,
    // the non-ASCII bytes stay as they are, and no space follows the comma.
    EXPECT_EQ(columns.file_paths, "[\"C:\\\\a b\",\"\xE6\x96\x87\\n\"]");
    EXPECT_EQ(columns.is_top, 1);
}

}  // namespace
}  // namespace qm

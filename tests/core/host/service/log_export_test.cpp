/*
 * Checks how the host's log is found and turned into text for export. find_newest_log_file picks a
 * file by name and write time, read_log_for_export puts a header before its content or its last
 * 512 KiB, and export_latest_log does this for the host's own logs folder and returns JSON. Tests
 * that compare the whole header fix both the export time and the time zone, since the header shows
 * local time.
 */
#include "core/host/service/log_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/time.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;
using test::write_test_file;

// 2026-12-15T10:20:00Z, which is 18:20 in Shanghai.
constexpr Instant kExportedAt{1797330000, 0};

// The local time is written out for +08:00, so a test comparing against this needs ScopedTimeZone
// set to Asia/Shanghai before it exports. Header lines end in CRLF whatever line ends the log
// uses.
std::string header_for(const fs::path& file) {
    return "// Log file: " + file.native() + "\r\n// Exported: 2026-12-15 18:20:00 +08:00\r\n\r\n";
}

// Lines of printable text, `size` bytes in all, that differ along the file.
std::string log_bytes(std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t line = 0; bytes.size() < size; ++line) {
        bytes += "line " + std::to_string(line) + " of the log\n";
    }
    bytes.resize(size);
    return bytes;
}

void set_write_time(const fs::path& file, fs::file_time_type time) {
    fs::last_write_time(file, time);
}

TEST(LogExport, LoggerFileIsTheBaseNameInTheLogsFolder) {
    EXPECT_EQ(log_file_path("/data/logs"), fs::path("/data/logs/stowlark-host.log"));
}

TEST(LogExport, SmallLogIsExportedWholeBehindTheHeader) {
    test::ScopedTimeZone zone("Asia/Shanghai");
    TempFolder logs;
    // Mixed line ends show that the content is passed through without being converted to the
    // header's CRLF.
    write_test_file(logs / "stowlark-host.log", "first\r\nsecond\n");

    const auto exported = read_log_for_export(logs.path(), kExportedAt);

    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(exported->path, logs / "stowlark-host.log");
    EXPECT_EQ(exported->text, header_for(logs / "stowlark-host.log") + "first\r\nsecond\n");
    EXPECT_FALSE(exported->truncated);
}

// The limit is inclusive: 524288 bytes, 512 * 1024, are exported whole, and one byte more is cut.
// The size in the notice is rounded down to whole KB: 524289 gives 512, and 3146751 gives 3072
// although it is one byte short of 3073 KB.
TEST(LogExport, TailLimitIsExactly512KiB) {
    test::ScopedTimeZone zone("Asia/Shanghai");
    struct Case {
        std::size_t size;
        bool truncated;
        std::string truncation_line;
    };
    const Case cases[] = {
        {524288, false, ""},
        {524289, true, "// [Truncated: last ~512KB of 512KB]\r\n\r\n"},
        {3 * 1048576 + 1023, true, "// [Truncated: last ~512KB of 3072KB]\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TempFolder logs;
        const std::string bytes = log_bytes(c.size);
        write_test_file(logs / "stowlark-host.log", bytes);

        const auto exported = read_log_for_export(logs.path(), kExportedAt);

        ASSERT_TRUE(exported) << exported.error();
        EXPECT_EQ(exported->truncated, c.truncated) << c.size;
        // For 524289 bytes the tail starts at offset 1, so exactly the first byte is dropped.
        const std::string content = c.truncated ? bytes.substr(c.size - 524288) : bytes;
        EXPECT_EQ(exported->text,
                  header_for(logs / "stowlark-host.log") + c.truncation_line + content)
            << c.size;
    }
}

TEST(LogExport, ByteOrderMarkDroppedAndBadBytesReplaced) {
    test::ScopedTimeZone zone("Asia/Shanghai");
    TempFolder logs;
    // The mark is removed only as a prefix of the file, while the lone 0xFF, which never occurs in
    // UTF-8, becomes one U+FFFD and the text around it survives.
    write_test_file(logs / "stowlark-host.log", "\xEF\xBB\xBFstart \xFF end\n");

    const auto exported = read_log_for_export(logs.path(), kExportedAt);

    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(exported->text, header_for(logs / "stowlark-host.log") + "start \uFFFD end\n");
}

TEST(LogExport, CutInsideACharacterDecodesAsReplacement) {
    test::ScopedTimeZone zone("Asia/Shanghai");
    TempFolder logs;
    // "中" is three bytes; the tail starts at its last byte.
    std::string bytes = "中" + log_bytes(524287);
    write_test_file(logs / "stowlark-host.log", bytes);

    const auto exported = read_log_for_export(logs.path(), kExportedAt);

    ASSERT_TRUE(exported) << exported.error();
    EXPECT_TRUE(exported->truncated);
    const std::string expected_tail = "\uFFFD" + log_bytes(524287);
    EXPECT_TRUE(exported->text.ends_with(expected_tail));
}

TEST(LogExport, NewestQualifyingFileIsChosen) {
    TempFolder logs;
    // Starting a day back keeps even the +9 hour files in the past.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    const struct {
        const char* name;
        int hours;
    } files[] = {
        {"stowlark-host.log", 1},
        {"STOWLARK-HOST-2026-12-14.LOG", 3},  // capitals and extra text qualify
        {"other.log", 9},                     // does not begin with the base name
        {"stowlark-host.log.1", 9},           // does not end with ".log"
        {"stowlark-host.txt", 9},
    };
    for (const auto& file : files) {
        write_test_file(logs / file.name, file.name);
        // The time is set after writing, because writing would reset it. Files that do not qualify
        // get the latest times, so a filter that let one through would choose it over the right
        // file.
        set_write_time(logs / file.name, base + std::chrono::hours(file.hours));
    }
    // A folder with a log's name is no log.
    fs::create_directory(logs / "stowlark-host-folder.log");
    set_write_time(logs / "stowlark-host-folder.log", base + std::chrono::hours(9));

    EXPECT_EQ(find_newest_log_file(logs.path()), logs / "STOWLARK-HOST-2026-12-14.LOG");
}

TEST(LogExport, EqualTimesKeepTheFirstListed) {
    TempFolder logs;
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"stowlark-host-a.log", "stowlark-host-b.log", "stowlark-host-c.log"}) {
        write_test_file(logs / name, name);
        set_write_time(logs / name, time);
    }
    // The order of a directory listing is unspecified, so the test lists the unchanged folder
    // itself and expects the first entry. With equal times, a later file must be strictly newer to
    // replace the one already chosen.
    std::vector<fs::path> listed;
    for (const auto& entry : fs::directory_iterator(logs.path())) {
        listed.push_back(entry.path());
    }
    ASSERT_FALSE(listed.empty());

    EXPECT_EQ(find_newest_log_file(logs.path()), listed.front());
}

TEST(LogExport, NoLogFileGivesTheNotFoundText) {
    TempFolder logs;
    write_test_file(logs / "readme.txt", "not a log");
    const auto exported = read_log_for_export(logs.path(), kExportedAt);
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), "No log file was found. Folder: " + logs.path().native());

    // The language changes only from here to the end of the test, so the first half sees the
    // English text. A folder that does not exist gives the same message as one without a log, not
    // a listing error.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const auto missing = read_log_for_export(logs / "absent", kExportedAt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "未找到日志文件。目录：" + (logs / "absent").native());
}

TEST(LogExport, ExportTakesTheHostsLogsFolder) {
    test::StatusHost fixture;
    const fs::path logs = fixture.folder / "data" / "logs";
    write_test_file(logs / "stowlark-host.log", "entry\n");

    const auto exported = export_latest_log(fixture.host);

    ASSERT_TRUE(exported) << exported.error();
    ASSERT_TRUE(exported->is_object());
    EXPECT_EQ((*exported)["path"], (logs / "stowlark-host.log").native());
    // export_latest_log is given no time, so only the text around the timestamp can be compared:
    // the header up to "Exported: " and the end of the content.
    EXPECT_TRUE((*exported)["text"].get<std::string>().starts_with(
        "// Log file: " + (logs / "stowlark-host.log").native() + "\r\n// Exported: "));
    EXPECT_TRUE((*exported)["text"].get<std::string>().ends_with("\r\n\r\nentry\n"));
    EXPECT_EQ((*exported)["truncated"], false);
    EXPECT_EQ(exported->begin().key(), "path");
}

TEST(LogExport, ExportWithoutLogsPassesTheTextOn) {
    test::StatusHost fixture;
    const auto exported = export_latest_log(fixture.host);
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(),
              "No log file was found. Folder: " + (fixture.folder / "data" / "logs").native());
}

}  // namespace
}  // namespace qm

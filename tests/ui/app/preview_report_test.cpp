/*
 * Checks the JSON report built from command line options, a fixture and design tokens, and then
 * its delivery to a file and a stream. A test adjusts the options or its own copy of the tokens
 * and rows, builds the report and reads members back from the resulting object. Options left alone
 * show the defaults. Tests that look at the language member set the process-wide language first.
 * The last two tests run the whole output step and compare file with stream, once with a writable
 * path and once with a blocked one.
 */
#include "ui/app/preview_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/host/service/ui_language_service.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/app/app_test_support.h"
#include "ui/app/command_line.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/preview_fixture.h"

namespace qm {
namespace {

using app_test::read_stream;

// Returns the keys in iteration order. The expected lists are not alphabetical ("mode" comes
// before "category"), so comparing against them also requires Json to keep insertion order.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

class PreviewReportTest : public ::testing::Test {
protected:
    // value() is called without a check, so an embedded document that does not load stops the test
    // here and not in some later comparison.
    PreviewReportTest()
        : tokens(load_design_tokens(assets::design_tokens_document()).value()),
          fixture(load_preview_fixture(assets::preview_fixture_document()).value()) {}

    // Falls back to a null Json after recording the failure, because an ASSERT cannot be used in a
    // function that returns a value. The error text is evaluated only when the check fails, that
    // is, when there is an error to read.
    Json report(const CommandLineOptions& options) {
        auto built = build_preview_report(options, fixture, tokens);
        EXPECT_TRUE(built.has_value()) << built.error();
        return built ? *built : Json();
    }

    // Not const, since tests change them before building a report. GoogleTest makes a new object
    // for each test, so a change does not reach the next one.
    DesignTokens tokens;
    FixtureSource fixture;
};

TEST_F(PreviewReportTest, ReportHoldsItsMembersInOrderWithTheDefaultsOfAPlainInspect) {
    app_test::ScopedProcessLanguage english(UiLanguageCode::English);
    CommandLineOptions options;
    options.inspect = options.fixture = true;
    const Json result = report(options);
    EXPECT_EQ(keys_of(result), (std::vector<std::string>{"mode", "theme", "language", "category",
                                                         "query", "fixtureCount", "width", "height",
                                                         "productionHostStarted", "page"}));
    EXPECT_EQ(result["mode"], "fixture");
    EXPECT_EQ(result["theme"], "dark");
    EXPECT_EQ(result["language"], "en");
    EXPECT_EQ(result["category"], "all");
    EXPECT_EQ(result["query"], "");
    EXPECT_EQ(result["fixtureCount"], fixture.rows.size());
    EXPECT_EQ(result["width"], static_cast<double>(tokens.window.width));
    EXPECT_EQ(result["productionHostStarted"], false);

    const Json& page = result["page"];
    EXPECT_EQ(keys_of(page),
              (std::vector<std::string>{"rows", "total", "skip", "take", "hasMore", "nextSkip"}));
    EXPECT_EQ(page["skip"], 0);
    EXPECT_EQ(page["take"], kInspectPageTake);
    // Holds while the embedded fixture has no more rows than kInspectPageTake; a larger one would
    // be cut to a page and hasMore would turn true.
    EXPECT_EQ(page["rows"].size(), fixture.rows.size());
    EXPECT_EQ(page["total"], fixture.rows.size());
    EXPECT_EQ(page["hasMore"], false);
    for (const Json& row : page["rows"]) {
        EXPECT_EQ(keys_of(row), (std::vector<std::string>{"item", "previewText", "thumbnail"}));
        // The count includes members whose value is null: an item without an image still has its
        // imageSizeBytes key.
        EXPECT_EQ(row["item"].size(), 18U);
    }
}

TEST_F(PreviewReportTest, ThemeLanguageAndNonFiniteSizesFollowTheirInputs) {
    app_test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    CommandLineOptions options;
    options.dark_theme = false;
    options.query = "设计";
    // JSON has no way to write NaN, so the report has to give null for this height.
    tokens.window.height = std::numeric_limits<float>::quiet_NaN();
    const Json result = report(options);
    EXPECT_EQ(result["theme"], "light");
    EXPECT_EQ(result["language"], "zh-CN");
    EXPECT_EQ(result["query"], "设计");
    EXPECT_TRUE(result["height"].is_null());
}

TEST_F(PreviewReportTest, TopIsReportedAsGivenWhileItsRowsAreThePinnedOnes) {
    CommandLineOptions options;
    options.category = "top";
    const Json result = report(options);
    EXPECT_EQ(result["category"], "top");
    const Json& rows = result["page"]["rows"];
    // Without a row the loop below would pass without checking anything.
    ASSERT_FALSE(rows.empty());
    // Counted from the items and not from the report, so a pinned item that is lost or listed
    // twice shows up as a different size.
    std::size_t pinned = 0;
    for (const FixtureItem& item : fixture.items) {
        pinned += item.is_top ? 1 : 0;
    }
    EXPECT_EQ(rows.size(), pinned);
    for (const Json& row : rows) {
        EXPECT_EQ(row["item"]["isTop"], true);
    }
}

TEST_F(PreviewReportTest, StressCountsTheExpandedRowsAndPagesAtMostAThousand) {
    // The rows have to be expanded before the report is built, because fixtureCount is compared
    // with the stress count.
    ASSERT_TRUE(rebuild_fixture_rows(fixture, true, fixture.stress.count).has_value());
    CommandLineOptions options;
    options.stress = true;
    const Json result = report(options);
    EXPECT_EQ(result["fixtureCount"], fixture.stress.count);
    EXPECT_LE(result["page"]["rows"].size(), kInspectPageTake);
}

TEST_F(PreviewReportTest, RowsWithoutThumbnailOrImageSizeCarryNulls) {
    const Json result = report(CommandLineOptions{});
    // Both flags must end up true; otherwise one branch of the loop was not reached and its checks
    // proved nothing.
    bool saw_thumbnail = false;
    bool saw_null = false;
    for (const Json& row : result["page"]["rows"]) {
        if (row["thumbnail"].is_null()) {
            saw_null = true;
            continue;
        }
        saw_thumbnail = true;
        EXPECT_EQ(keys_of(row["thumbnail"]),
                  (std::vector<std::string>{"asset", "width", "height", "label"}));
        EXPECT_EQ(row["thumbnail"]["asset"], "clip-main-thumbnail.png");
        EXPECT_EQ(row["thumbnail"]["width"], 320);
    }
    EXPECT_TRUE(saw_thumbnail);
    EXPECT_TRUE(saw_null);
    const Json& first = result["page"]["rows"][0]["item"];
    // The key must be present and hold null; leaving it out would be a different report format.
    EXPECT_TRUE(first.contains("imageSizeBytes"));
    EXPECT_TRUE(first["imageSizeBytes"].is_null());
}

TEST_F(PreviewReportTest, FileAndPrintedLineHoldTheSameObject) {
    test::TempFolder folder;
    CommandLineOptions options;
    options.query = "e";
    // Neither "new" nor "folders" exists yet, so the run has to create both levels.
    options.report_path = (folder / "new" / "folders" / "inspect.json").string();
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(run_preview_report(options, fixture, tokens, out).has_value());

    const std::string printed = read_stream(out);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\n');
    EXPECT_EQ(printed.find('\n'), printed.size() - 1);  // one compact line
    const std::string file = test::read_test_file(*options.report_path);
    EXPECT_NE(file.find("\n  \"mode\": \"fixture\""), std::string::npos);  // indented by two
    const auto from_line = parse_json_strict(printed);
    const auto from_file = parse_json_strict(file);
    ASSERT_TRUE(from_line.has_value());
    ASSERT_TRUE(from_file.has_value());
    EXPECT_EQ(*from_line, *from_file);
    // Dumping the parsed file again must give the printed bytes, which also ties the member order
    // and number format of the two outputs together.
    EXPECT_EQ(dump_json_compact(*from_file) + "\n", printed);
}

TEST_F(PreviewReportTest, AReportFileThatCannotBeWrittenStopsBeforeAnythingIsPrinted) {
    test::TempFolder folder;
    // A regular file stands where the parent folder would have to be, so creating the report fails
    // whatever rights the test runs with.
    test::write_test_file(folder / "blocked", "a file, not a folder");
    CommandLineOptions options;
    options.report_path = (folder / "blocked" / "inspect.json").string();
    std::FILE* out = std::tmpfile();
    const auto outcome = run_preview_report(options, fixture, tokens, out);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().empty());
    // An empty stream shows the order of the steps: the file is written first, and the line is
    // printed after that has worked.
    EXPECT_EQ(read_stream(out), "");
}

}  // namespace
}  // namespace qm

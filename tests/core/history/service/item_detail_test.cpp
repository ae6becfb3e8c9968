#include "core/history/service/item_detail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "core/model/item_revision.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_env.h"

namespace qm {
namespace {

using test::ClipItemTestHost;
using test::test_clip;

Json detail_of(ClipItemTestHost& host, std::string_view id) {
    const auto detail = get_clip_item_detail(host.core, Json{{"id", id}});
    EXPECT_TRUE(detail.has_value()) << (detail ? "" : detail.error().message);
    return detail.value_or(Json());
}

Json files_of(ClipItemTestHost& host, std::string_view id) {
    const auto files = list_clip_item_files(host.core, Json{{"id", id}});
    EXPECT_TRUE(files.has_value()) << (files ? "" : files.error().message);
    return files.value_or(Json());
}

TEST(ClipItemDetailGet, AnswersTheStoredItemWithItsRevision) {
    const test::ScopedTimeZone zone("Europe/Berlin");
    ClipItemTestHost host;
    ClipRecord record = test_clip("t1", ClipKind::TextClipItem);
    record.title = "Greeting";
    record.body_text =
        "a\xF0\x9F\x98\x80"
        "b";  // three characters, one outside the BMP
    host.insert(record);

    const Json detail = detail_of(host, "t1");
    EXPECT_EQ(detail["id"], "t1");
    EXPECT_EQ(detail["title"], "Greeting");
    EXPECT_EQ(detail["kind"], "TextClipItem");
    EXPECT_EQ(detail["createTime"], "2024-05-01T10:09:10+02:00");
    EXPECT_EQ(detail["bodyText"], *record.body_text);
    EXPECT_EQ(detail["textLength"], 3);
    const std::string raw = serialize_clip_record(host.read("t1")).value();
    EXPECT_EQ(detail["rawJson"], raw);
    EXPECT_EQ(detail["revision"], compute_item_revision(raw));

    // Unchanged: the same revision; any stored change (here a use) changes it.
    EXPECT_EQ(detail_of(host, "t1")["revision"], detail["revision"]);
    record.usage_count = 4;
    ASSERT_TRUE(update_clip_item_row(*host.store->lock(), record).has_value());
    EXPECT_NE(detail_of(host, "t1")["revision"], detail["revision"]);
}

TEST(ClipItemDetailGet, BodyAndLengthFollowTheKind) {
    ClipItemTestHost host;
    host.insert(test_clip("text", ClipKind::TextClipItem));
    ClipRecord image = test_clip("image", ClipKind::ImageClipItem);
    image.image_path = "/pics/a.png";
    host.insert(image);

    const Json text = detail_of(host, "text");
    EXPECT_TRUE(text["bodyText"].is_null());
    EXPECT_EQ(text["textLength"], 0);
    const Json picture = detail_of(host, "image");
    EXPECT_TRUE(picture["bodyText"].is_null());
    EXPECT_TRUE(picture["textLength"].is_null());
    EXPECT_EQ(picture["summary"], "/pics/a.png");
}

TEST(ClipItemDetailGet, FilePathsLeaveOutBlankEntriesUntrimmed) {
    ClipItemTestHost host;
    ClipRecord files = test_clip("f", ClipKind::FileClipItem);
    files.file_paths = {"/a.txt", "   ", " /b c.txt "};
    host.insert(files);
    const Json detail = detail_of(host, "f");
    EXPECT_EQ(detail["fileCount"], 2);
    EXPECT_EQ(detail["filePaths"], (Json{"/a.txt", " /b c.txt "}));
}

TEST(ClipItemDetailGet, SourceUrlIsNullWhenBlankAndUntrimmedOtherwise) {
    ClipItemTestHost host;
    ClipRecord blank = test_clip("blank", ClipKind::HtmlClipItem);
    blank.html_data = "<b>x</b>";
    blank.html_source_url = "   ";
    host.insert(blank);
    ClipRecord spaced = blank;
    spaced.id = "spaced";
    spaced.html_source_url = " https://a.example/ ";
    host.insert(spaced);
    EXPECT_TRUE(detail_of(host, "blank")["htmlSourceUrl"].is_null());
    EXPECT_EQ(detail_of(host, "blank")["htmlData"], "<b>x</b>");
    EXPECT_EQ(detail_of(host, "spaced")["htmlSourceUrl"], " https://a.example/ ");
}

TEST(ClipItemDetailGet, MessengerTextGivesOriginAndEverySegment) {
    ClipItemTestHost host;
    ClipRecord rich = test_clip("r", ClipKind::QQRichTextItem);
    rich.source_process_name = "WeChat.exe";
    rich.qq_rich_text =
        "<WeChatRichEditFormat><EditElement type=\"0\">hi</EditElement>"
        "<EditElement type=\"1\" filepath=\"/c/a.png\"/></WeChatRichEditFormat>";
    host.insert(rich);
    const Json detail = detail_of(host, "r");
    EXPECT_EQ(detail["imRichOrigin"], "wechat");
    EXPECT_EQ(detail["imRichSegments"],
              Json::parse(R"([{"kind":"text","text":"hi","path":null},)"
                          R"({"kind":"image","text":null,"path":"/c/a.png"}])"));
}

TEST(ClipItemDetailGet, IdErrorsAndMissingItems) {
    ClipItemTestHost host;
    host.insert(test_clip("x", ClipKind::TextClipItem));
    EXPECT_EQ(get_clip_item_detail(host.core, Json::object()).error(),
              OperationError::invalid_params("endId is required."));
    EXPECT_EQ(get_clip_item_detail(host.core, Json{{"id", 5}}).error(),
              OperationError::invalid_params("endId is required."));
    EXPECT_EQ(get_clip_item_detail(host.core, Json{{"id", "nope"}}).error(),
              OperationError::not_found("Item not found."));
    EXPECT_EQ(list_clip_item_files(host.core, Json{{"id", "nope"}}).error(),
              OperationError::not_found("Item not found."));
    EXPECT_EQ(get_clip_item_detail(host.core, Json{{"itemId", "x"}}).value()["id"], "x");
    EXPECT_EQ(list_clip_item_files(host.core, Json{{"endId", "x"}}).value(), Json::array());
}

TEST(ClipItemDetailGet, OtherStoreFailuresAnswerTheirDisplayText) {
    ClipItemTestHost host;
    host.insert(test_clip("x", ClipKind::TextClipItem));
    test::exec_sql(host.store->lock()->handle(), "DROP TABLE clip_item;");
    for (const auto& answer : {get_clip_item_detail(host.core, Json{{"id", "x"}}),
                               list_clip_item_files(host.core, Json{{"id", "x"}})}) {
        ASSERT_FALSE(answer.has_value());
        EXPECT_TRUE(answer.error().message.starts_with("sqlite: ")) << answer.error().message;
        EXPECT_NE(answer.error().message.find("clip_item"), std::string::npos)
            << answer.error().message;
    }
}

TEST(ClipItemFilesList, AsksTheFileSystemForEachNonBlankPath) {
    ClipItemTestHost host;
    const std::filesystem::path dir = host.folder / "data dir";
    test::write_test_file(dir / "report.txt", std::string(1536, 'x'));
    std::filesystem::create_symlink(dir / "report.txt", host.folder / "link.txt");
    ClipRecord files = test_clip("f", ClipKind::FileClipItem);
    files.file_paths = {"  " + (dir / "report.txt").string() + " ",
                        "",
                        dir.string(),
                        (host.folder / "link.txt").string(),
                        (dir / "gone.bin").string(),
                        "\t",
                        "C:\\Users\\me\\notes.md",
                        "/"};
    host.insert(files);

    const auto entry = [](const std::filesystem::path& path, std::string name, bool exists,
                          Json size, std::string size_text) {
        return Json{{"path", path.string()},
                    {"name", std::move(name)},
                    {"exists", exists},
                    {"sizeBytes", std::move(size)},
                    {"sizeText", std::move(size_text)}};
    };
    const Json expected = {
        entry(dir / "report.txt", "report.txt", true, 1536, "1.5KB"),
        entry(dir, "data dir", true, nullptr, ""),
        entry(host.folder / "link.txt", "link.txt", true, 1536, "1.5KB"),
        entry(dir / "gone.bin", "gone.bin", false, nullptr, ""),
        entry("C:\\Users\\me\\notes.md", "notes.md", false, nullptr, ""),
        entry("/", "/", true, nullptr, ""),
    };
    EXPECT_EQ(files_of(host, "f"), expected);
}

TEST(ClipItemFilesList, OtherKindsHaveNoFiles) {
    ClipItemTestHost host;
    ClipRecord text = test_clip("t", ClipKind::TextClipItem);
    text.file_paths = {"/etc"};
    host.insert(text);
    EXPECT_EQ(files_of(host, "t"), Json::array());
}

TEST(SizeText, ChoosesTheUnitBeforeRounding) {
    constexpr std::uint64_t kKb = 1024;
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1049, "1.02KB"},
        {1536, "1.5KB"},
        {2048, "2KB"},
        {1048575, "1024KB"},
        {1048576, "1MB"},
        {kKb * kKb * kKb * 3 / 2, "1.5GB"},
        {kKb * kKb * kKb * kKb, "1TB"},
        {kKb * kKb * kKb * kKb * kKb, "1024TB"},
        {std::numeric_limits<std::uint64_t>::max(), "16777216TB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(format_size_text(bytes), text) << bytes;
    }
}

}  // namespace
}  // namespace qm

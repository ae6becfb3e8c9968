#include "core/clipboard/rich_edit/record/im_rich_record_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/clipboard/rich_edit/captured_warnings.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::CapturedWarnings;
using test::png_like;
using test::read_test_file;
using test::TempFolder;
using test::write_test_file;

ClipRecord record_of(ClipKind kind, std::string source_process) {
    ClipRecord record;
    record.id = "0123456789abcdef0123456789abcdef";
    record.kind = kind;
    record.source_process_name = std::move(source_process);
    return record;
}

std::string element(std::string_view type, const std::filesystem::path& path) {
    return "<EditElement type=\"" + std::string(type) + "\" filepath=\"" + path.string() + "\"/>";
}

TEST(ImRichRecordImages, RichTextIsReadAsItsSourcesFamily) {
    TempFolder folder;
    const std::filesystem::path source = folder / "cache" / "pic.png";
    write_test_file(source, png_like("png"));
    const std::filesystem::path library = folder / "lib";
    const std::filesystem::path copy = library / "pic.png";

    // Type 3 is an image in the QQ family and a file in the WeChat family; type 1 an image in
    // both. Which elements move depends on the family the record is read as.
    const std::string body = element("3", source) + element("1", source);
    struct Case {
        const char* name;
        std::string process;
        std::string rich;
        std::string after;
    };
    const std::string qq = "<QQRichEditFormat>" + body + "</QQRichEditFormat>";
    const Case cases[] = {
        {"a QQ process", "QQ.exe", qq,
         "<QQRichEditFormat>" + element("3", copy) + element("1", copy) + "</QQRichEditFormat>"},
        {"a WeChat process", "WeChat.exe", qq,
         "<QQRichEditFormat>" + element("3", source) + element("1", copy) + "</QQRichEditFormat>"},
        {"no messenger: the text's Info says qq", "explorer.exe",
         "<QQRichEditFormat><Info/>" + body + "</QQRichEditFormat>",
         "<QQRichEditFormat><Info/>" + element("3", copy) + element("1", copy) +
             "</QQRichEditFormat>"},
        {"no messenger: the WeChat envelope says wechat", "",
         "<WeChatRichEditFormat>" + body + "</WeChatRichEditFormat>",
         "<WeChatRichEditFormat>" + element("3", source) + element("1", copy) +
             "</WeChatRichEditFormat>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipRecord record = record_of(ClipKind::QQRichTextItem, c.process);
        record.qq_rich_text = c.rich;
        record.body_text = "[图片]";
        ClipRecord expected = record;
        expected.qq_rich_text = c.after;
        persist_im_rich_images(record, library);
        EXPECT_EQ(record, expected);
        EXPECT_EQ(read_test_file(copy), png_like("png"));
    }
}

TEST(ImRichRecordImages, ImageItemsPointAtTheirCopy) {
    TempFolder folder;
    const std::filesystem::path source = folder / "shots" / "a.png";
    write_test_file(source, png_like("image"));
    const std::filesystem::path library = folder / "lib";

    ClipRecord record = record_of(ClipKind::ImageClipItem, "shot.exe");
    record.image_path = source.string();
    persist_im_rich_images(record, library);
    EXPECT_EQ(record.image_path, (library / "a.png").string());
    EXPECT_EQ(read_test_file(library / "a.png"), png_like("image"));
    EXPECT_EQ(read_test_file(source), png_like("image"));

    // Already in the folder: nothing moves.
    persist_im_rich_images(record, library);
    EXPECT_EQ(record.image_path, (library / "a.png").string());
}

TEST(ImRichRecordImages, LeavesEverythingElseAlone) {
    TempFolder folder;
    const std::filesystem::path source = folder / "a.png";
    write_test_file(source, png_like("a"));
    const std::filesystem::path library = folder / "lib";
    const std::string rich = "<QQRichEditFormat>" + element("3", source) + "</QQRichEditFormat>";

    std::vector<ClipRecord> records;
    // Image items without a usable file.
    for (const std::optional<std::string>& path :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>((folder / "missing.png").string()),
          std::optional<std::string>(folder.path().string())}) {
        ClipRecord record = record_of(ClipKind::ImageClipItem, "");
        record.image_path = path;
        records.push_back(record);
    }
    // Rich-text items without a rich text, or a blank or broken one.
    for (const std::optional<std::string>& text :
         {std::optional<std::string>(), std::optional<std::string>(" \n"),
          std::optional<std::string>("<QQRichEditFormat>" + element("3", source))}) {
        ClipRecord record = record_of(ClipKind::QQRichTextItem, "QQ.exe");
        record.qq_rich_text = text;
        records.push_back(record);
    }
    // Other kinds, even when they carry the fields.
    for (const ClipKind kind : {ClipKind::TextClipItem, ClipKind::HtmlClipItem,
                                ClipKind::FileClipItem, ClipKind::FavoriteClipItem}) {
        ClipRecord record = record_of(kind, "QQ.exe");
        record.qq_rich_text = rich;
        record.image_path = source.string();
        records.push_back(record);
    }
    for (const ClipRecord& before : records) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(before.kind) << " " << before.image_path.value_or("-")
                     << " " << before.qq_rich_text.value_or("-"));
        ClipRecord record = before;
        persist_im_rich_images(record, library);
        EXPECT_EQ(record, before);
    }
    EXPECT_FALSE(std::filesystem::exists(library));
}

TEST(ImRichRecordImages, AMissingPictureIsToldTwiceAndKept) {
    TempFolder folder;
    const std::filesystem::path missing = folder / "gone.png";
    const std::string rich = "<QQRichEditFormat>" + element("3", missing) + "</QQRichEditFormat>";
    ClipRecord record = record_of(ClipKind::QQRichTextItem, "QQ.exe");
    record.qq_rich_text = rich;
    const CapturedWarnings warnings;
    persist_im_rich_images(record, folder / "lib");
    EXPECT_EQ(record.qq_rich_text, rich);
    EXPECT_EQ(warnings.messages(),
              (std::vector<std::string>{"IM rich image source is unavailable; reference retained",
                                        "IM rich image copy failed; original path and XML "
                                        "retained"}));
}

}  // namespace
}  // namespace qm

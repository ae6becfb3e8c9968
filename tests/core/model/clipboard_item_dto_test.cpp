#include "core/model/clipboard_item_dto.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/utf.h"
#include "tests/core/model/model_fixtures.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::kEmoji;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
using test::kCreated;

ClipRecord dto_clip(ClipKind kind) {
    ClipRecord record;
    record.id = "r1";
    record.kind = kind;
    record.create_time = kCreated;
    record.update_time = kCreated;
    record.source_process_name = "notepad.exe";
    return record;
}

ClipRecord dto_text_clip(std::string body) {
    ClipRecord record = dto_clip(ClipKind::TextClipItem);
    record.body_text = std::move(body);
    return record;
}

std::string repeat(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

// The UTF-16 units [start, end) of a text, back as UTF-8.
std::string units_of(std::string_view text, HighlightHitRangeDto range) {
    const std::u16string units = to_utf16(text);
    return to_utf8(std::u16string_view(units).substr(
        static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end - range.start)));
}

ClipboardItemDto round_trip(const ClipboardItemDto& dto) {
    auto parsed = parse_json_strict(dump_json_compact(clipboard_item_dto_to_json(dto)));
    EXPECT_TRUE(parsed.has_value());
    auto back = clipboard_item_dto_from_json(*parsed);
    EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().detail);
    return back.value_or(ClipboardItemDto{});
}

// ---- JSON form ----

TEST(ClipboardItemDto, TextClipRowJsonIsByteExact) {
    ClipRecord record = dto_text_clip("  Hello\t\"world\"  ");
    record.is_top = true;
    const ClipboardItemDto dto = build_clipboard_item_dto(record, std::nullopt);
    EXPECT_EQ(
        dump_json_compact(clipboard_item_dto_to_json(dto)),
        R"({"id":"r1","title":"Hello\t\"world\"","summary":"Hello\t\"world\"",)"
        R"("displayText":"Hello\t\"world\"","highlightedText":"Hello\t\"world\"",)"
        R"("highlightHitRanges":[],"fileCount":0,"filePaths":[],"isTop":true,)"
        R"("createTime":"2024-05-01T08:09:10.250Z","kind":"TextClipItem",)"
        R"("sourceProcessName":"notepad.exe","hasDetails":true,"imageSizeBytes":null,)"
        R"("textLength":17,"imRichOrigin":null,"imRichSegments":[],"stepPresentation":null})");
    EXPECT_EQ(round_trip(dto), dto);
}

TEST(ClipboardItemDto, RowWithHitsReadsBackTheSame) {
    const ClipboardItemDto dto =
        build_clipboard_item_dto(dto_text_clip("Hello world"), std::string("world"));
    ASSERT_EQ(dto.highlight_hit_ranges.size(), 1u);
    EXPECT_EQ(dump_json_compact(clipboard_item_dto_to_json(dto)["highlightHitRanges"]),
              R"([{"start":6,"end":11}])");
    EXPECT_EQ(round_trip(dto), dto);
}

TEST(ClipboardItemDto, RowTakenApartGivesTheSameObjectAsACopiedOne) {
    ClipboardItemDto dto;
    dto.id = "r1";
    dto.title = "title \xF0\x9F\x98\x80";
    dto.summary = std::string(300, 's');
    dto.display_text = "display";
    dto.highlighted_text = "...hit\n\"here\"...";
    dto.highlight_hit_ranges = {{3, 6}, {8, 10}};
    dto.file_count = 12;
    dto.file_paths = {"/a/b.txt", "C:\\x\\y.png"};
    dto.is_top = true;
    dto.create_time = kCreated;
    dto.kind = "QQRichTextItem";
    dto.source_process_name = "qq.exe";
    dto.has_details = false;
    dto.image_size_bytes = 1234567890123;
    dto.text_length = 42;
    dto.im_rich_origin = "qq";
    dto.im_rich_segments = {Json{{"type", "text"}, {"text", "hi"}}, Json{{"type", "image"}}};
    dto.step_presentation = Json{{"previewText", "step"}, {"previewLines", {"a", "b"}}};
    const Json copied = clipboard_item_dto_to_json(dto);
    ClipboardItemDto taken = dto;
    EXPECT_EQ(dump_json_compact(clipboard_item_dto_to_json(std::move(taken))),
              dump_json_compact(copied));
    EXPECT_EQ(round_trip(dto), dto);
}

TEST(ClipboardItemDto, HitRangeJsonNeedsBothIntegerMembers) {
    EXPECT_EQ(dump_json_compact(highlight_hit_range_to_json({3, 7})), R"({"start":3,"end":7})");
    EXPECT_EQ(highlight_hit_range_from_json(Json::parse(R"({"end":7,"start":3,"x":1})")),
              (HighlightHitRangeDto{3, 7}));
    for (const char* bad :
         {R"({"start":3})", R"({"end":3})", R"({"start":1.5,"end":3})", R"({"start":"1","end":3})",
          R"({"start":1,"end":2147483648})", R"([1,2])"}) {
        EXPECT_FALSE(highlight_hit_range_from_json(Json::parse(bad)).has_value()) << bad;
    }
}

// A complete row object with every member of the right type.
Json valid_row_json() {
    ClipRecord record = dto_text_clip("body");
    return clipboard_item_dto_to_json(build_clipboard_item_dto(record, std::nullopt));
}

TEST(ClipboardItemDto, ReadingFailsNamingAMissingRequiredKey) {
    for (const char* key : {"id", "title", "summary", "displayText", "highlightedText",
                            "highlightHitRanges", "fileCount", "filePaths", "isTop", "createTime",
                            "kind", "sourceProcessName", "hasDetails", "imRichSegments"}) {
        Json row = valid_row_json();
        row.erase(key);
        const auto result = clipboard_item_dto_from_json(row);
        ASSERT_FALSE(result.has_value()) << key;
        EXPECT_EQ(result.error().kind, CoreErrorKind::Json);
        EXPECT_NE(result.error().detail.find("\"" + std::string(key) + "\""), std::string::npos)
            << result.error().detail;
    }
}

TEST(ClipboardItemDto, ReadingFailsNamingAValueOfTheWrongType) {
    struct Case {
        const char* key;
        Json value;
    };
    const Case cases[] = {
        {"id", nullptr},
        {"title", 5},
        {"fileCount", "3"},
        {"fileCount", 1.0},
        {"fileCount", 2147483648LL},
        {"fileCount", -2147483649LL},
        {"textLength", 2147483648LL},
        {"textLength", "4"},
        {"imageSizeBytes", 9223372036854775808ULL},
        {"imageSizeBytes", 1.5},
        {"isTop", "true"},
        {"hasDetails", 1},
        {"createTime", "2024-05-01T08:09:10"},
        {"createTime", 0},
        {"filePaths", Json::array({"a", 1})},
        {"filePaths", "a"},
        {"highlightHitRanges", Json::array({Json::object({{"start", 1}})})},
        {"highlightHitRanges", Json::object()},
        {"imRichSegments", Json::object()},
        {"imRichOrigin", 1},
    };
    for (const Case& c : cases) {
        Json row = valid_row_json();
        row[c.key] = c.value;
        const auto result = clipboard_item_dto_from_json(row);
        ASSERT_FALSE(result.has_value()) << c.key << " = " << c.value.dump();
        EXPECT_NE(result.error().detail.find("\"" + std::string(c.key) + "\""), std::string::npos)
            << result.error().detail;
    }
    EXPECT_FALSE(clipboard_item_dto_from_json(Json::array()).has_value());
}

TEST(ClipboardItemDto, OptionalMembersMayBeMissingOrNull) {
    Json row = valid_row_json();
    row.erase("textLength");
    row.erase("imageSizeBytes");
    row["imRichOrigin"] = nullptr;
    row.erase("stepPresentation");
    row["someFutureKey"] = Json::array({1, 2});
    const auto dto = clipboard_item_dto_from_json(row);
    ASSERT_TRUE(dto.has_value()) << dto.error().detail;
    EXPECT_EQ(dto->text_length, std::nullopt);
    EXPECT_EQ(dto->image_size_bytes, std::nullopt);
    EXPECT_EQ(dto->im_rich_origin, std::nullopt);
    EXPECT_EQ(dto->step_presentation, std::nullopt);
}

TEST(ClipboardItemDto, ReadingAcceptsAnyOffsetAndAnyStepValue) {
    Json row = valid_row_json();
    row["createTime"] = "2024-05-01T16:09:10.25+08:00";
    row["stepPresentation"] = 7;
    row["imRichSegments"] = Json::array({1, "x", nullptr});
    row["imageSizeBytes"] = 9223372036854775807LL;
    const auto dto = clipboard_item_dto_from_json(row);
    ASSERT_TRUE(dto.has_value()) << dto.error().detail;
    EXPECT_EQ(dto->create_time, kCreated);
    EXPECT_EQ(dto->step_presentation, Json(7));
    EXPECT_EQ(dto->im_rich_segments.size(), 3u);
    EXPECT_EQ(dto->image_size_bytes, 9223372036854775807LL);
}

TEST(ClipboardItemDto, AKeyGivenTwiceInAPageFailsNamingIt) {
    std::string text = dump_json_compact(valid_row_json());
    text.insert(1, R"("hasDetails":false,)");
    const auto parsed = parse_json_strict(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind, CoreErrorKind::Json);
    EXPECT_NE(parsed.error().detail.find("hasDetails"), std::string::npos) << parsed.error().detail;
}

TEST(ClipboardItemDto, FieldWritersWriteTheObjectForms) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    write_im_rich_origin_field(writer, std::nullopt);
    write_file_paths_field(writer, {"C:\\a", "b\"c"});
    write_image_size_bytes_field(writer, 42);
    write_step_presentation_field(writer, Json::parse(R"({"previewText":"x","n":[1]})"));
    write_im_rich_segments_field(writer, {});
    write_im_rich_origin_field(writer, "wechat");
    write_image_size_bytes_field(writer, std::nullopt);
    write_step_presentation_field(writer, std::nullopt);
    writer.end_object();
    EXPECT_EQ(out, R"({"imRichOrigin":null,"filePaths":["C:\\a","b\"c"],"imageSizeBytes":42,)"
                   R"("stepPresentation":{"previewText":"x","n":[1]},"imRichSegments":[],)"
                   R"("imRichOrigin":"wechat","imageSizeBytes":null,"stepPresentation":null})");
}

TEST(ClipboardItemDto, ActionTitleOfAJsonValue) {
    EXPECT_EQ(json_action_title(Json::parse(R"({"actionTitle":"Run"})")), "Run");
    EXPECT_EQ(json_action_title(Json::parse(R"({"actionTitle":5})")), "");
    EXPECT_EQ(json_action_title(Json::parse(R"({"title":"Run"})")), "");
    EXPECT_EQ(json_action_title(Json::parse(R"(["actionTitle"])")), "");
    EXPECT_EQ(json_action_title(std::nullopt), "");
}

// ---- text helpers ----

TEST(ClipboardItemDto, EffectiveTitleFallsBackForBlankOrNoTitle) {
    struct Case {
        std::string_view primary;
        std::string_view fallback;
        std::string_view expected;
    };
    const Case cases[] = {
        {"Title", "sum", "Title"},          {"", "sum", "sum"},
        {" \t", " sum ", " sum "},          {"(no title)", "sum", "sum"},
        {"(No TITLE)", "sum", "sum"},       {" (no title)", "sum", " (no title)"},
        {"(no title)", "  ", "(no title)"}, {"  ", "", "  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effective_item_title(c.primary, c.fallback), c.expected)
            << "[" << c.primary << "] [" << c.fallback << "]";
    }
}

TEST(ClipboardItemDto, ShortensTextsByUtf16Units) {
    const std::string emoji_600 = repeat(kEmoji, 600);
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"  \n ", ""},
        {"  keep  ", "keep"},
        {repeat("a", 1000), repeat("a", 1000)},
        {repeat("a", 1001), repeat("a", 1000) + "..."},
        {emoji_600, repeat(kEmoji, 500) + "..."},
        {repeat("a", 999) + std::string(kEmoji),
         repeat("a", 999) + std::string(kReplacement) + "..."},
        {repeat("a", 998) + std::string(kEmoji), repeat("a", 998) + std::string(kEmoji)},
        {repeat("a", 1000) + std::string(kEmoji), repeat("a", 1000) + "..."},
        {repeat("\xE4\xB8\xAD", 1001), repeat("\xE4\xB8\xAD", 1000) + "..."},
        // White space after the cut point alone does not make a text long.
        {repeat("a", 1000) + " \t\n\xE3\x80\x80  ", repeat("a", 1000)},
        {"\xE3\x80\x80 " + repeat("a", 1000) + "\xC2\xA0", repeat("a", 1000)},
        {repeat("a", 1000) + "  \n b", repeat("a", 1000) + "..."},
        {repeat("a", 999) + "  b", repeat("a", 999) + " ..."},
        // Malformed UTF-8 stays as it is in a short text and counts one unit per bad part.
        {" a\xFF"
         "b ",
         "a\xFF"
         "b"},
        {repeat("a", 999) + "\xFF" + "b", repeat("a", 999) + std::string(kReplacement) + "..."},
        {"\xFF" + repeat("a", 1000), std::string(kReplacement) + repeat("a", 999) + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shorten_for_list(c.text), c.expected) << c.text.substr(0, 20);
    }
    EXPECT_EQ(utf16_length(shorten_for_list(repeat("a", 1001))), 1003u);
}

TEST(ClipboardItemDto, FileNameOfPath) {
    struct Case {
        std::string_view path;
        std::string_view expected;
    };
    const Case cases[] = {
        {"C:\\Pics\\a.png", "a.png"},
        {"C:\\Pics\\a.png\\", "a.png"},
        {"C:/Pics/a.png//", "a.png"},
        {" /home/u/b.jpg/ ", "b.jpg"},
        {"C:\\Pics\\.", "Pics"},
        {"C:\\", ""},
        {"C:", ""},
        {"/", ""},
        {"\\\\server\\share\\", ""},
        {"C:\\a\\..", ""},
        {"   ", ""},
        {"plain.txt", "plain.txt"},
        {"/x/bad\xFF.png", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_name_of_path(c.path), c.expected) << c.path;
    }
}

// ---- titles, summaries and display texts ----

TEST(ClipboardItemDto, NoTitleMarkerOrBlankTitleShowsTheSummary) {
    ClipRecord record = dto_text_clip("the body");
    record.title = "(NO Title)";
    ClipboardItemDto dto = build_clipboard_item_dto(record, std::nullopt);
    EXPECT_EQ(dto.title, "(NO Title)");
    EXPECT_EQ(dto.display_text, "the body");

    record.title = "   ";
    dto = build_clipboard_item_dto(record, std::nullopt);
    EXPECT_EQ(dto.title, "");
    EXPECT_EQ(dto.display_text, "the body");

    record.title = "  Named  ";
    dto = build_clipboard_item_dto(record, std::nullopt);
    EXPECT_EQ(dto.title, "Named");
    EXPECT_EQ(dto.summary, "the body");
    EXPECT_EQ(dto.display_text, "Named");
}

TEST(ClipboardItemDto, LongTitlesAndSummariesAreCut) {
    ClipRecord record = dto_text_clip(repeat("b", 1500));
    record.title = repeat("t", 1001);
    const ClipboardItemDto dto = build_clipboard_item_dto(record, std::nullopt);
    EXPECT_EQ(dto.title, repeat("t", 1000) + "...");
    EXPECT_EQ(dto.summary, repeat("b", 1000) + "...");
    EXPECT_EQ(dto.text_length, 1500);
}

TEST(ClipboardItemDto, TextLengthCountsCharactersOfTextKindsOnly) {
    EXPECT_EQ(
        build_clipboard_item_dto(dto_text_clip(std::string(kEmoji)), std::nullopt).text_length, 1);
    ClipRecord html = dto_clip(ClipKind::HtmlClipItem);
    EXPECT_EQ(build_clipboard_item_dto(html, std::nullopt).text_length, 0);
    ClipRecord link = dto_clip(ClipKind::LinkClipItem);
    link.body_text = "https://example.com";
    EXPECT_EQ(build_clipboard_item_dto(link, std::nullopt).text_length, std::nullopt);
}

TEST(ClipboardItemDto, LinkWithoutTitleShowsItsPlainText) {
    ClipRecord link = dto_clip(ClipKind::LinkClipItem);
    link.body_text = "https://example.com/x";
    const ClipboardItemDto dto = build_clipboard_item_dto(link, std::nullopt);
    EXPECT_EQ(dto.title, "https://example.com/x");
    EXPECT_EQ(dto.summary, "https://example.com/x");
    EXPECT_EQ(dto.kind, "LinkClipItem");
    EXPECT_TRUE(dto.file_paths.empty());
}

// ---- image rows ----

class ClipboardItemDtoFiles : public ::testing::Test {
protected:
    std::string write_file(const std::string& name, std::size_t size) {
        const std::filesystem::path path = dir_ / name;
        test::write_test_file(path, std::string(size, 'x'));
        return path.string();
    }

    test::TempFolder folder_;
    const std::filesystem::path& dir_ = folder_.path();
};

TEST_F(ClipboardItemDtoFiles, UntitledImageShowsItsFileNameAndSize) {
    ClipRecord image = dto_clip(ClipKind::ImageClipItem);
    image.image_path = write_file("a.png", 1234);
    const ClipboardItemDto dto = build_clipboard_item_dto(image, std::nullopt);
    EXPECT_EQ(dto.title, "a.png");
    EXPECT_EQ(dto.summary, "a.png");
    EXPECT_EQ(dto.display_text, "a.png");
    EXPECT_EQ(dto.file_paths, std::vector<std::string>{*image.image_path});
    EXPECT_EQ(dto.file_count, 1);
    EXPECT_EQ(dto.image_size_bytes, 1234);
    EXPECT_EQ(dto.text_length, std::nullopt);
    EXPECT_EQ(round_trip(dto), dto);
}

TEST_F(ClipboardItemDtoFiles, ImageSizeFollowsLinksAndIgnoresTheRest) {
    const std::string target = write_file("b.png", 10);
    const std::filesystem::path link = dir_ / "link.png";
    std::filesystem::create_symlink(target, link);
    ClipRecord image = dto_clip(ClipKind::ImageClipItem);

    image.image_path = "  " + link.string() + " ";
    EXPECT_EQ(build_clipboard_item_dto(image, std::nullopt).image_size_bytes, 10);
    image.image_path = (dir_ / "missing.png").string();
    EXPECT_EQ(build_clipboard_item_dto(image, std::nullopt).image_size_bytes, std::nullopt);
    image.image_path = dir_.string();
    EXPECT_EQ(build_clipboard_item_dto(image, std::nullopt).image_size_bytes, std::nullopt);
    // A path holding a NUL names no file, not the file named by its part before the NUL.
    image.image_path = target + std::string(1, '\0') + ".txt";
    EXPECT_EQ(build_clipboard_item_dto(image, std::nullopt).image_size_bytes, std::nullopt);
}

TEST(ClipboardItemDto, UntitledWindowsImagePathGivesItsFileName) {
    ClipRecord image = dto_clip(ClipKind::ImageClipItem);
    for (const char* path : {"C:\\Pics\\a.png", "C:\\Pics\\a.png\\"}) {
        image.image_path = path;
        const ClipboardItemDto dto = build_clipboard_item_dto(image, std::nullopt);
        EXPECT_EQ(dto.title, "a.png") << path;
        EXPECT_EQ(dto.summary, "a.png");
        EXPECT_EQ(dto.display_text, "a.png");
        EXPECT_EQ(dto.file_paths, std::vector<std::string>{path});
        EXPECT_EQ(dto.file_count, 1);
        EXPECT_EQ(dto.image_size_bytes, std::nullopt);
    }
}

TEST(ClipboardItemDto, ImageWithTitleOrWithoutPath) {
    ClipRecord image = dto_clip(ClipKind::ImageClipItem);
    image.title = "Screenshot";
    image.image_path = "C:\\Pics\\a.png";
    ClipboardItemDto dto = build_clipboard_item_dto(image, std::nullopt);
    EXPECT_EQ(dto.title, "Screenshot");
    EXPECT_EQ(dto.summary, "C:\\Pics\\a.png");
    EXPECT_EQ(dto.display_text, "Screenshot");

    image.title.reset();
    image.image_path = "  ";
    dto = build_clipboard_item_dto(image, std::nullopt);
    EXPECT_EQ(dto.title, "");
    EXPECT_EQ(dto.file_count, 0);
    EXPECT_TRUE(dto.file_paths.empty());
}

// ---- file rows ----

ClipRecord file_clip_with(int plain, int zebra) {
    ClipRecord record = dto_clip(ClipKind::FileClipItem);
    record.title = "holiday photos";
    for (int i = 0; i < plain; ++i) {
        record.file_paths.push_back("/srv/item-" + std::to_string(i) + ".log");
        if (i == 3) {
            record.file_paths.push_back("   ");
        }
    }
    for (int i = 0; i < zebra; ++i) {
        record.file_paths.push_back("/srv/zebra-" + std::to_string(i) + ".log");
    }
    return record;
}

TEST(ClipboardItemDto, FileRowCountsAllPathsAndListsTen) {
    const ClipboardItemDto dto = build_clipboard_item_dto(file_clip_with(25, 0), std::nullopt);
    EXPECT_EQ(dto.file_count, 25);
    ASSERT_EQ(dto.file_paths.size(), 10u);
    EXPECT_EQ(dto.file_paths[0], "/srv/item-0.log");
    EXPECT_EQ(dto.file_paths[4], "/srv/item-4.log");  // the blank entry is skipped
}

TEST(ClipboardItemDto, FileRowWithQueryListsOnlyMatchingPaths) {
    ClipboardItemDto dto = build_clipboard_item_dto(file_clip_with(22, 3), std::string(" zebra "));
    EXPECT_EQ(dto.file_count, 3);
    EXPECT_EQ(dto.file_paths, (std::vector<std::string>{"/srv/zebra-0.log", "/srv/zebra-1.log",
                                                        "/srv/zebra-2.log"}));

    dto = build_clipboard_item_dto(file_clip_with(22, 3), std::string("holiday"));
    EXPECT_EQ(dto.file_count, 0);
    EXPECT_TRUE(dto.file_paths.empty());
    EXPECT_EQ(dto.display_text, "holiday photos");
    EXPECT_FALSE(dto.highlight_hit_ranges.empty());
}

// ---- messenger rich text ----

std::string wechat_xml(const std::vector<std::string>& elements) {
    std::string xml = "<WeChatRichEditFormat>";
    for (const std::string& element : elements) {
        xml += element;
    }
    return xml + "</WeChatRichEditFormat>";
}

std::string image_element(std::string_view path) {
    return "<EditElement type=\"1\" filepath=\"" + std::string(path) + "\"></EditElement>";
}

TEST(ClipboardItemDto, RichTextRowOriginSegmentsAndDistinctImagePaths) {
    ClipRecord rich = dto_clip(ClipKind::QQRichTextItem);
    rich.body_text = "hi";
    // Messenger pictures are stored under Windows paths, where letter case does not matter.
    rich.qq_rich_text = wechat_xml({"<EditElement type=\"0\"><![CDATA[hi]]></EditElement>",
                                    image_element("C:\\p\\A.png"), image_element("c:\\P\\a.PNG"),
                                    image_element("C:\\p\\b.png")});
    const ClipboardItemDto dto = build_clipboard_item_dto(rich, std::nullopt);
    EXPECT_EQ(dto.im_rich_origin, "wechat");
    ASSERT_EQ(dto.im_rich_segments.size(), 4u);
    EXPECT_EQ(dump_json_compact(dto.im_rich_segments[1]),
              R"({"kind":"image","text":null,"path":"C:\\p\\A.png"})");
    EXPECT_EQ(dto.file_paths, (std::vector<std::string>{"C:\\p\\A.png", "C:\\p\\b.png"}));
    EXPECT_EQ(dto.file_count, 2);
    EXPECT_EQ(dto.text_length, 2);
    EXPECT_EQ(round_trip(dto), dto);
}

TEST(ClipboardItemDto, RichTextRowCutsSegmentsAndImagePaths) {
    std::vector<std::string> elements;
    for (int i = 0; i < 20; ++i) {
        elements.push_back(image_element("/p/" + std::to_string(i) + ".png"));
    }
    ClipRecord rich = dto_clip(ClipKind::QQRichTextItem);
    rich.qq_rich_text = wechat_xml(elements);
    const ClipboardItemDto dto = build_clipboard_item_dto(rich, std::nullopt);
    EXPECT_EQ(dto.im_rich_segments.size(), 12u);
    EXPECT_EQ(dto.file_count, 4);
    EXPECT_EQ(dto.file_paths.size(), 4u);
}

TEST(ClipboardItemDto, RichTextOriginWithoutKnownProcessOrEnvelope) {
    ClipRecord rich = dto_clip(ClipKind::QQRichTextItem);
    rich.qq_rich_text = "no envelope here";
    ClipboardItemDto dto = build_clipboard_item_dto(rich, std::nullopt);
    EXPECT_EQ(dto.im_rich_origin, "qq");
    EXPECT_TRUE(dto.im_rich_segments.empty());
    EXPECT_EQ(dto.file_count, 0);

    rich.qq_rich_text = "";
    rich.source_process_name = "C:\\Apps\\WXWork.exe";
    EXPECT_EQ(build_clipboard_item_dto(rich, std::nullopt).im_rich_origin, "wework");

    rich.qq_rich_text.reset();
    dto = build_clipboard_item_dto(rich, std::nullopt);
    EXPECT_EQ(dto.im_rich_origin, std::nullopt);
    EXPECT_TRUE(dto.im_rich_segments.empty());

    ClipRecord text = dto_text_clip("x");
    text.qq_rich_text = wechat_xml({image_element("/p/a.png")});
    dto = build_clipboard_item_dto(text, std::nullopt);
    EXPECT_EQ(dto.im_rich_origin, std::nullopt);
    EXPECT_EQ(dto.file_count, 0);
}

// ---- step rows ----

TEST(ClipboardItemDto, StepRowShowsThePreviewOfItsSteps) {
    ClipRecord step = dto_clip(ClipKind::StepClipItem);
    step.body_text = R"({"Steps":[{"StepRunnerKey":"Custom.Thing"}]})";
    step.title = "My steps";
    const ClipboardItemDto dto = build_clipboard_item_dto(step, std::nullopt);
    ASSERT_TRUE(dto.step_presentation.has_value());
    EXPECT_EQ((*dto.step_presentation)["previewText"], "Custom.Thing");
    EXPECT_EQ(dto.summary, "Custom.Thing");
    EXPECT_EQ(dto.display_text, "My steps");
    EXPECT_EQ(dto.text_length, std::nullopt);
    EXPECT_EQ(round_trip(dto), dto);
}

TEST(ClipboardItemDto, StepRowWithOnlyVariablesShowsTheVariablesLine) {
    ClipRecord step = dto_clip(ClipKind::StepClipItem);
    step.body_text = R"({"Steps":[],"Variables":[{"Key":"v1"}]})";
    const ClipboardItemDto dto = build_clipboard_item_dto(step, std::nullopt);
    ASSERT_TRUE(dto.step_presentation.has_value());
    EXPECT_EQ(dto.summary, "变量: v1");
    EXPECT_EQ(dto.display_text, "变量: v1");
}

TEST(ClipboardItemDto, StepRowWithNothingToPreviewKeepsItsSummary) {
    ClipRecord step = dto_clip(ClipKind::StepClipItem);
    step.body_text = R"({"Steps":[]})";
    ClipboardItemDto dto = build_clipboard_item_dto(step, std::nullopt);
    EXPECT_EQ(dto.step_presentation, std::nullopt);
    EXPECT_EQ(dto.summary, "Ulvoran 步骤");

    step.body_text = "  ";
    dto = build_clipboard_item_dto(step, std::nullopt);
    EXPECT_EQ(dto.step_presentation, std::nullopt);
}

// ---- highlight ----

TEST(ClipboardItemDto, WithoutQueryTheHighlightIsTheDisplayText) {
    for (const std::optional<std::string>& query :
         {std::optional<std::string>(), std::optional<std::string>(" \t ")}) {
        const ClipboardItemDto dto = build_clipboard_item_dto(dto_text_clip("Hello world"), query);
        EXPECT_EQ(dto.highlighted_text, dto.display_text);
        EXPECT_TRUE(dto.highlight_hit_ranges.empty());
        EXPECT_EQ(clipboard_item_dto_to_json(dto)["highlightHitRanges"], Json::array());
    }
}

TEST(ClipboardItemDto, HitRangesCountUtf16Units) {
    const std::string text = repeat(kEmoji, 10) + "  needle";
    const HighlightedText hit = highlight_snippet(text, "needle");
    EXPECT_EQ(hit.text, repeat(kEmoji, 10) + " needle");
    ASSERT_EQ(hit.ranges.size(), 1u);
    EXPECT_EQ(hit.ranges[0], (HighlightHitRangeDto{21, 27}));
}

TEST(ClipboardItemDto, SnippetCollapsesWhiteSpaceAndKeepsShortTextsWhole) {
    const HighlightedText hit = highlight_snippet("  alpha \t\n beta   gamma ", "beta");
    EXPECT_EQ(hit.text, "alpha beta gamma");
    ASSERT_EQ(hit.ranges.size(), 1u);
    EXPECT_EQ(units_of(hit.text, hit.ranges[0]), "beta");

    EXPECT_EQ(highlight_snippet("  ", "beta"), HighlightedText{});
    const HighlightedText miss = highlight_snippet(" alpha  beta ", "zzzz");
    EXPECT_EQ(miss.text, "alpha beta");
    EXPECT_TRUE(miss.ranges.empty());
}

TEST(ClipboardItemDto, SnippetAroundADistantHitInALongBody) {
    const std::string body = repeat("x ", 250) + "needle" + repeat(" y", 747);
    ASSERT_EQ(utf16_length(body), 2000u);
    const ClipboardItemDto dto =
        build_clipboard_item_dto(dto_text_clip(body), std::string("needle"));
    const std::string& snippet = dto.highlighted_text;
    EXPECT_TRUE(snippet.starts_with("..."));
    EXPECT_TRUE(snippet.ends_with("..."));
    EXPECT_LE(utf16_length(snippet), 206u);
    EXPECT_EQ(snippet, "..." + body.substr(460, 186) + "...");
    ASSERT_EQ(dto.highlight_hit_ranges.size(), 1u);
    EXPECT_EQ(dto.highlight_hit_ranges[0], (HighlightHitRangeDto{43, 49}));
    EXPECT_EQ(units_of(snippet, dto.highlight_hit_ranges[0]), "needle");
}

// A snippet of a very long text reads only as much of it as decides the snippet; what it shows
// is what the same text gives when it is short enough to be read whole. The texts run on well
// past the hit, so that cutting them at 30,000 bytes keeps the window and its closing "...".
TEST(ClipboardItemDto, SnippetOfAVeryLongTextEqualsThatOfItsStart) {
    struct Case {
        std::string text;
        std::string query;
    };
    const std::string tail = repeat(" tail", 40'000);
    const Case cases[] = {
        {repeat("word ", 3000) + "needle" + tail, "needle"},
        {repeat("word ", 3000) + "NeEdLe" + tail, "needle"},         // case-blind
        {repeat("filler\n\t  ", 1200) + "needle" + tail, "needle"},  // white space collapsed
        {repeat("\xE4\xB8\xAD\xE6\x96\x87", 2000) + "needle" + tail, "needle"},
        {repeat(std::string(kEmoji) + " ", 2500) + "needle" + tail, "needle"},
        {repeat("a\xFF ", 3000) + "needle" + tail, "needle"},  // malformed UTF-8 before the hit
        {"needle" + tail, "needle"},                           // no "..." before the hit
        {repeat("x ", 4090) + "needle" + tail, "needle"},      // hit near the first prefix's end
        {repeat("x", 20) + "needle" + repeat("y", 60'000), "needle"},
        {repeat("x ", 3000) + "needle needle" + tail, "needle needle"},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.text.size(), 60'000u);
        std::size_t cut = 30'000;
        while ((static_cast<unsigned char>(c.text[cut]) & 0xC0) == 0x80) {
            ++cut;
        }
        const HighlightedText whole = highlight_snippet(c.text, c.query);
        EXPECT_FALSE(whole.ranges.empty()) << c.text.substr(0, 40);
        EXPECT_EQ(whole, highlight_snippet(c.text.substr(0, cut), c.query)) << c.text.substr(0, 40);
    }
}

TEST(ClipboardItemDto, SnippetCutsBetweenSurrogatesAsReplacementCharacters) {
    // 'a', 300 emoji (units 1..600), " needle" (needle at 602..608), " ", 300 emoji: the
    // window [562, 748) starts and ends inside a surrogate pair.
    const std::string text = "a" + repeat(kEmoji, 300) + " needle " + repeat(kEmoji, 300);
    const HighlightedText hit = highlight_snippet(text, "needle");
    const std::string expected = "..." + std::string(kReplacement) + repeat(kEmoji, 19) +
                                 " needle " + repeat(kEmoji, 69) + std::string(kReplacement) +
                                 "...";
    EXPECT_EQ(hit.text, expected);
    ASSERT_EQ(hit.ranges.size(), 1u);
    EXPECT_EQ(units_of(hit.text, hit.ranges[0]), "needle");
    EXPECT_EQ(hit.ranges[0].start, 3 + 1 + 38 + 1);
}

TEST(ClipboardItemDto, SnippetOfHitsFartherApartThanTheWindowEndsAfterTheLastHit) {
    // The initials of two words 301 units apart: the window is the 200 units that end 24 units
    // after the last hit.
    const std::string text = "a" + repeat("x", 299) + " b" + repeat("y", 400);
    const auto ranges = find_match_ranges(text, "ab");
    ASSERT_TRUE(ranges.has_value());
    ASSERT_EQ(ranges->back().end, 302);
    const HighlightedText hit = highlight_snippet(text, "ab");
    EXPECT_EQ(hit.text, "..." + text.substr(126, 200) + "...");
    for (const HighlightHitRangeDto& range : hit.ranges) {
        EXPECT_LE(range.end, static_cast<std::int32_t>(utf16_length(hit.text)));
    }
}

TEST(ClipboardItemDto, HighlightFallsBackToTheBodyWhenTheTitleMisses) {
    ClipRecord record = dto_text_clip("buy milk and eggs");
    record.title = "Groceries";
    const ClipboardItemDto dto = build_clipboard_item_dto(record, std::string("eggs"));
    EXPECT_EQ(dto.display_text, "Groceries");
    EXPECT_EQ(dto.highlighted_text, "buy milk and eggs");
    ASSERT_EQ(dto.highlight_hit_ranges.size(), 1u);
    EXPECT_EQ(dto.highlight_hit_ranges[0], (HighlightHitRangeDto{13, 17}));
}

TEST(ClipboardItemDto, HighlightUsesTheDescriptionAndActionData) {
    ClipRecord described = dto_text_clip("plain body");
    described.description = "note about walrus";
    ClipboardItemDto dto = build_clipboard_item_dto(described, std::string("walrus"));
    EXPECT_EQ(dto.highlighted_text, "note about walrus");
    EXPECT_FALSE(dto.highlight_hit_ranges.empty());

    ClipRecord action = dto_clip(ClipKind::ActionClipItem);
    action.body_text = R"({"id":"a1","title":"Launch","description":"opens the rocket bay"})";
    dto = build_clipboard_item_dto(action, std::string("rocket"));
    EXPECT_EQ(dto.display_text, "Launch");
    EXPECT_EQ(dto.highlighted_text, "opens the rocket bay");
    ASSERT_EQ(dto.highlight_hit_ranges.size(), 1u);
    EXPECT_EQ(units_of(dto.highlighted_text, dto.highlight_hit_ranges[0]), "rocket");
}

TEST(ClipboardItemDto, HighlightWithoutAnyHitShowsTheDisplayText) {
    ClipRecord record = dto_text_clip("buy milk");
    record.title = "Groceries";
    const ClipboardItemDto dto = build_clipboard_item_dto(record, std::string("qqqqzz"));
    EXPECT_EQ(dto.highlighted_text, "Groceries");
    EXPECT_TRUE(dto.highlight_hit_ranges.empty());
}

}  // namespace
}  // namespace qm

#include "core/clipboard/rich_edit/im_rich_segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

ImRichSegment text_segment(std::string text) {
    return {ImRichSegmentKind::Text, std::move(text), {}};
}
ImRichSegment image_segment(std::string path) {
    return {ImRichSegmentKind::Image, {}, std::move(path)};
}
ImRichSegment file_segment(std::string path) {
    return {ImRichSegmentKind::File, {}, std::move(path)};
}
ImRichSegment placeholder_segment(std::string text) {
    return {ImRichSegmentKind::Placeholder, std::move(text), {}};
}

TEST(ImRichSegments, FollowTheNodesOfTheDocument) {
    const std::string text =
        "<QQRichEditFormat><Info version='1'/>\n<EditElement type='0'>hi</EditElement>"
        "<EditElement type='3' filepath='C:\\p\\a.png'/><!-- skip --><EditElement type='2'/>"
        "<EditElement type='4' filepath='C:\\f.zip'/><EditElement type='9'>x</EditElement>"
        "<EditElement type='6' fileid='wink'/></QQRichEditFormat>";
    const std::vector<ImRichSegment> segments = rich_edit_segments(text, ImRichFamily::Unknown);
    const std::vector<ImRichSegment> expected = {
        text_segment("hi"),        image_segment("C:\\p\\a.png"), placeholder_segment("[emoji]"),
        file_segment("C:\\f.zip"), placeholder_segment("wink"),
    };
    EXPECT_EQ(segments, expected);
    EXPECT_EQ(im_rich_plain_text(segments), "hi[图片][emoji][文件]wink");
}

TEST(ImRichSegments, HintDecidesHowTypesRead) {
    const std::string text =
        "<QQRichEditFormat><EditElement type='3' filepath='x.docx'/></QQRichEditFormat>";
    EXPECT_EQ(rich_edit_segments(text, ImRichFamily::Qq),
              (std::vector<ImRichSegment>{image_segment("x.docx")}));
    EXPECT_EQ(rich_edit_segments(text, ImRichFamily::Wechat),
              (std::vector<ImRichSegment>{file_segment("x.docx")}));
}

TEST(ImRichSegments, UnparseableTextHasNoSegments) {
    for (const std::string text :
         {"", "plain", "<QQRichEditFormat><EditElement type='0'>x", "<a b=1><QQRichEditFormat/>"}) {
        SCOPED_TRACE(text);
        const std::vector<ImRichSegment> segments = rich_edit_segments(text, ImRichFamily::Qq);
        EXPECT_TRUE(segments.empty());
        EXPECT_EQ(im_rich_plain_text(segments), "");
    }
}

TEST(ImRichSegments, NextSegmentSkipsNodesWithoutOne) {
    const std::string text =
        "<WeChatRichEditFormat> <Other/><EditElement type='0'>a</EditElement>"
        "<EditElement type='4'/></WeChatRichEditFormat>";
    const auto document = parse_rich_edit_document(text, ImRichFamily::Unknown);
    ASSERT_TRUE(document.has_value());
    std::size_t cursor = 0;
    EXPECT_EQ(next_rich_edit_segment(document->nodes, cursor), text_segment("a"));
    EXPECT_EQ(cursor, 3u);
    EXPECT_EQ(next_rich_edit_segment(document->nodes, cursor), std::nullopt);
    EXPECT_EQ(cursor, document->nodes.size());
    EXPECT_EQ(next_rich_edit_segment(document->nodes, cursor), std::nullopt);
}

TEST(ImRichSegments, DistinctImagePathsKeepFirstSpelling) {
    const std::vector<ImRichSegment> segments = {
        image_segment("C:\\A.png"),
        text_segment("C:\\B.png"),
        image_segment("c:\\a.PNG"),
        image_segment("  "),
        image_segment(""),
        file_segment("C:\\B.png"),
        image_segment("\xE3\x80\x80\t"),
        image_segment("C:\\B.png"),
        image_segment("C:\\A.png "),
    };
    EXPECT_EQ(distinct_image_segment_paths(segments),
              (std::vector<std::string>{"C:\\A.png", "C:\\B.png", "C:\\A.png "}));
}

TEST(ImRichSegments, DistinctImagePathsFoldCaseOnlyForWindowsPaths) {
    const std::vector<ImRichSegment> segments = {
        image_segment("/home/u/a.png"), image_segment("/home/u/A.png"),
        image_segment("/home/u/a.png"), image_segment("D:/Pics/X.PNG"),
        image_segment("d:/pics/x.png"), image_segment("pics\\Y.png"),
        image_segment("PICS\\y.png"),
    };
    EXPECT_EQ(distinct_image_segment_paths(segments),
              (std::vector<std::string>{"/home/u/a.png", "/home/u/A.png", "D:/Pics/X.PNG",
                                        "pics\\Y.png"}));
}

TEST(ImRichSegments, ImagesAndFilesWithoutPathStillCount) {
    const std::string text =
        "<WeChatRichEditFormat><EditElement type='1'/><EditElement type='3'></EditElement>"
        "<EditElement type='1' filepath=''/></WeChatRichEditFormat>";
    const std::vector<ImRichSegment> segments = rich_edit_segments(text, ImRichFamily::Wechat);
    EXPECT_EQ(segments,
              (std::vector<ImRichSegment>{image_segment(""), file_segment(""), image_segment("")}));
    EXPECT_EQ(im_rich_plain_text(segments), "[图片][文件][图片]");
    EXPECT_TRUE(distinct_image_segment_paths(segments).empty());
}

}  // namespace
}  // namespace qm

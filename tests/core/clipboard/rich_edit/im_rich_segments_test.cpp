#include "core/clipboard/rich_edit/im_rich_segments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/util/text.h"
#include "tests/support/temp_folder.h"

namespace qm {

// Readable failures for conversion results.
void PrintTo(const ImRichFromHtml& result, std::ostream* out) {
    *out << "{rich_text: \"" << result.rich_text << "\", text: \"" << result.text << "\"}";
}

namespace {

using namespace std::string_literals;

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

TEST(ImRichSegments, HostileRichTextNeverCrashes) {
    const auto repeat = [](std::string_view part, std::size_t count) {
        std::string out;
        out.reserve(part.size() * count);
        for (std::size_t i = 0; i < count; ++i) {
            out += part;
        }
        return out;
    };
    const std::string long_text(4u << 20, 'x');
    struct Case {
        std::string name;
        std::string text;
        std::vector<ImRichSegment> segments;
    };
    const Case cases[] = {
        {"elements opened and never closed", "<QQRichEditFormat>" + repeat("<a>", 100000), {}},
        {"deep nesting inside a text element",
         "<QQRichEditFormat><EditElement type='0'>" + repeat("<b>", 100000) + "x" +
             repeat("</b>", 100000) + "</EditElement></QQRichEditFormat>",
         {text_segment("x")}},
        {"a second envelope stays in the tail", repeat("<QQRichEditFormat/>", 100000), {}},
        {"unterminated comment", "<QQRichEditFormat><!--" + std::string(1u << 20, '-'), {}},
        {"a long CDATA text",
         "<QQRichEditFormat><EditElement type='0'><![CDATA[" + long_text +
             "]]></EditElement></QQRichEditFormat>",
         {text_segment(long_text)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rich_edit_segments(c.text, ImRichFamily::Unknown), c.segments) << c.name;
    }

    const std::string many_pictures = "<QQRichEditFormat>" +
                                      repeat("<EditElement type='3' filepath='p'/>", 100000) +
                                      "</QQRichEditFormat>";
    const std::vector<ImRichSegment> segments = rich_edit_segments(many_pictures, ImRichFamily::Qq);
    EXPECT_EQ(segments.size(), 100000u);
    EXPECT_EQ(distinct_image_segment_paths(segments), std::vector<std::string>{"p"});
}

TEST(ImRichSegments, KindsHaveTheirWrittenNames) {
    const std::pair<ImRichSegmentKind, std::string_view> cases[] = {
        {ImRichSegmentKind::Text, "text"},
        {ImRichSegmentKind::Image, "image"},
        {ImRichSegmentKind::File, "file"},
        {ImRichSegmentKind::Placeholder, "placeholder"},
    };
    for (const auto& [kind, name] : cases) {
        EXPECT_EQ(im_rich_segment_kind_name(kind), name);
    }
}

TEST(HtmlEntities, DecodeLeniently) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    const Case cases[] = {
        {"&lt;b&gt;", "<b>"},
        {"&#x41;&#X42;&#67;", "ABC"},
        {"&unknown;", "&unknown;"},
        {"&amp", "&amp"},
        {"& b", "& b"},
        {"&quot;&apos;&amp;amp;", "\"'&amp;"},
        // Names are case-sensitive.
        {"&LT;&Amp;", "&LT;&Amp;"},
        // An unrecognised "&" stays and decoding goes on right after it.
        {"&&lt;", "&<"},
        {"&lt&gt;", "&lt>"},
        {"&;", "&;"},
        {"&#;&#x;&#+;", "&#;&#x;&#+;"},
        // A leading "+" in either base; no sign otherwise.
        {"&#+65;&#x+41;", "AA"},
        {"&#-65;&#x 41;&#x4G;", "&#-65;&#x 41;&#x4G;"},
        // Any Unicode scalar value, XML 1.0 or not.
        {"&#0;&#xFFFE;&#x1F600;", std::string("\0", 1) + "\xEF\xBF\xBE\U0001F600"},
        {"&#xD800;&#x110000;", "&#xD800;&#x110000;"},
        // Within 32 bits.
        {"&#4294967295;&#4294967296;&#x100000041;", "&#4294967295;&#4294967296;&#x100000041;"},
        // The ";" must lie within the 31 bytes after the "&".
        {"&#" + std::string(27, '0') + "65;", "A"},
        {"&#" + std::string(28, '0') + "65;", "&#" + std::string(28, '0') + "65;"},
        {"a &nbsp; b", "a &nbsp; b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_html_entities_lenient(c.text), c.decoded) << c.text;
    }
}

TEST(HtmlEntities, EscapeTheFourHtmlCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"a&b", "a&amp;b"},   {"\"q\"", "&quot;q&quot;"},           {"<x>", "&lt;x&gt;"},
        {"&lt;", "&amp;lt;"}, {"it's \\C:\\a\n", "it's \\C:\\a\n"}, {"", ""},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(escape_html_text(text), escaped) << text;
    }
}

TEST(ImRichXml, BuildsOneElement) {
    struct Case {
        unsigned type;
        std::string text;
        std::string path;
        std::string element;
    };
    const Case cases[] = {
        {0, "hi", "", "<EditElement type=\"0\"><![CDATA[hi]]></EditElement>"},
        {0, "", "", "<EditElement type=\"0\"></EditElement>"},
        {3, "", "C:\\p\\a&b\"<c>.png",
         "<EditElement type=\"3\" filepath=\"C:\\p\\a&amp;b&quot;&lt;c&gt;.png\"></EditElement>"},
        {1, "cap", "/tmp/it's.png",
         "<EditElement type=\"1\" filepath=\"/tmp/it's.png\"><![CDATA[cap]]></EditElement>"},
        {0, "x]]>y]]>", "",
         "<EditElement type=\"0\"><![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]></EditElement>"},
        {0, "a & <b>", "", "<EditElement type=\"0\"><![CDATA[a & <b>]]></EditElement>"},
        {255, "", "", "<EditElement type=\"255\"></EditElement>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build_rich_edit_element(c.type, c.text, c.path), c.element) << c.element;
    }
}

TEST(ImRichXml, BuildsTheFamilysEnvelopeAndTypeNumbers) {
    const std::vector<ImRichSegment> segments = {
        text_segment("hi"),
        image_segment("/p/a.png"),
        file_segment("/p/f.zip"),
        placeholder_segment("[emoji]"),
    };
    const std::string qq =
        "<QQRichEditFormat><EditElement type=\"0\"><![CDATA[hi]]></EditElement>"
        "<EditElement type=\"3\" filepath=\"/p/a.png\"></EditElement>"
        "<EditElement type=\"4\" filepath=\"/p/f.zip\"></EditElement>"
        "<EditElement type=\"0\"><![CDATA[[emoji]]]></EditElement></QQRichEditFormat>";
    const std::string wechat =
        "<WeChatRichEditFormat><EditElement type=\"0\"><![CDATA[hi]]></EditElement>"
        "<EditElement type=\"1\" filepath=\"/p/a.png\"></EditElement>"
        "<EditElement type=\"3\" filepath=\"/p/f.zip\"></EditElement>"
        "<EditElement type=\"0\"><![CDATA[[emoji]]]></EditElement></WeChatRichEditFormat>";
    const std::pair<ImRichFamily, std::string> cases[] = {
        {ImRichFamily::Qq, qq},
        {ImRichFamily::Unknown, qq},
        {ImRichFamily::Wechat, wechat},
        {ImRichFamily::Wework, wechat},
    };
    for (const auto& [family, xml] : cases) {
        EXPECT_EQ(build_im_rich_xml(segments, family), xml);
    }
    EXPECT_EQ(build_im_rich_xml({}, ImRichFamily::Qq), "<QQRichEditFormat></QQRichEditFormat>");
    EXPECT_EQ(build_im_rich_xml({}, ImRichFamily::Wechat),
              "<WeChatRichEditFormat></WeChatRichEditFormat>");
}

TEST(ImRichXml, ReadsBackAsTheSameSegments) {
    // Placeholders are written as text, so they read back as text segments.
    const std::vector<ImRichSegment> written = {
        text_segment("a]]>b"),       text_segment("<tag> & \"q\" ]]"),
        image_segment("/p/a&b.png"), file_segment("C:\\f \"x\".zip"),
        text_segment("\r\n\t"),      placeholder_segment("[emoji]"),
        image_segment("/p/<q>.png"),
    };
    std::vector<ImRichSegment> expected = written;
    expected.back() = image_segment("/p/<q>.png");
    expected[5] = text_segment("[emoji]");
    for (const ImRichFamily family : {ImRichFamily::Qq, ImRichFamily::Wechat}) {
        const std::string xml = build_im_rich_xml(written, family);
        EXPECT_EQ(rich_edit_segments(xml, family), expected) << xml;
    }
}

TEST(HtmlFragmentText, StripsTagsDecodesAndJoinsLines) {
    const std::pair<std::string, std::string> cases[] = {
        {"<p>Hello<br>\r\nworld</p>", "Hello world"},
        {"<p> </p>", ""},
        {"", ""},
        // References are decoded after the tags are gone, so escaped markup shows as text.
        {"&lt;b&gt;x&lt;/b&gt;", "<b>x</b>"},
        // A "<" needs a later ">" and something between them to start a tag.
        {"a < b", "a < b"},
        {"1 <2 and 3> 4", "1  4"},
        {"<>x<>", "<>x<>"},
        {"x<", "x<"},
        {"<a\nhref='y'\n>link</a>", "link"},
        // Every line feed becomes a space; a lone carriage return stays.
        {"a\r\n\r\nb\nc\rd", "a  b c\rd"},
        {"\n\u3000&#160;x&#xA0;\t\n", "x"},
        {"<span style=\"a>b\">t</span>", "b\">t"},
    };
    for (const auto& [html, text] : cases) {
        EXPECT_EQ(html_fragment_text(html), text) << html;
    }
}

// HTML copied in a messenger: its local pictures, the folder its pictures are copied into,
// and the texts of a case with "{pics}" and "{lib}" standing for the two folders.
class HtmlToImRich : public ::testing::Test {
protected:
    HtmlToImRich() {
        test::write_test_file(pics() / "a b.png", test::png_like("png a b"));
        test::write_test_file(pics() / "c.png", test::png_like("png c"));
        test::write_test_file(pics() / "x&y.png", test::png_like("png x&y"));
        test::write_test_file(pics() / "q>r.png", test::png_like("png q>r"));
        std::filesystem::create_directories(pics() / "folder.png");
    }

    std::filesystem::path pics() const { return folder_ / "pics"; }
    std::filesystem::path library() const { return folder_ / "library"; }

    std::string expand(std::string_view text) const {
        return replace_all(replace_all(text, "{pics}", pics().string()), "{lib}",
                           library().string());
    }

    std::optional<ImRichFromHtml> convert(std::string_view html, std::string_view process) const {
        return html_to_im_rich(expand(html), "plain", process, library());
    }

private:
    test::TempFolder folder_;
};

constexpr std::string_view kQqProcess = "C:\\Program Files\\Tencent\\QQ\\Bin\\QQ.exe";

std::string qq_xml(std::string_view body) {
    return "<QQRichEditFormat>" + std::string(body) + "</QQRichEditFormat>";
}
std::string qq_text_element(std::string_view text) {
    return "<EditElement type=\"0\"><![CDATA[" + std::string(text) + "]]></EditElement>";
}
std::string qq_picture(std::string_view path) {
    return "<EditElement type=\"3\" filepath=\"" + std::string(path) + "\"></EditElement>";
}

TEST_F(HtmlToImRich, TurnsMessengerHtmlIntoRichTextWithCopiedPictures) {
    struct Case {
        std::string name;
        std::string process;
        std::string html;
        std::string rich_text;
        std::string text;
    };
    const std::string qq = std::string(kQqProcess);
    const Case cases[] = {
        {"text before a file URL picture", qq, "<p>see</p><IMG SRC='file://{pics}/a%20b.png'>",
         qq_xml(qq_text_element("see") + qq_picture("{lib}/a b.png")), "see[图片]"},
        {"wechat envelope and numbers", "D:/apps/Weixin.exe", "<img src=\"{pics}/c.png\">tail",
         "<WeChatRichEditFormat><EditElement type=\"1\" filepath=\"{lib}/c.png\">"
         "</EditElement><EditElement type=\"0\"><![CDATA[tail]]></EditElement>"
         "</WeChatRichEditFormat>",
         "[图片]tail"},
        {"wework writes the wechat envelope", "WXWork.exe", "<img src=\"{pics}/c.png\">",
         "<WeChatRichEditFormat><EditElement type=\"1\" filepath=\"{lib}/c.png\">"
         "</EditElement></WeChatRichEditFormat>",
         "[图片]"},
        {"source references decoded, path escaped", qq, "<img src=\"{pics}/x&amp;y.png\">",
         qq_xml(qq_picture("{lib}/x&amp;y.png")), "[图片]"},
        {"a quoted source may hold \">\"", qq, "<img src=\"{pics}/q>r.png\">",
         qq_xml(qq_picture("{lib}/q&gt;r.png")), "[图片]"},
        {"the last complete src attribute wins", qq,
         "<img src=\"{pics}/x&amp;y.png\" data-src=\"{pics}/c.png\">",
         qq_xml(qq_picture("{lib}/c.png")), "[图片]"},
        {"an empty later src does not count", qq, "<img src=\"{pics}/c.png\" src=\"\" >",
         qq_xml(qq_picture("{lib}/c.png")), "[图片]"},
        {"line breaks, spaces and apostrophes in the tag", qq,
         "<img\n alt='x'\n SRC = '{pics}/c.png' />", qq_xml(qq_picture("{lib}/c.png")), "[图片]"},
        {"the long s folds to s", qq, "<img \u017Frc=\"{pics}/c.png\">",
         qq_xml(qq_picture("{lib}/c.png")), "[图片]"},
        {"source trimmed after decoding", qq, "<img src=\" {pics}/c.png&#9;\">",
         qq_xml(qq_picture("{lib}/c.png")), "[图片]"},
        {"file URL without slashes, any case", qq, "<img src='FILE:{pics}/c.png'>",
         qq_xml(qq_picture("{lib}/c.png")), "[图片]"},
        {"texts between several pictures", qq,
         "a<br>\r\nb<img src=\"{pics}/c.png\"><p>mid</p>"
         "<img src='file://localhost{pics}/a%20b.png'>&lt;end&gt;",
         qq_xml(qq_text_element("a b") + qq_picture("{lib}/c.png") + qq_text_element("mid") +
                qq_picture("{lib}/a b.png") + qq_text_element("<end>")),
         "a b[图片]mid[图片]<end>"},
        {"remote, inline and missing pictures are left out", qq,
         "<img src=\"https://x/y.png\">t<img src=\"data:image/png;base64,AAAA\">"
         "<img src=\"{pics}/nope.png\"><img src=\"{pics}/c.png\">",
         qq_xml(qq_text_element("t") + qq_picture("{lib}/c.png")), "t[图片]"},
        {"text holding the CDATA end", qq, "a]]&gt;b<img src=\"{pics}/c.png\">",
         qq_xml("<EditElement type=\"0\"><![CDATA[a]]]]><![CDATA[>b]]></EditElement>" +
                qq_picture("{lib}/c.png")),
         "a]]>b[图片]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ImRichFromHtml> result = convert(c.html, c.process);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->rich_text, expand(c.rich_text));
        EXPECT_EQ(result->text, c.text);
    }
    EXPECT_EQ(test::read_test_file(library() / "a b.png"), test::png_like("png a b"));
    EXPECT_EQ(test::read_test_file(library() / "q>r.png"), test::png_like("png q>r"));
}

TEST_F(HtmlToImRich, GivesNothingWithoutAMessengerOrALocalPicture) {
    struct Case {
        std::string name;
        std::string process;
        std::string html;
    };
    const std::string qq = std::string(kQqProcess);
    const Case cases[] = {
        {"not a messenger", "/usr/lib/firefox/firefox", "<img src=\"{pics}/c.png\">"},
        {"no process", "", "<img src=\"{pics}/c.png\">"},
        {"no picture tag", qq, "<p>hi</p><image src=\"{pics}/c.png\">"},
        {"remote and inline only", qq,
         "<img src=\"https://a/b.png\"><img src='HTTP://a/c.png'><img src=\"data:x\">"},
        {"another tag name", qq, "<imgx src=\"{pics}/c.png\">"},
        {"src inside a longer name", qq, "<img datasrc=\"{pics}/c.png\">"},
        {"unquoted source", qq, "<img src={pics}/c.png>"},
        {"empty source", qq, "<img src=\"\"><img src=' '>"},
        {"a \">\" before src ends the tag", qq, "<img alt=\"1 > 2\" src=\"{pics}/c.png\">"},
        {"no \">\" after the source", qq, "<img src=\"{pics}/c.png\""},
        {"unterminated quote", qq, "<img src=\"{pics}/c.png>"},
        {"a folder", qq, "<img src=\"{pics}/folder.png\">"},
        {"a file URL of another host", qq, "<img src=\"file://elsewhere{pics}/c.png\">"},
        {"another scheme", qq, "<img src=\"ftp://h{pics}/c.png\">"},
        {"a missing file", qq, "<img src=\"{pics}/none.png\">text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.html, c.process), std::nullopt) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(library()));
}

TEST_F(HtmlToImRich, SurvivesHostileHtml) {
    // Each input is large enough that reading it more than a bounded number of times per byte
    // would not finish; none of them may crash.
    const std::string many_opens(1 << 20, '<');
    std::string open_tags;
    std::string unclosed_sources;
    std::string quoted_tags;
    for (int i = 0; i < 100000; ++i) {
        open_tags += "<img ";
        unclosed_sources += "<img src=\"x\" ";
        quoted_tags += "<img src='";
    }
    struct Case {
        std::string name;
        std::string html;
        std::optional<std::string> text;  // the text of the result, none for no result
    };
    const std::string qq = std::string(kQqProcess);
    const Case cases[] = {
        {"picture tags never closed", open_tags, std::nullopt},
        {"sources without a closing >", unclosed_sources, std::nullopt},
        {"sources that swallow the next tag", quoted_tags + ">", std::nullopt},
        {"an endless quoted value", "<img src=\"" + std::string(1 << 22, 'a') + ">", std::nullopt},
        {"opening brackets then a picture", many_opens + "<img src=\"{pics}/c.png\">",
         std::string(many_opens.size(), '<') + "[图片]"},
        {"unclosed tags then a picture", open_tags + "><img src=\"{pics}/c.png\">x", "[图片]x"},
        {"ampersands", std::string(1 << 20, '&') + "<img src=\"{pics}/c.png\">",
         std::string(1 << 20, '&') + "[图片]"},
        {"invalid UTF-8 and NULs", "\xFF<img\xC3 src='\x80'>\0<img\0src=\"{pics}/c.png\">\xE2\x82"s,
         "\xFF\0[图片]\xE2\x82"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ImRichFromHtml> result = convert(c.html, qq);
        ASSERT_EQ(result.has_value(), c.text.has_value());
        if (result) {
            EXPECT_EQ(result->text, *c.text);
        }
        (void)html_fragment_text(c.html);
    }
}

}  // namespace
}  // namespace qm

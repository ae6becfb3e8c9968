#include "core/model/im_rich_fields.h"

#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

// A WeChat document: text, image, file.
constexpr std::string_view kWechatXml =
    "<WeChatRichEditFormat><EditElement type=\"0\"><![CDATA[hi]]></EditElement>"
    "<EditElement type=\"1\" filepath=\"/tmp/a.png\"></EditElement>"
    "<EditElement type=\"3\" filepath=\"/tmp/doc.pdf\"></EditElement></WeChatRichEditFormat>";
// A QQ document that names its family with an Info element.
constexpr std::string_view kQqInfoXml =
    "<QQRichEditFormat><Info version=\"1001\"></Info>"
    "<EditElement type=\"0\"><![CDATA[hello]]></EditElement>"
    "<EditElement type=\"3\" filepath=\"C:\\img\\a.png\"></EditElement></QQRichEditFormat>";
// A QQ envelope whose content says nothing about the family.
constexpr std::string_view kQqPlainXml =
    "<QQRichEditFormat><EditElement type=\"0\">x</EditElement></QQRichEditFormat>";

std::string text_elements_xml(int count) {
    std::string xml = "<QQRichEditFormat>";
    for (int i = 0; i < count; ++i) {
        xml += "<EditElement type=\"0\">t" + std::to_string(i) + "</EditElement>";
    }
    return xml + "</QQRichEditFormat>";
}

TEST(ImRichFields, OriginComesFromTheProcessFirstThenTheText) {
    struct Case {
        std::string_view process;
        std::string_view text;
        ImRichFamily expected;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Tencent\\QQ.exe", kWechatXml, ImRichFamily::Qq},
        {"/opt/tim/TIM.exe", "", ImRichFamily::Qq},
        {"WeChat.exe", kQqInfoXml, ImRichFamily::Wechat},
        {"WXWork.exe", kQqInfoXml, ImRichFamily::Wework},
        {"notepad.exe", kWechatXml, ImRichFamily::Wechat},
        {"notepad.exe", kQqInfoXml, ImRichFamily::Qq},
        {"", kQqPlainXml, ImRichFamily::Qq},
        {"", "<WeChatRichEditFormat/>", ImRichFamily::Wechat},
        {"", "not xml at all", ImRichFamily::Qq},
        {"", "", ImRichFamily::Qq},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(im_rich_origin_family(c.process, c.text), c.expected)
            << c.process << " / " << c.text;
    }
}

TEST(ImRichFields, OriginNames) {
    EXPECT_EQ(im_rich_origin_name(ImRichFamily::Qq), "qq");
    EXPECT_EQ(im_rich_origin_name(ImRichFamily::Wechat), "wechat");
    EXPECT_EQ(im_rich_origin_name(ImRichFamily::Wework), "wework");
    EXPECT_EQ(im_rich_origin_name(ImRichFamily::Unknown), std::nullopt);
}

TEST(ImRichFields, SegmentObjectsCarryTextOrPathByKind) {
    struct Case {
        ImRichSegment element;
        std::string expected;
    };
    const Case cases[] = {
        {{ImRichSegmentKind::Text, "a\"b", "ignored"},
         R"({"kind":"text","text":"a\"b","path":null})"},
        {{ImRichSegmentKind::Image, "ignored", "/p/a.png"},
         R"({"kind":"image","text":null,"path":"/p/a.png"})"},
        {{ImRichSegmentKind::File, "", "C:\\d.pdf"},
         R"({"kind":"file","text":null,"path":"C:\\d.pdf"})"},
        {{ImRichSegmentKind::Placeholder, "[emoji]", ""},
         R"({"kind":"placeholder","text":"[emoji]","path":null})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dump_json_compact(rich_segment_json(c.element)), c.expected);
    }
}

TEST(ImRichFields, TakesAtMostTwelveSegments) {
    std::vector<ImRichSegment> elements(20, ImRichSegment{ImRichSegmentKind::Text, "x", ""});
    elements[11].text = "last kept";
    const auto kept = take_rich_segments(elements);
    ASSERT_EQ(kept.size(), 12u);
    EXPECT_EQ(kept.back().text, "last kept");
    EXPECT_EQ(take_rich_segments(std::span(elements).first(3)).size(), 3u);
}

TEST(ImRichFields, NothingForOtherKindsOrAbsentText) {
    EXPECT_EQ(build_im_rich_fields(false, "QQ.exe", std::string(kQqInfoXml), {}), ImRichFields{});
    EXPECT_EQ(build_im_rich_fields(true, "QQ.exe", std::nullopt, {}), ImRichFields{});
}

TEST(ImRichFields, BlankTextGetsAnOriginUnlessTheBlankTestIsOn) {
    const std::optional<std::string> blank = " ";
    const ImRichFields without_test = build_im_rich_fields(true, "", blank, {});
    EXPECT_EQ(without_test.origin, "qq");
    EXPECT_TRUE(without_test.segments.empty());

    const ImRichFields with_test =
        build_im_rich_fields(true, "", blank, {.limit_segments = true, .blank_gives_none = true});
    EXPECT_EQ(with_test, ImRichFields{});
}

TEST(ImRichFields, SegmentsFollowTheDocumentInOrder) {
    const ImRichFields fields = build_im_rich_fields(true, "", std::string(kWechatXml), {});
    EXPECT_EQ(fields.origin, "wechat");
    ASSERT_EQ(fields.segments.size(), 3u);
    EXPECT_EQ(dump_json_compact(fields.segments[0]), R"({"kind":"text","text":"hi","path":null})");
    EXPECT_EQ(dump_json_compact(fields.segments[1]),
              R"({"kind":"image","text":null,"path":"/tmp/a.png"})");
    EXPECT_EQ(dump_json_compact(fields.segments[2]),
              R"({"kind":"file","text":null,"path":"/tmp/doc.pdf"})");
}

TEST(ImRichFields, TheLimitKeepsTwelveOfTwentyElements) {
    const std::optional<std::string> xml = text_elements_xml(20);
    EXPECT_EQ(build_im_rich_fields(true, "QQ.exe", xml, {}).segments.size(), 20u);
    const ImRichFields limited =
        build_im_rich_fields(true, "QQ.exe", xml, {.limit_segments = true});
    ASSERT_EQ(limited.segments.size(), 12u);
    EXPECT_EQ(limited.segments.back()["text"], "t11");
}

}  // namespace
}  // namespace qm

// The messenger document's canvas text and position map, and the HTML images' local paths and
// CSS sizes.
#include "ui/editor/model/rich_canvas_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace qm {
namespace {

// Checks how messenger XML becomes canvas text, where each item ties a byte range of the canvas to
// a byte range of the XML, and how an HTML image's attributes, style and source become sizes and a
// local path. The flatten tests go through the parse helper here, which records a failed parse and
// hands back an empty document so that the caller still runs its own checks. The number, sizing
// and path tests are tables of input and expected result and share no state.
RichEditDocument rich_model_parse(std::string_view xml) {
    auto parsed = parse_rich_edit_document(xml, ImRichFamily::Qq);
    EXPECT_TRUE(parsed.has_value()) << xml;
    return parsed ? *parsed : RichEditDocument{};
}

// Canvas offsets count UTF-8 bytes, not characters. The first text gives five bytes, since CR LF
// becomes one newline and the escaped ampersand is decoded. The placeholder U+FFFC takes three
// bytes, so the image spans 5 to 8, d spans 8 to 9 and the unknown element 9 to 12.
TEST(RichCanvasModelFlatten, TextElementsGiveTextAndOtherNodesOneObjectEach) {
    const std::string xml =
        "<QQRichEditFormat a='x>y'><Info version='1'/>"
        "<EditElement type='0'>a\r\nb&amp;c</EditElement>"
        "<EditElement type='1' filepath='C:\\p.png'/>"
        "<EditElement type='0'><![CDATA[d]]></EditElement>"
        "<Unknown>z</Unknown></QQRichEditFormat>";
    const RichEditDocument document = rich_model_parse(xml);
    const ImCanvasText canvas = flatten_im_document(document);
    EXPECT_EQ(canvas.text,
              "a\nb&c\xEF\xBF\xBC"
              "d\xEF\xBF\xBC");
    ASSERT_EQ(canvas.items.size(), 4u);

    // The XML ranges of the items are exactly their nodes' XML, the Info node's place skipped.
    const std::string rendered = render_rich_edit_document(document);
    // The items' source offsets are used below as positions in the rendered string, so rendering
    // must first give back the input byte for byte, raw CR LF and escapes included.
    ASSERT_EQ(rendered, xml);
    const std::string first = "<EditElement type='0'>a\r\nb&amp;c</EditElement>";
    EXPECT_EQ(rendered.substr(canvas.items[0].source_start,
                              canvas.items[0].source_end - canvas.items[0].source_start),
              first);
    // Neighbouring items must meet without gap or overlap in both the XML and the canvas. Info
    // leaves no gap because it stands before the first item.
    for (std::size_t i = 0; i + 1 < canvas.items.size(); ++i) {
        EXPECT_EQ(canvas.items[i].source_end, canvas.items[i + 1].source_start) << i;
        EXPECT_EQ(canvas.items[i].canvas_end, canvas.items[i + 1].canvas_start) << i;
    }
    EXPECT_EQ(canvas.items.back().source_end,
              rendered.size() - std::string("</QQRichEditFormat>").size());

    struct Expected {
        bool is_object;
        bool is_protected;
        std::uint64_t canvas_start;
        std::uint64_t canvas_end;
    };
    const Expected expected[] = {
        {false, false, 0, 5}, {true, false, 5, 8}, {false, false, 8, 9}, {true, true, 9, 12}};
    for (std::size_t i = 0; i < canvas.items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(canvas.items[i].is_object, expected[i].is_object);
        // Protection is compared for objects alone: the image is unprotected, the element with an
        // unknown name is protected.
        if (expected[i].is_object) {
            EXPECT_EQ(canvas.items[i].is_protected, expected[i].is_protected);
        }
        EXPECT_EQ(canvas.items[i].canvas_start, expected[i].canvas_start);
        EXPECT_EQ(canvas.items[i].canvas_end, expected[i].canvas_end);
    }
}

TEST(RichCanvasModelFlatten, AnEmptyEnvelopeShowsNothing) {
    EXPECT_EQ(flatten_im_document(rich_model_parse("<QQRichEditFormat/>")), ImCanvasText{});
    EXPECT_EQ(flatten_im_document(rich_model_parse("<QQRichEditFormat></QQRichEditFormat>")),
              ImCanvasText{});
}

// A dot needs a digit after it and an exponent needs digits, so .5 passes while 1. and 1e+ fail.
// Range counts too: 1e-60 is too small for a float and becomes 0, but 1e60 is above the largest
// float and is refused. Negative zero passes because its value is not below zero.
TEST(RichCanvasModelCssNumber, AcceptsPlainNonNegativeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    const Case cases[] = {
        {"0", 0.0f},
        {"12", 12.0f},
        {"+3", 3.0f},
        {".5", 0.5f},
        {"1.25", 1.25f},
        {"1e2", 100.0f},
        {"2E-1", 0.2f},
        {"-0", 0.0f},
        {"1e-60", 0.0f},
        {"", std::nullopt},
        {"1.", std::nullopt},
        {".", std::nullopt},
        {"-1", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1px", std::nullopt},
        {"1e60", std::nullopt},
        {"+-1", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parse_css_number(c.text);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_FLOAT_EQ(*value, *c.value);
        }
    }
    const auto negative_zero = parse_css_number("-0.0");
    ASSERT_TRUE(negative_zero.has_value());
    EXPECT_EQ(*negative_zero, 0.0f);
}

ImageLength rich_px(float value) {
    return {ImageLengthKind::Pixels, value};
}
ImageLength rich_pct(float value) {
    return {ImageLengthKind::Percent, value};
}
// The number matters when a percentage height cannot be resolved: height:30% keeps 30 here, while
// em, calc and keyword lengths carry 0.
ImageLength rich_unresolved(float value = 0.0f) {
    return {ImageLengthKind::Unresolved, value};
}
ImageLength rich_auto() {
    return {};
}

// The expected fields run width, height, max-width, max-height. A declaration that parses replaces
// the attribute even when its length is unresolved, so 10em drops the attribute's 10. One that
// doesn't parse leaves the attribute standing: width:5 has no unit and is ignored, though width:0
// needs none. An !important value holds against a later plain one, so 100px beats 50px.
TEST(RichCanvasModelSizing, AttributesThenStyleWithImportantLast) {
    struct Case {
        std::optional<std::uint32_t> width;
        std::optional<std::uint32_t> height;
        std::optional<std::string> style;
        ImageSizing expected;
    };
    const Case cases[] = {
        {40, 30, std::nullopt, {rich_px(40), rich_px(30), rich_auto(), rich_auto()}},
        {std::nullopt, std::nullopt, std::nullopt, {}},
        {10, 10, "width:50%;height:30%", {rich_pct(50), rich_unresolved(30), {}, {}}},
        {10, std::nullopt, "width: 10em", {rich_unresolved(), {}, {}, {}}},
        {10, std::nullopt, "width: 2rem", {rich_unresolved(), {}, {}, {}}},
        {10, std::nullopt, "width:0", {rich_px(0), {}, {}, {}}},
        {10, std::nullopt, "width:5", {rich_px(10), {}, {}, {}}},
        {10, std::nullopt, "width:-5px", {rich_px(10), {}, {}, {}}},
        {10, std::nullopt, "width:abcpx", {rich_px(10), {}, {}, {}}},
        {10, std::nullopt, "width:100px !important; width:50px", {rich_px(100), {}, {}, {}}},
        {10, std::nullopt, "WIDTH : 12PX", {rich_px(12), {}, {}, {}}},
        {10, 20, "width:auto;height:AUTO", {rich_auto(), rich_auto(), {}, {}}},
        {std::nullopt,
         std::nullopt,
         "max-width:80%;max-height:40%",
         {{}, {}, rich_pct(80), rich_unresolved(40)}},
        {std::nullopt,
         std::nullopt,
         "max-width:none;max-height:12px",
         {{}, {}, rich_auto(), rich_px(12)}},
        {std::nullopt, std::nullopt, "max-width:auto", {}},
        {10, std::nullopt, "width:calc(100% - 2px)", {rich_unresolved(), {}, {}, {}}},
        {10, std::nullopt, "width:calc(1px", {rich_px(10), {}, {}, {}}},
        {10, std::nullopt, "width:inherit", {rich_unresolved(), {}, {}, {}}},
        {10, std::nullopt, "width:fit-content(20px)", {rich_unresolved(), {}, {}, {}}},
        {10, std::nullopt, "width:3vmin;height:2q", {rich_unresolved(), rich_unresolved(), {}, {}}},
        {10, std::nullopt, "width:wide; color: red; width", {rich_px(10), {}, {}, {}}},
        {10, std::nullopt, "min-width:5px", {rich_px(10), {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.value_or("(no style)"));
        HtmlImage image;
        image.width = c.width;
        image.height = c.height;
        image.style = c.style;
        EXPECT_EQ(html_image_sizing(image), c.expected);
    }
}

// Percent decoding applies to file URLs, whose scheme may be in any case, and the slash before a
// drive letter is dropped. A bad escape such as %zz refuses the whole path, but a lone % at the
// end is kept. %FF is refused: that byte can't occur in UTF-8. A drive letter with its colon, as
// in d:/x.png, is not taken for a URL scheme.
TEST(RichCanvasModelPaths, LocalFilesOnlyWithDecodedFileUrls) {
    struct Case {
        const char* src;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"FILE:///C:/My%20Pictures/a.png", "C:/My Pictures/a.png"},
        {"file:///home/me/a%20b.png", "/home/me/a b.png"},
        {"file:///home/me/a%zzb.png", std::nullopt},
        {"file:///home/me/50%", "/home/me/50%"},
        {"file:///home/me/%FF.png", std::nullopt},
        {"file:///relative%2F", "/relative/"},
        {"C:\\pics\\a.png", "C:\\pics\\a.png"},
        {"\\\\server\\share\\a.png", "\\\\server\\share\\a.png"},
        {"/usr/share/a.png", "/usr/share/a.png"},
        {"pics/a.png", std::nullopt},
        {"mailto:me@example.com", std::nullopt},
        {"http://example.com/a.png", std::nullopt},
        {"HTTPS://example.com/a.png", std::nullopt},
        {"//example.com/a.png", std::nullopt},
        {"data:image/png;base64,AAAA", std::nullopt},
        {"data:text/plain,x", std::nullopt},
        {"file:a.png", std::nullopt},
        {"d:/x.png", "d:/x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(html_image_local_path(c.src), c.path);
    }
    // The path rule alone takes what the image rule turns away first.
    EXPECT_EQ(resolve_image_local_path("//server/share/a.png"), "//server/share/a.png");
}

}  // namespace
}  // namespace qm

/*
 * Runs tables of input and expected result through the readers of HTML attribute values: colours,
 * image sources, data URIs, base64 text and the numeric references handed to the HTML parser. A
 * colour or payload that cannot be read gives std::nullopt, while a refused image source is itself
 * a variant alternative that carries its reason. Image strings take two steps,
 * resolve_html_image_source to classify them and decode_data_uri_image to take the bytes out, and
 * the decode helper joins the two. The tests share no state and may run in any order.
 */
#include "ui/html_values/html_values.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/ui/content/content_test_values.h"
#include "ui/html_values/html_parser_input.h"

namespace qm {

// GoogleTest prints a value through operator<< when lookup finds one, so a failed colour
// comparison shows the colour and not its raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgba8& c);  // in content_colors_test.cpp

std::ostream& operator<<(std::ostream& out, const HtmlImageSource& source) {
    struct Printer {
        std::ostream& out;
        void operator()(const HtmlImageLocal& v) const { out << "Local `" << v.path << "`"; }
        void operator()(const HtmlImageRelative& v) const {
            out << "Relative `" << v.source << "`";
        }
        // Prints the length and not the URI, which can run to megabytes.
        void operator()(const HtmlImageData& v) const {
            out << "Data " << v.mime << " (" << v.uri.size() << " bytes)";
        }
        void operator()(const HtmlImageUnsupported& v) const {
            out << "Unsupported `" << v.source << "` reason " << static_cast<int>(v.reason);
        }
    };
    // std::visit needs an overload for each alternative, so a new kind of source does not compile
    // until Printer can print it.
    std::visit(Printer{out}, source);
    return out;
}

namespace {

using test::rgba;

TEST(HtmlValues, Colors) {
    struct Case {
        std::string_view text;
        std::optional<Rgba8> color;
    };
    // Short hex forms double each digit: the 8 in "#fff8" becomes 0x88, which is 136. Fractions
    // round to the nearest step, so 50% is 127.5 and gives 128, and an alpha of 0.25 is 63.75 and
    // gives 64. Channels out of range are clamped (300 to 255, -5 to 0), but a wrong count of
    // channels or a missing bracket refuses the whole text.
    const std::vector<Case> cases{
        {"#FFF", rgba(255, 255, 255)},
        {"  #ffffff \n", rgba(255, 255, 255)},
        {"#fff8", rgba(255, 255, 255, 136)},
        {"#11223344", rgba(0x11, 0x22, 0x33, 0x44)},
        {"#fffffff", std::nullopt},
        {"#ggg", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {"RGB(255, 0, 0)", rgba(255, 0, 0)},
        {"rgb(100%, 50%, 0%)", rgba(255, 128, 0)},
        {"rgb(300,-5,0)", rgba(255, 0, 0)},
        {"rgba(0,0,0,0.5)", rgba(0, 0, 0, 128)},
        {"rgba(0 0 0 / 50%)", rgba(0, 0, 0, 128)},
        {"rgb(1,2,3,0.25)", rgba(1, 2, 3, 64)},
        {"rgba(1,2,3)", rgba(1, 2, 3)},
        {"rgb(+1, 2.5e1, 3)", rgba(1, 25, 3)},
        {"rgb(1,2)", std::nullopt},
        {"rgb(1,2,3,4,5)", std::nullopt},
        {"rgb(1,2,3", std::nullopt},
        {"rgb(1\t2\t3)", std::nullopt},  // tabs do not separate
        {"rgb(a,2,3)", std::nullopt},
        {"rgb(1e39,2,3)", std::nullopt},  // infinite as a 32-bit float
        {"rgb(inf,2,3)", std::nullopt},
        {"rgb(nan,2,3)", std::nullopt},
        {"Transparent", rgba(0, 0, 0, 0)},
        {"darkgrey", rgba(169, 169, 169)},
        {"rebeccapurple", rgba(102, 51, 153)},
        {" Navy ", rgba(0, 0, 128)},
        {"hsl(0, 100%, 50%)", std::nullopt},
        {"currentcolor", std::nullopt},
        {"reddish", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_html_color(c.text), c.color) << "text: `" << c.text << "`";
    }
}

// Tests one channel by itself: halves round up, the result is clamped to 0..255, and the whole
// piece must be a number with at most one percent sign after it.
TEST(HtmlValues, RgbChannels) {
    EXPECT_EQ(parse_rgb_channel("127.5"), 128);
    EXPECT_EQ(parse_rgb_channel("-0.5"), 0);
    EXPECT_EQ(parse_rgb_channel("50%"), 128);
    EXPECT_EQ(parse_rgb_channel("200%"), 255);
    EXPECT_EQ(parse_rgb_channel("%"), std::nullopt);
    EXPECT_EQ(parse_rgb_channel("5%%"), std::nullopt);
    EXPECT_EQ(parse_rgb_channel(""), std::nullopt);
    EXPECT_EQ(parse_rgb_channel("12px"), std::nullopt);
}

// The four helpers below build expected values as the variant type, so that a table row and the
// resolver's result compare directly.
HtmlImageSource local_source(std::string path) {
    return HtmlImageLocal{std::move(path)};
}
HtmlImageSource relative(std::string source) {
    return HtmlImageRelative{std::move(source)};
}
// Both arguments are strings, so swapping them would still compile: the type comes first, the
// whole URI second.
HtmlImageSource data(std::string mime, std::string uri) {
    return HtmlImageData{std::move(mime), std::move(uri)};
}
// The source is the text after trimming, which is why a blank attribute expects "".
HtmlImageSource refused(std::string source, UnsupportedImageReason reason) {
    return HtmlImageUnsupported{std::move(source), reason};
}

TEST(HtmlValues, ImageSources) {
    using enum UnsupportedImageReason;
    struct Case {
        std::string_view src;
        HtmlImageSource source;
    };
    // The order of the checks shows in the rows. Percent escapes are decoded before a file path is
    // judged, so "%5C%5Cnas" turns into two backslashes and counts as Remote. A query or fragment
    // is cut from a file URL but makes a plain relative name Malformed. "C:a.png" has no slash
    // after the colon, so its "C" is read as a scheme. A refused source keeps its spelling,
    // escapes included.
    const std::vector<Case> cases{
        {"", refused("", Empty)},
        {"  \t ", refused("", Empty)},
        {"C:\\Pictures\\a.png", local_source("C:\\Pictures\\a.png")},
        {" /home/me/a.png ", local_source("/home/me/a.png")},
        {"file:///C:/My%20Pictures/a.png", local_source("C:/My Pictures/a.png")},
        {"file://localhost/D:/b.gif", local_source("D:/b.gif")},
        {"FILE://LOCALHOST/home/me/%E4%B8%AD.png?v=1#x", local_source("/home/me/\xE4\xB8\xAD.png")},
        {"FILE:///c:/x.png", local_source("c:/x.png")},
        {"file:/tmp/a.png", local_source("/tmp/a.png")},
        {"file://nas/share/c.png", refused("file://nas/share/c.png", Remote)},
        {"file:////nas/share/c.png", refused("file:////nas/share/c.png", Remote)},
        {"file:///%5C%5Cnas/c.png", refused("file:///%5C%5Cnas/c.png", Remote)},
        {"file://host", refused("file://host", Malformed)},
        {"file:///tmp/a%2", refused("file:///tmp/a%2", Malformed)},
        {"file:///tmp/a%zz.png", refused("file:///tmp/a%zz.png", Malformed)},
        {"file:///tmp/%FF.png", refused("file:///tmp/%FF.png", Malformed)},  // not UTF-8
        {"file:///tmp/%0A.png", refused("file:///tmp/%0A.png", Malformed)},
        {"file:relative.png", refused("file:relative.png", Malformed)},
        {"\\\\server\\share\\a.png", refused("\\\\server\\share\\a.png", Remote)},
        {"//cdn.example/a.png", refused("//cdn.example/a.png", Remote)},
        {"https://example.com/a.png", refused("https://example.com/a.png", Remote)},
        {"HTTP://example.com/a.png", refused("HTTP://example.com/a.png", Remote)},
        {"cid:part1@mail", refused("cid:part1@mail", UnsupportedScheme)},
        {"C:a.png", refused("C:a.png", UnsupportedScheme)},
        {"img/a.png", relative("img/a.png")},
        {"a.png", relative("a.png")},
        {"/", local_source("/")},
        {"a.png?v=2", refused("a.png?v=2", Malformed)},
        {"#frag", refused("#frag", Malformed)},
        {"a\nb.png", refused("a\nb.png", Malformed)},
        {"a\xC2\x85"
         "b.png",
         refused("a\xC2\x85"
                 "b.png",
                 Malformed)},
        {"data:image/png;base64,AAAA", data("image/png", "data:image/png;base64,AAAA")},
        {"DATA:IMAGE/JPEG;BASE64,AAAA", data("image/jpeg", "DATA:IMAGE/JPEG;BASE64,AAAA")},
        {"data:image/svg+xml,<svg/>", refused("data:image/svg+xml,<svg/>", UnsupportedScheme)},
        {"data:image/jpg;base64,AA", refused("data:image/jpg;base64,AA", UnsupportedScheme)},
        {"data: image/png,AA", refused("data: image/png,AA", UnsupportedScheme)},
        {"data:image/png", refused("data:image/png", Malformed)},
        {"data:image/png;base64,QU\nJD", refused("data:image/png;base64,QU\nJD", Malformed)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_html_image_source(c.src), c.source) << "src: `" << c.src << "`";
    }
    // The variant order is the sources' numbering.
    EXPECT_EQ(local_source("/a").index(), 0U);
    EXPECT_EQ(relative("a").index(), 1U);
    EXPECT_EQ(data("image/png", "data:image/png,").index(), 2U);
    EXPECT_EQ(refused("", Empty).index(), 3U);
    // Printer writes a reason as this integer, so "reason 3" in its output means Malformed.
    EXPECT_EQ(static_cast<int>(Malformed), 3);
}

// Takes the same two steps for each string; a source that does not resolve to a Data alternative
// ends as std::nullopt.
std::optional<DataUriImage> decode(std::string_view src) {
    return decode_data_uri_image(resolve_html_image_source(src));
}

// Takes a std::string so that expected bytes can hold a NUL, as the "Ab\0c" row does with its
// explicit length of 4.
std::optional<DataUriImage> image(std::string bytes, std::string mime) {
    return DataUriImage{std::move(bytes), std::move(mime)};
}

TEST(HtmlValues, DataUriImages) {
    struct Case {
        std::string_view src;
        std::optional<DataUriImage> image;
    };
    // Percent escapes are undone before base64 is read: "QU%4AD" becomes "QUJD" and then "ABC".
    // "QUJ" carries 18 bits, two bytes and the spare bits 01; spare bits must be zero, so it is
    // refused.
    const std::vector<Case> cases{
        {"data:image/png;base64,QUJD", image("ABC", "image/png")},
        {"data:image/png;base64,QU JD", image("ABC", "image/png")},  // spaces are skipped
        {"DATA:IMAGE/PNG;BASE64,QUJD", image("ABC", "image/png")},
        {"data:image/gif;charset=utf-8;base64,QUJD", image("ABC", "image/gif")},
        // The last piece is not exactly "base64": the payload is taken as it is.
        {"data:image/gif;charset=utf-8; base64,QUJD", image("QUJD", "image/gif")},
        {"data:image/bmp,%41%62%00c", image(std::string("Ab\0c", 4), "image/bmp")},
        {"data:image/webp;base64,QU%4AD", image("ABC", "image/webp")},
        {"data:image/tiff,", image("", "image/tiff")},
        {"data:image/png,%4", std::nullopt},
        {"data:image/png;base64,QUJ", std::nullopt},  // leftover bits
        {"data:image/png;base64,Q", std::nullopt},
        {"data:image/svg+xml;base64,QUJD", std::nullopt},
        {"https://example.com/a.png", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.src), c.image) << "src: `" << c.src << "`";
    }
    // A Data source whose stored type does not match its header is not trusted.
    EXPECT_EQ(decode_data_uri_image(data("image/gif", "data:image/png;base64,QUJD")), std::nullopt);
    // Here the two types agree and the "data:" prefix is what is missing.
    EXPECT_EQ(decode_data_uri_image(data("image/png", "image/png;base64,QUJD")), std::nullopt);
}

TEST(HtmlValues, ADataUriLongerThanEightMebibytesIsNeverDecoded) {
    const std::string header = "data:image/png;base64,";
    // The header has 22 characters, which leaves 8,388,586 letters. "A" stands for six zero bits,
    // so any spare bits at the end are zero and the text stays valid base64.
    std::string uri = header + std::string(kMaxDataUriBytes - header.size(), 'A');
    ASSERT_EQ(uri.size(), 8U * 1024 * 1024);
    const auto at_limit = decode(uri);
    ASSERT_TRUE(at_limit.has_value());
    // 8,388,586 letters are 2,097,146 groups of four and two more, giving 6,291,438 bytes and one
    // more. The integer division rounds down to the same 6,291,439.
    EXPECT_EQ(at_limit->bytes.size(), (kMaxDataUriBytes - header.size()) * 3 / 4);
    uri.push_back('A');
    // One letter more still resolves to a Data source, and three trailing letters are valid
    // base64, so the std::nullopt below can come from the length limit alone.
    ASSERT_EQ(resolve_html_image_source(uri).index(), 2U);
    EXPECT_EQ(decode(uri), std::nullopt);
}

TEST(HtmlValues, Base64Payloads) {
    struct Case {
        std::string_view text;
        // An empty string is a successful decode to no bytes and differs from std::nullopt.
        std::optional<std::string> bytes;
    };
    // Padding may be left out, but once begun it must be complete: "QQ" and "QQ==" pass, "QQ="
    // does not. In "QR==" the R is 010001, whose last four bits fit no byte and are not zero. The
    // alphabet is the one with + and /, so "-" is refused, and a vertical tab is not among the
    // skipped blanks.
    const std::vector<Case> cases{
        {"", ""},
        {" \t\r\n", ""},
        {"QQ", "A"},
        {"QQ==", "A"},
        {"QQ = = ", "A"},
        {"QQ=", std::nullopt},
        {"Q", std::nullopt},
        {"QR==", std::nullopt},  // leftover bits
        {"QUI", "AB"},
        {"QUI=", "AB"},
        {"QUI==", std::nullopt},
        {"QQ==QQ", std::nullopt},  // data after padding
        {"QQ===", std::nullopt},
        {"=", std::nullopt},
        {"QUJD", "ABC"},
        {"QU\nJD\n", "ABC"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"QU-D", std::nullopt},
        {"QUJD\v", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_base64_payload(c.text), c.bytes) << "text: `" << c.text << "`";
    }
}

TEST(HtmlValues, SupportedTypesAndAbsolutePaths) {
    for (const std::string_view mime :
         {"image/png", "image/gif", "image/bmp", "image/jpeg", "image/webp", "image/tiff"}) {
        EXPECT_TRUE(is_supported_image_mime(mime)) << mime;
    }
    // The check expects lower case; the resolver lowers the type first, as its IMAGE/JPEG row
    // shows.
    for (const std::string_view mime :
         {"image/jpg", "image/svg+xml", "IMAGE/PNG", "", "text/plain"}) {
        EXPECT_FALSE(is_supported_image_mime(mime)) << mime;
    }
    EXPECT_TRUE(is_absolute_image_path("/a"));
    EXPECT_TRUE(is_absolute_image_path("c:\\a"));
    EXPECT_TRUE(is_absolute_image_path("Z:/"));
    // A drive needs a letter, a colon and then a slash or backslash.
    EXPECT_FALSE(is_absolute_image_path("C:"));
    EXPECT_FALSE(is_absolute_image_path("1:/a"));
    EXPECT_FALSE(is_absolute_image_path("a/b"));
    EXPECT_FALSE(is_absolute_image_path(""));
}

}  // namespace
// Only numeric references the parser would wrap are spelled again, each at its own length, so
// that every offset into the text holds.
TEST(HtmlParserInput, SpellsOnlyReferencesPastTheParsersInt) {
    struct Case {
        const char* text;
        const char* clamped;  // nullptr: left as it is
    };
    // 2147483647 is the largest 32-bit int and stays. Larger values become 1114112, or 0x110000,
    // one past the last code point, padded with zeros to the old digit count. Without this,
    // 0x100000040 cut to 32 bits would be 0x40, the character "@".
    const Case cases[] = {
        {"a &#65; &#x10FFFF; &#2147483647; &#x7fffffff &# &#x; &amp;", nullptr},
        {"&#2147483648;", "&#0001114112;"},
        {"<p title='&#X80000000'>&#6666666666x</p>", "<p title='&#X00110000'>&#0001114112x</p>"},
        {"&#000000000000000000000000002147483648", "&#000000000000000000000000000001114112"},
        {"&#x0000000000100000040;", "&#x0000000000000110000;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::string> clamped = clamp_numeric_references(c.text);
        if (c.clamped == nullptr) {
            // A GoogleTest message is evaluated on failure alone, and failure here means that the
            // optional holds a value.
            EXPECT_FALSE(clamped) << *clamped;
        } else {
            EXPECT_EQ(clamped, std::optional<std::string>(c.clamped));
        }
    }
}

}  // namespace qm

// The bounded icon rasteriser: SVG icons accepted in their bounded subset are drawn into a
// 56 x 56 PNG; every refusal of the markup scan, the embedded rasters and the tree budget has
// its message; hostile sources (external references, scripts, entities, huge sizes, deep or
// wide trees, huge rasters, endless GIFs) give no image; raster sources are decoded under
// limits and scaled down.

#include "ui/content/icon_rasterizer.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/text.h"
#include "tests/support/large_png.h"
#include "tests/ui/content/content_test_images.h"
#include "tests/ui/content/content_test_values.h"
#include "ui/content/svg_markup_scan.h"
#include "ui/content/svg_tree_budget.h"
#include "uikit/svg_raster.h"

namespace qm {
namespace {

using test::bytes_of;

// Encodes into memory. A failed write is recorded as a test failure, but the function still
// returns whatever bytes there are.
std::string png_of(const QImage& image) {
    QByteArray png;
    QBuffer target(&png);
    // QImageWriter needs a device that can be written to; the buffer appends to the byte array
    // above, which must outlive it.
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    EXPECT_TRUE(writer.write(image));
    // The length is passed on because PNG data contains NUL bytes, at which a plain C string would
    // end.
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

std::string solid_png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return png_of(image);
}

// Base64 keeps any bytes free of quotes and angle brackets, so the result can stand inside an SVG
// attribute as it is.
std::string data_uri(std::string_view mime, std::string_view bytes) {
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return "data:" + std::string(mime) + ";base64," + raw.toBase64().toStdString();
}

// The holder's bytes decoded back.
QImage picture_of(const ImageHolder& holder) {
    const auto bytes = holder->bytes();
    // Bytes that do not decode give a null QImage of size 0 x 0, so a size check on the result
    // also proves that it decoded.
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
}

// An icon document with a 24 x 24 user space and the given content.
std::string icon(std::string_view content, std::string_view root_attributes = {}) {
    std::string source =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"24\" height=\"24\"";
    // The root already has width and height. Passing either again would make a duplicate
    // attribute, which the markup scan refuses with a message of its own.
    if (!root_attributes.empty()) {
        source += ' ';
        source += root_attributes;
    }
    source += '>';
    source += content;
    source += "</svg>";
    return source;
}

// A count of zero gives an empty string.
std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Maps success to the marker "(accepted)", so that one table can hold accepted and refused sources
// and compare them all as strings.
std::string refusal_of(std::string_view source) {
    const auto result = rasterize_svg_icon_checked(bytes_of(source));
    return result ? std::string("(accepted)") : result.error();
}

// ----- PNG and GIF bytes made by hand, for headers no encoder would write

// A PNG that declares `width` x `height` RGBA pixels but carries a few bytes of image data that
// are no zlib stream.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
    // The declared size costs nothing to build, so a header can claim 30,000 x 30,000 pixels in a
    // tiny source.
    return test::png_declaring(width, height, "not zlib");
}

using test::gif_of;

// ----- accepted icons

TEST(IconRasterizer, DrawsAnAcceptedIconInto56By56) {
    // This entry point returns an optional without a message; the tests that care about the reason
    // call rasterize_svg_icon_checked.
    const auto holder =
        rasterize_svg_icon(bytes_of(icon("<rect width=\"24\" height=\"24\" "
                                         "fill=\"#ff0000\"/>")));
    ASSERT_TRUE(holder);
    EXPECT_EQ((*holder)->format(), uikit::ImageFormat::Png);
    const QImage picture = picture_of(*holder);
    // Stops the test on a wrong size, since the pixel reads below need coordinates inside the
    // picture.
    ASSERT_EQ(picture.size(), QSize(56, 56));
    EXPECT_EQ(picture.pixelColor(28, 28), QColor(255, 0, 0));
    // The 24 units are stretched by 56/24, so the fill must reach the corner as well as the
    // centre.
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(255, 0, 0));
}

TEST(IconRasterizer, KeepsTheAspectRatioCentredInTheBox) {
    // width 48 and viewBox 0 0 24 12: the intrinsic size is 48 x 24, drawn 56 x 28 centred.
    const std::string source =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" viewBox=\"0 0 24 12\">"
        "<rect width=\"24\" height=\"12\" fill=\"#0000ff\"/><rect width=\"12\" height=\"12\" "
        "fill=\"#00ff00\"/></svg>";
    const auto scan = scan_svg_markup(source);
    ASSERT_TRUE(scan) << scan.error();
    // The missing height follows from the viewBox ratio: 48 * 12 / 24 = 24.
    EXPECT_EQ(scan->intrinsic_size, (SvgIntrinsicSize{48, 24}));
    const auto holder = rasterize_svg_icon_checked(bytes_of(source));
    ASSERT_TRUE(holder) << holder.error();
    const QImage picture = picture_of(*holder);
    ASSERT_EQ(picture.size(), QSize(56, 56));
    // The drawing is 28 rows high and centred, so (56 - 28) / 2 = 14 rows stay clear on each side
    // and it covers rows 14 to 41. Rows 4 and 52 lie well outside it.
    EXPECT_EQ(picture.pixelColor(28, 4).alpha(), 0);           // above the band
    EXPECT_EQ(picture.pixelColor(28, 52).alpha(), 0);          // below it
    EXPECT_EQ(picture.pixelColor(10, 28), QColor(0, 255, 0));  // the left half of the viewBox
    EXPECT_EQ(picture.pixelColor(45, 28), QColor(0, 0, 255));
}

TEST(IconRasterizer, AcceptsMarksDeclarationAndCommentsBeforeTheRoot) {
    // The byte order mark must come first and the XML declaration right after it, because XML
    // allows nothing before the declaration.
    const std::string source =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- one --><!-- two -->\n" +
        icon("<circle cx=\"12\" cy=\"12\" r=\"12\" fill=\"#00ff00\"/>");
    const auto holder = rasterize_svg_icon_checked(bytes_of(source));
    ASSERT_TRUE(holder) << holder.error();
    EXPECT_EQ(picture_of(*holder).pixelColor(28, 28), QColor(0, 255, 0));
}

TEST(IconRasterizer, DrawsEmbeddedRastersThroughTheirPreparedPng) {
    // The same picture twice is prepared once; both references are drawn.
    const std::string blue = data_uri("image/png", solid_png(10, 10, QColor(0, 0, 255)));
    // The second reference has blanks around the URI, which must be trimmed before it is read as a
    // data URI.
    const std::string source = icon(
        "<image x=\"0\" y=\"0\" width=\"12\" height=\"24\" xlink:href=\"" + blue +
        "\"/><image x=\"12\" y=\"0\" width=\"12\" height=\"24\" xlink:href=\" " + blue + " \"/>");
    const auto holder = rasterize_svg_icon_checked(bytes_of(source));
    ASSERT_TRUE(holder) << holder.error();
    const QImage picture = picture_of(*holder);
    // Each square picture is fitted into a 12 x 24 slot, so it covers 12 x 12 units in the middle,
    // rows 14 to 41 of the box. Row 28 crosses both pictures; a sample near the top or bottom
    // would be transparent.
    EXPECT_EQ(picture.pixelColor(14, 28), QColor(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(42, 28), QColor(0, 0, 255));
}

TEST(IconRasterizer, LocalFragmentsInPaintAndStylesPass) {
    // One reference is a bare url(#g) in an attribute, the other is quoted and spaced inside a
    // style. Both name an element of the same document, which is what the scan demands of a CSS
    // URL.
    const std::string source = icon(
        "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#f00\"/></linearGradient>"
        "</defs><rect width=\"12\" height=\"24\" fill=\"url(#g)\"/>"
        "<rect x=\"12\" width=\"12\" height=\"24\" style=\"fill: url( '#g' )\"/>");
    const auto holder = rasterize_svg_icon_checked(bytes_of(source));
    EXPECT_TRUE(holder) << holder.error();
}

TEST(IconRasterizer, ClipPathsMasksAndGradientsAreDrawn) {
    // The clip and the mask keep the left half of the 24 x 24 user space: x < 28 in the box.
    const std::string clipped = icon(
        "<defs><clipPath id=\"c\"><rect width=\"12\" height=\"24\"/></clipPath></defs>"
        "<rect width=\"24\" height=\"24\" fill=\"#ff0000\" clip-path=\"url(#c)\"/>");
    const std::string masked = icon(
        "<defs><mask id=\"m\"><rect width=\"12\" height=\"24\" fill=\"#fff\"/></mask></defs>"
        "<rect width=\"24\" height=\"24\" fill=\"#ff0000\" mask=\"url(#m)\"/>");
    // Both documents must give the same picture, so they share the checks. The mask's rectangle is
    // white because a mask works by luminance: white keeps what it covers, and the area outside is
    // dropped.
    for (const auto& [name, source] :
         {std::pair{"clip path", clipped}, std::pair{"mask", masked}}) {
        SCOPED_TRACE(name);
        const auto holder = rasterize_svg_icon_checked(bytes_of(source));
        ASSERT_TRUE(holder) << holder.error();
        const QImage picture = picture_of(*holder);
        ASSERT_EQ(picture.size(), QSize(56, 56));
        // The kept half ends at 12 * 56 / 24 = 28. Columns 4 and 24 lie left of it, 32 and 52
        // right of it, and the rows vary so that a cut along the wrong axis shows.
        EXPECT_EQ(picture.pixelColor(4, 28), QColor(255, 0, 0));
        EXPECT_EQ(picture.pixelColor(24, 50), QColor(255, 0, 0));
        EXPECT_EQ(picture.pixelColor(32, 28).alpha(), 0);
        EXPECT_EQ(picture.pixelColor(52, 4).alpha(), 0);
    }

    // Red on the left to blue on the right, across the whole box.
    const auto gradient = rasterize_svg_icon_checked(
        bytes_of(icon("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
                      "<stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient></defs>"
                      "<rect width=\"24\" height=\"24\" fill=\"url(#g)\"/>")));
    ASSERT_TRUE(gradient) << gradient.error();
    const QImage picture = picture_of(*gradient);
    // Sampling at pixel centres, column 1 is 1.5 / 56 or about 3% along the gradient, which leaves
    // red near 248 and blue near 7. Column 28 is about 51% along, hence the tolerance of 12 around
    // 128.
    const QColor left = picture.pixelColor(1, 28);
    const QColor middle = picture.pixelColor(28, 28);
    const QColor right = picture.pixelColor(54, 28);
    EXPECT_EQ(left.alpha(), 255);
    EXPECT_GT(left.red(), 240);
    EXPECT_LT(left.blue(), 15);
    EXPECT_GT(right.blue(), 240);
    EXPECT_LT(right.red(), 15);
    EXPECT_NEAR(middle.red(), 128, 12);
    EXPECT_NEAR(middle.blue(), 128, 12);
}

TEST(IconRasterizer, TheRendererReadsNoFileOfItsOwn) {
    // Straight to the renderer, past the scan: a picture and a text that exist on disk are
    // named by absolute path, by file: URL, through an XML include and as a use of another
    // document, and none is drawn.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "icon_rasterizer_local_files";
    // An output file stream does not create folders, so this has to come before the writes.
    std::filesystem::create_directories(folder);
    const std::filesystem::path picture_path = folder / "green.png";
    const std::filesystem::path text_path = folder / "words.txt";
    const std::string green = solid_png(8, 8, QColor(0, 255, 0));
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete before any document names it. The same holds for the two writes below.
    std::ofstream(picture_path, std::ios::binary) << green;
    std::ofstream(text_path, std::ios::binary) << "WWWW";
    const std::filesystem::path svg_path = folder / "square.svg";
    std::ofstream(svg_path, std::ios::binary)
        << "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"r\" width=\"56\" "
           "height=\"56\" fill=\"#0f0\"/></svg>";

    // Draws the content and counts the pixels that are not fully transparent. A parse or render
    // failure returns -1 and not 0, so a document that failed can never pass for one that drew
    // nothing.
    const auto drawn_pixels = [](const std::string& content) {
        const std::string document =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "xmlns:xi=\"http://www.w3.org/2001/XInclude\" width=\"56\" height=\"56\">" +
            content + "</svg>";
        auto raster = uikit::SvgRaster::parse(bytes_of(document));
        EXPECT_TRUE(raster) << raster.error();
        if (!raster)
            return -1;
        // The document is 56 x 56 as well, so one user unit is one pixel and a full cover counts
        // 56 * 56 = 3,136.
        const auto png = raster->render_png(56, 56);
        EXPECT_TRUE(png);
        if (!png)
            return -1;
        const QImage picture = QImage::fromData(png->data(), static_cast<int>(png->size()));
        EXPECT_EQ(picture.size(), QSize(56, 56));
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                drawn += picture.pixelColor(x, y).alpha() != 0 ? 1 : 0;
        }
        return drawn;
    };
    // The picture is asked to cover the whole box, so a single one that loads cannot be missed in
    // the count.
    const auto image_of = [](const std::string& reference) {
        return "<image width=\"56\" height=\"56\" xlink:href=\"" + reference + "\"/>";
    };
    // The same picture in the document itself is drawn: the placement is sound.
    EXPECT_EQ(drawn_pixels(image_of(data_uri("image/png", green))), 56 * 56);

    const std::string absolute = picture_path.string();
    EXPECT_EQ(drawn_pixels(image_of(absolute)), 0);
    EXPECT_EQ(drawn_pixels(image_of("file://" + absolute)), 0);
    EXPECT_EQ(drawn_pixels("<text x=\"0\" y=\"50\" font-size=\"48\" fill=\"#f00\">"
                           "<xi:include parse=\"text\" href=\"file://" +
                           text_path.string() + "\"/></text>"),
              0);
    // The fragment names the rectangle's id in square.svg. If the other document were read, its 56
    // x 56 shape would fill the box.
    for (const std::string& reference : {svg_path.string(), "file://" + svg_path.string()})
        EXPECT_EQ(drawn_pixels("<use href=\"" + reference + "#r\"/>"), 0) << reference;
    // The checks above are EXPECTs, which do not leave the test on failure, so the folder is
    // removed in that case too.
    std::filesystem::remove_all(folder);
}

// ----- refusals of the markup scan

struct Refusal {
    // Shown by SCOPED_TRACE, so that a failing row can be told from its neighbours.
    std::string name;
    std::string source;
    // The whole expected message, or "(accepted)" when the source must be drawn.
    std::string message;
};

TEST(IconRasterizer, MarkupScanRefusals) {
    // Messages used by several rows are named once. Refusal stores std::string, so each use is
    // converted explicitly.
    constexpr std::string_view kActive =
        "SVG active/unbounded content requires the generic fallback";
    constexpr std::string_view kLocal = "SVG reference must be a local fragment";
    // A well-formed SVG in a data URI. It is refused for its type, since an embedded image must be
    // a raster.
    const std::string svg_image = data_uri("image/svg+xml", icon(""));
    // Messages are compared whole, so a row also fixes which check answers first. "u\72l" is the
    // CSS escape for "url" and is refused for the backslash before any URL is looked at. A viewBox
    // of "0,0,0,24" parses but has no width, while 1e400 overflows a double and is already an
    // invalid viewBox. For a width of 1e9 and a viewBox of 1 by 2 the height works out at 2e9,
    // which is too large.
    const Refusal cases[] = {
        {"use even with a local fragment", icon("<use href=\"#a\"/>"), std::string(kActive)},
        {"script", icon("<script>alert(1)</script>"), std::string(kActive)},
        {"foreignObject", icon("<foreignObject><p>x</p></foreignObject>"), std::string(kActive)},
        {"filter", icon("<filter id=\"f\"/>"), std::string(kActive)},
        {"pattern", icon("<pattern id=\"p\"/>"), std::string(kActive)},
        {"a prefix hides no use", icon("<x:use xmlns:x=\"http://www.w3.org/2000/svg\"/>"),
         std::string(kActive)},
        {"upper-case tag names are lower-cased", icon("<SCRIPT/>"), std::string(kActive)},
        {"fill url outside", icon("<rect width=\"1\" height=\"1\" fill=\"url(http://x/y)\"/>"),
         "SVG CSS URL must be a local fragment"},
        {"url not closed", icon("<rect fill=\"url(#a\"/>"), "Incomplete SVG CSS URL"},
        {"escaped CSS", icon("<rect style=\"fill:u\\72l(x)\"/>"),
         "SVG CSS external/escaped references are unsupported"},
        {"stylesheet import", icon("<style>@import 'x.css';</style>"),
         "SVG CSS external/escaped references are unsupported"},
        {"stylesheet url outside", icon("<style>rect{fill:url(x.svg#a)}</style>"),
         "SVG CSS URL must be a local fragment"},
        {"stylesheet sizing the svg", icon("<style>svg { width: 100px }</style>"),
         "SVG stylesheet sizing requires the generic fallback"},
        {"second element after the root", icon("") + "<g/>", "SVG icon must have exactly one root"},
        {"visible text after the root", icon("") + " x", "Text outside SVG root"},
        {"blank text after the root passes the scan",
         icon("<rect width=\"1\" height=\"1\"/>") + " \r\n\t", "(accepted)"},
        {"unbalanced end tag", icon("<g></a></g>"), "Unbalanced SVG markup"},
        {"root never closed", "<svg width=\"1\" height=\"1\"><g></g>", "Incomplete SVG root"},
        {"doctype inside the root", icon("<!DOCTYPE x>"), "SVG DTD/null markup is unsupported"},
        {"NUL character", icon(std::string("a\0b", 3)), "SVG DTD/null markup is unsupported"},
        {"processing instruction", icon("<?php x ?>"),
         "Invalid SVG markup: unexpected question mark instead of tag name"},
        {"CDATA section", icon("<style><![CDATA[ a{} ]]></style>"),
         "Invalid SVG markup: CDATA section outside foreign content"},
        {"duplicate attribute", icon("<rect x=\"1\" x=\"2\"/>"),
         "Invalid SVG markup: duplicate attribute"},
        {"comment never closed", icon("<!-- x"), "Invalid SVG markup: eof in comment"},
        {"control character", icon("\x01"),
         "Invalid SVG markup: control character in input stream"},
        {"129 attributes",
         icon("<g " +
              [] {
                  // The names a0 to a128 all differ; a repeated name would be refused as a
                  // duplicate attribute and the row would test the wrong rule.
                  std::string attributes;
                  for (int i = 0; i < 129; ++i)
                      attributes += "a" + std::to_string(i) + "=\"1\" ";
                  return attributes;
              }() +
              "/>"),
         "SVG icon exceeds markup limits"},
        {"root x 0px passes", icon("<rect width=\"1\" height=\"1\"/>", "x=\"0px\" y=\"0\""),
         "(accepted)"},
        {"root x 1", icon("", "x=\"1\""),
         "SVG CSS root sizing/position requires the generic fallback"},
        {"root style sizing", icon("", "style=\"height:3px\""),
         "SVG CSS root sizing/position requires the generic fallback"},
        {"foreign namespace", "<svg xmlns=\"http://example.com/ns\" width=\"1\" height=\"1\"/>",
         "SVG root uses an unsupported namespace"},
        {"percent width without viewBox", "<svg width=\"100%\" height=\"10\"/>",
         "SVG icon has no usable intrinsic dimensions"},
        {"no size at all", "<svg/>", "SVG icon has no usable intrinsic dimensions"},
        {"three-number viewBox", "<svg viewBox=\"0 0 24\"/>", "Invalid SVG viewBox"},
        {"infinite viewBox", "<svg viewBox=\"0 0 1e400 24\"/>", "Invalid SVG viewBox"},
        {"empty viewBox width", "<svg viewBox=\"0,0,0,24\"/>",
         "SVG intrinsic dimensions must be positive and finite"},
        {"derived height too large", "<svg width=\"1e9\" viewBox=\"0 0 1 2\"/>",
         "SVG intrinsic dimensions must be positive and finite"},
        {"em width", "<svg width=\"2em\" height=\"1\"/>",
         "SVG CSS/unit dimensions require the generic fallback"},
        {"half percent", "<svg width=\"50%\" height=\"1\"/>",
         "SVG percentage dimensions require the generic fallback"},
        {"embedded SVG image", icon("<image href=\"" + svg_image + "\"/>"),
         "SVG embedded reference must be a supported raster image"},
        {"embedded data that does not decode", icon("<image href=\"data:image/png;base64,Q\"/>"),
         "SVG embedded reference must be a supported raster image"},
        {"data reference outside an image", icon("<a href=\"data:image/png;base64,QQ==\"/>"),
         std::string(kLocal)},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // A row marked "(accepted)" has to pass every later stage too, drawing included, and not
        // just the scan.
        EXPECT_EQ(refusal_of(c.source), c.message);
    }
}

// ----- refusals of the embedded rasters

TEST(IconRasterizer, EmbeddedRasterRefusals) {
    // Puts the bytes under the given type without looking at them, so a row can pair a type with
    // data that does not match it.
    const auto embedded = [](std::string_view mime, std::string_view bytes) {
        return icon("<image width=\"24\" height=\"24\" xlink:href=\"" + data_uri(mime, bytes) +
                    "\"/>");
    };
    // The check covers the start of the message, up to the colon; what follows it is left open.
    EXPECT_TRUE(refusal_of(embedded("image/png", "not a picture"))
                    .starts_with("Invalid embedded SVG raster: "));
    // The eight signature bytes are right, so the data is known as PNG, but no size can be read
    // after them. This gives the message about dimensions and not the one above.
    EXPECT_TRUE(refusal_of(embedded("image/png", "\x89PNG\r\n\x1A\n garbage"))
                    .starts_with("Invalid embedded SVG raster dimensions: "));
    // At four bytes a pixel this is 360,000 bytes, far below 32 MiB. It is the side of 9,000 that
    // is refused, under the same message as the budget.
    EXPECT_EQ(refusal_of(embedded("image/png", solid_png(9000, 10, Qt::red))),
              "Embedded SVG rasters exceed the 32 MiB decode budget");
    // 3,000 x 3,000 is 36 MB decoded: within the side limit, over the decode budget.
    EXPECT_EQ(refusal_of(embedded("image/png", png_declaring(3000, 3000))),
              "Embedded SVG rasters exceed the 32 MiB decode budget");
    // GIFs have a message of their own, separate from the pixel budget.
    EXPECT_EQ(refusal_of(embedded("image/gif", gif_of(10'000, 32))),
              "Invalid or oversized embedded SVG GIF");
    // A header that fits, with image data that does not decode.
    EXPECT_TRUE(refusal_of(embedded("image/png", png_declaring(20, 20)))
                    .starts_with("Embedded SVG raster decode failed: "));
}

// ----- refusals of the tree budget and of the renderer

TEST(IconRasterizer, TreeBudgetRefusals) {
    constexpr std::string_view kBudget = "SVG intermediate pixel buffers exceed the 32 MiB budget";
    constexpr std::string_view kTooLarge = "SVG expanded resource tree exceeds limits";
    // The group needs a child that draws: a later row shows 200 empty groups with the same opacity
    // passing.
    const std::string half = "<g opacity=\"0.5\"><rect width=\"1\" height=\"1\"/></g>";
    // The rows of 106 and 107 groups pin the cost of a layer: if the groups alone are charged, and
    // equally, each takes between 313,594 and 316,551 bytes of the 33,554,432. Masked groups cost
    // more, as 40 of them already go over. Bounds matter for layers alone, so the same far
    // rectangle is refused inside a half-opaque group and drawn outside one. The last two rows sit
    // just inside the limits of the markup scan, at 128 nested elements and 8,192 start tags, so
    // the tree check is what answers.
    const Refusal cases[] = {
        {"106 half-opaque groups fit", icon(repeated(half, 106)), "(accepted)"},
        {"107 half-opaque groups do not", icon(repeated(half, 107)), std::string(kBudget)},
        {"stylesheet opacity counts too",
         icon("<style>.h { opacity: 50% }</style>" +
              repeated("<g class=\"h\"><rect width=\"1\" height=\"1\"/></g>", 107)),
         std::string(kBudget)},
        {"empty groups draw nothing and cost nothing",
         icon(repeated("<g opacity=\"0.5\"/>", 200) + "<rect width=\"1\" height=\"1\"/>"),
         "(accepted)"},
        {"every masked group pays for its mask",
         icon("<mask id=\"m\"><rect width=\"24\" height=\"24\" fill=\"#fff\"/></mask>" +
              repeated("<g mask=\"url(#m)\"><rect width=\"1\" height=\"1\"/></g>", 40)),
         std::string(kBudget)},
        {"a clip path that clips itself ends within the budget",
         icon("<clipPath id=\"c\" clip-path=\"url(#c)\"><rect width=\"1\" height=\"1\"/>"
              "</clipPath><g clip-path=\"url(#c)\"><rect width=\"1\" height=\"1\"/></g>"),
         std::string(kBudget)},
        {"filter function",
         icon("<g style=\"filter: blur(2px)\"><rect width=\"1\" height=\"1\"/></g>"),
         "SVG filters require the generic fallback"},
        {"layer far away",
         icon("<g opacity=\"0.5\"><rect x=\"1e10\" width=\"1\" height=\"1\"/></g>"),
         "SVG layer bounds exceed safe renderer coordinates"},
        {"layer moved far away by a transform",
         icon("<g opacity=\"0.5\" transform=\"scale(1e6)\"><rect width=\"2000\" "
              "height=\"1\"/></g>"),
         "SVG layer bounds exceed safe renderer coordinates"},
        {"layer at an infinite place", icon("<g opacity=\"0.5\"><path d=\"M0 0L1e400 1\"/></g>"),
         "Invalid SVG layer bounds"},
        {"a far shape without a layer is drawn",
         icon("<rect x=\"1e10\" width=\"1\" height=\"1\"/>"), "(accepted)"},
        {"groups nested too deep",
         icon(repeated("<g transform=\"translate(0)\">", 126) + "<rect width=\"1\" height=\"1\"/>" +
              repeated("</g>", 126)),
         std::string(kTooLarge)},
        {"8,192 start tags make too many nodes",
         icon(repeated("<rect width=\"1\" height=\"1\"/>", 8'191)), std::string(kTooLarge)},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of(c.source), c.message);
    }
}

TEST(IconRasterizer, TreeWalkRefusesNestedSvgImages) {
    // The tree is built directly because the scan would refuse this source earlier, with the
    // message that an embedded reference must be a raster image.
    const SvgTree tree = build_svg_tree(
        "<svg><image width=\"1\" height=\"1\" href=\"data:image/svg+xml,%3Csvg/%3E\"/></svg>");
    SvgBudget budget;
    const auto walked = walk_svg_group(budget, tree, 0, SvgTransform{}, 0);
    // An ASSERT, because the error may be read only once the walk is known to have failed.
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(), "Nested SVG images require the generic fallback");
}

TEST(IconRasterizer, TransformListsParse) {
    // An empty list is valid and leaves everything in place; it is not a parse failure.
    EXPECT_EQ(parse_svg_transform(""), SvgTransform{});
    // The rightmost entry applies first: a point is doubled and then moved, x' = 2x + 3 and y' =
    // 2y + 4. In the opposite order the offsets would come out as 6 and 8.
    EXPECT_EQ(parse_svg_transform("translate(3,4) scale(2)"), (SvgTransform{2, 0, 0, 2, 3, 4}));
    EXPECT_EQ(parse_svg_transform("matrix(1 2 3 4 5 6)"), (SvgTransform{1, 2, 3, 4, 5, 6}));
    // A quarter turn around (10, 10) takes (10, 0) to x = 10 - (0 - 10) = 20 and y = 10 + (10 -
    // 10) = 10.
    const auto rotated = parse_svg_transform("rotate(90 10 10)");
    ASSERT_TRUE(rotated);
    SvgBox box;
    // A box made of a single point has equal opposite sides, so left and top give the mapped
    // point.
    box.add(10, 0);
    const SvgBox mapped = box.mapped(*rotated);
    // The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance.
    EXPECT_NEAR(mapped.left, 20, 1e-9);
    EXPECT_NEAR(mapped.top, 10, 1e-9);
    // A wrong number of arguments or an unknown name fails the whole list; no part of it is kept.
    EXPECT_FALSE(parse_svg_transform("scale(1,2,3)"));
    EXPECT_FALSE(parse_svg_transform("spin(1)"));
}

// Both sources get through the markup scan, which follows HTML rules, and are stopped by the
// renderer's stricter XML parser. The message therefore starts with its prefix, and the parser's
// own words after it are not compared.
TEST(IconRasterizer, RendererRefusesWhatIsNotWellFormedXml) {
    // Unquoted attribute values pass an HTML tokenizer but no XML parser.
    EXPECT_TRUE(refusal_of("<svg width=\"24\" height=\"24\" fill=red></svg>")
                    .starts_with("SVG icon parse failed: "));
    // Character references stay text for the scan; the XML parser knows no HTML entities.
    EXPECT_TRUE(refusal_of(icon("<text>&nbsp;</text>")).starts_with("SVG icon parse failed: "));
}

// ----- hostile sources

TEST(IconRasterizer, HostileSourcesGiveNoImage) {
    constexpr std::string_view kLocal = "SVG reference must be a local fragment";
    // The message for sources that are not taken for an SVG at all: they go to the raster decoder,
    // which cannot read them either.
    constexpr std::string_view kNotRaster =
        "Icon source is not a raster image that decodes within its limits";
    // Each level repeats the one before ten times, so lol3 would expand to 10 * 10 = 100 copies of
    // "lol". No expansion takes place, because the source is refused first.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\"><text>&lol3;</text>"
        "</svg>";
    std::string oversized = icon("<rect width=\"1\" height=\"1\"/>");
    // The last six characters are "</svg>". The blanks go in before them and so stay inside the
    // root, and the length is one byte over 8 MiB (8,388,608).
    oversized.insert(oversized.size() - 6, std::string(8'388'609 - oversized.size(), ' '));
    ASSERT_EQ(oversized.size(), 8'388'609u);
    // The root counts as a level: 128 groups inside it make 129 open elements. In the same way the
    // row of 8,193 start tags has 8,192 groups.
    const std::string deep = icon(repeated("<g>", 128) + repeated("</g>", 128));
    // Some rows repeat sources from the tables above, because here each one also goes through the
    // entry point that returns no message.
    const Refusal cases[] = {
        {"http image", icon("<image xlink:href=\"http://example.com/a.png\"/>"),
         std::string(kLocal)},
        {"file image", icon("<image href=\"file:///etc/passwd\"/>"), std::string(kLocal)},
        {"relative image", icon("<image href=\"pictures/a.png\"/>"), std::string(kLocal)},
        {"link outside", icon("<a href=\"https://example.com/\"><rect/></a>"), std::string(kLocal)},
        {"script", icon("<script>fetch('http://example.com')</script>"),
         "SVG active/unbounded content requires the generic fallback"},
        {"use", icon("<rect id=\"r\"/><use xlink:href=\"#r\"/>"),
         "SVG active/unbounded content requires the generic fallback"},
        {"foreignObject", icon("<foreignObject/>"),
         "SVG active/unbounded content requires the generic fallback"},
        // No SVG root before the DTD: taken for a raster, which it is not.
        {"billion laughs", laughs, std::string(kNotRaster)},
        {"billion laughs inside the root",
         "<svg width=\"1\" height=\"1\"><!DOCTYPE x [<!ENTITY a \"b\">]></svg>",
         "SVG DTD/null markup is unsupported"},
        {"huge declared width", "<svg width=\"1e10\" height=\"24\"/>",
         "SVG intrinsic dimensions must be positive and finite"},
        {"129 nested groups", deep, "SVG icon exceeds markup limits"},
        {"8,193 start tags", icon(repeated("<g/>", 8'192)), "SVG icon exceeds markup limits"},
        {"8,388,609 bytes", oversized, std::string(kNotRaster)},
        {"107 half-opaque groups",
         icon(repeated("<g opacity=\"0.5\"><rect width=\"1\" height=\"1\"/></g>", 107)),
         "SVG intermediate pixel buffers exceed the 32 MiB budget"},
        {"embedded 9,000 x 10 PNG",
         icon("<image xlink:href=\"" + data_uri("image/png", solid_png(9000, 10, Qt::red)) +
              "\"/>"),
         "Embedded SVG rasters exceed the 32 MiB decode budget"},
        {"PNG declaring 30000 x 30000 pixels", png_declaring(30'000, 30'000),
         std::string(kNotRaster)},
        {"GIF of 10,000 frames", gif_of(10'000, 32), std::string(kNotRaster)},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of(c.source), c.message);
        // The unchecked entry point must agree with the checked one and give an empty optional.
        EXPECT_FALSE(rasterize_svg_icon(bytes_of(c.source)));
    }
}

// The function maps either of two characters to a third and works on UTF-8 text, not on single
// bytes.
TEST(IconRasterizer, StylesheetBracesBecomeDeclarationSeparators) {
    // The sizing check reads a stylesheet as declarations once its braces are separators.
    EXPECT_EQ(replace_chars_with("svg{width:1px}g{}", U'{', U'}', U';'), "svg;width:1px;g;;");
    // The two bytes of the accented letter pass through whole, and the lone 0xFF, which is not
    // valid UTF-8, is kept and not dropped.
    EXPECT_EQ(replace_chars_with("\xC3\xA9{\xFF}", U'{', U'}', U';'), "\xC3\xA9;\xFF;");
    // The dash takes three bytes and its replacement one, so the result is shorter than the input,
    // three bytes for five.
    EXPECT_EQ(replace_chars_with("a\xE2\x80\x94"
                                 "b",
                                 U'\u2014', U'x', U'-'),
              "a-b");
    // Property names match in any letter case and with blanks before the colon.
    EXPECT_TRUE(css_declares_size(replace_chars_with("svg { Height : 3px }", U'{', U'}', U';')));
    // The name has to match in full: "stroke-width" ends in "width" but sets no size.
    EXPECT_FALSE(css_declares_size("svg { stroke-width: 3px }"));
}

TEST(IconRasterizer, RasterisesOnSeveralThreadsAtOnce) {
    // Build tasks run the rasteriser off the UI thread, several at a time.
    const std::string source =
        icon("<rect width=\"24\" height=\"24\" fill=\"#0000ff\"/><text x=\"2\" y=\"20\">Ag</text>");
    // Sized before the threads start and never resized, so the references they hold stay valid.
    // Each thread writes its own element, so no lock is needed.
    std::vector<std::optional<ImageHolder>> results(4);
    std::vector<std::thread> threads;
    // The loop variable is itself a reference, so the capture leads to the vector's element and
    // remains valid after this pass of the loop.
    for (auto& result : results)
        threads.emplace_back([&] { result = rasterize_svg_icon(bytes_of(source)); });
    // Joining comes before any result is read: it orders the threads' writes before the checks,
    // and destroying a thread that was not joined would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        // The text starts at (2, 20), about (5, 47) in the box, so the sample near the top right
        // shows plain background.
        EXPECT_EQ(picture_of(*result).pixelColor(50, 5), QColor(0, 0, 255));
    }
}

// ----- raster sources

TEST(IconRasterizer, RasterSourcesAreScaledDownToTheBox) {
    // The entry point that takes SVG accepts raster data as well, and its result is a PNG of the
    // same 56 x 56 box.
    const auto holder = rasterize_svg_icon_checked(bytes_of(solid_png(100, 100, Qt::green)));
    ASSERT_TRUE(holder) << holder.error();
    EXPECT_EQ((*holder)->format(), uikit::ImageFormat::Png);
    const QImage picture = picture_of(*holder);
    EXPECT_EQ(picture.size(), QSize(56, 56));
    EXPECT_EQ(picture.pixelColor(28, 28), QColor(Qt::green));
}

TEST(IconRasterizer, DecodeIconSourceKeepsItsOwnSizeAndNeverEnlarges) {
    const std::string wide = solid_png(3000, 10, Qt::blue);
    // The two numbers are the largest width and height. The holder has the fitted picture, while
    // width and height report the source's own size.
    const auto fitted = decode_icon_source(bytes_of(wide), 2048, 56);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 3000);
    EXPECT_EQ(fitted->height, 10);
    // The width decides: 2048 / 3000 is about 0.683, and 10 rows become 6.83, rounded to 7.
    EXPECT_EQ(picture_of(fitted->holder).size(), QSize(2048, 7));

    // Both sides are already within the limits, so the picture stays at 8 x 4.
    const auto small = decode_icon_source(bytes_of(solid_png(8, 4, Qt::blue)), 2048, 56);
    ASSERT_TRUE(small);
    EXPECT_EQ(picture_of(small->holder).size(), QSize(8, 4));

    // A GIF keeps its bytes, so that its animation survives.
    const std::string gif = gif_of(3, 1);
    const auto animated = decode_icon_source(bytes_of(gif), 2048, 56);
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->holder->format(), uikit::ImageFormat::Gif);
    // The size of the byte string is compared, which would change if the frames were encoded
    // again.
    EXPECT_EQ(animated->holder->bytes().size(), gif.size());

    EXPECT_FALSE(decode_icon_source(bytes_of(png_declaring(30'000, 30'000)), 2048, 56));
    // Beyond the largest picture a decode reads scaled (16384 x 16384): refused on its header.
    EXPECT_FALSE(decode_icon_source(bytes_of(png_declaring(16'385, 16'384)), 2048, 640));
    EXPECT_FALSE(decode_icon_source(bytes_of(gif_of(10'000, 32)), 2048, 56));
    EXPECT_FALSE(decode_icon_source(bytes_of(icon("")), 2048, 56));  // SVG is no raster here
    // Empty input is refused like any other data that does not decode.
    EXPECT_FALSE(decode_icon_source({}, 2048, 56));
}

TEST(IconRasterizer, APictureBeyondTheAllocationLimitIsDecodedAtTheSizeShown) {
    // 8192 x 8192 pixels, 256 MiB as RGBA (four times the decode's allocation limit), in a
    // small file: read straight at its fitted size, with its own size kept.
    const std::string large = test::two_colour_png(8192, 8192);
    // Two flat colours compress well, so the file stays under 1 MiB and what is tested is the
    // decoded size, not the length of the input.
    ASSERT_LT(large.size(), std::size_t{1} << 20);
    // The height is the tighter limit: 640 / 8192 is less than 2048 / 8192, so both sides come out
    // at 640.
    const auto fitted = decode_icon_source(bytes_of(large), 2048, 640);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 8192);
    EXPECT_EQ(fitted->height, 8192);
    EXPECT_EQ(fitted->holder->format(), uikit::ImageFormat::Png);
    const QImage picture = picture_of(fitted->holder);
    ASSERT_EQ(picture.size(), QSize(640, 640));
    // The picture is split at column 320. Sampling well to either side keeps clear of the edge,
    // where scaling may blend the colours.
    EXPECT_EQ(picture.pixelColor(100, 320), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(540, 320), QColor(Qt::blue));

    // A wide one fits its width.
    const auto wide = decode_icon_source(bytes_of(test::two_colour_png(12'000, 3'000)), 2048, 640);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 12'000);
    // Here 2048 / 12,000 decides, and 3,000 rows become 512, below the limit of 640.
    EXPECT_EQ(picture_of(wide->holder).size(), QSize(2048, 512));
}

}  // namespace
}  // namespace qm

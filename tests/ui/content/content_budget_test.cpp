// The content budget: the overhead and estimate of a resources record, the trim to a byte
// budget, and the decoded size of pictures read from their headers alone (PNG and the other
// raster formats through the header reader, GIF by walking its blocks, SVG from its root tag).

#include "ui/content/content_budget.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/image_header.h"
#include "tests/ui/content/content_test_images.h"
#include "tests/ui/content/content_test_values.h"

namespace qm {
namespace {

// Builds pictures in memory and checks exact byte figures for them: real encodings from Qt, GIFs
// put together block by block, SVG tags padded to a chosen length, and PNG headers without pixels.
// The tests climb from reading a size to using it, so a failure in the GIF walk or the SVG
// attribute reader can also show up in the estimate and trim tests below. A picture is charged its
// encoded length, plus 64, plus twice its decoded size at four bytes a pixel. kMax serves both as
// the largest SVG dimension and as the estimate when a size is unknown.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
using test::kMiB;

using test::bytes_of;

// A PNG header declaring `width` x `height` RGBA pixels, then an empty IDAT chunk and the end
// chunk: a header to read and no pixel data at all.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height) {
    // The dimensions are merely declared, so a test can claim 30000 x 30000 pixels without
    // allocating them.
    return bytes_of(test::png_declaring(width, height, ""));
}

// A real image of `width` x `height` encoded by Qt in `format`.
std::vector<std::uint8_t> encoded_image(const char* format, int width, int height) {
    // RGB32 has no alpha, yet the tests still expect four bytes a pixel, because the charge is for
    // the decoded picture and not for the source format.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0xFF336699u);
    QByteArray data;
    // The buffer writes into `data` through a pointer, so `data` is declared first and outlives
    // it.
    QBuffer target(&data);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, format);
    // WebP and TIFF writing depend on Qt image plugins. Where one is absent the test fails here
    // with Qt's own message, and not later with a puzzling size mismatch.
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return {data.begin(), data.end()};
}

ImageHolder holder_of(std::vector<std::uint8_t> bytes, uikit::ImageFormat format) {
    return make_image_holder(uikit::Image(std::move(bytes), format));
}

// A holder of `encoded_length` bytes whose decoded size is `width` x `height` x 4 (an SVG root
// tag padded with blanks, so both lengths are exact).
ImageHolder svg_holder(std::uint64_t width, std::uint64_t height, std::size_t encoded_length) {
    std::string svg =
        "<svg width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">";
    // The tag must fit in `encoded_length`: resize pads a shorter string but cuts a longer one,
    // and a cut tag loses its size. The tag for 10 x 10 takes 28 characters, so a length of 100
    // adds 72 blanks.
    svg.resize(encoded_length, ' ');
    return holder_of(bytes_of(svg), uikit::ImageFormat::Svg);
}

// ---- GIF blocks ------------------------------------------------------------------------------

struct GifBuilder {
    // Grows as blocks are appended. The block methods return the builder itself, so a chain on a
    // temporary must copy `bytes` out before the full expression ends, as the tests do.
    std::vector<std::uint8_t> bytes;

    // Writes the signature, the screen descriptor and, if bit 0x80 of `flags` is set, a global
    // colour table. The default 0x80 gives the smallest table, two colours.
    GifBuilder(std::uint16_t width, std::uint16_t height, std::uint8_t flags = 0x80) {
        const std::string_view signature = "GIF89a";
        bytes.assign(signature.begin(), signature.end());
        put_u16(width);
        put_u16(height);
        // After the flags come the background colour index and the pixel aspect ratio, which
        // completes the 13 bytes in front of any colour table.
        bytes.insert(bytes.end(), {flags, 0, 0});
        if ((flags & 0x80) != 0) {
            // The low three bits n of the flags mean 2^(n+1) colours of three bytes each: 0x80
            // gives 3 << 1 = 6 bytes, and 0x87 gives 3 << 8 = 768.
            bytes.resize(bytes.size() + (std::size_t{3} << ((flags & 7) + 1)), 0);
        }
    }
    // GIF stores 16-bit numbers low byte first, so 1025 (0x0401) becomes 0x01, 0x04.
    void put_u16(std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    GifBuilder& graphic_control() {
        // An extension introducer and label, a length of 4, four data bytes holding a delay of 10,
        // and the closing zero. The length must match the data, or a walker would take the next
        // block from the wrong place.
        bytes.insert(bytes.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});
        return *this;
    }
    // Appends one image block without checking it against the canvas, so that tests can place
    // frames past an edge, make them empty or give them a bad LZW code size.
    GifBuilder& frame(std::uint16_t left, std::uint16_t top, std::uint16_t width,
                      std::uint16_t height, std::uint8_t lzw_size = 2, std::uint8_t flags = 0) {
        bytes.push_back(0x2C);
        put_u16(left);
        put_u16(top);
        put_u16(width);
        put_u16(height);
        bytes.push_back(flags);
        if ((flags & 0x80) != 0) {
            // A local colour table is sized like the global one: flags of 0x81 add 3 << 2 = 12
            // bytes, which the walk has to skip to find the image data.
            bytes.resize(bytes.size() + (std::size_t{3} << ((flags & 7) + 1)), 0);
        }
        // The LZW code size, a sub-block of two data bytes, and the zero that ends the sub-blocks.
        // The same two bytes stand for a frame of any area, since the expected sizes come from the
        // block structure and not from decoded pixels.
        bytes.insert(bytes.end(), {lzw_size, 2, 0x4C, 0x01, 0});
        return *this;
    }
    GifBuilder& trailer() {
        bytes.push_back(0x3B);
        return *this;
    }
};

TEST(GifDecodedBytes, WalksTheBlocks) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint64_t> expected;
    };
    // The charge follows the canvas and not the frame: three frames on 100 x 50 cost 60,000 bytes
    // although two of them cover 10 x 10. A canvas of 2048 x 2048 is exactly 4,194,304 pixels, so
    // a frame of a single row already goes over when added to it.
    const std::vector<Case> cases = {
        {"one frame", GifBuilder(10, 20).graphic_control().frame(0, 0, 10, 20).trailer().bytes,
         10 * 20 * 4},
        {"three frames, each charged a whole canvas",
         GifBuilder(100, 50)
             .frame(0, 0, 10, 10)
             .graphic_control()
             .frame(90, 40, 10, 10)
             .frame(0, 0, 100, 50, 8, 0x81)
             .trailer()
             .bytes,
         3 * 100 * 50 * 4},
        {"no global colour table", GifBuilder(4, 4, 0).frame(0, 0, 4, 4).trailer().bytes, 64},
        {"no trailer", GifBuilder(10, 10).frame(0, 0, 10, 10).bytes, std::nullopt},
        {"trailer without frames", GifBuilder(10, 10).trailer().bytes, std::nullopt},
        {"LZW code size 1", GifBuilder(10, 10).frame(0, 0, 10, 10, 1).trailer().bytes,
         std::nullopt},
        {"LZW code size 9", GifBuilder(10, 10).frame(0, 0, 10, 10, 9).trailer().bytes,
         std::nullopt},
        {"frame past the right edge", GifBuilder(10, 10).frame(5, 0, 6, 10).trailer().bytes,
         std::nullopt},
        {"frame past the bottom", GifBuilder(10, 10).frame(0, 1, 10, 10).trailer().bytes,
         std::nullopt},
        {"empty frame", GifBuilder(10, 10).frame(0, 0, 0, 10).trailer().bytes, std::nullopt},
        {"zero-width screen", GifBuilder(0, 10).frame(0, 0, 0, 10).trailer().bytes, std::nullopt},
        {"canvas above 4,194,304 pixels", GifBuilder(4096, 1025).trailer().bytes, std::nullopt},
        {"canvas plus frame above 4,194,304 pixels",
         GifBuilder(2048, 2048).frame(0, 0, 2048, 1).trailer().bytes, std::nullopt},
        {"unknown block", GifBuilder(10, 10).frame(0, 0, 10, 10).bytes, std::nullopt},
        {"87a signature",
         [] {
             auto gif = GifBuilder(2, 2).frame(0, 0, 2, 2).trailer().bytes;
             // Index 4 is the 9 of "GIF89a", so this turns the signature into "GIF87a" and leaves
             // the rest as it was.
             gif[4] = '7';
             return gif;
         }(),
         16},
        {"not a GIF", bytes_of("GIF90a\x0a\x00\x0a\x00\x00\x00\x00;"), std::nullopt},
        {"shorter than 11 bytes", bytes_of("GIF89a\x01\x00\x01"), std::nullopt},
        {"colour table runs to the end", GifBuilder(10, 10, 0x87).bytes, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gif_decoded_bytes(c.bytes), c.expected) << c.name;
    }
    // Where the next block should begin, this puts 0x00, which is neither an extension (0x21), an
    // image (0x2C) nor the trailer (0x3B).
    auto unknown = GifBuilder(10, 10).frame(0, 0, 10, 10).bytes;
    unknown.push_back(0x00);
    EXPECT_EQ(gif_decoded_bytes(unknown), std::nullopt);
}

TEST(GifDecodedBytes, TruncatedBlocksGiveNothing) {
    const auto whole = GifBuilder(10, 10).graphic_control().frame(0, 0, 10, 10).trailer().bytes;
    // The uncut file must be accepted first, otherwise the refusals below would prove nothing
    // about the cuts.
    ASSERT_EQ(gif_decoded_bytes(whole), 400u);
    // Every cut before the trailer leaves a block unfinished or no trailer.
    for (std::size_t length = 0; length + 1 < whole.size(); ++length) {
        // The whole file is 43 bytes, so the lengths run from 0 to 41. The cut that loses just the
        // trailer is covered by the "no trailer" case above.
        const std::span<const std::uint8_t> cut(whole.data(), length);
        EXPECT_EQ(gif_decoded_bytes(cut), std::nullopt) << length;
    }
}

TEST(GifDecodedBytes, TenThousandFramesAreRefusedOnceTheirCanvasesPassTheLimit) {
    // Charged a whole canvas each, 10,000 frames of 64 x 64 would decode to 163,840,000 bytes.
    GifBuilder many(64, 64);
    for (int i = 0; i < 10'000; ++i) {
        // The frames cover one pixel each, 40,000 bytes in all, so their own area cannot explain
        // the refusal; the charge of a whole canvas per frame does.
        many.graphic_control().frame(0, 0, 1, 1);
    }
    EXPECT_EQ(gif_decoded_bytes(many.trailer().bytes), std::nullopt);

    // 1,024 frames of a 64 x 64 canvas are exactly 16,777,216 bytes: still allowed.
    GifBuilder limit(64, 64);
    for (int i = 0; i < 1'024; ++i) {
        limit.frame(0, 0, 64, 64);
    }
    EXPECT_EQ(gif_decoded_bytes(limit.trailer().bytes), 16'777'216u);

    // 10,000 frames of a 1 x 1 canvas stay small and are counted.
    GifBuilder tiny(1, 1);
    for (int i = 0; i < 10'000; ++i) {
        tiny.frame(0, 0, 1, 1);
    }
    // Together with the first case this shows that the number of frames is not what gets refused:
    // 10,000 x 4 bytes stays far under the limit.
    EXPECT_EQ(gif_decoded_bytes(tiny.trailer().bytes), 40'000u);
}

// ---- SVG root dimension ----------------------------------------------------------------------

TEST(SvgRootDimension, ReadsPlainUnsignedDecimals) {
    struct Case {
        std::string_view tag;
        std::string_view name;
        std::optional<std::uint64_t> expected;
    };
    // The match is strict on purpose of layout: name, equals sign and double quote must touch, and
    // the name must not be the tail of a longer one such as stroke-width. A leading plus and
    // leading zeros are accepted, while units, fractions and blanks are not. The last value that
    // fits is 2^64 - 1; one more gives nothing instead of wrapping round.
    const Case cases[] = {
        {R"(<svg width="24" height="16")", "width", 24},
        {R"(<svg width="24" height="16")", "height", 16},
        {R"(<svg width="+24")", "width", 24},
        {R"(<svg width="007")", "width", 7},
        {R"(<svg width="0")", "width", 0},
        {R"(<svg stroke-width="3" width="24")", "width", 24},
        {R"(<svg stroke-width="3")", "width", std::nullopt},
        {R"(<svg width='24')", "width", std::nullopt},
        {R"(<svg width = "24")", "width", std::nullopt},
        {R"(<svg width="24px")", "width", std::nullopt},
        {R"(<svg width="100%")", "width", std::nullopt},
        {R"(<svg width="2.5")", "width", std::nullopt},
        {R"(<svg width="-24")", "width", std::nullopt},
        {R"(<svg width="+")", "width", std::nullopt},
        {R"(<svg width="-")", "width", std::nullopt},
        {R"(<svg width="")", "width", std::nullopt},
        {R"(<svg width=" 24")", "width", std::nullopt},
        {R"(<svg width="24)", "width", std::nullopt},
        {R"(<svg width="18446744073709551615")", "width", kMax},
        {R"(<svg width="18446744073709551616")", "width", std::nullopt},
        {R"(<svg height="16")", "width", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(svg_root_dimension(c.tag, c.name), c.expected) << c.tag << " / " << c.name;
    }
}

TEST(IconFitsRasterBudget, SvgSizeComesFromTheFirstTag) {
    struct Case {
        std::string_view source;
        std::optional<std::uint64_t> expected;
    };
    // The size must survive multiplication by four in 64 bits: 2^31 x 2^31 pixels would need 2^64
    // bytes, while one column fewer needs 2^64 - 2^33 and is still reported. A zero side, an XML
    // declaration before the root, or a height found on a child element gives nothing.
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16"><rect/></svg>)",
         24 * 16 * 4},
        {R"(<?xml version="1.0"?><svg width="24" height="16"></svg>)", std::nullopt},
        {R"(<svg width="100%" height="16"></svg>)", std::nullopt},
        {R"(<svg viewBox="0 0 24 24"></svg>)", std::nullopt},
        {R"(<svg width="0" height="16"></svg>)", std::nullopt},
        {R"(<svg width="24"><g height="16"/></svg>)", std::nullopt},
        {R"(<svg width="2147483648" height="2147483648">)", std::nullopt},  // 2^62 pixels
        {R"(<svg width="2147483647" height="2147483648">)",
         std::uint64_t{2147483647} * 2147483648 * 4},
        {R"(<svg width="4294967296" height="4294967296">)", std::nullopt},  // overflows
    };
    for (const Case& c : cases) {
        const uikit::Image image(bytes_of(c.source), uikit::ImageFormat::Svg);
        EXPECT_EQ(icon_fits_raster_budget(image), c.expected) << c.source;
    }
    // Both dimensions are readable here, so it is the single byte 0xff, never valid in UTF-8, that
    // makes the source refused.
    const uikit::Image not_utf8(bytes_of("<svg width=\"2\" height=\"2\" a=\"\xff\">"),
                                uikit::ImageFormat::Svg);
    EXPECT_EQ(icon_fits_raster_budget(not_utf8), std::nullopt);
}

// ---- raster headers --------------------------------------------------------------------------

TEST(IconFitsRasterBudget, RasterFormatsAreSizedFromTheirHeaders) {
    struct Case {
        const char* writer_format;
        uikit::ImageFormat format;
    };
    const Case cases[] = {
        {"png", uikit::ImageFormat::Png},   {"jpeg", uikit::ImageFormat::Jpeg},
        {"webp", uikit::ImageFormat::Webp}, {"bmp", uikit::ImageFormat::Bmp},
        {"tiff", uikit::ImageFormat::Tiff},
    };
    for (const Case& c : cases) {
        const uikit::Image image(encoded_image(c.writer_format, 37, 21), c.format);
        // The function answers with the decoded size, 37 x 21 x 4 = 3,108 bytes, and not with a
        // yes or no.
        EXPECT_EQ(icon_fits_raster_budget(image), 37u * 21u * 4u) << c.writer_format;
        const uikit::Image broken(bytes_of("not an image at all"), c.format);
        EXPECT_EQ(icon_fits_raster_budget(broken), std::nullopt) << c.writer_format;
    }
    EXPECT_EQ(icon_fits_raster_budget(uikit::Image({}, uikit::ImageFormat::Png)), std::nullopt);
}

// Reading the size and judging it are separate steps: 3,600,000,000 bytes is returned as a plain
// answer, and the budget is applied later by the trim.
TEST(IconFitsRasterBudget, HugePngIsSizedFromItsHeaderWithoutPixels) {
    const auto png = png_header_only(30000, 30000);
    EXPECT_EQ(read_image_header_size(png, "png"), (ImageHeaderSize{30000, 30000}));
    EXPECT_EQ(read_image_header_size(png, ""), (ImageHeaderSize{30000, 30000}));
    const uikit::Image image(png, uikit::ImageFormat::Png);
    EXPECT_EQ(icon_fits_raster_budget(image), std::uint64_t{30000} * 30000 * 4);
    // Known, and far beyond the budget: the estimate refuses it and a trim drops it.
    ContentResources resources;
    resources.images["C:\\huge.png"] = {make_image_holder(image), 30000, 30000};
    const std::uint64_t estimate = estimate_content_bytes(resources);
    EXPECT_GT(estimate, kContentByteBudget);
    // The doubled size, 7,200,000,000 bytes, does not fit in 32 bits, so the product starts from a
    // 64-bit value.
    EXPECT_EQ(estimate, content_budget_entry_bytes(resources) + png.size() + 64 +
                            std::uint64_t{2} * 30000 * 30000 * 4);
    trim_content_to_budget(resources, kContentByteBudget);
    // The key is checked before the subscript below, which would add a missing entry and let the
    // next check pass on an empty one.
    ASSERT_EQ(resources.images.count("C:\\huge.png"), 1u);
    EXPECT_FALSE(resources.images["C:\\huge.png"].image);

    EXPECT_EQ(
        icon_fits_raster_budget(uikit::Image(png_header_only(0, 10), uikit::ImageFormat::Png)),
        std::nullopt);
}

// ---- the record's overhead, estimate and trim ------------------------------------------------

TEST(ContentBudgetEntryBytes, CountsTheKeys) {
    ContentResources resources;
    // An empty record already costs 72 bytes, and this base is part of the sums that follow.
    EXPECT_EQ(content_budget_entry_bytes(resources), 72u);
    resources.images["C:\\a.png"] = {};     // 8 + 128
    resources.icons["fa:Light_Star"] = {};  // 13 + 96
    resources.path_states["C:\\b"] = {};    // 4 + 128
    EXPECT_EQ(content_budget_entry_bytes(resources), 72u + 136 + 109 + 132);
    // The pictures themselves add nothing to the overhead.
    resources.images["C:\\a.png"].image = svg_holder(10, 10, 1000);
    EXPECT_EQ(content_budget_entry_bytes(resources), 72u + 136 + 109 + 132);
}

// Overhead is 72 + 129 + 97 + 129 = 427, so one picture under two keys gives 427 + 100 + 64 +
// 1,600 = 2,191 bytes.
TEST(EstimateContentBytes, CountsEachPictureOnce) {
    const ImageHolder shared = svg_holder(10, 20, 100);  // 100 + 64 + 2 x 800
    ContentResources resources;
    resources.images["a"].image = shared;
    resources.icons["b"].image = shared;
    resources.path_states["c"] = PathMeta{};
    const std::uint64_t overhead = 72 + 129 + 97 + 129;
    EXPECT_EQ(estimate_content_bytes(resources), overhead + 100 + 64 + 1600);

    // A second holder of the same image id: its encoded bytes count, its pixels do not.
    resources.icons["d"].image = std::make_shared<const uikit::Image>(*shared);
    EXPECT_EQ(estimate_content_bytes(resources), overhead + 97 + 2 * (100 + 64) + 1600);

    // A key whose picture was dropped costs only its key.
    resources.icons["e"] = {};
    EXPECT_EQ(estimate_content_bytes(resources), overhead + 2 * 97 + 2 * (100 + 64) + 1600);
}

// One unreadable size makes the whole estimate the maximum, even beside a picture of known size,
// so the record cannot pass for a small one.
TEST(EstimateContentBytes, UnknownDecodedSizeSaturates) {
    ContentResources resources;
    resources.images["a"].image = svg_holder(10, 10, 100);
    resources.icons["z"].image =
        holder_of(bytes_of("<svg width=\"100%\" height=\"1\">"), uikit::ImageFormat::Svg);
    EXPECT_EQ(estimate_content_bytes(resources), kMax);
}

TEST(TrimContentToBudget, BudgetBelowTheOverheadClearsEverything) {
    ContentResources resources;
    resources.images["a"].image = svg_holder(1, 1, 10);
    resources.icons["b"] = {};
    resources.path_states["c"] = PathMeta{std::uint64_t{1}, true};
    // One byte short of the overhead means the keys alone do not fit. Dropping pictures would not
    // help, so the keys and path states go too.
    trim_content_to_budget(resources, content_budget_entry_bytes(resources) - 1);
    EXPECT_TRUE(resources.images.empty());
    EXPECT_TRUE(resources.icons.empty());
    EXPECT_TRUE(resources.path_states.empty());
}

TEST(TrimContentToBudget, KeepsWhatFitsInKeyOrderAndGoesOnAfterADrop) {
    // Costs of 10, 30 and 1 MiB (encoded length + 64 + twice the decoded size), 32 MiB left.
    const auto costing = [](std::uint64_t cost) {
        // 1024 x (cost - 1088) / 8192 pixels x 4 x 2 + 1024 encoded + 64.
        const std::uint64_t pixels = (cost - 1024 - 64) / 8;
        // Dividing by 128 rounds down, so the real cost falls short of the requested one by less
        // than 1,024 bytes and never exceeds it.
        return svg_holder(pixels / 128, 128, 1024);
    };
    ContentResources resources;
    resources.images["1"].image = costing(10 * kMiB);
    resources.images["2"].image = costing(30 * kMiB);
    resources.images["3"].image = costing(1 * kMiB);
    resources.path_states["1"] = PathMeta{std::uint64_t{5}, true};
    // Of the 32 MiB, "1" takes 10; "2" needs 30 and is dropped without using any; "3" then fits in
    // the 22 that remain.
    const std::uint64_t budget = content_budget_entry_bytes(resources) + 32 * kMiB;
    trim_content_to_budget(resources, budget);
    ASSERT_EQ(resources.images.size(), 3u);
    EXPECT_TRUE(resources.images["1"].image);
    EXPECT_FALSE(resources.images["2"].image);
    EXPECT_TRUE(resources.images["3"].image);
    EXPECT_EQ(resources.path_states.size(), 1u);
    EXPECT_LE(estimate_content_bytes(resources), budget);
}

TEST(TrimContentToBudget, IconsGetWhatTheImagesLeave) {
    const ImageHolder shared = svg_holder(16, 16, 200);  // 200 + 64 + 2048
    ContentResources resources;
    resources.images["a"].image = shared;
    resources.icons["a"].image = shared;
    // The estimate counts the shared picture once; the trim charges it at both keys.
    const std::uint64_t overhead = content_budget_entry_bytes(resources);
    ASSERT_EQ(estimate_content_bytes(resources), overhead + 2312);
    // The budget equals the estimate, yet a picture is still dropped: the image uses up all 2,312
    // bytes and leaves the icon nothing.
    trim_content_to_budget(resources, overhead + 2312);
    EXPECT_TRUE(resources.images["a"].image);
    EXPECT_FALSE(resources.icons["a"].image);

    // The first trim emptied this icon, so it has to be set again before the larger budget is
    // tried.
    resources.icons["a"].image = shared;
    trim_content_to_budget(resources, overhead + 2 * 2312);
    EXPECT_TRUE(resources.images["a"].image);
    EXPECT_TRUE(resources.icons["a"].image);
}

TEST(TrimContentToBudget, PicturesOfUnknownOrHugeSizeAreDropped) {
    ContentResources resources;
    resources.images["huge.png"] = {
        holder_of(png_header_only(30000, 30000), uikit::ImageFormat::Png), 30000, 30000};
    resources.images["broken.jpg"].image =
        holder_of(bytes_of("\xff\xd8 truncated"), uikit::ImageFormat::Jpeg);
    resources.images["decl.svg"].image = holder_of(
        bytes_of(R"(<?xml version="1.0"?><svg width="1" height="1"/>)"), uikit::ImageFormat::Svg);
    resources.images["endless.gif"].image =
        holder_of(GifBuilder(8, 8).frame(0, 0, 8, 8).bytes, uikit::ImageFormat::Gif);
    resources.images["small.gif"].image =
        holder_of(GifBuilder(8, 8).frame(0, 0, 8, 8).trailer().bytes, uikit::ImageFormat::Gif);
    // Three of the five pictures have no readable size, which is enough to saturate the sum.
    EXPECT_EQ(estimate_content_bytes(resources), kMax);

    trim_content_to_budget(resources, kContentByteBudget);
    EXPECT_EQ(resources.images.size(), 5u);
    // Comparing with a default entry shows that the declared 30000 x 30000 is reset along with the
    // picture.
    EXPECT_EQ(resources.images["huge.png"], ContentImage{});
    EXPECT_FALSE(resources.images["broken.jpg"].image);
    EXPECT_FALSE(resources.images["decl.svg"].image);
    EXPECT_FALSE(resources.images["endless.gif"].image);
    // Its key sorts last and its size is just 8 x 8 x 4 = 256 bytes, so it also shows that the
    // four drops before it neither stop the trim nor use up budget.
    EXPECT_TRUE(resources.images["small.gif"].image);
    EXPECT_LT(estimate_content_bytes(resources), kContentByteBudget);
}

TEST(TrimContentToBudget, EvenAnUnlimitedBudgetDropsUnknownSizes) {
    ContentResources resources;
    resources.icons["x"].image = holder_of(bytes_of("<svg>"), uikit::ImageFormat::Svg);
    // A tag without width and height has no known size, and no budget, however large, admits such
    // a picture. The key itself stays in the record.
    trim_content_to_budget(resources, kMax);
    EXPECT_FALSE(resources.icons["x"].image);
    EXPECT_EQ(resources.icons.count("x"), 1u);
}

}  // namespace
}  // namespace qm

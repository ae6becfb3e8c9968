#include "ui/native_popup/hover_frames.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/util/image/rgba_image.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// For tests where the decode must run to its end: a check that returned false would yield an empty
// success instead of an image.
const HoverStillCurrent kAlwaysCurrent = [] { return true; };

// --- GIF bytes built by hand -------------------------------------------------------------

struct GifFrame {
    // Must hold width * height entries for the GIF it goes into, since make_gif gives each frame
    // the whole canvas and does not check the count.
    std::vector<std::uint8_t> indices;  // one palette index (0..3) per pixel
    // 10 hundredths are 100 ms. Delays of 0 or 1 are also played as 100 ms, so tests that need a
    // distinct time use 2 or more.
    std::uint16_t delay_hundredths = 10;
};

// GIF stores its 16-bit numbers low byte first, so 0x0102 goes out as 02 01. PNG is the other way
// round and uses put32be.
void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Image data that a GIF decoder reads without any dictionary: 3-bit codes, a clear code before
// every second pixel, so the code width never grows.
std::string lzw_literals(const std::vector<std::uint8_t>& indices) {
    // With a minimum code size of 2 the values 0 to 3 are pixels, 4 clears the dictionary and 5
    // ends the data. The indices {0, 1, 2, 3} become the codes 4 0 1 4 2 3 5, which is 21 bits and
    // packs into the three bytes 44 A8 15.
    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Frequent clears keep the decoder's dictionary from growing to the point where it would
        // expect 4-bit codes, which this packer does not write.
        if (i % 2 == 0)
            codes.push_back(4);  // clear
        codes.push_back(indices[i]);
    }
    codes.push_back(5);  // end of information
    std::string packed;
    std::uint32_t bits = 0;
    int count = 0;
    for (const std::uint8_t code : codes) {
        // Codes fill each byte from its low bit upwards, as GIF requires. At most 7 bits are left
        // over from the previous round, so the accumulator holds no more than 10 bits here.
        bits |= std::uint32_t{code} << count;
        count += 3;
        while (count >= 8) {
            packed.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    // The last bits rarely fill a byte; they are sent with zeros above them, for instance the
    // final 5 of 21 bits.
    if (count > 0)
        packed.push_back(static_cast<char>(bits & 0xFF));
    std::string out(1, '\x02');  // minimum code size
    // A sub-block's length is a single byte, so the data is cut into pieces of at most 255 bytes.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::string block = packed.substr(at, 255);
        out.push_back(static_cast<char>(block.size()));
        out += block;
    }
    // A sub-block of length zero ends the image data. Without it a reader would take the next
    // block's first byte for a length.
    out.push_back('\0');
    return out;
}

// A GIF89a with the palette red, green, blue, white; a NETSCAPE2.0 loop block when `loops`.
std::string make_gif(std::uint16_t width, std::uint16_t height, const std::vector<GifFrame>& frames,
                     std::optional<std::uint16_t> loops) {
    std::string out = "GIF89a";
    put16(out, width);
    put16(out, height);
    // The explicit lengths on these literals matter: they contain zero bytes, at which a string
    // made from the pointer alone would end.
    out += std::string("\xF1\x00\x00", 3);  // global table of 4 colours
    out += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
    // With no value the block is left out altogether, which means one play. A value of 0 does
    // write the block and means looping for ever, so the two cases must stay distinct.
    if (loops) {
        out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        put16(out, *loops);
        out.push_back('\0');
    }
    for (const GifFrame& frame : frames) {
        // The control block comes before the image it applies to. Its zero flags ask for no
        // transparency and no special disposal, so each frame simply covers the one before it.
        out += std::string("\x21\xF9\x04\x00", 4);
        put16(out, frame.delay_hundredths);
        out += std::string("\x00\x00", 2);
        out.push_back('\x2C');
        // Offset 0, 0 and the full canvas size, so no frame is a partial update.
        put16(out, 0);
        put16(out, 0);
        put16(out, width);
        put16(out, height);
        out.push_back('\0');
        out += lzw_literals(frame.indices);
    }
    out.push_back('\x3B');
    return out;
}

// --- PNG bytes ---------------------------------------------------------------------------------

std::string png_of(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
    // Pixels go in as RGBA, while decoded frames come out as BGRA. A colour of {10, 20, 30, 255}
    // here is therefore expected as {30, 20, 10, 255}.
    RgbaImage image{width, height, {}};
    for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i)
        image.pixels.append(reinterpret_cast<const char*>(rgba.data()), 4);
    return png_from_rgba(image).value();
}

std::uint32_t crc_of(std::string_view bytes) {
    // The CRC-32 that PNG puts at the end of a chunk, worked out bit by bit without a table.
    // Starting from all ones and inverting at the end are both part of the definition.
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        // The cast stops a byte of 0x80 or more from being sign-extended, which would flip the
        // upper 24 bits of the sum where char is signed.
        crc ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320U ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFU;
}

// PNG numbers go high byte first: 2 is written as 00 00 00 02.
void put32be(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length. An empty chunk such as IEND is thus 12 bytes long.
std::string chunk(std::string_view type, std::string_view data) {
    std::string out;
    put32be(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    put32be(out, crc_of(body));
    return out;
}

// The chunks of a PNG by type (the data of the last one of each type; IDAT joined).
std::map<std::string, std::string> chunks_of(const std::string& png) {
    std::map<std::string, std::string> chunks;
    // Skips the 8-byte PNG signature. Each chunk after it takes 12 bytes (length, type and
    // checksum) plus its data, which is why the loop wants at least 12 bytes left.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length =
            (std::uint32_t{static_cast<unsigned char>(png[at])} << 24) |
            (std::uint32_t{static_cast<unsigned char>(png[at + 1])} << 16) |
            (std::uint32_t{static_cast<unsigned char>(png[at + 2])} << 8) |
            static_cast<unsigned char>(png[at + 3]);
        const std::string type = png.substr(at + 4, 4);
        // Appending joins the data of repeated chunks of a type in file order. For IDAT this
        // restores the single compressed stream that may have been split up. The checksum is
        // neither checked nor kept.
        chunks[type] += png.substr(at + 8, length);
        at += 12 + length;
    }
    return chunks;
}

// Builds the 26 data bytes that describe one animation frame. The delay is delay_num / delay_den
// seconds, and sequence must continue the numbering shared with the fdAT chunks.
std::string frame_control(std::uint32_t sequence, std::uint32_t width, std::uint32_t height,
                          std::uint32_t x, std::uint32_t y, std::uint16_t delay_num,
                          std::uint16_t delay_den, std::uint8_t dispose, std::uint8_t blend) {
    std::string data;
    put32be(data, sequence);
    put32be(data, width);
    put32be(data, height);
    put32be(data, x);
    put32be(data, y);
    data.push_back(static_cast<char>(delay_num >> 8));
    data.push_back(static_cast<char>(delay_num & 0xFF));
    data.push_back(static_cast<char>(delay_den >> 8));
    data.push_back(static_cast<char>(delay_den & 0xFF));
    data.push_back(static_cast<char>(dispose));
    data.push_back(static_cast<char>(blend));
    return chunk("fcTL", data);
}

// A 2 x 1 animated PNG: a red canvas, then a half-transparent blue pixel blended over its
// right pixel; the second frame's dispose op and the canvas's plays as given.
std::string make_apng(std::uint32_t plays, std::uint32_t second_x = 1) {
    // The canvas has just one IHDR, taken from this picture, and the patch's pixels are read under
    // it too. Both pictures must therefore have the same colour type and bit depth. A second_x of
    // 2 puts the one-pixel patch beyond the canvas's right edge.
    const auto base = chunks_of(png_of(2, 1, {255, 0, 0, 255}));
    const auto patch = chunks_of(png_of(1, 1, {0, 0, 255, 128}));
    std::string out("\x89PNG\r\n\x1A\n", 8);
    out += chunk("IHDR", base.at("IHDR"));
    std::string control;
    // The number of frames, which must match the two frame_control calls below.
    put32be(control, 2);
    put32be(control, plays);
    out += chunk("acTL", control);
    // Standing before IDAT, this control makes the ordinary PNG picture the first frame of the
    // animation.
    out += frame_control(0, 2, 1, 0, 0, 1, 4, 0, 0);  // 250 ms
    out += chunk("IDAT", base.at("IDAT"));
    // A delay denominator of 0 counts as 100, so 3 / 0 means 30 ms and the second frame ends at
    // 280 ms.
    out += frame_control(1, 1, 1, second_x, 0, 3, 0, 0, 1);  // 3 hundredths, over
    std::string data;
    // Frame data after the first goes in fdAT, which is IDAT data behind a sequence number. The
    // two controls used 0 and 1, so this is 2.
    put32be(data, 2);
    data += patch.at("IDAT");
    out += chunk("fdAT", data);
    out += chunk("IEND", "");
    return out;
}

// Returns blue, green, red, alpha. The index counts pixels from the top left, row by row, and must
// lie inside the frame.
std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& bgra, std::size_t index) {
    return {bgra[index * 4], bgra[index * 4 + 1], bgra[index * 4 + 2], bgra[index * 4 + 3]};
}

// --- GIF metadata --------------------------------------------------------------------------

TEST(HoverFrames, GifMetadataReadsLoopsAndFrames) {
    const std::vector<GifFrame> two = {{{0, 1, 2, 3}, 10}, {{3, 2, 1, 0}, 10}};
    struct Case {
        std::optional<std::uint16_t> loops;
        bool finite;
        std::uint32_t plays;
    };
    // The stored GIF value counts repeats after the first showing, so 2 gives 3 plays. Without a
    // loop block there is one play; with 0 the image is not finite, and plays stays at 1.
    for (const Case& item : {Case{std::nullopt, true, 1}, Case{0, false, 1}, Case{2, true, 3}}) {
        const auto metadata = scan_gif_metadata(make_gif(2, 2, two, item.loops));
        ASSERT_TRUE(metadata) << metadata.error();
        EXPECT_EQ(metadata->finite, item.finite);
        EXPECT_EQ(metadata->plays, item.plays);
        EXPECT_EQ(metadata->frame_count, 2U);
    }
    // A missing trailer is accepted.
    std::string untrailed = make_gif(2, 2, two, std::nullopt);
    untrailed.pop_back();
    EXPECT_TRUE(scan_gif_metadata(untrailed));
}

TEST(HoverFrames, GifMetadataRefusesBrokenStructure) {
    const std::string gif = make_gif(2, 2, {{{0, 1, 2, 3}, 10}, {{3, 2, 1, 0}, 10}}, 0);
    std::string bad_block = gif;
    // The stray byte lands just before the trailer, where a new block has to start, and 99 is none
    // of the GIF block markers 21, 2C and 3B.
    bad_block.insert(bad_block.size() - 1, 1, '\x99');
    // One frame more than the 512 that are allowed; each frame is a single pixel, so only the
    // count can be at fault.
    const std::vector<GifFrame> many(513, GifFrame{{0}, 1});
    struct Case {
        std::string bytes;
        std::string_view error;
    };
    // The header and screen description take 13 bytes and the colour table 12 more, so a cut at 12
    // falls one byte short of the first and a cut at 20 falls within the second. Dropping the last
    // 6 bytes leaves the second frame with its code size but no sub-blocks.
    const Case cases[] = {
        {gif.substr(0, 12), kIncompleteGifMetadataText},
        {"GIF88a" + gif.substr(6), kInvalidGifHeaderText},
        {gif.substr(0, 20), kIncompleteGifMetadataText},              // inside the colour table
        {gif.substr(0, gif.size() - 6), kIncompleteGifMetadataText},  // inside the image data
        {bad_block, kInvalidGifBlockText},
        {make_gif(1, 1, many, std::nullopt), kFrameBudgetText},
    };
    for (const Case& item : cases) {
        const auto metadata = scan_gif_metadata(item.bytes);
        ASSERT_FALSE(metadata) << item.error;
        EXPECT_EQ(metadata.error(), item.error);
    }
}

// --- Decoding ------------------------------------------------------------------------------

TEST(HoverFrames, AnAnimatedGifKeepsItsFramesTimingAndColours) {
    const std::string gif =
        make_gif(2, 2, {{{0, 1, 2, 3}, 0}, {{3, 3, 3, 3}, 1}, {{2, 2, 2, 2}, 2}}, 2);
    const auto decoded = decode_hover_image(gif, false, kAlwaysCurrent);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE(decoded->has_value());
    const HoverImage& image = **decoded;
    EXPECT_EQ(image.width, 2U);
    EXPECT_EQ(image.height, 2U);
    ASSERT_EQ(image.further_frames.size(), 2U);
    // End times add up from the start of a pass. Delays of 0 and 1 hundredth both become 100 ms,
    // while 2 hundredths stay 20 ms, giving 100, 200 and 220.
    EXPECT_EQ(image.frame_end_times, (std::vector<std::chrono::nanoseconds>{100ms, 200ms, 220ms}));
    EXPECT_TRUE(image.finite);
    EXPECT_EQ(image.plays, 3U);
    // Counts all frames together: three frames of 2 x 2 pixels at 4 bytes each make 48.
    EXPECT_EQ(image.byte_size, 3U * 16U);
    // Red, green, blue, white in BGRA order.
    EXPECT_EQ(pixel(image.first_frame, 0), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(image.first_frame, 1), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(image.first_frame, 2), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image.further_frames[0], 3), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(image.further_frames[1], 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

// A lossless 4 x 4 animated WebP (as ImageMagick writes one): red, then blue, 300 ms each,
// looping for ever.
TEST(HoverFrames, AnAnimatedWebpKeepsItsFramesAndTiming) {
    // The length given after the bytes is needed because they contain zeros, which would otherwise
    // cut the string short.
    const std::string webp(
        "\x52\x49\x46\x46\x84\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x58"
        "\x0a\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x03\x00\x00\x41\x4e"
        "\x49\x4d\x06\x00\x00\x00\xff\xff\xff\xff\x00\x00\x41\x4e\x4d\x46"
        "\x28\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x03\x00\x00"
        "\x2c\x01\x00\x02\x56\x50\x38\x4c\x0f\x00\x00\x00\x2f\x03\xc0\x00"
        "\x00\x07\x10\xfd\x8f\xfe\x07\x22\xa2\xff\x01\x00\x41\x4e\x4d\x46"
        "\x28\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x03\x00\x00"
        "\x2c\x01\x00\x00\x56\x50\x38\x4c\x0f\x00\x00\x00\x2f\x03\xc0\x00"
        "\x00\x07\x10\xd1\xff\xfe\x07\x22\xa2\xff\x01\x00\x52\x49\x46\x46"
        "\x1c\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x4c\x0f\x00\x00\x00"
        "\x2f\x03\xc0\x00\x00\x07\x10\xfd\x8f\xfe\x07\x22\xa2\xff\x01\x00",
        176);
    const auto decoded = decode_hover_image(webp, false, kAlwaysCurrent);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE(decoded->has_value());
    const HoverImage& image = **decoded;
    EXPECT_EQ(image.width, 4U);
    EXPECT_EQ(image.height, 4U);
    ASSERT_EQ(image.further_frames.size(), 1U);
    EXPECT_EQ(image.frame_end_times, (std::vector<std::chrono::nanoseconds>{300ms, 600ms}));
    EXPECT_FALSE(image.finite);
    // Pixel 5 is column 1 of row 1, away from the edges of the 4 x 4 picture.
    EXPECT_EQ(pixel(image.first_frame, 5), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(image.further_frames[0], 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST(HoverFrames, OneFrameGifIsStillAndTruncatedGifFails) {
    // The file asks to loop for ever, yet a single frame has nothing to animate: the loop request
    // is dropped and the end times stay empty, which marks a still image.
    const std::string one = make_gif(2, 2, {{{0, 1, 2, 3}, 10}}, 0);
    const auto still = decode_hover_image(one, true, kAlwaysCurrent);
    ASSERT_TRUE(still) << still.error();
    ASSERT_TRUE(still->has_value());
    EXPECT_TRUE((*still)->frame_end_times.empty());
    EXPECT_TRUE((*still)->further_frames.empty());
    EXPECT_TRUE((*still)->finite);
    EXPECT_EQ((*still)->plays, 1U);

    const std::string two = make_gif(2, 2, {{{0, 1, 2, 3}, 10}, {{3, 2, 1, 0}, 10}}, 0);
    // Cutting 5 bytes leaves the second frame's sub-block length of 3 with none of its three
    // bytes. The first frame is whole, but the file is refused rather than shown as a still.
    const auto truncated = decode_hover_image(two.substr(0, two.size() - 5), false, kAlwaysCurrent);
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error(), kIncompleteGifMetadataText);
}

TEST(HoverFrames, StillImagesAreFittedAndFlattened) {
    struct Case {
        std::uint32_t width, height, fitted_width, fitted_height;
    };
    // The smaller of the two scales wins and the other side is rounded: 3000 x 800 shrinks by 1600
    // / 3000, so 800 becomes 426.67 and then 427. For 20 x 5000 the height decides, and 20 * 0.24
    // = 4.8 gives 5. A picture that already fits keeps its size.
    for (const Case& item : {Case{4000, 3000, 1600, 1200}, Case{3000, 800, 1600, 427},
                             Case{1600, 1200, 1600, 1200}, Case{20, 5000, 5, 1200}}) {
        const auto decoded = decode_hover_image(png_of(item.width, item.height, {10, 20, 30, 255}),
                                                false, kAlwaysCurrent);
        ASSERT_TRUE(decoded) << decoded.error();
        ASSERT_TRUE(decoded->has_value());
        EXPECT_EQ((*decoded)->width, item.fitted_width) << item.width;
        EXPECT_EQ((*decoded)->height, item.fitted_height) << item.width;
        EXPECT_EQ((*decoded)->byte_size, std::uint64_t{item.fitted_width} * item.fitted_height * 4);
        EXPECT_EQ(pixel((*decoded)->first_frame, 0),
                  (std::array<std::uint8_t, 4>{30, 20, 10, 255}));
    }
    // Half-transparent red over each theme's grey.
    const std::string red = png_of(1, 1, {255, 0, 0, 128});
    const auto light = decode_hover_image(red, false, kAlwaysCurrent);
    const auto dark = decode_hover_image(red, true, kAlwaysCurrent);
    ASSERT_TRUE(light && light->has_value() && dark && dark->has_value());
    // Alpha 128 leaves 127 parts in 255 of the light grey 250, about 125, in blue and green. Red
    // adds its own 128 to that and reaches 253. The result is opaque.
    EXPECT_EQ(pixel((*light)->first_frame, 0), (std::array<std::uint8_t, 4>{125, 125, 253, 255}));
    EXPECT_EQ(pixel((*dark)->first_frame, 0), (std::array<std::uint8_t, 4>{13, 13, 141, 255}));

    // A JPEG goes the same way.
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(200, 100, 50));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPEG", 95));
    const auto from_jpeg =
        decode_hover_image(std::string(jpeg.constData(), jpeg.size()), false, kAlwaysCurrent);
    ASSERT_TRUE(from_jpeg && from_jpeg->has_value());
    EXPECT_EQ((*from_jpeg)->width, 64U);
    const auto first = pixel((*from_jpeg)->first_frame, 0);
    // JPEG is lossy, so the colours are compared with a tolerance. Entry 2 is red and entry 0 is
    // blue.
    EXPECT_NEAR(first[2], 200, 4);
    EXPECT_NEAR(first[0], 50, 4);
}

// The fitting as it was written before it took rows one at a time: 64-bit sums per target
// pixel, indexed by each source pixel's target column, and integer divisions.
HoverFrame whole_frame_fit(const RgbaView& image, bool dark) {
    const std::uint32_t source_width = image.width;
    const std::uint32_t source_height = image.height;
    std::uint32_t width = source_width;
    std::uint32_t height = source_height;
    // Pictures are only ever shrunk. One that fits keeps its size, and then each target pixel has
    // exactly one source pixel.
    if (width > kHoverFrameFitWidth || height > kHoverFrameFitHeight) {
        const double scale = std::min(static_cast<double>(kHoverFrameFitWidth) / width,
                                      static_cast<double>(kHoverFrameFitHeight) / height);
        // Very thin pictures could round down to nothing: 1 x 5000 scales by 0.24 to a width of 0,
        // which is raised to 1.
        width = static_cast<std::uint32_t>(std::max(1L, std::lround(width * scale)));
        height = static_cast<std::uint32_t>(std::max(1L, std::lround(height * scale)));
        // A target no larger than the source gives every target column and row at least one source
        // pixel, so the divisors in flush are not zero.
        width = std::min(width, source_width);
        height = std::min(height, source_height);
    }
    const std::uint64_t background = dark ? kHoverDarkBackground : kHoverLightBackground;
    HoverFrame frame{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height,
                     std::uint64_t{width} * height * 4};
    std::vector<std::uint32_t> target_column(source_width);
    std::vector<std::uint64_t> column_count(width, 0);
    for (std::uint32_t x = 0; x < source_width; ++x) {
        // The 64-bit product cannot overflow. Columns may take in unequal numbers of pixels: going
        // from 5 to 2, the sources 0, 1, 2 go to column 0 and 3, 4 to column 1, so the counts are
        // 3 and 2.
        target_column[x] = static_cast<std::uint32_t>(std::uint64_t{x} * width / source_width);
        ++column_count[target_column[x]];
    }
    // Four sums per target column: alpha first, then red, green and blue, each multiplied by
    // alpha.
    std::vector<std::uint64_t> sums(std::size_t{width} * 4, 0);
    std::uint32_t target_row = 0;
    std::uint64_t rows_in_target = 0;
    // Writes the finished target row and clears the sums for the next one. It must run once per
    // target row, after the last source row belonging to it has been added.
    const auto flush = [&] {
        std::uint8_t* out = frame.bgra.data() + std::size_t{target_row} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t n = column_count[x] * rows_in_target;
            const std::uint64_t* s = sums.data() + std::size_t{x} * 4;
            // The grey fills whatever alpha leaves uncovered, and 127 * n makes the division round
            // to nearest. For one pixel of red at alpha 128 over 250, rest is 250 * 127 + 127 =
            // 31877; red becomes (32640 + 31877) / 255 = 253 and blue 31877 / 255 = 125.
            const std::uint64_t rest = background * (255 * n - s[0]) + 127 * n;
            // The sums are held in RGB order and written as BGR, hence s[3] first.
            out[x * 4 + 0] = static_cast<std::uint8_t>((s[3] + rest) / (255 * n));
            out[x * 4 + 1] = static_cast<std::uint8_t>((s[2] + rest) / (255 * n));
            out[x * 4 + 2] = static_cast<std::uint8_t>((s[1] + rest) / (255 * n));
            out[x * 4 + 3] = 255;
        }
        std::fill(sums.begin(), sums.end(), 0);
        rows_in_target = 0;
    };
    for (std::uint32_t y = 0; y < source_height; ++y) {
        const auto row_target =
            static_cast<std::uint32_t>(std::uint64_t{y} * height / source_height);
        // Source rows come in order and the target is no taller than the source, so target rows go
        // up one at a time without gaps. A change means that the previous one is complete.
        if (row_target != target_row) {
            flush();
            target_row = row_target;
        }
        ++rows_in_target;
        // Rows are found by stride, which may be larger than width * 4.
        const std::uint8_t* in = image.pixels + std::size_t{y} * image.stride;
        for (std::uint32_t x = 0; x < source_width; ++x) {
            const std::uint64_t alpha = in[x * 4 + 3];
            std::uint64_t* sum = sums.data() + std::size_t{target_column[x]} * 4;
            sum[0] += alpha;
            // Weighting by alpha keeps the colour stored under a fully transparent pixel out of
            // the average.
            sum[1] += in[x * 4 + 0] * alpha;
            sum[2] += in[x * 4 + 1] * alpha;
            sum[3] += in[x * 4 + 2] * alpha;
        }
    }
    // No later row follows to trigger the last target row, so it is written here.
    flush();
    return frame;
}

// A picture of the format with colours and alpha that vary across it, as Qt writes it (8-bit
// colour and grey, palette, 16-bit RGBA).
std::string varied_png(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The casts let the values wrap at 256, so colours change from pixel to pixel and a
            // misplaced row or column shows up in the comparison.
            row[x * 4 + 0] = static_cast<uchar>(x * 7 + y);
            row[x * 4 + 1] = static_cast<uchar>(y * 3 + (x >> 3));
            row[x * 4 + 2] = static_cast<uchar>((x ^ y) & 0xFF);
            row[x * 4 + 3] = static_cast<uchar>((x + 2 * y) % 256);
        }
    }
    const QImage converted = format == QImage::Format_Indexed8
                                 ? image.convertToFormat(format, Qt::ThresholdDither)
                                 : image.convertToFormat(format);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    converted.save(&buffer, "PNG");
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

// A still picture fitted while its rows are read gives the frame the whole decoded picture gave
// with the fitting as it was, to the byte, whatever the colour type and depth.
TEST(HoverFrames, FittingRowByRowGivesTheWholeFramesPixels) {
    struct Case {
        int width, height;
        QImage::Format format;
    };
    // The sizes cover a limit on width, on height, on both and on neither. 3203 x 1801 becomes
    // 1600 x 900, where three columns and one row gather three source pixels instead of two, so
    // uneven boxes are tested as well.
    for (const Case& item :
         {Case{3203, 1801, QImage::Format_RGBA8888}, Case{1700, 1300, QImage::Format_RGB32},
          Case{2000, 300, QImage::Format_Grayscale8}, Case{1650, 1250, QImage::Format_Indexed8},
          Case{1800, 1250, QImage::Format_RGBA64}, Case{300, 200, QImage::Format_ARGB32},
          Case{90, 5000, QImage::Format_Grayscale16}}) {
        SCOPED_TRACE(std::to_string(item.width) + "x" + std::to_string(item.height) + " format " +
                     std::to_string(item.format));
        const std::string png = varied_png(item.width, item.height, item.format);
        for (const bool dark : {false, true}) {
            HoverFrame expected;
            // The reference frame is made inside the callback while the whole picture is at hand;
            // only the finished frame is kept for the comparison.
            ASSERT_TRUE(decode_still_image(
                png, {kHoverDecoderMaxSide, kHoverDecoderAllocation},
                [&](const RgbaView& whole) { expected = whole_frame_fit(whole, dark); }));
            const auto decoded = decode_hover_image(png, dark, kAlwaysCurrent);
            ASSERT_TRUE(decoded && decoded->has_value());
            EXPECT_EQ((*decoded)->width, expected.width);
            EXPECT_EQ((*decoded)->height, expected.height);
            EXPECT_TRUE((*decoded)->first_frame == expected.bgra);
        }
    }
}

TEST(HoverFrames, BoxAveragingKeepsTransparentColoursOut) {
    // 3200 x 1 of alternating opaque white and transparent red halves to 1600 x 1: each target
    // pixel averages one white and one invisible pixel, giving half white over the grey.
    std::vector<std::uint8_t> pixels;
    for (int x = 0; x < 3200; ++x) {
        const std::array<std::uint8_t, 4> value =
            x % 2 == 0 ? std::array<std::uint8_t, 4>{255, 255, 255, 255}
                       : std::array<std::uint8_t, 4>{255, 0, 0, 0};
        pixels.insert(pixels.end(), value.begin(), value.end());
    }
    // Averaging without alpha weights would let the hidden red through: red would stay at 255
    // while green and blue fell to about half. The view only points at the pixels, so the vector
    // has to outlive the call.
    const HoverFrame frame = prepare_hover_frame(RgbaView{pixels.data(), 3200, 1, 3200 * 4}, false);
    EXPECT_EQ(frame.width, 1600U);
    EXPECT_EQ(frame.height, 1U);
    // (255 * 255 + 250 * 255 + 127 * 2) / 510 = 252 for every channel.
    EXPECT_EQ(pixel(frame.bgra, 7), (std::array<std::uint8_t, 4>{252, 252, 252, 255}));
}

TEST(HoverFrames, HeadersDeclaringHugeImagesAreRefusedBeforeDecoding) {
    std::string bomb = png_of(1, 1, {0, 0, 0, 255});
    auto chunks = chunks_of(bomb);
    std::string header = chunks.at("IHDR");
    // Width and height are the first 8 bytes of the IHDR data, high byte first; 0x4E20 is 20000.
    header.replace(0, 8, std::string("\x00\x00\x4E\x20\x00\x00\x4E\x20", 8));  // 20000 x 20000
    std::string patched("\x89PNG\r\n\x1A\n", 8);
    // Rebuilding the chunks gives the changed header a matching checksum, so the declared size is
    // what gets refused. The pixel data still holds a single pixel, so a decoder that went on to
    // read it would report something else.
    patched += chunk("IHDR", header) + chunk("IDAT", chunks.at("IDAT")) + chunk("IEND", "");
    const auto decoded = decode_hover_image(patched, false, kAlwaysCurrent);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), kImageSizeExceedsLimitText);

    // 16385 x 1 has few pixels, so here the length of a side is refused. The next two lines meet
    // the area limit: 4096 x 2048 is 8388608 pixels and passes, and one more row is too much.
    EXPECT_EQ(check_hover_canvas(16385, 1).error(), kImageSizeExceedsLimitText);
    EXPECT_TRUE(check_hover_canvas(4096, 2048));
    EXPECT_EQ(check_hover_canvas(4096, 2049).error(), kCanvasBudgetText);

    const auto garbage = decode_hover_image("not an image at all", false, kAlwaysCurrent);
    ASSERT_FALSE(garbage);
    // Only the presence of a message is checked, as its wording is not fixed by the constants used
    // elsewhere.
    EXPECT_FALSE(garbage.error().empty());
}

TEST(HoverFrames, AnimatedPngIsComposedOnItsCanvas) {
    const auto decoded = decode_hover_image(make_apng(0), false, kAlwaysCurrent);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE(decoded->has_value());
    const HoverImage& image = **decoded;
    EXPECT_EQ(image.width, 2U);
    ASSERT_EQ(image.further_frames.size(), 1U);
    EXPECT_FALSE(image.finite);
    EXPECT_EQ(image.frame_end_times, (std::vector<std::chrono::nanoseconds>{250ms, 280ms}));
    EXPECT_EQ(pixel(image.first_frame, 1), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // The second frame keeps the red left pixel and blends blue at half over the right one.
    EXPECT_EQ(pixel(image.further_frames[0], 0), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    const auto blended = pixel(image.further_frames[0], 1);
    // Blue at alpha 128 over opaque red gives about 128 blue and leaves about 127 red; the
    // tolerance of 1 allows for rounding in the blend.
    EXPECT_NEAR(blended[0], 128, 1);
    EXPECT_NEAR(blended[2], 127, 1);

    // An animated PNG stores the total number of plays, so 2 stays 2, whereas a GIF loop value of
    // 2 means 3 plays. A stored 0 means endless in both.
    const auto twice = decode_hover_image(make_apng(2), false, kAlwaysCurrent);
    ASSERT_TRUE(twice && twice->has_value());
    EXPECT_TRUE((*twice)->finite);
    EXPECT_EQ((*twice)->plays, 2U);

    // A frame region outside the canvas is refused.
    const auto outside = decode_hover_image(make_apng(0, 2), false, kAlwaysCurrent);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "Invalid animated PNG");
}

// --- Collecting frames ----------------------------------------------------------------------

// Frames of one size and delay, as many as asked.
class RepeatedFrames final : public ImageFrameSource {
public:
    // Every byte is 255, so the frames are opaque white. The delay is a fraction of milliseconds,
    // 50 by default, which is above the range that gets replaced by 100 ms.
    RepeatedFrames(std::uint32_t width, std::uint32_t height, std::size_t count,
                   FrameDelay delay = {50, 1})
        : pixels_(std::size_t{width} * height * 4, 255),
          width_(width),
          height_(height),
          count_(count),
          delay_(delay) {}

    // Hands over one frame per call, or returns false without calling the consumer once count_
    // frames have been given. All frames share one buffer.
    Expected<bool, std::string> next(const FrameConsumer& consumer) override {
        if (given_ == count_)
            return false;
        ++given_;
        // The narrower frame keeps the full row stride, so its view still matches the layout of
        // the buffer.
        const std::uint32_t width = given_ == changed_at_ ? width_ - 1 : width_;
        consumer(RgbaView{pixels_.data(), width, height_, std::size_t{width_} * 4}, delay_);
        return true;
    }

    // Left public so that a test can see how many frames were pulled before collecting stopped.
    std::size_t given_ = 0;
    // With 0 no frame is changed, because given_ is already at least 1 when the two are compared.
    std::size_t changed_at_ = 0;  // the frame (1-based) given one pixel narrower

private:
    std::vector<std::uint8_t> pixels_;
    std::uint32_t width_, height_;
    std::size_t count_;
    FrameDelay delay_;
};

TEST(HoverFrames, FrameBudgetsAreApplied) {
    // Each frame takes 1600 * 1200 * 4 = 7680000 bytes. Four come to 30720000, and the fifth would
    // bring the total to 38400000, over the budget, so the sixth is not asked for.
    RepeatedFrames full(1600, 1200, 6);
    const auto over_bytes = collect_hover_frames(full, true, 1, false, kAlwaysCurrent);
    ASSERT_FALSE(over_bytes);
    EXPECT_EQ(over_bytes.error(), kFrameBudgetText);
    EXPECT_EQ(full.given_, 5U);  // four fit, the fifth is refused

    RepeatedFrames many(1, 1, 513);
    const auto over_count = collect_hover_frames(many, true, 1, false, kAlwaysCurrent);
    ASSERT_FALSE(over_count);
    EXPECT_EQ(over_count.error(), kFrameBudgetText);
    // Exactly the largest number of frames allowed, one fewer than in the refused case above.
    RepeatedFrames most(1, 1, 512);
    EXPECT_TRUE(collect_hover_frames(most, true, 1, false, kAlwaysCurrent));

    RepeatedFrames changing(4, 4, 3);
    // The second frame arrives as 3 x 4 after a first of 4 x 4. Frames of one image must all have
    // the same size.
    changing.changed_at_ = 2;
    const auto inconsistent = collect_hover_frames(changing, true, 1, false, kAlwaysCurrent);
    ASSERT_FALSE(inconsistent);
    EXPECT_EQ(inconsistent.error(), kInconsistentCanvasText);

    // A source that ends at once is an error, not an empty success, which is kept for superseded
    // work.
    RepeatedFrames none(1, 1, 0);
    const auto empty = collect_hover_frames(none, true, 1, false, kAlwaysCurrent);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), kNoFramesText);
}

TEST(HoverFrames, DelaysOfTenMillisecondsOrLessPlayAsOneHundred) {
    struct Case {
        FrameDelay delay;
        std::chrono::nanoseconds length;
    };
    // 10 ms is replaced by 100 ms, while 11 ms is kept. A denominator of 0 acts as 1, so 30 / 0 is
    // 30 ms. 1000 / 3 is cut to whole nanoseconds before it is added up, so the second frame ends
    // at 666666666 ns.
    for (const Case& item : {Case{{0, 1}, 100ms}, Case{{10, 1}, 100ms}, Case{{11, 1}, 11ms},
                             Case{{30, 0}, 30ms}, Case{{1000, 3}, 333'333'333ns}}) {
        RepeatedFrames source(1, 1, 2, item.delay);
        const auto image = collect_hover_frames(source, false, 0, false, kAlwaysCurrent);
        ASSERT_TRUE(image && image->has_value());
        EXPECT_EQ((*image)->frame_end_times,
                  (std::vector<std::chrono::nanoseconds>{item.length, 2 * item.length}));
    }
}

TEST(HoverFrames, ASupersededDecodeStopsEarly) {
    RepeatedFrames source(2, 2, 10);
    int checks = 0;
    // The check answers true three times and false from the fourth call on, so the work becomes
    // stale partway through. The outcome is a success without an image, and at most 2 of the 10
    // frames may have been pulled.
    const auto stale = collect_hover_frames(source, true, 1, false, [&] { return ++checks < 4; });
    ASSERT_TRUE(stale);
    EXPECT_FALSE(stale->has_value());
    EXPECT_LE(source.given_, 2U);
}

// --- The frame for an elapsed time ----------------------------------------------------------

TEST(HoverFrames, TheFrameForAnElapsedTime) {
    HoverImage image;
    // The pixel bytes play no part here; the number of frames and their end times are what is
    // tested.
    image.first_frame.assign(4, 0);
    image.further_frames.assign(2, std::vector<std::uint8_t>(4, 0));
    // One pass lasts 400 ms, so two plays end at 800 ms.
    image.frame_end_times = {100ms, 300ms, 400ms};
    image.finite = true;
    image.plays = 2;
    struct Case {
        std::chrono::nanoseconds elapsed;
        std::size_t frame;
        std::optional<std::chrono::nanoseconds> next;
    };
    // A frame's end time already belongs to the next frame: 100 ms shows frame 1. 450 ms is 50 ms
    // into the second pass, so frame 0 has 50 ms left. From 800 ms on the last frame stays and no
    // change is due. A negative time counts as 0, so the wait is 100 ms and not 105.
    const Case finite_cases[] = {
        {-5ms, 0, 100ms},  {0ms, 0, 100ms},          {99ms, 0, 1ms},
        {100ms, 1, 200ms}, {350ms, 2, 50ms},         {450ms, 0, 50ms},
        {799ms, 2, 1ms},   {800ms, 2, std::nullopt}, {5s, 2, std::nullopt},
    };
    for (const Case& item : finite_cases) {
        const HoverFrameChoice choice = hover_frame_at(image, item.elapsed);
        EXPECT_EQ(choice.frame, item.frame) << item.elapsed.count();
        EXPECT_EQ(choice.next_change, item.next) << item.elapsed.count();
    }
    image.finite = false;
    // Twelve passes of 400 ms take 4800 ms, leaving 50 ms into frame 0, which lasts for another
    // 50. Without a finite end, plays is ignored.
    const HoverFrameChoice looping = hover_frame_at(image, 4850ms);
    EXPECT_EQ(looping.frame, 0U);
    EXPECT_EQ(looping.next_change, 50ms);

    // An image without end times is a still: frame 0 at any time, with no next change to wait for.
    HoverImage still;
    still.first_frame.assign(4, 0);
    const HoverFrameChoice rest = hover_frame_at(still, 10s);
    EXPECT_EQ(rest.frame, 0U);
    EXPECT_FALSE(rest.next_change);
}

// --- The decode job -------------------------------------------------------------------------

class RecordingJobs final : public HoverImageJobs {
public:
    // Closed is tested before the generation, so a closed service reports its closing even to a
    // job whose generation is still current.
    HoverGenerationCheck check_generation(std::uint64_t generation) const override {
        if (closed)
            return {HoverGenerationCheck::State::Closed, close_error};
        return {generation == current ? HoverGenerationCheck::State::Current
                                      : HoverGenerationCheck::State::Stale,
                {}};
    }
    std::shared_ptr<const HoverImage> lookup_image(std::string_view key) const override {
        const auto found = cache.find(std::string(key));
        // A null pointer means the key is not cached and the image must be decoded.
        return found == cache.end() ? nullptr : found->second;
    }
    void store_image(std::string key, std::shared_ptr<const HoverImage> image) override {
        // Storing under a key already present replaces the earlier image.
        cache[std::move(key)] = std::move(image);
    }

    // The generation a job must carry to count as current; the tests pass 7 for a live job and 6
    // for a stale one.
    std::uint64_t current = 7;
    bool closed = false;
    std::string close_error;  // empty: the service's own closed text
    std::map<std::string, std::shared_ptr<const HoverImage>> cache;
};

TEST(HoverFrames, TheDecodeJobCachesByKeyAndHonoursTheGeneration) {
    test::TempFolder folder;
    const std::filesystem::path file = folder / "a.png";
    test::write_test_file(file, png_of(3, 2, {1, 2, 3, 255}));
    RecordingJobs jobs;

    const auto loaded = load_hover_image(jobs, 7, file.string(), false);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((**loaded)->width, 3U);
    ASSERT_EQ(jobs.cache.size(), 1U);
    const auto again = load_hover_image(jobs, 7, file.string(), false);
    ASSERT_TRUE(again && again->has_value());
    // Compares the shared pointers, not the pixels, so a second decode with equal content would
    // fail here.
    EXPECT_EQ(again->value(), loaded->value());  // the cached image itself
    // The dark flag is part of the cache key, because the background is already blended into the
    // pixels and a light image cannot serve a dark popup.
    ASSERT_TRUE(load_hover_image(jobs, 7, file.string(), true));
    EXPECT_EQ(jobs.cache.size(), 2U);

    // A stale job gets an empty success even though the image it asks for is in the cache.
    const auto stale = load_hover_image(jobs, 6, file.string(), false);
    ASSERT_TRUE(stale);
    EXPECT_FALSE(stale->has_value());

    jobs.closed = true;
    // With close_error empty the job answers with the general closed text. The image is cached at
    // this point too, so being closed takes priority over a cache hit.
    const auto closed = load_hover_image(jobs, 7, file.string(), false);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), kHoverServiceClosedText);

    // The reason the service closed with is the job's answer.
    jobs.close_error = "Hover popup thread ended";
    const auto closed_with_reason = load_hover_image(jobs, 7, file.string(), false);
    ASSERT_FALSE(closed_with_reason);
    EXPECT_EQ(closed_with_reason.error(), "Hover popup thread ended");
}

TEST(HoverFrames, TheDecodeJobReportsFileFaults) {
    test::TempFolder folder;
    RecordingJobs jobs;
    const auto missing = load_hover_image(jobs, 7, (folder / "none.png").string(), false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");

    const std::filesystem::path huge = folder / "huge.png";
    test::write_test_file(huge, "");
    // One byte over the budget of 67108864 bytes (64 MiB). The file holds no picture at all, so
    // the budget message shows that its size was judged before its content.
    std::filesystem::resize_file(huge, 67'108'865);
    const auto over = load_hover_image(jobs, 7, huge.string(), false);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Hover image exceeds the decode budget");

    // Exactly the budget is read and handed to the decoders (a PNG padded with zero bytes
    // after its end).
    const std::filesystem::path full = folder / "full.png";
    std::string padded = png_of(2, 2, {9, 9, 9, 255});
    // Growing the string adds zero bytes after the PNG's end chunk. The picture itself stays
    // valid, so a failure here would point to the size limit.
    padded.resize(67'108'864, '\0');
    test::write_test_file(full, padded);
    const auto at_budget = load_hover_image(jobs, 7, full.string(), false);
    ASSERT_TRUE(at_budget) << at_budget.error();
    ASSERT_TRUE(at_budget->has_value());
    EXPECT_EQ((**at_budget)->width, 2U);
}

}  // namespace
}  // namespace qm

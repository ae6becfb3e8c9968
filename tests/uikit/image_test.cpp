// Images: format detection, decoding of still and animated images, SVG sources and the
// app-wide image cache. Test images are made with QImage/QImageWriter; the animated GIF is a
// small file in the test data folder.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/large_png.h"
#include "tests/uikit/test_data.h"
#include "uikit/detail/qt_image.h"
#include "uikit/image.h"
#include "uikit/svg.h"

namespace qm::uikit {
namespace {

using std::chrono::milliseconds;

// A 3 x 2 image: red, green, blue on the first row, white, black, half-transparent red below.
QImage sample_image() {
    // Straight, not premultiplied, alpha keeps the last pixel stored as 255, 0, 0 with alpha 128,
    // so that tests can compare it exactly after a round trip.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(0, 255, 0));
    image.setPixelColor(2, 0, QColor(0, 0, 255));
    image.setPixelColor(0, 1, QColor(255, 255, 255));
    image.setPixelColor(1, 1, QColor(0, 0, 0));
    image.setPixelColor(2, 1, QColor(255, 0, 0, 128));
    return image;
}

// The image encoded by Qt's writer for `format`; empty when the writer cannot write it.
std::vector<std::uint8_t> encode(const QImage& image, const char* format, int quality = -1) {
    // The buffer writes straight into `bytes`, so `bytes` must be declared first and outlive it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The default of -1 leaves the writer's own quality in place. Tests that compare colours pass
    // 100.
    if (quality >= 0)
        writer.setQuality(quality);
    // A missing plugin ends up here too. Callers read the empty result as "format not available"
    // for WebP and as a test failure for the other formats.
    if (!writer.write(image))
        return {};
    return {bytes.begin(), bytes.end()};
}

using test_support::read_data_file;

// Takes the characters as they are and adds no terminating zero, so a parser sees exactly the
// length of the view.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// The coordinates are those of the stored frame, which can be smaller than `image.size()` when a
// large picture was reduced. `at` throws on a missing frame instead of reading past the end, and
// `pixelColor` undoes premultiplication, so results compare with plain colours.
QColor frame_pixel(const RenderImage& image, std::size_t frame, int x, int y) {
    return image.data().frames.at(frame).pixelColor(x, y);
}

// Appends the low `bytes` bytes of `value`, lowest first: 300 in 3 bytes becomes 44, 1, 0. Higher
// bytes are dropped, and `bytes` must not exceed 4, the width of the value.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Appends one RIFF chunk: four letters, payload length, payload. A 5-byte payload takes 4 + 4 + 5
// + 1 = 14 bytes, while its length field says 5.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view fourcc,
               const std::vector<std::uint8_t>& payload) {
    out.insert(out.end(), fourcc.begin(), fourcc.end());
    put_le(out, static_cast<std::uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    // RIFF chunks start at even offsets. The padding byte is not counted in the length, and the
    // reading loop in `animated_webp` skips it by the same rule.
    if (payload.size() % 2 == 1)
        out.push_back(0);
}

// An animated WebP assembled from still WebP files written by Qt: each still file's image
// chunks become one frame (ANMF) of `delays_ms[i]`; Qt's writer cannot write animations.
std::vector<std::uint8_t> animated_webp(const std::vector<QImage>& frames,
                                        const std::vector<std::uint32_t>& delays_ms) {
    // Collects all that follows the "WEBP" mark. It is built before the file header because that
    // header holds its length.
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> header;
    header.push_back(0x02 | 0x10);  // animation, alpha
    put_le(header, 0, 3);
    // The canvas takes the size of the first frame, so `frames` must not be empty. WebP stores
    // sizes less one in 3 bytes: a width of 8 is written as 7.
    put_le(header, static_cast<std::uint32_t>(frames.front().width() - 1), 3);
    put_le(header, static_cast<std::uint32_t>(frames.front().height() - 1), 3);
    put_chunk(body, "VP8X", header);
    std::vector<std::uint8_t> animation;
    put_le(animation, 0, 4);  // background colour
    put_le(animation, 0, 2);  // loop forever
    put_chunk(body, "ANIM", animation);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::vector<std::uint8_t> still = encode(frames[i], "webp", 100);
        // The RIFF header of a still file is 12 bytes: "RIFF", a length and "WEBP". This also
        // catches the empty result of a failed `encode`, and the caller then gets an empty file.
        if (still.size() < 12)
            return {};
        // The frame's own header is 16 bytes: five 3-byte numbers and a flag byte. The still
        // file's chunks follow directly.
        std::vector<std::uint8_t> frame;
        put_le(frame, 0, 3);  // x / 2
        put_le(frame, 0, 3);  // y / 2
        put_le(frame, static_cast<std::uint32_t>(frames[i].width() - 1), 3);
        put_le(frame, static_cast<std::uint32_t>(frames[i].height() - 1), 3);
        // `delays_ms` needs an entry for each frame, as the index is not checked.
        put_le(frame, delays_ms[i], 3);
        // Without blending, a half-transparent frame replaces the one before it. Blended, the blue
        // of alpha 128 in the animation test would mix with the red below and the exact comparison
        // would fail.
        frame.push_back(0x02);  // no blending, no disposal
        // Copy the still file's chunks except its own extended header.
        std::size_t at = 12;
        // Going on only while 8 bytes remain keeps the reads of the letters and the length inside
        // the file.
        while (at + 8 <= still.size()) {
            std::string_view fourcc(reinterpret_cast<const char*>(still.data() + at), 4);
            // The length is put together lowest byte first, the reverse of `put_le`. The cast
            // keeps the top byte out of the sign bit of `int`.
            std::uint32_t size = still[at + 4] | still[at + 5] << 8 | still[at + 6] << 16 |
                                 static_cast<std::uint32_t>(still[at + 7]) << 24;
            // Steps over the chunk header, the payload and the padding: a length of 5 moves on by
            // 8 + 5 + 1 = 14 bytes. Each step is at least 8, so the loop ends.
            std::size_t next = at + 8 + size + (size % 2);
            // A chunk that claims more bytes than are left gives up the whole file, so no
            // half-copied frame is produced.
            if (next > still.size())
                return {};
            // The extended header belongs once at the top of the file, where it has been written
            // above. The copied range includes the padding, so the chunks inside the frame stay
            // aligned.
            if (fourcc != "VP8X") {
                frame.insert(frame.end(), still.begin() + static_cast<std::ptrdiff_t>(at),
                             still.begin() + static_cast<std::ptrdiff_t>(next));
            }
            at = next;
        }
        put_chunk(body, "ANMF", frame);
    }
    std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
    // The RIFF length counts the 4 letters "WEBP" and the body, but not "RIFF" or the length field
    // itself.
    put_le(file, static_cast<std::uint32_t>(body.size() + 4), 4);
    file.insert(file.end(), {'W', 'E', 'B', 'P'});
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// One colour all over means that a test may sample any pixel. At 4 bytes a pixel, an 8 x 8 frame
// decodes to 256 bytes.
QImage solid(QColor color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The XML declaration in front makes detection look past the first tag for the svg element. Width
// and height differ, so swapping them would show up in the size checks.
constexpr std::string_view kSquareSvg =
    R"(<?xml version="1.0"?>)"
    "\n"
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="12" viewBox="0 0 24 12">)"
    R"(<rect width="24" height="12" fill="#00ff00"/></svg>)";

// ---- Formats --------------------------------------------------------------------------------

TEST(ImageFormat, IsDetectedFromTheLeadingBytes) {
    QImage image = sample_image();
    struct Case {
        const char* writer;
        ImageFormat expected;
    };
    const Case cases[] = {{"png", ImageFormat::Png},
                          {"jpeg", ImageFormat::Jpeg},
                          {"bmp", ImageFormat::Bmp},
                          {"tiff", ImageFormat::Tiff},
                          {"webp", ImageFormat::Webp}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        std::vector<std::uint8_t> bytes = encode(image, c.writer);
        // Only WebP may be skipped, since Qt delivers it as a separate plugin. An empty result for
        // another format fails at the next assertion.
        if (bytes.empty() && c.expected == ImageFormat::Webp)
            continue;  // plugin missing
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(detect_image_format(bytes), c.expected);
    }
    EXPECT_EQ(detect_image_format(read_data_file("three_frames.gif")), ImageFormat::Gif);
    EXPECT_EQ(detect_image_format(bytes_of(kSquareSvg)), ImageFormat::Svg);
    // A UTF-8 byte order mark and spaces before the tag must not hide an SVG, and no XML
    // declaration is needed.
    EXPECT_EQ(detect_image_format(bytes_of("\xEF\xBB\xBF  <svg xmlns='x'/>")), ImageFormat::Svg);
}

TEST(ImageFormat, UnknownBytesAreNotGivenAFormat) {
    const std::string_view cases[] = {
        "",
        "hello, world",
        "BM",                    // the BMP letters without a header
        "<html><body/></html>",  // markup that is not SVG
        "RIFF\x10\0\0\0WAVE",    // a RIFF file that is not WebP
    };
    for (std::string_view text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detect_image_format(bytes_of(text)), std::nullopt);
        // `from_bytes` relies on the same detection, so bytes without a format give an error with
        // a message and no image.
        auto image = Image::from_bytes(bytes_of(text));
        ASSERT_FALSE(image.has_value());
        EXPECT_FALSE(image.error().empty());
    }
}

// Identity comes from construction and not from content: `a` and `b` hold equal bytes but differ
// in id. This matters to the cache, which looks images up by id.
TEST(Image, EveryImageHasItsOwnIdAndCopiesShareIt) {
    Image a(encode(sample_image(), "png"), ImageFormat::Png);
    Image b(encode(sample_image(), "png"), ImageFormat::Png);
    Image copy = a;
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(copy.id(), a.id());
    EXPECT_EQ(copy, a);
    // Equal addresses show that a copy shares the encoded bytes instead of duplicating them.
    EXPECT_EQ(copy.bytes().data(), a.bytes().data());

    auto detected = Image::from_bytes(encode(sample_image(), "png"));
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(detected->format(), ImageFormat::Png);
}

// ---- Decoding -------------------------------------------------------------------------------

TEST(ImageDecode, StillFormatsDecodeToOneFrame) {
    struct Case {
        const char* writer;
        ImageFormat format;
        bool exact;      // JPEG blurs 1-px details: only its size is checked
        bool has_alpha;  // Qt writes BMP without alpha
    };
    const Case cases[] = {{"png", ImageFormat::Png, true, true},
                          {"bmp", ImageFormat::Bmp, true, false},
                          {"tiff", ImageFormat::Tiff, true, true},
                          {"jpeg", ImageFormat::Jpeg, false, false},
                          {"webp", ImageFormat::Webp, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        std::vector<std::uint8_t> bytes = encode(sample_image(), c.writer, 100);
        if (bytes.empty() && c.format == ImageFormat::Webp) {
            GTEST_LOG_(INFO) << "the WebP plugin is not available";
            continue;
        }
        auto decoded = decode_image(Image(bytes, c.format));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        // The first star unwraps the expected value, the second the pointer to the decoded image
        // it holds.
        const RenderImage& image = **decoded;
        EXPECT_EQ(image.frame_count(), 1u);
        EXPECT_EQ(image.size(), (Size{3, 2}));
        EXPECT_FALSE(image.is_animated());
        // A still picture has one frame at any time, however much has passed.
        EXPECT_EQ(image.frame_at(milliseconds{5000}), 0u);
        // Frames are held at 4 bytes a pixel, so this picture takes 24 bytes whatever its file
        // format, even one without alpha.
        EXPECT_EQ(image.decoded_bytes(), 3u * 2u * 4u);
        if (!c.exact)
            continue;
        EXPECT_EQ(frame_pixel(image, 0, 0, 0), QColor(255, 0, 0));
        EXPECT_EQ(frame_pixel(image, 0, 1, 0), QColor(0, 255, 0));
        if (c.has_alpha) {
            EXPECT_EQ(frame_pixel(image, 0, 2, 1).alpha(), 128);
        }
    }
}

TEST(ImageDecode, AStillPictureBeyondTheDecodeLimitIsReadSmallerKeepingItsSize) {
    // 8192 x 8192 pixels, 256 MiB once decoded (past Qt's allocation limit and the byte limit),
    // in a small file: one frame within the limit, the picture's own size reported.
    const std::string png = test::two_colour_png(8192, 8192);
    auto decoded = decode_image(Image({png.begin(), png.end()}, ImageFormat::Png));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    const RenderImage& image = **decoded;
    EXPECT_EQ(image.frame_count(), 1u);
    EXPECT_EQ(image.size(), (Size{8192, 8192}));
    // The bytes counted are those of the reduced frame and not of the reported size, so the cache
    // can account for what is really held.
    EXPECT_LT(image.decoded_bytes(), kMaxDecodedImageBytes / 2);
    const QImage& frame = image.data().frames.front();
    EXPECT_EQ(frame.width(), frame.height());
    // A lower bound on the width, so that a reduction far stronger than the limit asks for fails
    // as well.
    EXPECT_GT(frame.width(), 2048);
    // The points lie in the middle of the left and right halves at any reduced width: for 4096
    // they are 1024 and 3072. Both keep clear of the edge at the centre, where scaling may mix the
    // two colours.
    EXPECT_EQ(QColor(frame.pixel(frame.width() / 4, frame.height() / 2)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(frame.pixel(frame.width() * 3 / 4, frame.height() / 2)), QColor(0, 0, 255));
}

TEST(ImageDecode, AnimatedGifGivesEveryFrameWithItsDelay) {
    // three_frames.gif: 8 x 8, frames red (50 ms), green (10 ms) and blue (200 ms), looping. A
    // delay of 10 ms or less reads as 100 ms, as browsers show it.
    auto image = Image::from_bytes(read_data_file("three_frames.gif"));
    ASSERT_TRUE(image.has_value()) << image.error();
    auto decoded = decode_image(*image);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    const RenderImage& gif = **decoded;
    // An assertion and not an expectation, because the checks below index frames 0 to 2.
    ASSERT_EQ(gif.frame_count(), 3u);
    EXPECT_TRUE(gif.is_animated());
    EXPECT_EQ(gif.size(), (Size{8, 8}));
    // The decoded image carries the id of its source, which ties the two together.
    EXPECT_EQ(gif.id(), image->id());
    EXPECT_EQ(gif.frame_delay(0), milliseconds{50});
    EXPECT_EQ(gif.frame_delay(1), milliseconds{100});
    EXPECT_EQ(gif.frame_delay(2), milliseconds{200});
    EXPECT_EQ(frame_pixel(gif, 0, 4, 4), QColor(255, 0, 0));
    EXPECT_EQ(frame_pixel(gif, 1, 4, 4), QColor(0, 255, 0));
    EXPECT_EQ(frame_pixel(gif, 2, 4, 4), QColor(0, 0, 255));
}

TEST(ImageDecode, AnimatedWebpGivesEveryFrameWithItsDelay) {
    if (encode(solid(Qt::red), "webp").empty())
        GTEST_SKIP() << "the WebP plugin is not available";
    std::vector<std::uint8_t> bytes =
        animated_webp({solid(QColor(255, 0, 0)), solid(QColor(0, 0, 255, 128))}, {70, 300});
    auto image = Image::from_bytes(bytes);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->format(), ImageFormat::Webp);
    auto decoded = decode_image(*image);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    const RenderImage& webp = **decoded;
    ASSERT_EQ(webp.frame_count(), 2u);
    EXPECT_EQ(webp.size(), (Size{8, 8}));
    EXPECT_EQ(webp.frame_delay(0), milliseconds{70});
    EXPECT_EQ(webp.frame_delay(1), milliseconds{300});
    EXPECT_EQ(frame_pixel(webp, 0, 4, 4), QColor(255, 0, 0));
    EXPECT_EQ(frame_pixel(webp, 1, 4, 4), QColor(0, 0, 255, 128));
    // One loop lasts 70 + 300 = 370 ms. A frame gives way exactly when its delay is over, so 70
    // already shows the second and 370 starts again at the first.
    EXPECT_EQ(webp.frame_at(milliseconds{69}), 0u);
    EXPECT_EQ(webp.frame_at(milliseconds{70}), 1u);
    EXPECT_EQ(webp.frame_at(milliseconds{370}), 0u);
}

TEST(ImageDecode, AnimationStopsAtTheByteLimitKeepingEarlierFrames) {
    // Each 8 x 8 frame takes 256 bytes: a limit of 600 keeps two of the three frames, and a
    // limit below one frame still keeps the first.
    Image gif = *Image::from_bytes(read_data_file("three_frames.gif"));
    // Two frames make 512 bytes and fit into 600, a third would make 768. Reaching the limit is a
    // success with fewer frames, not an error.
    auto two = decode_image(gif, 600);
    ASSERT_TRUE(two.has_value()) << two.error();
    EXPECT_EQ((*two)->frame_count(), 2u);
    EXPECT_EQ(frame_pixel(**two, 1, 0, 0), QColor(0, 255, 0));
    auto one = decode_image(gif, 10);
    ASSERT_TRUE(one.has_value()) << one.error();
    EXPECT_EQ((*one)->frame_count(), 1u);
    // At 120 ms the full animation would show its second frame, which runs from 50 to 150 ms. With
    // one frame kept the answer has to stay 0.
    EXPECT_EQ((*one)->frame_at(milliseconds{120}), 0u);
}

TEST(RenderImage, FrameAtFollowsTheDelaysAndLoops) {
    // Frames of 50, 0 and 200 ms (decoders may report 0 as it is stored).
    auto data = std::make_shared<detail::RenderImageData>();
    // The pixels are left unset, as only the number of frames and their delays matter here.
    for (int i = 0; i < 3; ++i)
        data->frames.emplace_back(1, 1, QImage::Format_ARGB32_Premultiplied);
    data->delays = {milliseconds{50}, milliseconds{0}, milliseconds{200}};
    RenderImage animation(data);
    // The 0 ms frame shows for 100 ms, as in browsers, so one loop lasts 50 + 100 + 200 ms.
    struct Case {
        int elapsed_ms;
        std::size_t frame;
    };
    // The loop is 350 ms, so 400 falls at 50 and 700 at 0, while 3660 is ten loops and 160 ms,
    // inside the third frame. Each boundary belongs to the frame that starts there, and a time
    // before the start gives the first frame.
    const Case cases[] = {{-10, 0}, {0, 0},   {49, 0},  {50, 1},  {149, 1},       {150, 2},
                          {349, 2}, {350, 0}, {400, 1}, {700, 0}, {3500 + 160, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed_ms);
        EXPECT_EQ(animation.frame_at(milliseconds{c.elapsed_ms}), c.frame);
    }
}

TEST(ImageDecode, BrokenBytesGiveAClearError) {
    std::vector<std::uint8_t> png = encode(sample_image(), "png");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ImageFormat format;
    };
    // Thirty bytes of PNG hold the 8-byte signature and all fields of the header chunk, but just
    // one byte of its checksum, so the file is recognisable and still has no pixels.
    const Case cases[] = {
        {"garbage said to be PNG", bytes_of("definitely not a picture"), ImageFormat::Png},
        {"truncated PNG", std::vector<std::uint8_t>(png.begin(), png.begin() + 30),
         ImageFormat::Png},
        {"empty GIF", {}, ImageFormat::Gif},
        {"garbage said to be SVG", bytes_of("<svg"), ImageFormat::Svg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_image(Image(c.bytes, c.format));
        ASSERT_FALSE(decoded.has_value());
        // The message has to name the format that was tried, as the caller may have declared it
        // wrongly.
        EXPECT_NE(decoded.error().find(std::string(image_format_name(c.format))), std::string::npos)
            << decoded.error();
    }
}

TEST(ImageDecode, SvgImageIsRasterisedAtItsOwnSize) {
    auto image = Image::from_bytes(bytes_of(kSquareSvg));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->format(), ImageFormat::Svg);
    auto decoded = decode_image(*image);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ((*decoded)->size(), (Size{24, 12}));
    EXPECT_EQ(frame_pixel(**decoded, 0, 12, 6), QColor(0, 255, 0));
}

TEST(ImageDecode, AnSvgOfHugeDeclaredSizeDecodesWithinTheByteLimit) {
    // The document says 100000 x 50000 px (20 GB of pixels): its frame is made within the
    // limit, keeping the proportions, and the image still reports the document's size.
    auto image = Image::from_bytes(
        bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="50000">)"
                 R"(<rect width="100000" height="50000" fill="#ff0000"/></svg>)"));
    ASSERT_TRUE(image.has_value()) << image.error();
    // With 4 bytes a pixel and sides of 2 to 1, 1 MiB leaves room for about 724 x 362 pixels,
    // which is 1048352 bytes.
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    auto decoded = decode_image(*image, kLimit);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ((*decoded)->size(), (Size{100000, 50000}));
    EXPECT_LE((*decoded)->decoded_bytes(), kLimit);
    const QImage& frame = (*decoded)->data().frames.front();
    // The tolerance allows for rounding to whole pixels: 724 x 361 gives 2.006 and still passes.
    EXPECT_NEAR(static_cast<double>(frame.width()) / frame.height(), 2.0, 0.01);
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(255, 0, 0));
}

TEST(SvgSource, RefusesToRasteriseBeyondTheDecodeLimit) {
    auto source = SvgSource::from_text(kSquareSvg);
    ASSERT_TRUE(source.has_value());
    // 16384 x 16384 x 4 bytes is 1 GiB.
    EXPECT_FALSE(detail::rasterize_svg(*source, QSize(16384, 16384)).has_value());
    // This raster would need only 800000 bytes, so the byte count is not the sole ground for a
    // refusal.
    EXPECT_FALSE(detail::rasterize_svg(*source, QSize(20000, 10)).has_value());
}

TEST(ImageDecode, PixelsMustMatchTheSize) {
    // Four bytes a pixel in the order red, green, blue, alpha, with alpha not multiplied in.
    std::vector<std::uint8_t> two_pixels{255, 0, 0, 255, 0, 0, 255, 128};
    auto image = render_image_from_rgba(2, 1, two_pixels);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ((*image)->size(), (Size{2, 1}));
    EXPECT_EQ(frame_pixel(**image, 0, 1, 0), QColor(0, 0, 255, 128));
    // Three pixels need 12 bytes and 8 are given. For 0 x 0 the byte count does match, yet an
    // image without pixels is refused as well.
    EXPECT_FALSE(render_image_from_rgba(3, 1, two_pixels).has_value());
    EXPECT_FALSE(render_image_from_rgba(0, 0, {}).has_value());
    // Each image made from pixels has an id of its own.
    EXPECT_NE((*image)->id(), (*render_image_from_rgba(2, 1, two_pixels))->id());
}

// ---- SVG sources ----------------------------------------------------------------------------

TEST(SvgSource, ParsesAndKnowsItsSize) {
    auto source = SvgSource::from_text(kSquareSvg);
    ASSERT_TRUE(source.has_value()) << source.error();
    EXPECT_EQ(source->intrinsic_size(), (Size{24, 12}));
    auto copy = *source;
    EXPECT_EQ(copy.id(), source->id());
    // Each parse gives a new id, even for the same text, while a copy keeps the id of its source.
    EXPECT_NE(SvgSource::from_text(kSquareSvg)->id(), source->id());

    // Without width and height the view box gives the size.
    auto boxed = SvgSource::from_text(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 30"><rect width="10" height="30"/></svg>)");
    ASSERT_TRUE(boxed.has_value()) << boxed.error();
    EXPECT_EQ(boxed->intrinsic_size(), (Size{10, 30}));

    EXPECT_FALSE(SvgSource::from_text("").has_value());
    EXPECT_FALSE(SvgSource::from_text("<svg><unclosed").has_value());
}

TEST(SvgSource, RasterisesAtTheSizeAsked) {
    auto source = SvgSource::from_text(kSquareSvg);
    ASSERT_TRUE(source.has_value());
    auto raster = detail::rasterize_svg(*source, QSize(48, 24));
    ASSERT_TRUE(raster.has_value()) << raster.error();
    EXPECT_EQ(raster->size(), QSize(48, 24));
    // The bottom right pixel is filled only when the drawing is scaled up to the whole raster.
    // Drawn at its own 24 x 12 it would not reach there.
    EXPECT_EQ(raster->pixelColor(47, 23), QColor(0, 255, 0));
    EXPECT_FALSE(detail::rasterize_svg(*source, QSize(0, 10)).has_value());
}

// ---- The cache ------------------------------------------------------------------------------

TEST(ImageCache, DecodesOnceAndServesTheSameImage) {
    // Each cache test has its own cache, so sizes and byte counts start at zero.
    ImageCache cache;
    Image png(encode(sample_image(), "png"), ImageFormat::Png);
    EXPECT_FALSE(cache.contains(png.id()));
    auto first = cache.get(png);
    ASSERT_TRUE(first.has_value()) << first.error();
    auto second = cache.get(png);
    ASSERT_TRUE(second.has_value());
    // Comparing addresses proves that the second call returned the stored image and did not decode
    // again.
    EXPECT_EQ(first->get(), second->get());
    EXPECT_TRUE(cache.contains(png.id()));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.decoded_bytes(), 3u * 2u * 4u);

    // The source image is a temporary and is gone after this statement, but its decoded frames
    // stay in the cache and count: 24 + 768 bytes.
    auto gif = cache.get(*Image::from_bytes(read_data_file("three_frames.gif")));
    ASSERT_TRUE(gif.has_value()) << gif.error();
    EXPECT_EQ(cache.decoded_bytes(), 3u * 2u * 4u + 3u * 8u * 8u * 4u);

    // Removing drops the bytes; the next get decodes again into a new image.
    EXPECT_TRUE(cache.remove(png.id()));
    EXPECT_FALSE(cache.contains(png.id()));
    EXPECT_EQ(cache.decoded_bytes(), 3u * 8u * 8u * 4u);
    // The result tells whether there was an entry, so a second removal gives false and changes
    // nothing.
    EXPECT_FALSE(cache.remove(png.id()));
    auto again = cache.get(png);
    ASSERT_TRUE(again.has_value());
    // `first` still holds the old image, so its address cannot have been reused and a different
    // pointer really means a new decode.
    EXPECT_NE(again->get(), first->get());
    // A holder of the removed image keeps its pixels.
    EXPECT_EQ((*first)->frame_count(), 1u);
}

TEST(ImageCache, FailuresAreReportedAndNotCachedAsImages) {
    ImageCache cache;
    Image broken(bytes_of("not a png at all"), ImageFormat::Png);
    auto first = cache.get(broken);
    ASSERT_FALSE(first.has_value());
    auto second = cache.get(broken);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), first.error());
    EXPECT_FALSE(cache.contains(broken.id()));
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.decoded_bytes(), 0u);
    // The failure is remembered under the image's id although `contains`, `size` and
    // `decoded_bytes` leave it out. Removing it succeeds once, and the second call finds nothing.
    EXPECT_TRUE(cache.remove(broken.id()));
    EXPECT_FALSE(cache.remove(broken.id()));
}

}  // namespace
}  // namespace qm::uikit

/*
 * Writes PNG files byte by byte over many colour types, depths, filters and chunk layouts, decodes
 * them with both the row reader and Qt's reader, and requires equal RGBA bytes. Damaged or
 * uncovered files must instead be declined with NotTaken. The same pictures then go through
 * decode_still_image_rows and decode_still_image, which must agree down to the error text. The
 * last tests shrink PNGs with decode_raster_fitted and compare them with Qt's smooth scaling and
 * with a box average worked out here.
 */
#include "core/util/image/png_rows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/util/image/icon_decode.h"
#include "core/util/image/image_frames.h"

namespace qm {
namespace {

// PNG stores its integers with the highest byte first: 300 (0x12C) becomes 00 00 01 2C.
void put_be32(std::string& out, std::uint32_t value) {
    // The shift must be signed, since the loop ends when it drops from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the body alone, but the CRC covers the type and the body. An empty body
// therefore still gives 12 bytes: length, type and CRC.
std::string chunk(std::string_view type, std::string_view body) {
    std::string out;
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    std::string typed = std::string(type) + std::string(body);
    out += typed;
    put_be32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
    return out;
}

// How the rows are filtered: every row with one type, or a type per row from a seeded draw.
constexpr int kMixedFilters = -1;

// The defaults describe one unfiltered 8-bit RGBA pixel. make_png checks nothing, so the caller
// must pick a colour type and depth that PNG allows together, and idat_pieces must be at least 1
// because it is used as a divisor.
struct PngShape {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int color_type = 6;
    int depth = 8;
    int filter = 0;  // 0-4, or kMixedFilters
    bool transparency = false;
    int idat_pieces = 1;
    bool suggested_palette = false;  // a PLTE in a colour picture, which readers ignore
    std::vector<int> filter_cycle;   // when not empty, row y's type is filter_cycle[y % size]
};

// Samples per pixel. Grey (0) and palette (3) pictures take the default, as a grey level or an
// index is a single sample.
int channels(int color_type) {
    switch (color_type) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// The byte Paeth predicts from the left, the above and the upper left.
std::uint8_t paeth(int a, int b, int c) {
    // The estimate is a + b - c, and these are its distances from a, b and c with the terms
    // cancelled. For a=10, b=20, c=12 the estimate is 18 and the distances are 8, 2 and 6, so b is
    // chosen. Ties go to a, then b; a decoder must break them the same way or its rows drift.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return static_cast<std::uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// A PNG of the shape with seeded pseudo-random samples (smooth enough that every filter has
// something to predict), written by hand so that every colour type, depth and filter occurs.
std::string make_png(const PngShape& shape, std::uint32_t seed = 7) {
    // One generator feeds the samples and then the mixed filter types, so the order of the draws
    // is part of the picture: the same shape and seed give the same file.
    std::mt19937 random(seed);
    const std::size_t bits = std::size_t{shape.width} * channels(shape.color_type) * shape.depth;
    // Rows are padded to whole bytes: 13 one-bit pixels need 13 bits and take 2 bytes.
    const std::size_t row_bytes = (bits + 7) / 8;
    // How far back the filters look for the left neighbour. It is 8 bytes for 16-bit RGBA, while
    // depths below 8 would divide to 0 and use the previous byte instead.
    const std::size_t step = std::max<std::size_t>(1, channels(shape.color_type) * shape.depth / 8);
    // Depths 1 and 2 fill their 2 and 4 possible entries; depths 4 and 8 stop at 13, which leaves
    // indices that no palette entry backs.
    const int palette_size = shape.color_type == 3 ? std::min(1 << shape.depth, 13) : 0;
    std::vector<std::vector<std::uint8_t>> rows(shape.height,
                                                std::vector<std::uint8_t>(row_bytes, 0));
    for (std::uint32_t y = 0; y < shape.height; ++y) {
        for (std::size_t i = 0; i < row_bytes; ++i) {
            if (shape.color_type == 3 || shape.depth < 8) {
                // A byte below depth 8 packs several samples, so it is drawn whole. The padding
                // bits at the end of a row are random too and must not affect the decoded pixels.
                rows[y][i] = static_cast<std::uint8_t>(random());
            } else {
                // The slope passes 255 in tall or wide pictures and wraps to a byte, which adds
                // some sharp jumps to the gentle gradient.
                rows[y][i] = static_cast<std::uint8_t>((i * 3 + y * 5) / 4 + random() % 9);
            }
        }
        // Palette rows replace the bytes drawn above. Those draws still advance the generator, so
        // removing them would change the pictures.
        if (shape.color_type == 3) {
            // Every index inside the palette.
            const int per_byte = 8 / shape.depth;
            for (std::size_t i = 0; i < row_bytes; ++i) {
                // Indices are packed from the high bits down: at depth 4, 5 followed by 12 gives
                // 0x5C. At depth 8 a single index fills the byte.
                std::uint8_t packed = 0;
                for (int k = 0; k < per_byte; ++k)
                    packed = static_cast<std::uint8_t>((packed << shape.depth) |
                                                       (random() % palette_size));
                rows[y][i] = packed;
            }
        }
    }
    std::string raw;
    // PNG treats the row above the first as zeros, so an Up filter on row 0 leaves its bytes as
    // they are.
    std::vector<std::uint8_t> zero(row_bytes, 0);
    for (std::uint32_t y = 0; y < shape.height; ++y) {
        // A cycle takes precedence over the single filter: with {4, 2}, even rows use Paeth and
        // odd rows use Up. Without one, kMixedFilters draws a type from 0 to 4 for the row.
        const int filter =
            !shape.filter_cycle.empty()
                ? shape.filter_cycle[y % shape.filter_cycle.size()]
                : (shape.filter == kMixedFilters ? static_cast<int>(random() % 5) : shape.filter);
        raw.push_back(static_cast<char>(filter));
        const std::vector<std::uint8_t>& row = rows[y];
        const std::vector<std::uint8_t>& above = y == 0 ? zero : rows[y - 1];
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // Predictions use the unfiltered samples, which are what a decoder has restored by the
            // time it reaches this byte. Neighbours left of the first pixel count as 0.
            const int a = i >= step ? row[i - step] : 0;
            const int b = above[i];
            const int c = i >= step ? above[i - step] : 0;
            int predicted = 0;
            if (filter == 1)
                predicted = a;
            if (filter == 2)
                predicted = b;
            // The sum is taken as an int, so 200 and 100 average to 150; an 8-bit sum would wrap
            // first.
            if (filter == 3)
                predicted = (a + b) / 2;
            if (filter == 4)
                predicted = paeth(a, b, c);
            // The difference is kept modulo 256: a 5 predicted as 250 is stored as 11, and 11 +
            // 250 wraps back to 5 when decoded.
            raw.push_back(static_cast<char>(row[i] - predicted));
        }
    }
    // compressBound gives room for the worst case. packed_size goes in as the capacity and comes
    // back as the length used, hence the resize after the call.
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
    packed.resize(packed_size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_be32(header, shape.width);
    put_be32(header, shape.height);
    header.push_back(static_cast<char>(shape.depth));
    header.push_back(static_cast<char>(shape.color_type));
    // The compression, filter and interlace methods; a 0 in the last means the rows are stored in
    // plain order.
    header.push_back(0);
    header.push_back(0);
    header.push_back(0);
    png += chunk("IHDR", header);
    // The length is given because a NUL separates the keyword from the text, and a plain C string
    // would end there.
    png += chunk("tEXt", std::string("Comment\0rows", 12));
    if (shape.color_type == 3 || shape.suggested_palette) {
        std::string palette;
        // A suggested palette gets 4 entries. With at most 13, the values fit a byte: the last
        // entry is 228, 171, 144.
        for (int i = 0; i < (shape.color_type == 3 ? palette_size : 4); ++i) {
            palette.push_back(static_cast<char>(i * 19));
            palette.push_back(static_cast<char>(255 - i * 7));
            palette.push_back(static_cast<char>(i * i));
        }
        png += chunk("PLTE", palette);
    }
    // PNG requires this chunk after the palette and before the image data, so the order of these
    // blocks matters.
    if (shape.transparency) {
        std::string key;
        const int most = (1 << shape.depth) - 1;
        if (shape.color_type == 3) {
            // Alphas are given for just over half of the entries, and PNG treats the remainder as
            // opaque. A palette of 13 gets 7 alphas, from 0 to 240.
            for (int i = 0; i < palette_size / 2 + 1; ++i)
                key.push_back(static_cast<char>(i * 40));
        } else if (shape.color_type == 0) {
            // The grey of the first sample, so that some pixels match.
            const int sample = shape.depth == 16 ? (rows[0][0] << 8 | rows[0][1])
                               : shape.depth == 8 ? rows[0][0]
                                                  : (rows[0][0] >> (8 - shape.depth)) & most;
            // A key sample takes two bytes whatever the depth: an 8-bit grey of 200 is written as
            // 00 C8.
            key.push_back(static_cast<char>(sample >> 8));
            key.push_back(static_cast<char>(sample & 0xFF));
        } else {
            // The key is the first pixel's own colour, so at least that pixel turns transparent.
            for (int c = 0; c < 3; ++c) {
                const int sample = shape.depth == 16 ? (rows[0][c * 2] << 8 | rows[0][c * 2 + 1])
                                                     : rows[0][c];
                key.push_back(static_cast<char>(sample >> 8));
                key.push_back(static_cast<char>(sample & 0xFF));
            }
        }
        png += chunk("tRNS", key);
    }
    // Adding 1 keeps the step above zero and the number of chunks within idat_pieces: 100 bytes in
    // 3 pieces go as 34, 34 and 32. The cuts fall anywhere in the compressed stream, so a reader
    // must carry its state across chunks.
    const std::size_t piece = packed.size() / shape.idat_pieces + 1;
    for (std::size_t at = 0; at < packed.size(); at += piece)
        png += chunk("IDAT", std::string_view(packed).substr(at, piece));
    png += chunk("IEND", "");
    return png;
}

// Pixels are packed without row padding, four bytes each, so the defaulted comparison covers the
// size and the whole picture.
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgba;
    bool operator==(const Decoded&) const = default;
};

// GoogleTest finds this by its name and argument type. It prints at most 24 bytes, six pixels, so
// a failure on a large picture stays readable.
void PrintTo(const Decoded& decoded, std::ostream* out) {
    *out << decoded.width << "x" << decoded.height << " [";
    for (std::size_t i = 0; i < std::min<std::size_t>(decoded.rgba.size(), 24); ++i)
        *out << int(std::uint8_t(decoded.rgba[i])) << (i % 4 == 3 ? " | " : " ");
    *out << "]";
}

// What Qt's reader gives, converted to RGBA8888 as the decoders do; none when it fails.
std::optional<Decoded> qt_decode(const std::string& png) {
    // fromRawData borrows the bytes without copying, so png must outlive the buffer and the
    // reader; both end with this function.
    QByteArray input = QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    image.convertTo(QImage::Format_RGBA8888);
    Decoded out{static_cast<std::uint32_t>(image.width()),
                static_cast<std::uint32_t>(image.height()), {}};
    // Copies width * 4 bytes from each scan line, so the result does not depend on how Qt spaces
    // its lines.
    for (int y = 0; y < image.height(); ++y)
        out.rgba.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                        static_cast<std::size_t>(image.width()) * 4);
    return out;
}

struct RowsRead {
    PngRowsResult result = PngRowsResult::NotTaken;
    Decoded decoded;
};

// The row callback relies on the width stored by the header callback, so the header must arrive
// first. Rows may already have been gathered when the reader gives up, so look at the result
// before using the pixels.
RowsRead rows_decode(const std::string& png) {
    RowsRead read;
    read.result = read_png_rows(
        png, PngRowSink{.header =
                            [&](const PngRowsHeader& header) {
                                read.decoded.width = header.width;
                                read.decoded.height = header.height;
                                return true;
                            },
                        .row =
                            [&](const std::uint8_t* rgba) {
                                read.decoded.rgba.append(reinterpret_cast<const char*>(rgba),
                                                         std::size_t{read.decoded.width} * 4);
                            }});
    return read;
}

// Names the shape in a failure trace. A filter of -1 stands for kMixedFilters, and the cycle is
// printed as a run of digits.
std::string describe(const PngShape& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " type " +
           std::to_string(s.color_type) + " depth " + std::to_string(s.depth) + " filter " +
           std::to_string(s.filter) + (s.transparency ? " tRNS" : "") +
           (s.suggested_palette ? " PLTE" : "") + " idat " + std::to_string(s.idat_pieces) +
           " cycle " + [&] {
               std::string cycle;
               for (const int filter : s.filter_cycle)
                   cycle += std::to_string(filter);
               return cycle;
           }();
}

// Crosses 15 colour type and depth pairs with 6 filter choices and 3 sizes, giving 270 shapes, and
// adds 162 with transparency for the 9 pairs that can have it here: 432 in total.
std::vector<PngShape> every_shape() {
    std::vector<PngShape> shapes;
    const std::vector<std::pair<int, int>> kinds = {
        {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
        {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    for (const auto& [color_type, depth] : kinds) {
        for (const int filter : {0, 1, 2, 3, 4, kMixedFilters}) {
            for (const bool transparency : {false, true}) {
                // (16-bit pictures with a transparent colour are left to Qt's reader.)
                if (transparency && (color_type == 4 || color_type == 6 || depth == 16))
                    continue;
                // One pixel has no neighbours to predict from, a width of 13 leaves padding bits
                // at low depths, and 64 fills whole bytes.
                for (const auto& [width, height] :
                     std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {13, 7}, {64, 9}}) {
                    PngShape shape;
                    shape.width = width;
                    shape.height = height;
                    shape.color_type = color_type;
                    shape.depth = depth;
                    shape.filter = filter;
                    shape.transparency = transparency;
                    // Splitting the mixed-filter pictures also tests a stream that runs across
                    // chunk borders.
                    shape.idat_pieces = filter == kMixedFilters ? 3 : 1;
                    // Limited to one filter of the RGB pictures: PNG forbids a palette in grey
                    // ones, and indexed ones have their own.
                    shape.suggested_palette = color_type == 2 && filter == 2;
                    shapes.push_back(shape);
                }
            }
        }
    }
    return shapes;
}

TEST(PngRows, GivesQtsPixelsForEveryColourTypeDepthAndFilter) {
    for (const PngShape& shape : every_shape()) {
        SCOPED_TRACE(describe(shape));
        const std::string png = make_png(shape);
        const std::optional<Decoded> expected = qt_decode(png);
        // Without Qt's picture there is nothing to compare with, so a bad sample fails here and is
        // not blamed on the row reader.
        ASSERT_TRUE(expected.has_value());
        const RowsRead read = rows_decode(png);
        ASSERT_EQ(read.result, PngRowsResult::Decoded);
        EXPECT_EQ(read.decoded, *expected);
    }
}

// Pictures past the size where the rows are converted on a second thread, and whole-pixel
// Paeth rows of 3 and 4 bytes, which are undone two rows at a time.
TEST(PngRows, LargePicturesOnTwoThreadsGiveQtsPixels) {
    for (const int color_type : {2, 6}) {
        for (const int filter : {4, kMixedFilters}) {
            // Both sides are odd, so work done on pairs of rows has one row left over. The depth
            // stays at its default of 8.
            PngShape shape{.width = 1201, .height = 1003, .color_type = color_type, .filter = filter,
                           .idat_pieces = 5};
            SCOPED_TRACE(describe(shape));
            const std::string png = make_png(shape, 11);
            const std::optional<Decoded> expected = qt_decode(png);
            ASSERT_TRUE(expected.has_value());
            const RowsRead read = rows_decode(png);
            ASSERT_EQ(read.result, PngRowsResult::Decoded);
            EXPECT_EQ(read.decoded, *expected);
        }
    }
}

// Paeth rows with Up rows between them, which are undone together up to a few Up rows apart,
// and runs of Up rows too long for that; pictures of one pixel's width, small pictures on one
// thread and large ones on two.
TEST(PngRows, PaethRowsAcrossUpRowsGiveQtsPixels) {
    // The first four cycles stretch the gap between Paeth rows from one Up row to five. The others
    // put Paeth rows next to each other or break the pattern with Sub, None and Average rows.
    const std::vector<std::vector<int>> cycles = {
        {4, 2},    {4, 2, 2},       {4, 2, 2, 2, 2},   {4, 2, 2, 2, 2, 2},
        {4, 4, 2}, {2, 4, 2, 4, 1}, {4, 2, 0, 4, 2, 3}};
    for (const int color_type : {2, 6}) {
        for (const std::uint32_t width : {1u, 7u, 1201u}) {
            for (const std::vector<int>& cycle : cycles) {
                // 61 rows run through a cycle a whole number of times plus one row, whichever
                // cycle is used, so the narrow pictures end on its first filter: 61 is 12 * 5 + 1
                // and 10 * 6 + 1.
                PngShape shape{.width = width,
                               .height = width == 1201u ? 1003u : 61u,
                               .color_type = color_type,
                               .filter_cycle = cycle};
                SCOPED_TRACE(describe(shape));
                const std::string png = make_png(shape, 13);
                const std::optional<Decoded> expected = qt_decode(png);
                ASSERT_TRUE(expected.has_value());
                const RowsRead read = rows_decode(png);
                ASSERT_EQ(read.result, PngRowsResult::Decoded);
                EXPECT_EQ(read.decoded, *expected);
            }
        }
    }
}

// Works on its own copy, so one good file can serve for several damaged ones. The offset must lie
// inside the file.
std::string with_byte(std::string png, std::size_t at, char value) {
    png[at] = value;
    return png;
}

// A chunk's CRC recomputed after its body was changed, so that only the change is wrong.
std::string recrc(std::string png, std::size_t chunk_at) {
    // The bytes pass through uint8_t first, because a signed char of 0xFF would otherwise spread
    // its sign over the higher bits of the length.
    const std::uint32_t length = (std::uint32_t(std::uint8_t(png[chunk_at])) << 24) |
                                 (std::uint32_t(std::uint8_t(png[chunk_at + 1])) << 16) |
                                 (std::uint32_t(std::uint8_t(png[chunk_at + 2])) << 8) |
                                 std::uint32_t(std::uint8_t(png[chunk_at + 3]));
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(png.data() + chunk_at + 4), length + 4));
    // The CRC sits after the length, type and body: for a 10-byte body, 18 bytes from the start of
    // the chunk. The replacement has the same size, so later offsets stay valid.
    std::string tail;
    put_be32(tail, crc);
    png.replace(chunk_at + 8 + length, 4, tail);
    return png;
}

// Returns where the chunk starts, its length field, four bytes before the type. It takes the first
// match of the letters in the file, and the type must be present.
std::size_t find_chunk(const std::string& png, std::string_view type) {
    return png.find(type) - 4;
}

// An interlaced (Adam7) 8-bit RGBA picture, its passes' rows unfiltered.
std::string interlaced_png() {
    constexpr std::uint32_t kWidth = 37;
    constexpr std::uint32_t kHeight = 23;
    // Each pass gives its first column, first row, column step and row step.
    constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::string raw;
    for (const auto& pass : kPasses) {
        for (std::uint32_t y = pass[1]; y < kHeight; y += pass[3]) {
            // A pass without columns stores no rows at all, not even their filter bytes.
            if (pass[0] >= static_cast<int>(kWidth))
                break;
            raw.push_back(0);
            for (std::uint32_t x = pass[0]; x < kWidth; x += pass[2]) {
                // Red, green and alpha stay within a byte at this size, at most 216, 242 and 136;
                // the product reaches 792 and has to be reduced.
                raw.push_back(static_cast<char>(x * 6));
                raw.push_back(static_cast<char>(y * 11));
                raw.push_back(static_cast<char>((x * y) % 256));
                raw.push_back(static_cast<char>(100 + x));
            }
        }
    }
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
    packed.resize(packed_size);
    std::string header;
    put_be32(header, kWidth);
    put_be32(header, kHeight);
    // Depth 8, colour type 6, two zero methods, then 1 for interlacing. The length is needed
    // because of the zero bytes.
    header += std::string("\x08\x06\x00\x00\x01", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", "");
}

// Files this reader leaves to Qt's: broken ones (so they keep Qt's error or partial picture)
// and the forms it does not read itself.
std::vector<std::pair<std::string, std::string>> files_left_to_qt() {
    // The cases below start from this picture, whose data sits in a single IDAT chunk, so changing
    // that chunk touches the whole stream.
    const PngShape shape{.width = 40, .height = 30, .color_type = 2, .filter = kMixedFilters};
    const std::string good = make_png(shape);
    const std::size_t idat = find_chunk(good, "IDAT");
    std::vector<std::pair<std::string, std::string>> files;
    // The cut leaves the chunk's 8 leading bytes and 22 bytes of its data.
    files.emplace_back("truncated in the data", good.substr(0, idat + 30));
    // The pixel data is complete here, so the missing end chunk alone must be enough to decline
    // the file.
    files.emplace_back("truncated before IEND", good.substr(0, find_chunk(good, "IEND")));
    files.emplace_back("empty", "");
    files.emplace_back("signature only", good.substr(0, 8));
    // XOR with a nonzero value is sure to change the byte, and the stored CRC is left as it was,
    // so the two disagree.
    files.emplace_back("bad IDAT checksum", with_byte(good, idat + 10, good[idat + 10] ^ 0x55));
    // Changes the second letter of the keyword. The pixels are untouched, yet a bad checksum in a
    // text chunk must also send the file to Qt.
    files.emplace_back("bad text checksum",
                       with_byte(good, find_chunk(good, "tEXt") + 9, 'X'));
    // With the CRC made to match again, the damage can be noticed only while inflating the data.
    files.emplace_back("corrupt stream", recrc(with_byte(good, idat + 12, '\x7f'), idat));
    {
        // A filter type of 5 on the first row: the stream stays valid, the row does not.
        PngShape bad = shape;
        bad.filter = 0;
        std::string png = make_png(bad);
        const std::size_t at = find_chunk(png, "IDAT");
        // 30 rows of 40 * 3 bytes plus one filter byte per row: 3630 bytes.
        uLongf size = 40 * 3 * 30 + 30;
        std::string raw(size, '\0');
        // Reads just the lower two bytes of the length, which is enough while the chunk's data
        // stays below 65536 bytes; this picture is far smaller.
        std::string packed = png.substr(at + 8, (std::uint8_t(png[at + 2]) << 8) | std::uint8_t(png[at + 3]));
        uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                   reinterpret_cast<const Bytef*>(packed.data()), packed.size());
        // The first inflated byte is row 0's filter type, and PNG defines 0 to 4. Compressing
        // again gives the stream a matching checksum, so nothing before the row itself looks
        // wrong.
        raw[0] = 5;
        uLongf packed_size = compressBound(raw.size());
        std::string repacked(packed_size, '\0');
        compress2(reinterpret_cast<Bytef*>(repacked.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
        repacked.resize(packed_size);
        const std::size_t end = png.find("IEND") - 4;
        png = png.substr(0, at) + chunk("IDAT", repacked) + png.substr(end);
        files.emplace_back("unknown filter type", png);
    }
    {
        // Palette indices past a palette of 13 entries.
        PngShape palette{.width = 16, .height = 4, .color_type = 3, .filter = 0};
        std::string png = make_png(palette);
        const std::size_t plte = find_chunk(png, "PLTE");
        // Swaps in a palette of two entries (6 bytes), while the pixels still use indices up to
        // 12. The old chunk is skipped whole: 12 bytes of framing and 13 * 3 of colours.
        std::string shorter = png.substr(0, plte) + chunk("PLTE", std::string(6, '\x20')) +
                              png.substr(plte + 12 + 13 * 3);
        files.emplace_back("index past the palette", shorter);
    }
    files.emplace_back("interlaced", interlaced_png());
    {
        std::string png = good;
        const std::size_t at = find_chunk(png, "IEND");
        // In PNG a lower-case first letter marks a chunk that readers may skip, an upper-case one
        // a chunk they must understand. The two insertions differ in just that.
        png.insert(at, chunk("zzAB", "x"));
        files.emplace_back("unknown ancillary chunk", png);
        std::string critical = good;
        // The offset still holds, because this is a fresh copy of the good file without the first
        // insertion.
        critical.insert(at, chunk("ZZAB", "x"));
        files.emplace_back("unknown critical chunk", critical);
    }
    return files;
}

TEST(PngRows, TheInterlacedSampleIsInterlaced) {
    const std::string png = interlaced_png();
    // Guards the index below: 8 signature bytes, 8 of length and type, and 12 header bytes before
    // the interlace method make offset 28.
    ASSERT_GT(png.size(), 29u);
    EXPECT_EQ(png[28], 1);  // IHDR's interlace method
    // Qt must read the sample, so that NotTaken for it elsewhere means an unsupported form and not
    // a damaged file.
    EXPECT_TRUE(qt_decode(png).has_value());
}

TEST(PngRows, LeavesBrokenAndUncoveredFilesToQtsReader) {
    for (const auto& [name, png] : files_left_to_qt()) {
        SCOPED_TRACE(name);
        const RowsRead read = rows_decode(png);
        // This case is picked by its label, so renaming it in files_left_to_qt would send it to
        // the NotTaken check below and fail.
        if (name == "unknown ancillary chunk") {
            // Skipped as libpng skips it.
            EXPECT_EQ(read.result, PngRowsResult::Decoded);
            EXPECT_EQ(read.decoded, qt_decode(png));
            continue;
        }
        EXPECT_EQ(read.result, PngRowsResult::NotTaken);
    }
}

// What decode_still_image_rows lends, gathered, beside decode_still_image's whole frame.
struct StillRead {
    // Equality includes the error text, so one comparison checks success, message and pixels
    // together.
    bool ok = false;
    std::string error;
    Decoded decoded;
    bool operator==(const StillRead&) const = default;
};

void PrintTo(const StillRead& read, std::ostream* out) {
    *out << (read.ok ? "ok " : "failed: " + read.error + " ");
    PrintTo(read.decoded, out);
}

constexpr ImageDecodeLimits kLimits{4096, std::uint64_t{64} << 20};

StillRead still_by_rows(const std::string& bytes, const ImageDecodeLimits& limits = kLimits) {
    StillRead read;
    auto done = decode_still_image_rows(
        bytes, limits,
        RgbaRowConsumer{.begin =
                            [&](std::uint32_t width, std::uint32_t height) {
                                // Starts a fresh picture, so rows gathered before another begin
                                // would not be mixed into the new one.
                                read.decoded = Decoded{width, height, {}};
                            },
                        .row =
                            [&](const std::uint8_t* rgba) {
                                read.decoded.rgba.append(reinterpret_cast<const char*>(rgba),
                                                         std::size_t{read.decoded.width} * 4);
                            }});
    read.ok = done.has_value();
    if (!done) {
        // A file the row reader gave up on after its header was begun, then refused by Qt.
        read.error = done.error();
        // Dropping the partial picture lets this compare equal to still_whole, which has no pixels
        // to show after a failure.
        read.decoded = {};
    }
    return read;
}

StillRead still_whole(const std::string& bytes, const ImageDecodeLimits& limits = kLimits) {
    StillRead read;
    auto done = decode_still_image(bytes, limits, [&](const RgbaView& frame) {
        read.decoded = Decoded{frame.width, frame.height, {}};
        // Rows are found by the stride but copied by the width, so padding between them stays out
        // of the comparison. The copy is made inside the callback, while the frame is on loan.
        for (std::uint32_t y = 0; y < frame.height; ++y)
            read.decoded.rgba.append(reinterpret_cast<const char*>(frame.pixels + y * frame.stride),
                                     std::size_t{frame.width} * 4);
    });
    read.ok = done.has_value();
    if (!done)
        read.error = done.error();
    return read;
}

TEST(StillImageRows, LendTheWholeFramesPixelsRowByRow) {
    for (const PngShape& shape : every_shape()) {
        SCOPED_TRACE(describe(shape));
        const std::string png = make_png(shape);
        const StillRead whole = still_whole(png);
        // Two failures with the same message would compare equal, so success has to be established
        // first.
        ASSERT_TRUE(whole.ok) << whole.error;
        EXPECT_EQ(still_by_rows(png), whole);
    }
}

TEST(StillImageRows, BrokenFilesGiveTheWholeFramesErrorOrPicture) {
    for (const auto& [name, png] : files_left_to_qt()) {
        SCOPED_TRACE(name);
        // Success is not required here, as several of these files are beyond repair; what counts
        // is that both ways end alike.
        EXPECT_EQ(still_by_rows(png), still_whole(png));
    }
}

TEST(StillImageRows, RefuseWhatTheLimitsRefuseWithTheSameMessage) {
    const std::string wide = make_png({.width = 300, .height = 2, .color_type = 6});
    // A width of 300 goes past the limit of 200, though the picture needs few bytes.
    const StillRead by_rows = still_by_rows(wide, {200, std::uint64_t{64} << 20});
    EXPECT_FALSE(by_rows.ok);
    EXPECT_EQ(by_rows, still_whole(wide, {200, std::uint64_t{64} << 20}));
    // Now the sides fit, but 300 * 2 pixels at 4 bytes make 2400, over the limit of 1000.
    const StillRead over_bytes = still_by_rows(wide, {4096, 1000});
    EXPECT_FALSE(over_bytes.ok);
    EXPECT_EQ(over_bytes, still_whole(wide, {4096, 1000}));
    // 16-bit samples: Qt holds 8 bytes a pixel, so its allocation limit is met first.
    const std::string deep = make_png({.width = 600, .height = 600, .color_type = 6, .depth = 16});
    // 1 << 21 is 2,097,152 bytes, which lies between the picture's 1,440,000 bytes at 4 per pixel
    // and its 2,880,000 at 8.
    const ImageDecodeLimits one_mib{4096, std::uint64_t{1} << 21};
    EXPECT_EQ(still_by_rows(deep, one_mib), still_whole(deep, one_mib));
}

TEST(StillImageRows, OtherFormatsComeFromQtsReader) {
    QImage image(5, 3, QImage::Format_RGBA8888);
    image.fill(QColor(10, 200, 30, 128));
    QByteArray bmp;
    QBuffer target(&bmp);
    target.open(QIODevice::WriteOnly);
    image.save(&target, "bmp");
    const std::string bytes(bmp.constData(), static_cast<std::size_t>(bmp.size()));
    const StillRead whole = still_whole(bytes);
    // A build of Qt that could not read the sample would fail both ways alike, so the comparison
    // needs this check.
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(still_by_rows(bytes), whole);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A smooth picture (gradients, alpha rising across it) in a format Qt writes as the PNG colour
// type of that format.
std::string smooth_png(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Dividing by the width keeps the top value just below 255: the last of 803 columns
            // gives 802 * 255 / 803 = 254.
            row[x * 4 + 0] = static_cast<uchar>(x * 255 / width);
            row[x * 4 + 1] = static_cast<uchar>(y * 255 / height);
            row[x * 4 + 2] = static_cast<uchar>((x + y) * 255 / (width + height));
            // Alpha runs from 40 to 254 at a width of 803 and does not reach 0, so every pixel
            // keeps a colour that can be compared.
            row[x * 4 + 3] = static_cast<uchar>(40 + x * 215 / width);
        }
    }
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    // The conversion decides what the file holds: RGB32 drops the alpha gradient, ARGB32 keeps it.
    image.convertToFormat(format).save(&target, "PNG");
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

// Premultiplied pixels weigh a colour by its alpha, so a difference in a nearly transparent pixel
// counts for little, as it would on screen.
QImage qt_image(std::span<const std::uint8_t> bytes) {
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// A PNG shrunk while its rows are read looks as Qt's reader and smooth scaling made it: every
// channel, alpha-weighted, within a few levels, over the colour types previews meet (indexed
// and 16-bit pictures are still read and scaled by Qt, so they match exactly).
TEST(FittedRaster, ShrunkPngsMatchQtsSmoothScaling) {
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Grayscale8,
          QImage::Format_Indexed8, QImage::Format_RGBA64}) {
        for (const std::uint32_t box : {96u, 250u}) {
            SCOPED_TRACE(std::to_string(format) + " box " + std::to_string(box));
            const std::string png = smooth_png(803, 601, format);
            const std::span<const std::uint8_t> bytes(
                reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
            const RasterDecodeRequest request{.allocation_limit_bytes = std::uint64_t{64} << 20,
                                              .max_side = 8192,
                                              .box_width = box,
                                              .box_height = box,
                                              .fit = RasterFit::ShrinkOrGrow,
                                              .encode_png = true};
            const auto fitted = decode_raster_fitted(bytes, request);
            ASSERT_TRUE(fitted.has_value()) << fitted.error().message;
            // width and height report the source picture; png_width and png_height describe the
            // shrunk one.
            EXPECT_EQ(fitted->width, 803u);
            EXPECT_EQ(fitted->height, 601u);
            QImage source;
            source.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                static_cast<int>(png.size()));
            // The target size is taken from the result and the aspect ratio ignored, so Qt scales
            // to exactly the same size and its own rounding cannot make the two differ.
            const QImage expected =
                source
                    .scaled(static_cast<int>(fitted->png_width),
                            static_cast<int>(fitted->png_height), Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            const QImage shown = qt_image(fitted->png);
            // The loops below index both pictures by one size, so a mismatch must stop the test
            // before it reads past a scan line.
            ASSERT_EQ(shown.size(), expected.size());
            int worst = 0;
            for (int y = 0; y < shown.height(); ++y) {
                // Walks bytes, not pixels, so the largest difference covers all four channels.
                for (int x = 0; x < shown.width() * 4; ++x) {
                    worst = std::max(worst, std::abs(int(shown.constScanLine(y)[x]) -
                                                     int(expected.constScanLine(y)[x])));
                }
            }
            EXPECT_LE(worst, 4);
            // An opaque picture stays without alpha, as Qt's opaque frame was written.
            EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(fitted->png.data()),
                                       static_cast<int>(fitted->png.size()))
                          .hasAlphaChannel(),
                      expected.hasAlphaChannel() && format != QImage::Format_RGB32 &&
                          format != QImage::Format_Grayscale8);
        }
    }
}

// The shrunk picture is the box average to the unit: each target pixel's colour is the
// alpha-weighted mean of the source pixels falling in it, rounded to nearest, and its alpha the
// plain mean, against the same average worked out here from Qt's decode of the source.
TEST(FittedRaster, ShrunkPngsAreTheRoundedBoxAverage) {
    // RGB32 has equal weights, so its colours are plain means; ARGB32 shows whether the colours
    // are weighted by alpha.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        SCOPED_TRACE(std::to_string(format));
        const std::string png = smooth_png(803, 601, format);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.data()),
                                                  png.size());
        const RasterDecodeRequest request{.allocation_limit_bytes = std::uint64_t{64} << 20,
                                          .max_side = 8192,
                                          .box_width = 250,
                                          .box_height = 250,
                                          .fit = RasterFit::ShrinkOrGrow,
                                          .encode_png = true};
        const auto fitted = decode_raster_fitted(bytes, request);
        ASSERT_TRUE(fitted.has_value()) << fitted.error().message;
        QImage source;
        source.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                            static_cast<int>(png.size()));
        source.convertTo(QImage::Format_RGBA8888);
        const std::uint64_t width = fitted->png_width;
        const std::uint64_t height = fitted->png_height;
        // Five sums for a target pixel: three colours times alpha, the alpha, and the number of
        // source pixels.
        std::vector<std::uint64_t> sums(width * height * 5, 0);
        for (int y = 0; y < source.height(); ++y) {
            const std::uint64_t ty = std::uint64_t(y) * height / std::uint64_t(source.height());
            for (int x = 0; x < source.width(); ++x) {
                // Rounds down to the target column. From 803 columns to 250, columns 0 to 3 go to
                // target 0 and column 4 starts target 1, as 4 * 250 / 803 is 1.
                const std::uint64_t tx = std::uint64_t(x) * width / std::uint64_t(source.width());
                const uchar* pixel = source.constScanLine(y) + x * 4;
                std::uint64_t* s = sums.data() + (ty * width + tx) * 5;
                for (int c = 0; c < 3; ++c)
                    s[c] += std::uint64_t{pixel[c]} * pixel[3];
                s[3] += pixel[3];
                s[4] += 1;
            }
        }
        QImage shown;
        shown.loadFromData(fitted->png.data(), static_cast<int>(fitted->png.size()), "PNG");
        // Unlike the comparison with Qt's scaling, this one needs plain colours, because
        // premultiplying would round them again and hide differences of one level.
        shown.convertTo(QImage::Format_RGBA8888);
        ASSERT_EQ(std::uint64_t(shown.width()), width);
        ASSERT_EQ(std::uint64_t(shown.height()), height);
        // Counting gives one failure with a total, where a check per channel could print
        // thousands.
        int mismatches = 0;
        for (std::uint64_t y = 0; y < height; ++y) {
            for (std::uint64_t x = 0; x < width; ++x) {
                const std::uint64_t* s = sums.data() + (y * width + x) * 5;
                const uchar* got = shown.constScanLine(int(y)) + x * 4;
                for (int c = 0; c < 3; ++c) {
                    // Adding half the divisor rounds to nearest. A 10 at alpha 100 and a 20 at
                    // alpha 200 give (5000 + 150) / 300 = 17. A fully transparent target has no
                    // weight to divide by, so its colour is expected to be 0.
                    const std::uint64_t want = s[3] == 0 ? 0 : (s[c] + s[3] / 2) / s[3];
                    mismatches += got[c] != want;
                }
                // The count cannot be 0, since shrinking leaves at least one source pixel in each
                // target.
                mismatches += got[3] != (s[3] + s[4] / 2) / s[4];
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
}  // namespace qm

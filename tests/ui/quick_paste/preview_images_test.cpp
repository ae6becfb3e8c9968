// The overlay's image pipeline: row thumbnails fitted up or down into 96 x 96 with the source
// size kept, detail pictures kept as loaded while the budget affords them and re-encoded at most
// 1200 pixels otherwise, the decode limits (a side above 8192, more than 64 MiB of pixels, a
// small file whose header declares a huge picture), MIME types outside the known ones, and
// adding a picture to a record only within the budget.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <sys/stat.h>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/util/image/image_header.h"
#include "tests/support/temp_folder.h"
#include "ui/app/window_hosts/core_quick_paste_host.h"
#include "ui/content/content_budget.h"
#include "ui/quick_paste/preview_images.h"

namespace qm::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture of `width` x `height` encoded by Qt in `format` (a quality of 100 stores a PNG
// without compression).
Bytes encoded(int width, int height, const char* format, int quality = -1,
              QImage::Format pixels = QImage::Format_RGB32) {
    QImage image(width, height, pixels);
    image.fill(QColor(40, 120, 200, 255));
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return Bytes(out.begin(), out.end());
}

// The size of the picture the holder's bytes decode to, and whether they are a PNG.
struct Decoded {
    int width = 0;
    int height = 0;
    bool png = false;
};
Decoded decode(const ContentImage& picture) {
    const auto bytes = picture.image->bytes();
    const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    return Decoded{image.width(), image.height(),
                   picture.image->format() == uikit::ImageFormat::Png};
}

std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void put_chunk(std::string& out, const std::string& type, const std::string& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out += type + data;
    put_u32(out, crc32(type + data));
}

// A valid one-bit grey PNG of `side` x `side` black pixels: a small file (its rows of zeros
// compress to almost nothing) whose pixels would take side x side x 4 bytes once decoded.
Bytes png_bomb(std::uint32_t side) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    put_u32(header, side);
    put_u32(header, side);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no interlace
    put_chunk(png, "IHDR", header);
    const std::size_t row = 1 + (side + 7) / 8;
    const QByteArray rows(static_cast<qsizetype>(row * side), '\0');
    const QByteArray packed = qCompress(rows, 9);  // 4 bytes of length, then a zlib stream
    put_chunk(png, "IDAT", std::string(packed.constData() + 4, packed.size() - 4));
    put_chunk(png, "IEND", "");
    return Bytes(png.begin(), png.end());
}

TEST(PreviewImages, ARowThumbnailIsFittedIntoItsBoxAsPngWithTheSourceSizeKept) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* mime;
        int width, height;  // of the stored picture
        float source_width, source_height;
    };
    const Case cases[] = {
        {"a large JPEG is scaled down", encoded(4000, 3000, "jpeg"), "image/jpeg", 96, 72, 4000,
         3000},
        {"a small PNG is scaled up", encoded(50, 50, "png"), "image/png", 96, 96, 50, 50},
        {"a tall BMP keeps its aspect", encoded(30, 300, "bmp"), "image/bmp", 10, 96, 30, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto picture = decode_preview_image(c.bytes, c.mime, true);
        ASSERT_TRUE(picture.has_value());
        ASSERT_NE(picture->image, nullptr);
        const Decoded stored = decode(*picture);
        EXPECT_TRUE(stored.png);
        EXPECT_EQ(stored.width, c.width);
        EXPECT_EQ(stored.height, c.height);
        EXPECT_EQ(picture->width, c.source_width);
        EXPECT_EQ(picture->height, c.source_height);
    }
}

TEST(PreviewImages, PicturesBeyondTheDecodeLimitsGiveNoImage) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t width, height;  // as the header declares them
        bool detail_kept;             // whether the detail picture keeps the loaded bytes
    };
    const Case cases[] = {
        {"a side above 8192", encoded(10000, 100, "png"), 10000, 100, true},
        // Beyond the largest picture read scaled down (16384 x 16384 pixels).
        {"a small file declaring 20000 x 20000", png_bomb(20000), 20000, 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The header is read (the probe succeeds); the decode refuses.
        const auto header = read_image_header_size(c.bytes, "png");
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(*header, (ImageHeaderSize{c.width, c.height}));
        EXPECT_FALSE(decode_preview_image(c.bytes, "image/png", true).has_value());
        // A detail picture keeps the bytes only while their pixels fit the budget; the others
        // would have to be decoded, which the limits refuse.
        const auto detail = decode_preview_image(c.bytes, "image/png", false);
        ASSERT_EQ(detail.has_value(), c.detail_kept);
        if (detail) {
            EXPECT_EQ(detail->image->bytes().size(), c.bytes.size());
        }
    }
    EXPECT_LT(png_bomb(20000).size(), std::size_t{1} << 20);
}

TEST(PreviewImages, APictureBeyondTheDecodeMemoryIsReadAtTheSizeShown) {
    // More than 64 MiB of pixels: read straight at the thumbnail's and the detail's size, with
    // its own size kept.
    const Bytes large = encoded(4097, 4097, "png");
    struct Case {
        bool thumbnail;
        int side;
    };
    for (const Case c : {Case{true, 96}, Case{false, 1200}}) {
        SCOPED_TRACE(c.side);
        const auto picture = decode_preview_image(large, "image/png", c.thumbnail);
        ASSERT_TRUE(picture.has_value());
        ASSERT_NE(picture->image, nullptr);
        const Decoded stored = decode(*picture);
        EXPECT_TRUE(stored.png);
        EXPECT_EQ(stored.width, c.side);
        EXPECT_EQ(stored.height, c.side);
        EXPECT_EQ(picture->width, 4097);
        EXPECT_EQ(picture->height, 4097);
    }
}

TEST(PreviewImages, ADetailPictureKeepsItsLoadedBytesWhileTheyFitTheBudget) {
    const Bytes jpeg = encoded(640, 480, "jpeg");
    const auto picture = decode_preview_image(jpeg, "image/jpeg", false);
    ASSERT_TRUE(picture.has_value());
    ASSERT_NE(picture->image, nullptr);
    EXPECT_EQ(picture->image->format(), uikit::ImageFormat::Jpeg);
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), picture->image->bytes().begin(),
                           picture->image->bytes().end()));
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 480);
}

TEST(PreviewImages, ALargeDetailPictureIsReencodedAndOnlyAttachedWhereThereIsRoom) {
    // About 20 MiB of PNG (stored without compression) that decodes to about 20 MiB more.
    const Bytes big = encoded(2300, 2300, "png", 100, QImage::Format_ARGB32);
    ASSERT_GT(big.size(), std::size_t{20} << 20);
    // A record already holding about 20 MiB (its picture's pixels, twice).
    ContentResources model;
    model.images.emplace("held",
                         *decode_preview_image(encoded(1620, 1620, "png"), "image/png", false));
    ASSERT_GT(estimate_content_bytes(model), std::uint64_t{20} << 20);
    ASSERT_LT(estimate_content_bytes(model), kContentByteBudget);

    // The loaded bytes as they are do not fit the room left: nothing is added.
    auto loaded = image_from_encoded_bytes(big, "image/png");
    ASSERT_TRUE(loaded.has_value());
    const ContentResources before = model;
    EXPECT_FALSE(
        attach_image_within_budget(model, "big", ContentImage{*loaded, 2300, 2300}).has_value());
    EXPECT_EQ(model, before);

    // The detail picture is decoded and re-encoded at most 1200 pixels on a side.
    const auto picture = decode_preview_image(big, "image/png", false);
    ASSERT_TRUE(picture.has_value());
    const Decoded stored = decode(*picture);
    EXPECT_TRUE(stored.png);
    EXPECT_EQ(stored.width, 1200);
    EXPECT_EQ(stored.height, 1200);
    EXPECT_EQ(picture->width, 2300);
    EXPECT_EQ(picture->height, 2300);

    // A picture that fits is added under its key and handed back.
    const auto small = decode_preview_image(encoded(64, 64, "png"), "image/png", false);
    ASSERT_TRUE(small.has_value());
    const auto added = attach_image_within_budget(model, "small", *small);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(*added, *small);
    EXPECT_EQ(model.images.at("small"), *small);
}

TEST(PreviewImages, AnUnknownMimeTypeGivesNoDetailPictureButAThumbnailByContent) {
    const Bytes png = encoded(200, 100, "png");
    for (const char* mime : {"application/octet-stream", "IMAGE/PNG", ""}) {
        SCOPED_TRACE(mime);
        EXPECT_FALSE(decode_preview_image(png, mime, false).has_value());
        const auto thumbnail = decode_preview_image(png, mime, true);
        ASSERT_TRUE(thumbnail.has_value());
        const Decoded stored = decode(*thumbnail);
        EXPECT_TRUE(stored.png);
        EXPECT_EQ(stored.width, 96);
        EXPECT_EQ(stored.height, 48);
    }
}

TEST(PreviewImages, BytesThatAreNoPictureTheDecodersReadGiveNoImage) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
    Bytes truncated = encoded(64, 64, "png");
    truncated.resize(40);  // the header survives, the pixels do not
    const Bytes cases[] = {Bytes{}, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'},
                           Bytes(svg.begin(), svg.end()), truncated};
    for (const Bytes& bytes : cases) {
        EXPECT_FALSE(decode_preview_image(bytes, "image/png", true).has_value());
    }
    for (const Bytes& bytes : {cases[0], cases[1], cases[2]}) {
        EXPECT_FALSE(decode_preview_image(bytes, "image/png", false).has_value());
    }
}

TEST(PreviewImages, KnownMimeTypesGiveTheirFormatAndOthersTheRefusal) {
    struct Case {
        const char* mime;
        uikit::ImageFormat format;
    };
    const Case known[] = {
        {"image/png", uikit::ImageFormat::Png},  {"image/jpeg", uikit::ImageFormat::Jpeg},
        {"image/jpg", uikit::ImageFormat::Jpeg}, {"image/webp", uikit::ImageFormat::Webp},
        {"image/gif", uikit::ImageFormat::Gif},  {"image/svg+xml", uikit::ImageFormat::Svg},
        {"image/bmp", uikit::ImageFormat::Bmp},  {"image/tiff", uikit::ImageFormat::Tiff},
        {"image/tif", uikit::ImageFormat::Tiff},
    };
    const Bytes bytes{1, 2, 3};
    for (const Case& c : known) {
        SCOPED_TRACE(c.mime);
        auto image = image_from_encoded_bytes(bytes, c.mime);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ((*image)->format(), c.format);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), (*image)->bytes().begin(),
                               (*image)->bytes().end()));
    }
    for (const char* mime : {"image/x-icon", "Image/png", "image/png ", "text/plain"}) {
        SCOPED_TRACE(mime);
        auto image = image_from_encoded_bytes(bytes, mime);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error(), "Unsupported image format");
    }
}

TEST(PreviewImages, ALocalFileSourceIsReadAndDecodedAndAMissingOneGivesNoImage) {
    TempFolder folder;
    const std::filesystem::path file = folder.path() / "photo.jpg";
    {
        const Bytes jpeg = encoded(300, 150, "jpeg");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()),
                   static_cast<std::streamsize>(jpeg.size()));
    }
    const std::shared_ptr<const QuickPasteHost> host = core_quick_paste_host(HostCore{});
    const auto thumbnail = load_source_image(*host, LocalFileSource{file.string()}, true);
    ASSERT_TRUE(thumbnail.has_value());
    const Decoded stored = decode(*thumbnail);
    EXPECT_TRUE(stored.png);
    EXPECT_EQ(stored.width, 96);
    EXPECT_EQ(stored.height, 48);
    EXPECT_EQ(thumbnail->width, 300);

    const auto detail = load_source_image(*host, LocalFileSource{file.string()}, false);
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->image->format(), uikit::ImageFormat::Jpeg);

    EXPECT_FALSE(
        load_source_image(*host, LocalFileSource{(folder.path() / "gone.png").string()}, true)
            .has_value());
    EXPECT_FALSE(
        load_source_image(*host, LocalFileSource{folder.path().string()}, true).has_value());
    EXPECT_FALSE(load_source_image(*host, RowImageSource{}, true).has_value());
    // A host without a store has no stored image.
    EXPECT_FALSE(load_source_image(*host, ClipImageSource{"i1"}, true).has_value());
}

// Only regular files named as pictures are read: an HTML clip may point an image at any path, and
// a named pipe or device would block or never end, a text file is no picture.
TEST(PreviewImages, OnlyRegularPictureFilesAreReadAsLocalImages) {
    TempFolder folder;
    const Bytes png = encoded(20, 10, "png");
    const auto write = [&](const char* name, const Bytes& bytes) {
        const std::filesystem::path file = folder.path() / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file.string();
    };
    const auto loaded = load_local_image_bytes(write("Picture.PNG", png));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->mime_type, "image/png");
    EXPECT_EQ(loaded->bytes, png);

    const std::string pipe = (folder.path() / "pipe.png").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string path;
    } refused[] = {
        {"a picture's bytes under a text name", write("notes.txt", png)},
        {"a name without extension", write("picture", png)},
        {"an empty picture file", write("empty.png", {})},
        {"a named pipe", pipe},
        {"a folder", folder.path().string()},
        {"a missing file", (folder.path() / "gone.png").string()},
        {"a path with a NUL byte", std::string("a\0b.png", 7)},
        {"a device", "/dev/zero"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(load_local_image_bytes(c.path).has_value());
    }
}

}  // namespace
}  // namespace qm::test

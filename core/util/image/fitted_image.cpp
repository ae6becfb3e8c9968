/*
 * Decodes the first frame of an image with Qt, either to report its size and frame count or to
 * scale it to a square box and write it as PNG. Both public functions wrap the input in a QBuffer
 * and go through read_first_frame, which applies the size limits before and after decoding.
 */
#include "core/util/image/fitted_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/util/image/image_size_guard.h"

namespace qm {
namespace {

// Negative sides, as in an invalid QSize, count as 0; cast directly, they would become huge
// unsigned values.
bool over_limits(const QSize& size, const ImageDecodeLimits& limits) {
    return image_size_excess(static_cast<std::uint64_t>(std::max(0, size.width())),
                             static_cast<std::uint64_t>(std::max(0, size.height())),
                             {limits.max_side, limits.max_allocation_bytes}) !=
           ImageSizeExcess::None;
}

// The first frame, decoded within the limits.
Expected<QImage, ImageDecodeError> read_first_frame(QImageReader& reader,
                                                    const ImageDecodeLimits& limits) {
    // Has to be set before reading, since it caps what Qt may allocate while decoding.
    reader.setAllocationLimit(image_allocation_limit_mib(limits.max_allocation_bytes));
    // Rejects a too large picture before its pixels are decoded. A format that declares no size
    // passes on to the check after decoding.
    if (const QSize declared = reader.size(); declared.isValid() && over_limits(declared, limits))
        return std::unexpected(ImageDecodeError::OverLimits);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::unexpected(ImageDecodeError::NotDecodable);
    // The decoded image is what counts: the declared size may have been absent.
    if (over_limits(image.size(), limits))
        return std::unexpected(ImageDecodeError::OverLimits);
    return image;
}

}  // namespace

Expected<DecodedImageInfo, ImageDecodeError> decoded_image_info(std::string_view bytes,
                                                                const ImageDecodeLimits& limits) {
    // Wraps the bytes without copying, so they must stay alive while the reader is in use.
    QByteArray input = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const int count = reader.imageCount();
    auto image = read_first_frame(reader, limits);
    if (!image)
        return std::unexpected(image.error());
    // Qt reports 0 frames for formats without animation support and a negative count on error;
    // both become 1, as one frame was decoded.
    return DecodedImageInfo{static_cast<std::uint32_t>(image->width()),
                            static_cast<std::uint32_t>(image->height()),
                            static_cast<std::uint32_t>(std::max(1, count))};
}

Expected<FittedPng, ImageDecodeError> png_fitted_to_square(std::string_view bytes,
                                                           const ImageDecodeLimits& limits,
                                                           std::uint32_t box_side) {
    QByteArray input = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Orientation tags are applied, so a photo is fitted the way it is seen.
    reader.setAutoTransform(true);
    auto image = read_first_frame(reader, limits);
    if (!image)
        return std::unexpected(image.error());
    const double longer = std::max(image->width(), image->height());
    // Smaller pictures are enlarged too. For 4000 x 3000 and a box of 512 the scale is 0.128,
    // giving 512 x 384.
    const double scale = static_cast<double>(box_side) / longer;
    // A very thin picture would round to 0: 2000 x 1 in a box of 100 has a height of 0.05, which
    // is raised to 1.
    const int width = std::max(1, static_cast<int>(std::lround(image->width() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image->height() * scale)));
    // The aspect ratio is already in the two sides, so Qt must not fit them again.
    const QImage fitted =
        image->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fitted.isNull())
        return std::unexpected(ImageDecodeError::NotDecodable);
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(fitted))
        return std::unexpected(ImageDecodeError::NotDecodable);
    return FittedPng{std::string(png.constData(), static_cast<std::size_t>(png.size())),
                     static_cast<std::uint32_t>(fitted.width()),
                     static_cast<std::uint32_t>(fitted.height())};
}

}  // namespace qm

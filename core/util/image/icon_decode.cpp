#include "core/util/image/icon_decode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/util/image/image_size_guard.h"

namespace qm {
namespace {

constexpr std::array<std::string_view, 6> kRasterFormats = {"png",  "jpeg", "gif",
                                                            "webp", "bmp",  "tiff"};

std::string to_std(const QString& text, std::string_view fallback) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return std::string(fallback);
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QByteArray borrowed(std::span<const std::uint8_t> bytes) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
}

// The size's excess over the request's limits; a `max_side` of 0 sets no side limit.
ImageSizeExcess size_excess(const QSize& size, const RasterDecodeRequest& request,
                            std::uint64_t max_rgba_bytes) {
    ImageSizeLimits limits{.max_rgba_bytes = max_rgba_bytes};
    if (request.max_side != 0)
        limits.max_side = request.max_side;
    return image_size_excess(static_cast<std::uint64_t>(std::max(0, size.width())),
                             static_cast<std::uint64_t>(std::max(0, size.height())), limits);
}

bool over_side(const QSize& size, const RasterDecodeRequest& request) {
    const ImageSizeExcess excess =
        size_excess(size, request, std::numeric_limits<std::uint64_t>::max());
    return excess == ImageSizeExcess::Width || excess == ImageSizeExcess::Height;
}

std::unexpected<RasterDecodeError> decode_error(std::string message) {
    return std::unexpected(RasterDecodeError{RasterDecodeError::Stage::Decode, std::move(message)});
}

}  // namespace

Expected<std::string, std::string> guess_raster_format(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return std::unexpected(std::string("the image is empty"));
    QByteArray input = borrowed(bytes);
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    const QByteArray found = QImageReader::imageFormat(&source);
    std::string name(found.constData(), static_cast<std::size_t>(found.size()));
    if (name == "jpg")
        name = "jpeg";
    if (name == "tif")
        name = "tiff";
    if (std::find(kRasterFormats.begin(), kRasterFormats.end(), name) == kRasterFormats.end())
        return std::unexpected(std::string(name.empty() ? "unknown image format"
                                                        : "unsupported image format " + name));
    return name;
}

Expected<DecodedRaster, RasterDecodeError> decode_raster_fitted(
    std::span<const std::uint8_t> bytes, const RasterDecodeRequest& request) {
    auto format = guess_raster_format(bytes);
    if (!format)
        return decode_error(std::move(format.error()));
    QByteArray input = borrowed(bytes);
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    // The guessed format is forced, so that no other plugin gets to read the bytes.
    QImageReader reader(&source, QByteArray::fromStdString(*format));
    reader.setAllocationLimit(image_allocation_limit_mib(request.allocation_limit_bytes));
    if (const QSize declared = reader.size(); declared.isValid()) {
        const ImageSizeExcess excess =
            size_excess(declared, request, request.allocation_limit_bytes);
        if (excess == ImageSizeExcess::Width || excess == ImageSizeExcess::Height)
            return decode_error("the image is larger than " + std::to_string(request.max_side) +
                                " pixels on a side");
        if (excess == ImageSizeExcess::Bytes)
            return decode_error("the image needs more memory than its decode may take");
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return decode_error(to_std(reader.errorString(), "Unable to read image data"));
    if (over_side(image.size(), request))
        return decode_error("the image is larger than " + std::to_string(request.max_side) +
                            " pixels on a side");
    DecodedRaster out;
    out.width = static_cast<std::uint32_t>(image.width());
    out.height = static_cast<std::uint32_t>(image.height());
    if (!request.encode_png)
        return out;
    double scale = std::min(static_cast<double>(request.box_width) / image.width(),
                            static_cast<double>(request.box_height) / image.height());
    if (request.fit == RasterFit::ShrinkOnly)
        scale = std::min(scale, 1.0);
    const int width = std::max(1, static_cast<int>(std::lround(image.width() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height() * scale)));
    const QImage fitted =
        width == image.width() && height == image.height()
            ? image
            : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fitted.isNull())
        return std::unexpected(
            RasterDecodeError{RasterDecodeError::Stage::Encode, "the image could not be scaled"});
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(fitted)) {
        return std::unexpected(RasterDecodeError{
            RasterDecodeError::Stage::Encode, to_std(writer.errorString(), "PNG encoding failed")});
    }
    out.png.assign(png.begin(), png.end());
    out.png_width = static_cast<std::uint32_t>(fitted.width());
    out.png_height = static_cast<std::uint32_t>(fitted.height());
    return out;
}

}  // namespace qm

#include "core/util/image/icon_decode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "core/util/image/box_rows.h"
#include "core/util/image/image_size_guard.h"
#include "core/util/image/png_rows.h"

namespace qm {
namespace {

// The fitted picture encoded as PNG, with `own` as the picture's own size.
Expected<DecodedRaster, RasterDecodeError> encoded(QImage fitted, QSize own);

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

// The fitted size of a `width` x `height` picture in the request's box (each side at least 1).
QSize fitted_size(int width, int height, const RasterDecodeRequest& request) {
    double scale = std::min(static_cast<double>(request.box_width) / width,
                            static_cast<double>(request.box_height) / height);
    if (request.fit == RasterFit::ShrinkOnly)
        scale = std::min(scale, 1.0);
    return {std::max(1, static_cast<int>(std::lround(width * scale))),
            std::max(1, static_cast<int>(std::lround(height * scale)))};
}

std::unexpected<RasterDecodeError> decode_error(std::string message) {
    return std::unexpected(RasterDecodeError{RasterDecodeError::Stage::Decode, std::move(message)});
}

// sum / divisor rounded down, for a quotient below 256. With a divisor below 2^40 and a sum
// below 2^52 both are exact doubles, and the double quotient (below 256) is off by less than
// 2^-45, far less than its gap of at least 1 / divisor to the next integer, so truncating it is
// the integer division, at a fraction of its cost.
std::uint8_t byte_quotient(std::uint64_t sum, std::uint64_t divisor) {
    if (sum < (std::uint64_t{1} << 52) && divisor < (std::uint64_t{1} << 40))
        return static_cast<std::uint8_t>(static_cast<double>(sum) / static_cast<double>(divisor));
    return static_cast<std::uint8_t>(sum / divisor);
}

// A picture shrunk to `target` while its rows come in (box averaged), so the source is never
// held whole.
class BoxShrink {
public:
    BoxShrink(std::uint32_t source_width, std::uint32_t source_height, QSize target)
        : image_(target, QImage::Format_RGBA8888),
          sums_(source_width, source_height, static_cast<std::uint32_t>(target.width()),
                static_cast<std::uint32_t>(target.height())) {}

    void add_row(const std::uint8_t* in) {
        if (sums_.next_row_moves_on())
            flush();
        sums_.add_row(in);
    }

    // The shrunk picture; opaque pictures come as RGBX, so the PNG is written without alpha as
    // Qt's reader's opaque frames were.
    QImage finish() {
        flush();
        if (opaque_)
            image_.reinterpretAsFormat(QImage::Format_RGBX8888);
        return std::move(image_);
    }

private:
    void flush() {
        uchar* out = image_.scanLine(static_cast<int>(sums_.target_row()));
        sums_.take_row([&](std::uint32_t x, const std::uint64_t* s, std::uint64_t n) {
            const std::uint64_t alpha = s[3];
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = alpha == 0 ? 0 : byte_quotient(s[c] + alpha / 2, alpha);
            out[x * 4 + 3] = byte_quotient(alpha + n / 2, n);
            opaque_ = opaque_ && alpha == 255 * n;
        });
    }

    QImage image_;
    BoxRowSums sums_;
    bool opaque_ = true;
};

// An 8-bit grey or colour PNG that png_rows.h takes, shrunk to `target` while it is read
// (`declared` is its header's size); none for any other file or when the target is not smaller on
// both sides, which Qt's reader and scaling then take as before.
std::optional<QImage> shrink_png_rows(std::span<const std::uint8_t> bytes, QSize declared,
                                      QSize target) {
    if (target.width() >= declared.width() || target.height() >= declared.height())
        return std::nullopt;
    std::optional<BoxShrink> shrink;
    const PngRowsResult read = read_png_rows(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        PngRowSink{.header =
                       [&](const PngRowsHeader& header) {
                           // Qt scales an indexed picture by rules of its own (its alpha
                           // is not averaged as here), so those stay with it, as do 16-bit
                           // ones, which it encodes at 16 bits again.
                           if (header.qt_bytes_per_pixel != 4 || header.palette ||
                               static_cast<int>(header.width) != declared.width() ||
                               static_cast<int>(header.height) != declared.height())
                               return false;
                           shrink.emplace(header.width, header.height, target);
                           return true;
                       },
                   .row = [&](const std::uint8_t* rgba) { shrink->add_row(rgba); }});
    if (read != PngRowsResult::Decoded || !shrink)
        return std::nullopt;
    return shrink->finish();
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
    const QSize declared = reader.size();
    // A picture whose full frame would take more than the allocation limit is decoded straight
    // to the size it is shown at, where the decoder can scale while it reads (PNG row by row,
    // JPEG in its transform): only the fitted frame is ever allocated. Formats that cannot, and
    // sizes no picture of a clip has, stay refused.
    bool scaled_read = false;
    if (declared.isValid()) {
        const ImageSizeExcess excess =
            size_excess(declared, request, request.allocation_limit_bytes);
        if (excess == ImageSizeExcess::Width || excess == ImageSizeExcess::Height)
            return decode_error("the image is larger than " + std::to_string(request.max_side) +
                                " pixels on a side");
        if (excess == ImageSizeExcess::Bytes) {
            const bool absurd =
                size_excess(declared, request, kMaxScaledDecodePixels * 4) != ImageSizeExcess::None;
            const QSize target = fitted_size(declared.width(), declared.height(), request);
            const bool target_fits = size_excess(target, request, request.allocation_limit_bytes) ==
                                     ImageSizeExcess::None;
            if (absurd || !request.encode_png || !target_fits ||
                !reader.supportsOption(QImageIOHandler::ScaledSize))
                return decode_error("the image needs more memory than its decode may take");
            reader.setScaledSize(target);
            scaled_read = true;
        }
    }
    // A PNG shown smaller than it is is shrunk while its rows are inflated: neither the full
    // frame nor a scaled copy of it is made.
    if (*format == "png" && request.encode_png && declared.isValid()) {
        const QSize target = fitted_size(declared.width(), declared.height(), request);
        if (std::optional<QImage> shrunk = shrink_png_rows(bytes, declared, target)) {
            return encoded(std::move(*shrunk), declared);
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return decode_error(to_std(reader.errorString(), "Unable to read image data"));
    if (over_side(image.size(), request))
        return decode_error("the image is larger than " + std::to_string(request.max_side) +
                            " pixels on a side");
    // The picture's own size is the one its header declared, also when it was read scaled.
    const QSize own = scaled_read ? declared : image.size();
    DecodedRaster out;
    out.width = static_cast<std::uint32_t>(own.width());
    out.height = static_cast<std::uint32_t>(own.height());
    if (!request.encode_png)
        return out;
    const QSize box_fit = fitted_size(own.width(), own.height(), request);
    const int width = box_fit.width();
    const int height = box_fit.height();
    QImage fitted =
        width == image.width() && height == image.height()
            ? image
            : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fitted.isNull())
        return std::unexpected(
            RasterDecodeError{RasterDecodeError::Stage::Encode, "the image could not be scaled"});
    return encoded(std::move(fitted), own);
}

namespace {

Expected<DecodedRaster, RasterDecodeError> encoded(QImage fitted, QSize own) {
    DecodedRaster out;
    out.width = static_cast<std::uint32_t>(own.width());
    out.height = static_cast<std::uint32_t>(own.height());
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

}  // namespace

}  // namespace qm

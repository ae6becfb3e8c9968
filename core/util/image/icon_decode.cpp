#include "core/util/image/icon_decode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstring>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>
#include <string_view>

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

// A picture shrunk to `target` while its rows come in: each source pixel adds to one target
// pixel (box averaging, the colours weighted by alpha so a transparent pixel's colour does not
// bleed), so the source is never held whole.
class BoxShrink {
public:
    BoxShrink(std::uint32_t source_width, std::uint32_t source_height, QSize target)
        : source_height_(source_height),
          width_(static_cast<std::uint32_t>(target.width())),
          height_(static_cast<std::uint32_t>(target.height())),
          image_(target, QImage::Format_RGBA8888),
          column_start_(std::size_t{width_} + 1, source_width),
          sums_(std::size_t{width_} * 4, 0) {
        for (std::uint32_t x = source_width; x-- > 0;)
            column_start_[static_cast<std::size_t>(std::uint64_t{x} * width_ / source_width)] = x;
        std::uint64_t longest_run = 0;
        for (std::uint32_t x = 0; x < width_; ++x)
            longest_run =
                std::max<std::uint64_t>(longest_run, column_start_[x + 1] - column_start_[x]);
        // 32-bit sums hold up to 66,051 pixels of 255 x 255.
        narrow_ = longest_run * (source_height / height_ + 1) <= 66'051;
        if (narrow_)
            narrow_sums_.assign(std::size_t{width_} * 4, 0);
    }

    void add_row(const std::uint8_t* in) {
        const auto row_target =
            static_cast<std::uint32_t>(std::uint64_t{next_row_++} * height_ / source_height_);
        if (row_target != target_row_) {
            flush();
            target_row_ = row_target;
        }
        ++rows_in_target_;
#if defined(__SSE2__)
        if (narrow_) {
            // 32-bit sums, one multiply and one add of four lanes a source pixel.
            const __m128i zero = _mm_setzero_si128();
            const __m128i colour_lanes = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
            const __m128i alpha_one = _mm_set_epi16(0, 0, 0, 0, 1, 0, 0, 0);
            for (std::uint32_t x = 0; x < width_; ++x) {
                __m128i total = zero;
                for (std::uint32_t from = column_start_[x]; from < column_start_[x + 1]; ++from) {
                    std::uint32_t raw;
                    std::memcpy(&raw, in + std::size_t{from} * 4, 4);
                    const __m128i pixel =
                        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(raw)), zero);
                    const __m128i alpha = _mm_shufflelo_epi16(pixel, _MM_SHUFFLE(3, 3, 3, 3));
                    const __m128i factor =
                        _mm_or_si128(_mm_and_si128(alpha, colour_lanes), alpha_one);
                    total = _mm_add_epi32(
                        total, _mm_unpacklo_epi16(_mm_mullo_epi16(pixel, factor), zero));
                }
                __m128i* slot = reinterpret_cast<__m128i*>(narrow_sums_.data() + std::size_t{x} * 4);
                _mm_storeu_si128(slot, _mm_add_epi32(_mm_loadu_si128(slot), total));
            }
            return;
        }
#endif
        for (std::uint32_t x = 0; x < width_; ++x) {
            std::uint64_t* s = sums_.data() + std::size_t{x} * 4;
            for (std::uint32_t from = column_start_[x]; from < column_start_[x + 1]; ++from) {
                const std::uint8_t* pixel = in + std::size_t{from} * 4;
                const std::uint32_t alpha = pixel[3];
                s[0] += pixel[0] * alpha;
                s[1] += pixel[1] * alpha;
                s[2] += pixel[2] * alpha;
                s[3] += alpha;
            }
        }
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
        uchar* out = image_.scanLine(static_cast<int>(target_row_));
        for (std::uint32_t x = 0; x < width_; ++x) {
            const std::uint64_t n =
                std::uint64_t{column_start_[x + 1] - column_start_[x]} * rows_in_target_;
            std::uint64_t* s = sums_.data() + std::size_t{x} * 4;
            if (narrow_) {
                std::uint32_t* narrow = narrow_sums_.data() + std::size_t{x} * 4;
                for (int c = 0; c < 4; ++c) {
                    s[c] = narrow[c];
                    narrow[c] = 0;
                }
            }
            const std::uint64_t alpha = s[3];
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = alpha == 0 ? 0 : static_cast<uchar>((s[c] + alpha / 2) / alpha);
            out[x * 4 + 3] = static_cast<uchar>((alpha + n / 2) / n);
            opaque_ = opaque_ && alpha == 255 * n;
            s[0] = s[1] = s[2] = s[3] = 0;
        }
        rows_in_target_ = 0;
    }

    std::uint32_t source_height_;
    std::uint32_t width_;
    std::uint32_t height_;
    QImage image_;
    // The source columns of each target column: [column_start_[x], column_start_[x + 1]).
    std::vector<std::uint32_t> column_start_;
    // Per target pixel of the row being filled: red, green, blue times alpha, then alpha.
    std::vector<std::uint64_t> sums_;
    // The same in 32 bits while no target pixel takes enough source pixels to overflow them.
    bool narrow_ = false;
    std::vector<std::uint32_t> narrow_sums_;
    std::uint32_t next_row_ = 0;
    std::uint32_t target_row_ = 0;
    std::uint64_t rows_in_target_ = 0;
    bool opaque_ = true;
};

// An 8-bit grey or colour PNG that png_rows.h takes, shrunk to `target` while it is read (`declared` is its
// header's size); none for any other file or when the target is not smaller on both sides,
// which Qt's reader and scaling then take as before.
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

#include "core/util/image/rgba_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <limits>
#include <utility>

#include "core/util/image/image_size_guard.h"

namespace qm {
namespace {

// Room for the largest image any caller accepts (8192 x 8192 RGBA is 256 MiB) plus the
// decoder's own buffers; the callers' side limits, not this one, decide what is refused.
constexpr int kDecodeAllocationLimitMiB = 320;

std::string message_of(const QString& text, std::string_view fallback) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) {
        return std::string(fallback);
    }
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// The refusal of a picture wider or higher than `max_side`; empty when it fits.
std::string refuse_over_side(const QSize& size, std::uint32_t max_side) {
    switch (image_size_excess(static_cast<std::uint32_t>(size.width()),
                              static_cast<std::uint32_t>(size.height()),
                              ImageSizeLimits{.max_side = max_side})) {
        case ImageSizeExcess::Width:
            return "image is too wide";
        case ImageSizeExcess::Height:
            return "image is too high";
        case ImageSizeExcess::None:
        case ImageSizeExcess::Bytes:
            break;
    }
    return {};
}

}  // namespace

std::optional<std::string> png_from_rgba(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 ||
        image.width > static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 4) ||
        image.height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    const std::uint64_t row_bytes = std::uint64_t{image.width} * 4;
    if (image.pixels.size() != row_bytes * image.height) {
        return std::nullopt;
    }
    // The QImage only borrows the pixels; the writer reads them before this function returns.
    const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()),
                      static_cast<int>(image.width), static_cast<int>(image.height),
                      static_cast<qsizetype>(row_bytes), QImage::Format_RGBA8888);
    if (view.isNull()) {
        return std::nullopt;
    }
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(view)) {
        return std::nullopt;
    }
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

Expected<RgbaImage, std::string> rgba_from_image(std::string_view bytes, std::uint32_t max_side) {
    QByteArray input = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAllocationLimit(kDecodeAllocationLimitMiB);
    // The header's size, when the format has one, stops a huge image before any pixel buffer
    // is made for it.
    const QSize declared = reader.size();
    if (declared.isValid()) {
        if (auto refused = refuse_over_side(declared, max_side); !refused.empty()) {
            return std::unexpected(std::move(refused));
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::unexpected(message_of(reader.errorString(), "Unable to read image data"));
    }
    if (auto refused = refuse_over_side(image.size(), max_side); !refused.empty()) {
        return std::unexpected(std::move(refused));
    }
    // In place where the depth allows, so a large image is not held twice.
    image.convertTo(QImage::Format_RGBA8888);
    if (image.isNull() || image.format() != QImage::Format_RGBA8888) {
        return std::unexpected(std::string("Unable to read image data"));
    }
    RgbaImage out;
    out.width = static_cast<std::uint32_t>(image.width());
    out.height = static_cast<std::uint32_t>(image.height());
    const std::size_t row_bytes = std::size_t{out.width} * 4;
    out.pixels.resize(row_bytes * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        std::memcpy(out.pixels.data() + row_bytes * y, image.constScanLine(static_cast<int>(y)),
                    row_bytes);
    }
    return out;
}

}  // namespace qm

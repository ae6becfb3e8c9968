#include "uikit/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageIOHandler>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/util/expected.h"
#include "core/util/image/image_format.h"
#include "core/util/utf.h"
#include "uikit/detail/qt_image.h"

namespace qm::uikit {

namespace {

// Browsers show frames of 10 ms or less for 100 ms: such delays were written by tools that
// meant "as fast as possible", and honouring them would spin the CPU.
constexpr std::chrono::milliseconds kMinFrameDelay{10};
constexpr std::chrono::milliseconds kShortFrameDelay{100};

std::chrono::milliseconds effective_delay(std::chrono::milliseconds delay) {
    return delay <= kMinFrameDelay ? kShortFrameDelay : delay;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// An SVG document is text: after an optional byte-order mark and white space it opens with
// "<", and the "<svg" element appears early (after an XML declaration, comments or a doctype).
bool looks_like_svg(std::span<const std::uint8_t> bytes) {
    std::size_t at = starts_with(bytes, kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) {
        ++at;
    }
    if (at >= bytes.size() || bytes[at] != '<')
        return false;
    std::string_view head(reinterpret_cast<const char*>(bytes.data()) + at,
                          std::min<std::size_t>(bytes.size() - at, 4096));
    return head.find("<svg") != std::string_view::npos;
}

const char* qt_format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "png";
        case ImageFormat::Jpeg:
            return "jpeg";
        case ImageFormat::Gif:
            return "gif";
        case ImageFormat::Webp:
            return "webp";
        case ImageFormat::Bmp:
            return "bmp";
        case ImageFormat::Tiff:
            return "tiff";
        case ImageFormat::Svg:
            return "svg";
    }
    return "";
}

Expected<std::shared_ptr<const RenderImage>, std::string> decode_svg_image(
    const Image& image, std::size_t max_decoded_bytes) {
    auto source = SvgSource::from_bytes({image.bytes().begin(), image.bytes().end()});
    if (!source)
        return std::unexpected(source.error());
    Size size = source->intrinsic_size();
    if (size.is_empty() || !std::isfinite(size.width) || !std::isfinite(size.height))
        return std::unexpected("the svg image has no size of its own");
    // A document may declare any size: its frame is made no larger than the decode limit and
    // than a raster side allows (the renderer draws the document again at the size shown, and
    // the image keeps reporting the document's own size).
    // Qt's allocation limit for one decoded frame holds here too.
    if (int limit_mb = QImageReader::allocationLimit(); limit_mb > 0)
        max_decoded_bytes = std::min(max_decoded_bytes, std::size_t(limit_mb) << 20);
    double width = std::ceil(static_cast<double>(size.width));
    double height = std::ceil(static_cast<double>(size.height));
    double fit =
        std::min({1.0, detail::kMaxSvgRasterSide / std::max(width, height),
                  std::sqrt(static_cast<double>(max_decoded_bytes) / (width * height * 4))});
    QSize pixels(std::max(1, static_cast<int>(width * fit)),
                 std::max(1, static_cast<int>(height * fit)));
    auto raster = detail::rasterize_svg(*source, pixels);
    if (!raster)
        return std::unexpected(raster.error());
    auto data = std::make_shared<detail::RenderImageData>();
    data->id = image.id();
    data->frames.push_back(std::move(*raster));
    data->delays.push_back(std::chrono::milliseconds{0});
    data->svg = std::move(*source);
    return std::make_shared<const RenderImage>(std::move(data));
}

}  // namespace

std::uint64_t detail::next_image_id() {
    // Ids only have to differ within the process; a relaxed counter is enough.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::string_view image_format_name(ImageFormat format) {
    return qt_format_name(format);
}

std::optional<ImageFormat> detect_image_format(std::span<const std::uint8_t> bytes) {
    if (const auto format = sniff_image_format(bytes)) {
        switch (*format) {
            case ImageFileFormat::Png:
                return ImageFormat::Png;
            case ImageFileFormat::Jpeg:
                return ImageFormat::Jpeg;
            case ImageFileFormat::Gif:
                return ImageFormat::Gif;
            case ImageFileFormat::Webp:
                return ImageFormat::Webp;
            case ImageFileFormat::Bmp:
                return ImageFormat::Bmp;
            case ImageFileFormat::Tiff:
                return ImageFormat::Tiff;
        }
    }
    if (looks_like_svg(bytes))
        return ImageFormat::Svg;
    return std::nullopt;
}

Image::Image(std::vector<std::uint8_t> bytes, ImageFormat format)
    : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))),
      format_(format),
      id_(detail::next_image_id()) {}

Expected<Image, std::string> Image::from_bytes(std::vector<std::uint8_t> bytes) {
    auto format = detect_image_format(bytes);
    if (!format) {
        return std::unexpected(bytes.empty() ? "the image is empty"
                                             : "the bytes are not an image of a known format");
    }
    return Image(std::move(bytes), *format);
}

RenderImage::RenderImage(std::shared_ptr<const detail::RenderImageData> data)
    : data_(std::move(data)) {}

std::uint64_t RenderImage::id() const {
    return data_->id;
}

std::size_t RenderImage::frame_count() const {
    return data_->frames.size();
}

Size RenderImage::size() const {
    if (data_->svg)
        return data_->svg->intrinsic_size();
    if (data_->own_size)
        return {static_cast<float>(data_->own_size->width()),
                static_cast<float>(data_->own_size->height())};
    if (data_->frames.empty())
        return {};
    const QImage& first = data_->frames.front();
    return {static_cast<float>(first.width()), static_cast<float>(first.height())};
}

std::chrono::milliseconds RenderImage::frame_delay(std::size_t index) const {
    if (index >= data_->delays.size())
        return std::chrono::milliseconds{0};
    return data_->delays[index];
}

std::size_t RenderImage::frame_at(std::chrono::nanoseconds elapsed) const {
    std::size_t count = frame_count();
    if (count <= 1 || elapsed.count() <= 0)
        return 0;
    std::chrono::milliseconds total{0};
    for (std::size_t i = 0; i < count; ++i)
        total += effective_delay(frame_delay(i));
    auto into_loop = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) % total;
    for (std::size_t i = 0; i < count; ++i) {
        auto delay = effective_delay(frame_delay(i));
        if (into_loop < delay)
            return i;
        into_loop -= delay;
    }
    return count - 1;
}

std::size_t RenderImage::decoded_bytes() const {
    std::size_t bytes = 0;
    for (const QImage& frame : data_->frames)
        bytes += static_cast<std::size_t>(frame.sizeInBytes());
    return bytes;
}

Expected<std::shared_ptr<const RenderImage>, std::string> decode_image(
    const Image& image, std::size_t max_decoded_bytes) {
    if (image.format() == ImageFormat::Svg)
        return decode_svg_image(image, max_decoded_bytes);

    std::span<const std::uint8_t> bytes = image.bytes();
    std::string name = qt_format_name(image.format());
    if (bytes.empty())
        return std::unexpected("the " + name + " image is empty");
    QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, name.c_str());
    // Qt's allocation limit stays in force: an image that claims a huge size fails here
    // instead of taking the memory.
    auto data = std::make_shared<detail::RenderImageData>();
    data->id = image.id();
    // Animated formats give one fully composed frame per read; other formats (a multi-page
    // TIFF) show their first image only.
    bool animated = reader.supportsAnimation();
    // A still picture whose full frame would pass the decode limit (a screenshot of 8192 x 8192
    // pixels is 256 MiB) is read straight at the largest size within it, where its decoder can
    // scale while it reads (PNG, JPEG); only that frame is allocated. It keeps reporting its own
    // size. Others, and sizes no picture has, meet the allocation limit as they are.
    if (const QSize declared = reader.size(); !animated && declared.isValid()) {
        std::size_t limit = max_decoded_bytes;
        if (int limit_mb = QImageReader::allocationLimit(); limit_mb > 0)
            limit = std::min(limit, std::size_t(limit_mb) << 20);
        const double pixels = static_cast<double>(declared.width()) * declared.height();
        if (pixels * 4 > static_cast<double>(limit) && pixels <= kMaxScaledImagePixels &&
            reader.supportsOption(QImageIOHandler::ScaledSize)) {
            // A little under the limit: the decoder's own buffers and rounding must fit too.
            const double fit = std::sqrt(static_cast<double>(limit) * 0.9 / (pixels * 4));
            reader.setScaledSize(QSize(std::max(1, static_cast<int>(declared.width() * fit)),
                                       std::max(1, static_cast<int>(declared.height() * fit))));
            data->own_size = declared;
        }
    }
    std::size_t total = 0;
    for (;;) {
        QImage frame;
        if (!reader.read(&frame))
            break;
        frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        total += static_cast<std::size_t>(frame.sizeInBytes());
        if (!data->frames.empty() && total > max_decoded_bytes)
            break;
        data->frames.push_back(std::move(frame));
        data->delays.emplace_back(animated ? std::max(0, reader.nextImageDelay()) : 0);
        if (!animated || !reader.canRead())
            break;
    }
    if (data->frames.empty()) {
        std::string reason = reader.errorString().toStdString();
        return std::unexpected("could not decode the " + name + " image" +
                               (reason.empty() ? std::string() : ": " + reason));
    }
    return std::make_shared<const RenderImage>(std::move(data));
}

Expected<std::shared_ptr<const RenderImage>, std::string> render_image_from_rgba(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    if (width == 0 || height == 0)
        return std::unexpected("the image has no pixels");
    constexpr std::uint32_t kMaxSide = 32768;
    if (width > kMaxSide || height > kMaxSide)
        return std::unexpected("the image is too large");
    if (rgba.size() != std::size_t{width} * height * 4) {
        return std::unexpected("the pixel bytes do not match the image size");
    }
    QImage straight(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                    static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888);
    auto data = std::make_shared<detail::RenderImageData>();
    data->id = detail::next_image_id();
    // convertToFormat copies, so the frame does not point into the caller's bytes.
    data->frames.push_back(straight.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    data->delays.push_back(std::chrono::milliseconds{0});
    return std::make_shared<const RenderImage>(std::move(data));
}

Expected<std::shared_ptr<const RenderImage>, std::string> ImageCache::get(const Image& image) {
    if (auto found = decoded_.find(image.id()); found != decoded_.end())
        return found->second;
    if (auto failed = failed_.find(image.id()); failed != failed_.end()) {
        return std::unexpected(failed->second);
    }
    auto decoded = decode_image(image);
    if (!decoded) {
        failed_.emplace(image.id(), decoded.error());
        return std::unexpected(decoded.error());
    }
    decoded_bytes_ += (*decoded)->decoded_bytes();
    decoded_.emplace(image.id(), *decoded);
    return *decoded;
}

bool ImageCache::remove(std::uint64_t image_id) {
    bool removed = failed_.erase(image_id) > 0;
    if (auto found = decoded_.find(image_id); found != decoded_.end()) {
        decoded_bytes_ -= found->second->decoded_bytes();
        decoded_.erase(found);
        removed = true;
    }
    return removed;
}

bool ImageCache::contains(std::uint64_t image_id) const {
    return decoded_.contains(image_id);
}

}  // namespace qm::uikit

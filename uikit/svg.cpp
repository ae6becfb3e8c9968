/*
 * Checks SVG bytes and draws them into images with Qt's SVG renderer. Making a source parses the
 * document once to prove it valid and measure it, then keeps the bytes and drops the parsed form.
 * Each rasterisation parses those bytes again, so no renderer is shared between calls.
 */
#include "uikit/svg.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <utility>

#include "core/util/expected.h"
#include "uikit/detail/qt_image.h"

namespace qm::uikit {

namespace {

// The result points into `bytes` without copying, so the storage behind the span must outlive it
// and stay unchanged meanwhile.
QByteArray raw_bytes(std::span<const std::uint8_t> bytes) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
}

}  // namespace

SvgSource::SvgSource(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Size intrinsic_size)
    : bytes_(std::move(bytes)), intrinsic_size_(intrinsic_size), id_(detail::next_image_id()) {}

Expected<SvgSource, std::string> SvgSource::from_bytes(std::vector<std::uint8_t> bytes) {
    if (bytes.empty())
        return std::unexpected("the svg document is empty");
    QSvgRenderer renderer(raw_bytes(bytes));
    if (!renderer.isValid())
        return std::unexpected("the svg document does not parse");
    QSizeF size = renderer.defaultSize();
    // A default size with a zero or negative side gives way to the view box; a side still negative
    // after that becomes 0 below.
    if (size.isEmpty())
        size = renderer.viewBoxF().size();
    Size intrinsic{static_cast<float>(std::max(0.0, size.width())),
                   static_cast<float>(std::max(0.0, size.height()))};
    return SvgSource(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                     intrinsic);
}

Expected<SvgSource, std::string> SvgSource::from_text(std::string_view text) {
    return from_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

Expected<QImage, std::string> detail::rasterize_svg(const SvgSource& source, QSize size) {
    if (size.isEmpty())
        return std::unexpected("an svg cannot be drawn at an empty size");
    // Both sides are positive by now, so the casts cannot wrap, and the product is taken in
    // std::size_t rather than int: 100 x 50 needs 100 * 50 * 4 = 20000 bytes.
    if (size.width() > kMaxSvgRasterSide || size.height() > kMaxSvgRasterSide ||
        static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4 >
            kMaxDecodedImageBytes) {
        return std::unexpected("an svg cannot be drawn at that size");
    }
    QSvgRenderer renderer(raw_bytes(source.bytes()));
    if (!renderer.isValid())
        return std::unexpected("the svg document does not parse");
    // The document keeps its proportions inside the box, centred, as an <img> shows it.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::unexpected("not enough memory to draw the svg at that size");
    // A new QImage holds uninitialised pixels, which would show wherever the document draws
    // nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    painter.end();
    return image;
}

}  // namespace qm::uikit

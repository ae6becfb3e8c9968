#include "uikit/svg_raster.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <utility>

namespace qm::uikit {

namespace {

std::string to_std(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// The renderer reports no reason of its own; an XML reader over the same bytes names the fault
// of a document that is not well-formed.
std::string parse_failure(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        return to_std(reader.errorString()) + " at line " + std::to_string(reader.lineNumber()) +
               ", column " + std::to_string(reader.columnNumber());
    }
    return "the document is not a valid SVG document";
}

}  // namespace

struct SvgRaster::State {
    QByteArray bytes;
    QSvgRenderer renderer;
};

SvgRaster::SvgRaster(std::unique_ptr<State> state) : state_(std::move(state)) {}
SvgRaster::SvgRaster(SvgRaster&&) noexcept = default;
SvgRaster& SvgRaster::operator=(SvgRaster&&) noexcept = default;
SvgRaster::~SvgRaster() = default;

Expected<SvgRaster, std::string> SvgRaster::parse(std::span<const std::uint8_t> document) {
    auto state = std::make_unique<State>();
    state->bytes = QByteArray(reinterpret_cast<const char*>(document.data()),
                              static_cast<qsizetype>(document.size()));
    // No frame timer: an animated document would otherwise start one on a thread that may
    // have no event loop.
    state->renderer.setFramesPerSecond(0);
    if (!state->renderer.load(state->bytes) || !state->renderer.isValid())
        return std::unexpected(parse_failure(state->bytes));
    return SvgRaster(std::move(state));
}

Size SvgRaster::default_size() const {
    const QSize size = state_->renderer.defaultSize();
    return {static_cast<float>(size.width()), static_cast<float>(size.height())};
}

Expected<std::vector<std::uint8_t>, SvgRenderError> SvgRaster::render_png(
    std::uint32_t width, std::uint32_t height) const {
    QImage canvas(static_cast<int>(width), static_cast<int>(height),
                  QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::unexpected(SvgRenderError{SvgRenderError::Kind::Allocation, {}});
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        state_->renderer.render(&painter, QRectF(0, 0, width, height));
    }
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(canvas.convertToFormat(QImage::Format_RGBA8888)))
        return std::unexpected(
            SvgRenderError{SvgRenderError::Kind::Encoding, to_std(writer.errorString())});
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

}  // namespace qm::uikit

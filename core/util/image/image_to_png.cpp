#include "core/util/image/image_to_png.h"

#include "core/util/image/rgba_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <vector>

namespace qm {
namespace {

// The MIME types of the installed image plugins; they are fixed for the life of the process.
const std::vector<std::string>& readable_image_types() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> out;
        for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
            out.emplace_back(type.constData(), static_cast<std::size_t>(type.size()));
        }
        return out;
    }();
    return types;
}

}  // namespace

bool is_convertible_image_type(std::string_view mime_type) {
    if (mime_type == "image/png") {
        return false;
    }
    const auto& types = readable_image_types();
    return std::find(types.begin(), types.end(), mime_type) != types.end();
}

std::optional<std::string> png_from_image(std::string_view bytes) {
    QByteArray input = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // A header that declares a huge image stops the read before a pixel buffer is made for it.
    const auto too_large = [](const QSize& size) {
        return static_cast<std::uint32_t>(size.width()) > kMaxDecodedImageSide ||
               static_cast<std::uint32_t>(size.height()) > kMaxDecodedImageSide;
    };
    if (const QSize declared = reader.size(); declared.isValid() && too_large(declared)) {
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || too_large(image.size())) {
        return std::nullopt;
    }
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(image)) {
        return std::nullopt;
    }
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

}  // namespace qm

#include "core/util/image/image_header.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>

#include <limits>

namespace qm {

std::optional<ImageHeaderSize> read_image_header_size(std::span<const std::uint8_t> bytes,
                                                      std::string_view format) {
    if (bytes.empty() ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max())) {
        return std::nullopt;
    }
    // The reader only borrows the bytes; it is gone before this function returns.
    QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size()));
    QBuffer source(&input);
    if (!source.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&source, QByteArray(format.data(), static_cast<qsizetype>(format.size())));
    // size() answers from the header; read() is never called, so no pixel buffer is made.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) {
        return std::nullopt;
    }
    return ImageHeaderSize{static_cast<std::uint32_t>(size.width()),
                           static_cast<std::uint32_t>(size.height())};
}

}  // namespace qm

/*
 * Asks QImageReader for the declared size alone and reports empty input, an unreadable header or a
 * zero side as an error text.
 */
#include "core/util/image/image_header.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <limits>

namespace qm {

Expected<ImageHeaderSize, std::string> read_image_header_size(std::span<const std::uint8_t> bytes,
                                                              std::string_view format) {
    if (bytes.empty())
        return std::unexpected(std::string("the image is empty"));
    // Guards the signed cast below, where a larger size would turn negative.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()))
        return std::unexpected(std::string("the image is too large to read"));
    // The reader only borrows the bytes; it is gone before this function returns.
    QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size()));
    QBuffer source(&input);
    if (!source.open(QIODevice::ReadOnly))
        return std::unexpected(std::string("the image could not be read"));
    // An empty format leaves the type to be found from the content. The declaration order keeps
    // the byte array and the buffer alive until the reader is gone.
    QImageReader reader(&source, QByteArray(format.data(), static_cast<qsizetype>(format.size())));
    // size() answers from the header; read() is never called, so no pixel buffer is made.
    const QSize size = reader.size();
    // isValid() accepts 0, so a size of 0 x 10 needs the extra tests; past them both sides are
    // positive and the casts to unsigned keep their value.
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) {
        const QByteArray message = reader.errorString().toUtf8();
        if (message.isEmpty())
            return std::unexpected(std::string("the header declares no size"));
        return std::unexpected(
            std::string(message.constData(), static_cast<std::size_t>(message.size())));
    }
    return ImageHeaderSize{static_cast<std::uint32_t>(size.width()),
                           static_cast<std::uint32_t>(size.height())};
}

}  // namespace qm

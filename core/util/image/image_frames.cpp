/*
 * Decodes pictures held in memory through QImageReader and lends their RGBA pixels to a callback.
 * A borrowing reader wraps the bytes, applies the limits to the declared size before decoding and
 * checks the real size after it. A still picture takes one frame from it; an animation keeps it in
 * a frame source that is started once and then asked for frames until the end. The row-wise decode
 * tries the PNG row reader first and falls back to the whole-frame decode unless a limit refused
 * the picture.
 */
#include "core/util/image/image_frames.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <limits>
#include <optional>

#include "core/util/image/image_size_guard.h"
#include "core/util/image/png_rows.h"

namespace qm {
namespace {

std::string message_of(const QImageReader& reader, std::string_view fallback) {
    const QByteArray utf8 = reader.errorString().toUtf8();
    if (utf8.isEmpty())
        return std::string(fallback);
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// A reader over borrowed bytes. The byte array and buffer live beside the reader, so the
// whole lives as long as the reader is used.
class BorrowedReader {
public:
    // The bytes are borrowed, not copied, and must stay valid until this object is gone; the
    // format name is copied. With an empty format the reader finds the type from the content.
    BorrowedReader(std::string_view bytes, std::string_view format)
        : input_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))),
          source_(&input_) {
        source_.open(QIODevice::ReadOnly);
        reader_.setDevice(&source_);
        if (!format.empty())
            reader_.setFormat(QByteArray(format.data(), static_cast<qsizetype>(format.size())));
    }
    // The buffer points at this object's own byte array, and a copied pointer would still lead to
    // the original's.
    BorrowedReader(const BorrowedReader&) = delete;
    BorrowedReader& operator=(const BorrowedReader&) = delete;

    QImageReader& reader() { return reader_; }

    // Sets the allocation limit and checks the declared size; a header that declares no size
    // is left to the decode itself.
    Expected<void, std::string> apply_limits(const ImageDecodeLimits& limits) {
        // Qt keeps this limit for the whole process, so it is set anew for each picture before its
        // size is checked.
        reader_.setAllocationLimit(image_allocation_limit_mib(limits.max_allocation_bytes));
        const QSize declared = reader_.size();
        if (declared.isValid())
            return check_image_limits(static_cast<std::uint64_t>(std::max(0, declared.width())),
                                      static_cast<std::uint64_t>(std::max(0, declared.height())),
                                      limits);
        return {};
    }

    // The next frame as 8-bit RGBA, or the decoder's message.
    Expected<QImage, std::string> read_rgba(const ImageDecodeLimits& limits) {
        QImage image;
        if (!reader_.read(&image) || image.isNull())
            return std::unexpected(message_of(reader_, "the image could not be decoded"));
        // The header may have declared no size or another one, so the decoded size is checked too,
        // before the conversion that may need a second buffer.
        if (auto fits = check_image_limits(static_cast<std::uint64_t>(image.width()),
                                           static_cast<std::uint64_t>(image.height()), limits);
            !fits) {
            return std::unexpected(std::move(fits.error()));
        }
        image.convertTo(QImage::Format_RGBA8888);
        if (image.isNull())
            return std::unexpected(std::string(kImageAllocationLimitText));
        return image;
    }

private:
    // Order matters: members are destroyed in reverse, so the reader goes before the buffer it
    // reads from, and the buffer before its byte array.
    QByteArray input_;
    QBuffer source_;
    QImageReader reader_;
};

// The view points into the image and is valid only while that image lives unchanged.
RgbaView view_of(const QImage& image) {
    return RgbaView{image.constBits(), static_cast<std::uint32_t>(image.width()),
                    static_cast<std::uint32_t>(image.height()),
                    static_cast<std::size_t>(image.bytesPerLine())};
}

class QtFrameSource final : public ImageFrameSource {
public:
    QtFrameSource(std::string_view bytes, std::string_view format, const ImageDecodeLimits& limits)
        : reader_(bytes, format), limits_(limits) {}

    // open_image_frames calls this before it hands the source out, so a declared size over the
    // limits is refused before next() can decode.
    Expected<void, std::string> start() {
        if (auto fits = reader_.apply_limits(limits_); !fits)
            return fits;
        if (!reader_.reader().canRead())
            return std::unexpected(message_of(reader_.reader(), "the image could not be read"));
        return {};
    }

    Expected<bool, std::string> next(const FrameConsumer& consumer) override {
        // The reader answers canRead() false once the last frame was read.
        if (started_ && !reader_.reader().canRead())
            return false;
        // The first call skips the canRead() test, so a first frame that fails gives the decoder's
        // message instead of a quiet end.
        started_ = true;
        auto image = reader_.read_rgba(limits_);
        if (!image)
            return std::unexpected(std::move(image.error()));
        // A negative delay becomes 0, as the cast to unsigned would turn -1 into an enormous wait;
        // 40 ms is passed on as 40 / 1.
        const int delay = reader_.reader().nextImageDelay();
        consumer(view_of(*image), FrameDelay{static_cast<std::uint64_t>(std::max(0, delay)), 1});
        return true;
    }

private:
    BorrowedReader reader_;
    ImageDecodeLimits limits_;
    bool started_ = false;
};

}  // namespace

Expected<void, std::string> check_image_limits(std::uint64_t width, std::uint64_t height,
                                               const ImageDecodeLimits& limits) {
    switch (image_size_excess(width, height, {limits.max_side, limits.max_allocation_bytes})) {
        case ImageSizeExcess::None:
            return {};
        case ImageSizeExcess::Width:
        case ImageSizeExcess::Height:
            return std::unexpected(std::string(kImageSizeExceedsLimitText));
        case ImageSizeExcess::Bytes:
            break;
    }
    return std::unexpected(std::string(kImageAllocationLimitText));
}

Expected<void, std::string> decode_still_image(
    std::string_view bytes, const ImageDecodeLimits& limits,
    const std::function<void(const RgbaView&)>& consumer) {
    // qsizetype is signed: a larger size would turn negative in the reader's cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()))
        return std::unexpected(std::string(kImageAllocationLimitText));
    BorrowedReader reader(bytes, {});
    if (auto fits = reader.apply_limits(limits); !fits)
        return fits;
    auto image = reader.read_rgba(limits);
    if (!image)
        return std::unexpected(std::move(image.error()));
    consumer(view_of(*image));
    return {};
}

Expected<void, std::string> decode_still_image_rows(std::string_view bytes,
                                                    const ImageDecodeLimits& limits,
                                                    const RgbaRowConsumer& consumer) {
    // Set only when the limits refuse the header. Both ways of returning false below look alike to
    // the row reader, and this tells them apart afterwards.
    std::optional<Expected<void, std::string>> refused;
    // A large PNG has its rows sent from a helper thread, which is joined before this call
    // returns; begin still runs on the calling thread, before the first row.
    const PngRowsResult read = read_png_rows(
        bytes, PngRowSink{
                   .header =
                       [&](const PngRowsHeader& header) {
                           // The size Qt's reader declares for the file is the header's.
                           if (auto fits = check_image_limits(header.width, header.height, limits);
                               !fits) {
                               refused = std::move(fits);
                               return false;
                           }
                           // A picture Qt would hold in more than its allocation limit (16-bit
                           // samples take 8 bytes a pixel) is left to it, to fail as it does.
                           const std::uint64_t limit = std::uint64_t(image_allocation_limit_mib(
                                                           limits.max_allocation_bytes))
                                                       << 20;
                           // A 16-bit picture of 5000 x 4000 takes 80,000,000 bytes as RGBA and
                           // passes a 128 MiB limit (134,217,728) above, but at 8 bytes a pixel it
                           // needs 160,000,000. Returning false with no refusal set sends it to
                           // the Qt decode.
                           if (std::uint64_t{header.width} * header.height *
                                   header.qt_bytes_per_pixel >
                               limit) {
                               return false;
                           }
                           consumer.begin(header.width, header.height);
                           return true;
                       },
                   .row = consumer.row,
               });
    if (read == PngRowsResult::Decoded)
        return {};
    // A limit's refusal is final; other causes, such as an interlaced PNG or a palette index out
    // of range, go on to Qt's reader.
    if (refused)
        return std::move(*refused);
    return decode_still_image(bytes, limits, [&](const RgbaView& frame) {
        consumer.begin(frame.width, frame.height);
        for (std::uint32_t y = 0; y < frame.height; ++y)
            consumer.row(frame.pixels + std::size_t{y} * frame.stride);
    });
}

Expected<std::unique_ptr<ImageFrameSource>, std::string> open_image_frames(
    std::string_view bytes, std::string_view format, const ImageDecodeLimits& limits) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()))
        return std::unexpected(std::string(kImageAllocationLimitText));
    auto source = std::make_unique<QtFrameSource>(bytes, format, limits);
    if (auto started = source->start(); !started)
        return std::unexpected(std::move(started.error()));
    return std::unique_ptr<ImageFrameSource>(std::move(source));
}

}  // namespace qm

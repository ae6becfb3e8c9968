/*
 * Turns image bytes from a local file or the host's stored items into a ContentImage.
 * load_source_image fetches the bytes and passes them to decode_preview_image, which probes the
 * header and then either keeps the bytes as they are or decodes, fits and encodes them again.
 * Either way the picture carries the size from the source's header. Loading and decoding failures
 * end in an empty optional without a reason.
 */
#include "ui/quick_paste/preview_images.h"

#include <array>
#include <utility>
#include <variant>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/image/icon_decode.h"
#include "core/util/image/image_header.h"
#include "core/util/image/image_mime.h"
#include "core/util/path.h"
#include "ui/content/content_budget.h"
#include "ui/quick_paste/quick_paste_host.h"

namespace qm {
namespace {

// The size the bytes' header declares, once the decoders recognise the bytes from their content
// (whatever MIME type came with them); none for anything else or a size with a zero side. No
// pixel is decoded.
std::optional<ImageHeaderSize> probe_image(std::span<const std::uint8_t> bytes) {
    auto format = guess_raster_format(bytes);
    if (!format) {
        return std::nullopt;
    }
    auto size = read_image_header_size(bytes, *format);
    // An unreadable header and a zero side are treated alike, so later steps can count on both
    // sides being at least 1.
    if (!size || size->width == 0 || size->height == 0) {
        return std::nullopt;
    }
    return *size;
}

// The loaded bytes as they are, when their MIME type is known and a record holding only them
// stays within the budget.
std::optional<ContentImage> keep_loaded_bytes(std::span<const std::uint8_t> bytes,
                                              std::string_view mime_type,
                                              const ImageHeaderSize& source) {
    // The bytes are copied, since the caller still needs its own for encoding again when this
    // attempt fails.
    auto holder =
        image_from_encoded_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), mime_type);
    if (!holder) {
        return std::nullopt;
    }
    // The budget rule is applied to a record of its own that holds just this picture. If trimming
    // takes the image away, the bytes are too large to keep.
    ContentResources alone;
    alone.images.emplace(std::string(kPreviewImageKey),
                         ContentImage{std::move(*holder), static_cast<float>(source.width),
                                      static_cast<float>(source.height)});
    trim_content_to_budget(alone, kContentByteBudget);
    // Relies on the trim clearing an entry's image while leaving the entry itself in the map.
    ContentImage& kept = alone.images.begin()->second;
    if (!kept.image) {
        return std::nullopt;
    }
    return std::move(kept);
}

// The bytes decoded within the limits, fitted into a square of `side` and encoded as PNG.
std::optional<ContentImage> reencode_fitted(std::span<const std::uint8_t> bytes, std::uint32_t side,
                                            const ImageHeaderSize& source) {
    const RasterDecodeRequest request{.allocation_limit_bytes = kPreviewDecodeMaxBytes,
                                      .max_side = kPreviewDecodeMaxSide,
                                      .box_width = side,
                                      .box_height = side,
                                      .fit = RasterFit::ShrinkOrGrow,
                                      .encode_png = true};
    auto decoded = decode_raster_fitted(bytes, request);
    if (!decoded || decoded->png.empty()) {
        return std::nullopt;
    }
    auto holder = image_from_encoded_bytes(std::move(decoded->png), "image/png");
    if (!holder) {
        return std::nullopt;
    }
    // The size is the source's, not the PNG's: a 400 x 200 picture fitted into the square still
    // reports 400 x 200.
    return ContentImage{std::move(*holder), static_cast<float>(source.width),
                        static_cast<float>(source.height)};
}

// Puts the host's image into the form local files are loaded in, so that load_source_image can
// treat both alike.
std::optional<LoadedBytes> load_stored_image_bytes(const QuickPasteHost& host,
                                                   const std::string& id) {
    auto loaded = host.item_image(id);
    if (!loaded) {
        return std::nullopt;
    }
    return LoadedBytes{std::move(loaded->bytes), std::move(loaded->mime_type)};
}

}  // namespace

Expected<ImageHolder, std::string> image_from_encoded_bytes(std::vector<std::uint8_t> bytes,
                                                            std::string_view mime_type) {
    // Only the MIME type is judged here; this function does not look into the bytes.
    if (const std::optional<uikit::ImageFormat> format = image_format_of_mime(mime_type)) {
        return make_image_holder(uikit::Image(std::move(bytes), *format));
    }
    return std::unexpected(
        std::string(process_ui_text("不支持的图片格式", "Unsupported image format")));
}

std::optional<ContentImage> decode_preview_image(std::span<const std::uint8_t> bytes,
                                                 std::string_view mime_type, bool thumbnail) {
    const std::optional<ImageHeaderSize> source = probe_image(bytes);
    if (!source) {
        return std::nullopt;
    }
    // A thumbnail skips both the MIME check and the attempt to keep the bytes, so it is encoded
    // again in each case.
    if (!thumbnail) {
        // A MIME type outside the known ones gives no detail picture at all.
        if (!image_format_of_mime(mime_type)) {
            return std::nullopt;
        }
        if (auto kept = keep_loaded_bytes(bytes, mime_type, *source)) {
            return kept;
        }
    }
    // Reached by thumbnails and by detail pictures whose own bytes could not be kept.
    return reencode_fitted(bytes, thumbnail ? kPreviewThumbnailSide : kPreviewDetailSide, *source);
}

std::optional<ContentImage> load_source_image(const QuickPasteHost& host,
                                              const RowImageSource& source, bool thumbnail) {
    // Stays empty for a row without an image source as well as for a failed load; callers cannot
    // tell the two apart.
    std::optional<LoadedBytes> loaded;
    if (const auto* file = std::get_if<LocalFileSource>(&source)) {
        loaded = load_local_image_bytes(file->path);
    } else if (const auto* stored = std::get_if<ClipImageSource>(&source)) {
        loaded = load_stored_image_bytes(host, stored->item_id);
    }
    if (!loaded) {
        return std::nullopt;
    }
    return decode_preview_image(loaded->bytes, loaded->mime_type, thumbnail);
}

std::optional<ContentImage> attach_image_within_budget(ContentResources& model,
                                                       std::string_view key, ContentImage image) {
    const std::uint64_t used = estimate_content_bytes(model);
    // A record already over the budget leaves no room, where a plain unsigned subtraction would
    // wrap to a huge value.
    const std::uint64_t room = used > kContentByteBudget ? 0 : kContentByteBudget - used;
    ContentResources alone;
    alone.images.emplace(std::string(key), image);
    // With a budget of 100 and 70 in use, a picture estimated at 30 is taken and one at 31 is
    // refused, which leaves the model unchanged. A picture already under the key is part of the
    // 70.
    if (estimate_content_bytes(alone) > room) {
        return std::nullopt;
    }
    model.images.insert_or_assign(std::string(key), image);
    return image;
}

}  // namespace qm

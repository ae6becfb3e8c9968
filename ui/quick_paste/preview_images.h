#pragma once
// The overlay's image pipeline, shared by its row thumbnails and its detail preview: loading the
// bytes of a row's image source, turning encoded bytes into a content image (the loaded bytes
// kept as they are when the content budget affords them, otherwise decoded under limits, scaled
// to a box and re-encoded as PNG) and adding an image to a resources record within the budget.
// Every failure is "no image": nothing here reports to the user. (The local file reader and the
// MIME type's picture format are the content layer's, content_image.h.) Stateless and thread-safe;
// it reads files and decodes, so it runs on the background executor, never on the UI thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/content/content_image.h"
#include "ui/content/content_model.h"
#include "ui/quick_paste/overlay_rows.h"

namespace qm {

class QuickPasteHost;

// The sides of the boxes pictures are fitted into when they are decoded: a row thumbnail, and a
// detail picture whose loaded bytes do not fit the budget.
inline constexpr std::uint32_t kPreviewThumbnailSide = 96;
inline constexpr std::uint32_t kPreviewDetailSide = 1200;
// What one decode may take: the largest width and height, and the pixel allocation.
inline constexpr std::uint32_t kPreviewDecodeMaxSide = 8192;
inline constexpr std::uint64_t kPreviewDecodeMaxBytes = std::uint64_t{64} << 20;
// The largest local image file that is read at all.
inline constexpr std::uint64_t kPreviewMaxFileBytes = kLocalImageMaxBytes;

// The key under which decode_preview_image weighs the loaded bytes against the budget.
inline constexpr std::string_view kPreviewImageKey = "image";

// A content image over the bytes in the format of the MIME type ("image/png", "image/jpeg" or
// "image/jpg", "image/webp", "image/gif", "image/svg+xml", "image/bmp", "image/tiff" or
// "image/tif", compared exactly); else "Unsupported image format" in the UI language.
Expected<ImageHolder, std::string> image_from_encoded_bytes(std::vector<std::uint8_t> bytes,
                                                            std::string_view mime_type);

// The picture of encoded bytes with the size of the source image (even when the picture is a
// scaled copy). A detail picture (`thumbnail` false) keeps the loaded bytes when their MIME type
// is known and they fit the budget on their own; a thumbnail, or a detail picture that does not
// fit, is decoded within kPreviewDecodeMaxSide and kPreviewDecodeMaxBytes (a header declaring
// more is refused before any pixel is decoded), fitted up or down into a square of
// kPreviewThumbnailSide or kPreviewDetailSide and stored as PNG. None when the bytes are not a
// picture the decoders read or any step fails.
std::optional<ContentImage> decode_preview_image(std::span<const std::uint8_t> bytes,
                                                 std::string_view mime_type, bool thumbnail);

// The picture of a row's image source: a local file (at most kPreviewMaxFileBytes, its MIME type
// from its extension) or a history item's stored image; none for no source or a failed load.
std::optional<ContentImage> load_source_image(const QuickPasteHost& host,
                                              const RowImageSource& source, bool thumbnail);

// Adds key -> image to the record's `images` when a record holding only that image costs no
// more than what the budget still has room for; the image when it was added, else none (the
// record unchanged).
std::optional<ContentImage> attach_image_within_budget(ContentResources& model,
                                                       std::string_view key, ContentImage image);

}  // namespace qm

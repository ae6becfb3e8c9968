#pragma once
// The check of image bytes that travel between the desktop and a paired phone: only a static PNG
// or JPEG within the byte and pixel limits passes. The header is read before anything is
// decoded, and the full decode runs under its own allocation limit, so a hostile file that
// announces a huge picture is refused before a pixel buffer exists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The largest image a sync event may carry, in bytes.
inline constexpr std::uint64_t kMaxSyncImageBytes = 33'554'432;
// The largest picture area, in pixels.
inline constexpr std::uint64_t kMaxSyncImagePixels = 40'000'000;
// What the full decode may allocate: 8 bytes a pixel at the pixel limit. (Reading the header
// allocates no pixels at all.)
inline constexpr std::uint64_t kSyncImageDecodeAllocationLimit = 320'000'000;

inline constexpr std::string_view kSyncPngMimeType = "image/png";
inline constexpr std::string_view kSyncJpegMimeType = "image/jpeg";

inline constexpr std::string_view kSyncImageSizeLimitMessage = "Image exceeds sync size limit.";
inline constexpr std::string_view kSyncImageFormatUnknownMessage =
    "The image format could not be determined";
inline constexpr std::string_view kSyncImageFormatRefusedMessage =
    "Only static PNG and JPEG images are supported.";
inline constexpr std::string_view kSyncPngTruncatedMessage = "Truncated PNG payload.";
inline constexpr std::string_view kSyncImageAnimatedMessage = "Animated images are not supported.";
inline constexpr std::string_view kSyncImagePixelLimitMessage = "Image exceeds sync pixel limit.";
inline constexpr std::string_view kSyncImageInvalidPrefix = "Invalid image payload: ";

// What the check found out about an image that passed.
struct SyncImageInfo {
    std::string mime_type;  // kSyncPngMimeType or kSyncJpegMimeType
    std::uint64_t size_bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const SyncImageInfo&) const = default;
};

// The image formats told apart by their leading bytes.
enum class SyncImageSignature : std::uint8_t {
    kPng,
    kJpeg,
    kGif,
    kWebp,
    kTiff,
    kBmp,
    kIco,
    kDds,
    kHdr,
    kAvif,
    kOpenExr,
    kQoi,
    kFarbfeld,
    kPnm,
};

// The format whose signature the bytes start with; none when no signature matches.
std::optional<SyncImageSignature> recognise_sync_image_signature(std::string_view bytes);

// Walks the chunks of a PNG from offset 8 by their length words: "Truncated PNG payload." when a
// chunk runs past the end, "Animated images are not supported." for an acTL chunk anywhere.
// Fewer than 12 bytes left end the walk without error; CRCs are not checked.
Expected<void, std::string> walk_sync_png_chunks(std::string_view bytes);

// The whole check: size, signature, the PNG chunk walk, the header's size within the pixel
// limit, then one full decode within its allocation limit (the pixels are discarded).
Expected<SyncImageInfo, std::string> validate_sync_image(std::string_view bytes);

}  // namespace qm

#pragma once
// Icons and thumbnails from untrusted bytes, made safe to cache and draw: an SVG document is
// accepted only in a bounded subset (checked before and after parsing), drawn into a 56 x 56
// RGBA canvas and re-encoded as PNG; raster bytes are decoded under limits and scaled down.
// A refused icon gives no image; callers show their generic fallback icon. Thread-safe: runs on
// the build tasks of row contents and icon loads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/util/expected.h"

#include "ui/content/content_image.h"

namespace qm {

// The side of the box an icon is drawn into.
inline constexpr std::uint32_t kIconBoxSide = 56;

// The icon of untrusted bytes (SVG or any raster format), or nothing.
std::optional<ImageHolder> rasterize_svg_icon(std::vector<std::uint8_t> source);
// The same, with the reason of a refusal: the message of the check that refused the SVG, or
// of the raster path that could not use the bytes.
Expected<ImageHolder, std::string> rasterize_svg_icon_checked(std::vector<std::uint8_t> source);

// A raster picture decoded under limits: its holder (the bytes as given for GIF and WebP, so
// that animation survives; else a PNG scaled down to fit) and the decoded picture's own size.
struct DecodedIconSource {
    ImageHolder holder;
    float width = 0;
    float height = 0;
};
std::optional<DecodedIconSource> decode_icon_source(std::span<const std::uint8_t> bytes,
                                                    std::uint32_t max_width,
                                                    std::uint32_t max_height);

}  // namespace qm
